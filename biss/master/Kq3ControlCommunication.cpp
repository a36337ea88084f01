// Slave register access, BiSS commands and master register access of the KQ3
// driver. Slave registers are reached either by control communication emulated
// frame by frame, or by the chip's own register engine.

#include "biss/master/Kq3.h"

#include "biss/ControlCommunicationEmulation.h"
#include "biss/ReadSlaveRegisterCommunicationFlow.h"
#include "biss/RegisterAccessCheck.h"
#include "biss/WriteSlaveRegisterCommunicationFlow.h"
#include "biss/master/Kq3ParameterMap.h"

#include <stdexcept>
#include <string>

namespace biss::master {

namespace {

using Map = Kq3ParameterMap;

constexpr unsigned int kEngineBytes = 32;  // RDATA1..RDATA32

}  // namespace

template <typename Access>
auto Kq3::throughEmulation(bool ignoreCds, Access access) {
    const bool ssi = isProtocol(biss::Protocol::ssi);
    biss::ControlCommunicationEmulation emulation(*this, ignoreCds);
    auto result = access(emulation);
    if (ssi) {
        releaseMaPin();
    }
    return result;
}

template <typename Access>
void Kq3::overReducedFrames(Access access) {
    biss::ControlCommunicationEmulation emulation(*this, true);
    try {
        access(emulation);
    } catch (...) {
        releaseMaPin();
        throw;
    }
    releaseMaPin();
}

// ---- commands ----

unsigned char Kq3::sendCommand(unsigned char slaveMask, unsigned char command) {
    return throughEmulation(false, [&](biss::ControlCommunicationEmulation& emulation) {
        return emulation.sendCommand(slaveMask, command);
    });
}

void Kq3::sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) {
    overReducedFrames([&](biss::ControlCommunicationEmulation& emulation) {
        emulation.sendCommandViaReducedBissFrames(slaveMask, command);
    });
}

// ---- slave registers ----

unsigned int Kq3::writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                      const std::vector<unsigned char>& data) {
    if (isRegisterProtocol(biss::RegisterProtocol::controlCommunication)) {
        // SSI lines carry no CDS: the write goes out without looking at one.
        return throughEmulation(isProtocol(biss::Protocol::ssi), [&](biss::ControlCommunicationEmulation& emulation) {
            return emulation.writeSlaveRegisters(slaveId, address, data);
        });
    }
    if (isRegisterProtocol(biss::RegisterProtocol::bissB)) {
        return chipEngineWrite(slaveId, address, data);
    }
    throw biss::exception::ProtocolNotSupported();
}

unsigned int Kq3::chipEngineWrite(unsigned char slaveId, unsigned char address,
                                  const std::vector<unsigned char>& data) {
    if (data.size() > kEngineBytes) {
        throw std::invalid_argument("Invalid number of register: " + std::to_string(data.size()) + ", max is " +
                                    std::to_string(kEngineBytes));
    }
    if (data.empty()) {
        return 0;  // REGNUM cannot say "none"
    }
    // The engine's fields are narrower than the arguments: refuse what they would cut.
    biss::checkRegisterAccess(slaveId, address, data.size());

    Kq3Registers values;
    for (std::size_t i = 0; i < data.size(); ++i) {
        Map::_rdata.at(static_cast<int>(i + 1)).setInRegisterContainer(values, data[i]);
    }
    registerCommunication_->writeRegisters(values);

    Kq3Registers request;
    Map::WNR.setInRegisterContainer(request, 1);
    Map::REGADR.setInRegisterContainer(request, address);
    Map::REGNUM.setInRegisterContainer(request, data.size() - 1);
    Map::REGVERS.setInRegisterContainer(request, 0);
    Map::SLAVEID.setInRegisterContainer(request, slaveId);
    Map::FREQAGS.setInRegisterContainer(request, frameRateParameter_);
    registerCommunication_->writeRegisters(request);
    Map::REGCMD.setInRegisterContainer(request, 1);
    Map::AGS.setInRegisterContainer(request, 1);
    registerCommunication_->writeRegisters(request);
    try {
        waitForParameter(Map::REGCMD, 0, kHandshakeTimeoutMs, 0);
    } catch (const WaitForParameterTimeout&) {
        writeParameter(Map::AGS, 0);
        writeBreak();
        throw biss::exception::CommunicationFailed(kInstructionTimeout);
    }
    const Kq3Registers status = registerCommunication_->readRegisters(Map::nERR.getRegisterAddresses());
    stopAutomaticFrames();

    const unsigned long long bytes = readParameter(Map::REGBYTES);
    if (bytes != 0) {
        return static_cast<unsigned int>(bytes);
    }
    // The watchdog bit first: a slave that never reacted wrote nothing, whatever the
    // register error bit says.
    if (Map::nWDERR.getFromRegisterContainer(status) == 0) {
        throw biss::exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
    }
    if (Map::nREGERR.getFromRegisterContainer(status) == 1) {
        return static_cast<unsigned int>(data.size());
    }
    throw biss::exception::RegisterCommunicationFailed();
}

void Kq3::writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                  const std::vector<unsigned char>& data) {
    overReducedFrames([&](biss::ControlCommunicationEmulation& emulation) {
        emulation.writeSlaveRegistersViaReducedBissFrames(slaveId, address, data);
    });
}

std::vector<unsigned char> Kq3::readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                   unsigned char count) {
    if (slaveId > 7) {
        throw std::invalid_argument("Invalid BiSS slave ID (is " + std::to_string(slaveId) + ")");
    }
    if (address >= 128) {
        throw std::invalid_argument("Invalid BiSS register address (is " + std::to_string(address) + ")");
    }
    // A count of 0, or a range past the last register, cannot be asked of a slave.
    biss::checkRegisterAccess(slaveId, address, count);
    if (count <= kEngineBytes) {
        return readSlaveRegisterPart(slaveId, address, count);
    }
    std::vector<unsigned char> bytes;
    while (bytes.size() < count) {
        const auto part = static_cast<unsigned char>(std::min<std::size_t>(kEngineBytes, count - bytes.size()));
        std::vector<unsigned char> read;
        try {
            read = readSlaveRegisters(slaveId, static_cast<unsigned char>(address + bytes.size()), part);
        } catch (const biss::exception::RegisterAccessFailed& failure) {
            if (bytes.empty()) {
                throw biss::exception::RegisterAccessFailed(failure.what());
            }
            break;
        }
        bytes.insert(bytes.end(), read.begin(), read.end());
        if (read.size() < part) {
            break;
        }
    }
    return bytes;
}

std::vector<unsigned char> Kq3::readSlaveRegisterPart(unsigned char slaveId, unsigned char address,
                                                      unsigned char count) {
    if (isRegisterProtocol(biss::RegisterProtocol::controlCommunication)) {
        return throughEmulation(isProtocol(biss::Protocol::ssi), [&](biss::ControlCommunicationEmulation& emulation) {
            return emulation.readSlaveRegisters(slaveId, address, count);
        });
    }
    if (isRegisterProtocol(biss::RegisterProtocol::bissB)) {
        return chipEngineRead(slaveId, address, count);
    }
    throw biss::exception::ProtocolNotSupported();
}

std::vector<unsigned char> Kq3::chipEngineRead(unsigned char slaveId, unsigned char address, unsigned char count) {
    Kq3Registers request;
    Map::WNR.setInRegisterContainer(request, 0);
    Map::REGADR.setInRegisterContainer(request, address);
    Map::REGNUM.setInRegisterContainer(request, count - 1u);
    Map::SLAVEID.setInRegisterContainer(request, slaveId);
    Map::FREQAGS.setInRegisterContainer(request, frameRateParameter_);
    registerCommunication_->writeRegisters(request);
    Map::REGCMD.setInRegisterContainer(request, 1);
    registerCommunication_->writeRegisters(request);
    if (!waitOrBreak({{&Map::REGCMD, 0}})) {
        throw biss::exception::CommunicationFailed(kInstructionTimeout);
    }
    const Kq3Registers status = registerCommunication_->readRegisters(Map::nERR.getRegisterAddresses());
    unsigned long long n = readParameter(Map::REGBYTES);
    if (n == 0) {
        // As for the write: no reaction is never taken for a complete read.
        if (Map::nWDERR.getFromRegisterContainer(status) == 0) {
            throw biss::exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
        }
        if (Map::nREGERR.getFromRegisterContainer(status) == 0) {
            return {};
        }
        n = count;
    }
    std::vector<unsigned char> addresses;
    for (unsigned long long i = 1; i <= n; ++i) {
        for (const unsigned char a : Map::_rdata.at(static_cast<int>(i)).getRegisterAddresses()) {
            addresses.push_back(a);
        }
    }
    const Kq3Registers values = registerCommunication_->readRegisters(addresses);
    std::vector<unsigned char> bytes;
    bytes.reserve(addresses.size());
    for (const unsigned char a : addresses) {
        bytes.push_back(values.registers.at(a));
    }
    return bytes;
}

// ---- queued accesses ----

void Kq3::startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                               std::vector<unsigned char> data,
                                               biss::AsynchronousWriteCallback done) {
    biss::checkRegisterAccess(slaveId, address, data.size());
    auto flow = std::make_shared<biss::WriteSlaveRegisterCommunicationFlow>(slaveId, address, std::move(data));
    asynchronousControlCommunications_.emplace_back(flow, [done](biss::ControlCommunicationFlow* finished) {
        done(static_cast<biss::WriteSlaveRegisterCommunicationFlow*>(finished)->getWritten());
    });
}

void Kq3::startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address, unsigned char count,
                                              biss::AsynchronousReadCallback done) {
    biss::checkRegisterAccess(slaveId, address, count);
    auto flow = std::make_shared<biss::ReadSlaveRegisterCommunicationFlow>(slaveId, address, count, true);
    asynchronousControlCommunications_.emplace_back(flow, [done](biss::ControlCommunicationFlow* finished) {
        done(static_cast<biss::ReadSlaveRegisterCommunicationFlow*>(finished)->getData());
    });
}

void Kq3::startAsynchronousSendCommand(unsigned char, unsigned char, biss::AsynchronousCommandCallback) {
    throw std::runtime_error("not implemented");
}

// ---- master registers ----

void Kq3::writeMasterRegister(unsigned char address, unsigned char value) {
    Kq3Registers registers;
    registers.setRegisterValue(address, value);
    registerCommunication_->writeRegisters(registers);
}

void Kq3::writeMasterRegister(std::map<unsigned char, unsigned char> values) {
    Kq3Registers registers;
    registers.registers = std::move(values);
    registerCommunication_->writeRegisters(registers);
}

unsigned char Kq3::readMasterRegister(unsigned char address) {
    return registerCommunication_->readRegisters({address}).registers.at(address);
}

std::map<unsigned char, unsigned char> Kq3::readMasterRegister(unsigned char address, unsigned int count) {
    if (count > 128) {
        throw std::out_of_range("register count to height (is " + std::to_string(count) + ")");
    }
    std::vector<unsigned char> addresses;
    addresses.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        addresses.push_back(static_cast<unsigned char>(address + i));
    }
    return registerCommunication_->readRegisters(addresses).registers;
}

// ---- the MA line ----

void Kq3::setReleaseMaRegister(Kq3Registers& registers) {
    const unsigned char address = Map::MAFS.getRegisterAddresses().front();
    if (!registers.contains(address)) {
        registers.setRegisterValue(address, 0);
    }
    Map::MAFS.setInRegisterContainer(registers, 0);
    Map::MAVS.setInRegisterContainer(registers, 0);
}

void Kq3::setForceMaRegister(Kq3Registers& registers, bool level) {
    Map::MAFS.setInRegisterContainer(registers, 1);
    Map::MAVS.setInRegisterContainer(registers, level ? 1 : 0);
}

}  // namespace biss::master
