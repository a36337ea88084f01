// KQ4 driver: slave register access and BiSS commands through the chip's
// register engine, and the asynchronous accesses queued for the frame reads.

#include "biss/master/kq4/Kq4.h"

#include "biss/ReadSlaveRegisterCommunicationFlow.h"
#include "biss/WriteSlaveRegisterCommunicationFlow.h"
#include "biss/master/kq4/Kq4ControllerInterface.h"
#include "foundation/HexString.h"

#include <stdexcept>
#include <string>

namespace biss::master {

using M = Kq4ParameterMap;

namespace {

// Largest transfer the driver gives the register engine at once; longer accesses are split into
// pieces of this size.
constexpr unsigned int MAX_ACCESS_BYTES = 64;
// INSTR value that starts the register engine, next to the values 1 to 3 that send single CDM
// bits.
constexpr unsigned int ENGINE_START = 4;
constexpr unsigned char STATUS_REGISTER = 0xF0;
constexpr char const* INSTR_TIMEOUT_MESSAGE =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";
constexpr char const* REGEND_TIMEOUT_MESSAGE =
    "send command: wait for set parameter REGEND (in the BiSS Master IP) has a timeout";

// Mirrors the byte, bit 0 becoming bit 7: 0x01 gives 0x80 and 0x03 gives 0xC0. sendCommand needs
// this because the IDS field holds the slaves in the opposite order to the mask.
unsigned char reversedBits(unsigned char value) {
    unsigned char reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((value >> bit) & 1u) {
            reversed = static_cast<unsigned char>(reversed | (0x80u >> bit));
        }
    }
    return reversed;
}

// The chip's low active error bits turned into plain flags, true meaning no error. The register
// error is kept apart from the three frame errors, since callers choose the exception type by
// which group failed.
struct Status {
    bool agsOk;
    bool delayOk;
    bool scdOk;
    bool regOk;

    bool framesOk() const { return agsOk && delayOk && scdOk; }
};

Status statusOf(chip::RegisterMap<unsigned char, unsigned char> const& registers) {
    auto const bit = [&registers](Kq4ParameterMap::Parameter const& field) {
        return field.getValueFromRegisters(registers.registers) != 0;
    };
    // The values fill Status by position, so their order must follow the order of its fields.
    return {bit(M::nAGSERR), bit(M::nDELAYERR), bit(M::nSCDERR), bit(M::nREGERR)};
}

}  // namespace

// Slave IDs have 3 bits and register addresses 7. The check runs before the queue or the chip is
// touched. Split accesses come back here with the advanced address of each piece.
void Kq4::checkRegisterAccessArguments(unsigned char slaveId, unsigned char address) const {
    if (slaveId > 7) {
        throw std::invalid_argument("Invalid BiSS slave ID (is " + std::to_string(slaveId) + ")");
    }
    if (address > 127) {
        throw std::invalid_argument("Invalid BiSS register address (is " + std::to_string(address) + ")");
    }
}

// Waits in two steps: INSTR going back to 0 shows that the chip has processed the instruction, and
// REGEND going to 1 shows that the register transfer has ended. Both error paths switch AGS off,
// because the engine was started with automatic frames that would otherwise go on. A missing
// REGEND also calls for a new INIT.
void Kq4::waitForRegisterEngine(unsigned int instrTimeoutMs) {
    try {
        waitForParameter(M::INSTR, 0, instrTimeoutMs, 0);
    } catch (WaitForParameterTimeout const&) {
        writeParameter(M::AGS, 0);
        writeParameter(M::BREAK, 1);
        throw biss::exception::CommunicationFailed(INSTR_TIMEOUT_MESSAGE);
    }
    try {
        waitForParameter(M::REGEND, 1, 100, 0);
    } catch (WaitForParameterTimeout const&) {
        writeParameter(M::AGS, 0);
        writeParameter(M::BREAK, 1);
        writeParameter(M::INIT, 1);
        throw biss::exception::CommunicationFailed(REGEND_TIMEOUT_MESSAGE);
    }
}

// Runs a prepared read or write request and returns the transferred byte count together with the
// status image. The request is changed on the way, so it cannot be reused for another access as it
// stands. Judging the result is left to the caller.
Kq4::RegisterAccessResult Kq4::runRegisterAccess(RegisterMap& request, unsigned int count) {
    // Allows 14 frames per byte plus 19 for the rest of the access: 33 frames for one byte, 915
    // for 64. At 1 kHz the latter gives about 914 + 100 = 1014 ms. With a frame rate of 0 this
    // throws before the request is written.
    unsigned int const timeoutMs = frameCountTimeoutMs(14 * count + 19);
    RegisterMap status;
    if (isRegisterProtocol(RegisterProtocol::controlCommunication)) {
        // The request goes out twice, first without INSTR and then with it, so all settings are in
        // the chip by the time the engine starts.
        M::REGVERS.setInRegisterContainer(request, 1);
        controller->writeKq4Registers(request);
        M::INSTR.setInRegisterContainer(request, ENGINE_START);
        M::AGS.setInRegisterContainer(request, 1);
        controller->writeKq4Registers(request);
        waitForRegisterEngine(timeoutMs);
        // Status is fetched while AGS is still on, before the write below changes the chip's state
        // again.
        status = controller->readKq4Registers({STATUS_REGISTER});
        writeParameter(M::AGS, 0);
    } else {
        // This path works without AGS and without waiting for REGEND; INSTR returning to 0 is the
        // only sign of the end. A timeout here is therefore reported as a slave that does not
        // react.
        M::REGVERS.setInRegisterContainer(request, 0);
        controller->writeKq4Registers(request);
        M::INSTR.setInRegisterContainer(request, ENGINE_START);
        controller->writeKq4Registers(request);
        try {
            waitForParameter(M::INSTR, 0, timeoutMs, 0);
        } catch (WaitForParameterTimeout const&) {
            writeParameter(M::BREAK, 1);
            throw biss::exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
        }
        status = controller->readKq4Registers({STATUS_REGISTER});
    }
    return {static_cast<unsigned int>(readParameter(M::REGBYTES)), status};
}

// Sends a register write bit by bit instead of through the register engine. INSTR 1 sends CDM 1
// and INSTR 2 sends CDM 0, and each frame is closed with a BREAK before the next one starts.
// Because no answer is looked at, the method throws only on a timeout, and the caller has to read
// the outcome from the chip afterwards.
void Kq4::runHoldCdmWrite(unsigned char slaveId, unsigned char address, std::vector<unsigned char> const& data) {
    WriteSlaveRegisterCommunicationFlow flow(slaveId, address, data);
    // The driver clocks every control bit itself; the CDS is not looked at.
    auto const frame = [this](unsigned long long instruction) {
        writeParameter(M::INSTR, instruction);
        try {
            waitForParameter(M::INSTR, 0, 100, 0);
        } catch (WaitForParameterTimeout const&) {
            writeParameter(M::BREAK, 1);
            throw biss::exception::CommunicationFailed(INSTR_TIMEOUT_MESSAGE);
        }
        writeParameter(M::BREAK, 1);
    };
    // The start bit, sent ahead of the bits that the flow supplies.
    frame(1);
    while (!flow.isComplete()) {
        frame(flow.nextCdsIgnoredCdm() ? 1 : 2);
        // Tells the flow that the frame is over without giving it a CDS. The flow moves on by this
        // call, so it must follow each frame.
        flow.ignoreLastCds();
    }
}

// Returns the number of bytes written, which can be less than data.size(), so callers must compare
// the two. Up to 64 bytes go out in one access: the values first, then the request that refers to
// them.
unsigned int Kq4::writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                      std::vector<unsigned char> const& data) {
    checkRegisterAccessArguments(slaveId, address);
    // Finishes the flow at the head of the queue, as both sides use INSTR. It comes before the
    // empty check, so even a write without data pushes that flow to its end. A split access runs
    // it again for each piece and may finish further flows.
    completeAsynchronousControlCommunication();
    if (data.empty()) {
        return 0;
    }
    if (data.size() > MAX_ACCESS_BYTES) {
        unsigned int written = 0;
        // 130 bytes become pieces of 64, 64 and 2, each written by a recursive call that takes the
        // path below.
        for (std::size_t first = 0; first < data.size(); first += MAX_ACCESS_BYTES) {
            std::size_t const last = std::min(data.size(), first + MAX_ACCESS_BYTES);
            std::vector<unsigned char> const piece(data.begin() + static_cast<long>(first),
                                                   data.begin() + static_cast<long>(last));
            unsigned int pieceWritten = 0;
            try {
                pieceWritten = writeSlaveRegisters(slaveId, static_cast<unsigned char>(address + first), piece);
            } catch (biss::exception::RegisterAccessFailed const&) {
                // If the first piece fails, nothing has been written and the exception goes on.
                // After that the bytes already written count as a partial success, and the loop
                // ends with their number.
                if (first == 0) {
                    throw;
                }
                break;
            }
            written += pieceWritten;
            // A short piece ends the write, so the returned count always describes one unbroken
            // run from the first address.
            if (pieceWritten < piece.size()) {
                break;
            }
        }
        return written;
    }

    unsigned long long const revision = readParameter(M::REVISION);
    RegisterMap values;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // RDATA is numbered from 1, the data from 0.
        M::RDATA.at(static_cast<int>(i + 1)).setInRegisterContainer(values, data[i]);
    }
    controller->writeKq4Registers(values);

    auto const count = static_cast<unsigned int>(data.size());
    RegisterMap request;
    M::WNR.setInRegisterContainer(request, 1);
    M::REGADR.setInRegisterContainer(request, address);
    // The field holds the count less one, so 1 to 64 bytes are stored as 0 to 63.
    M::REGNUM.setInRegisterContainer(request, count - 1);
    M::CTS.setInRegisterContainer(request, 1);
    M::SLAVEID.setInRegisterContainer(request, slaveId);
    M::EN_MO.setInRegisterContainer(request, 0);
    M::FREQAGS.setInRegisterContainer(request, frameRateParameter);
    if (holdCdm) {
        M::HOLDCDM.setInRegisterContainer(request, 1);
    }

    unsigned int transferred = 0;
    RegisterMap status;
    // With holdCdm on a chip of revision 3 or lower the driver sends the control bits itself.
    // INSTR is not set in the request here, so the register engine is not started.
    if (isRegisterProtocol(RegisterProtocol::controlCommunication) && holdCdm && revision <= 3) {
        M::REGVERS.setInRegisterContainer(request, 1);
        controller->writeKq4Registers(request);
        controller->writeKq4Registers(request);
        runHoldCdmWrite(slaveId, address, data);
        status = controller->readKq4Registers({STATUS_REGISTER});
        writeParameter(M::AGS, 0);
        transferred = static_cast<unsigned int>(readParameter(M::REGBYTES));
    } else {
        RegisterAccessResult const result = runRegisterAccess(request, count);
        transferred = result.transferred;
        status = result.status;
    }
    // A count other than 0 is returned as it is, without a look at the status.
    if (transferred != 0) {
        return transferred;
    }
    Status const s = statusOf(status);
    if (!s.regOk) {
        // Picks the exception type that the split loop above catches. A register error together
        // with an AGS or delay error counts as a failed access; for BiSS-B each register error is
        // a communication failure.
        if (!isRegisterProtocol(RegisterProtocol::bissB) && (!s.agsOk || !s.delayOk)) {
            throw biss::exception::RegisterAccessFailed("Write access fail to register address: " +
                                                        qarn::to_hex_string(address, 2, qarn::HexUpperDigits<char>,
                                                                            "0x"));
        }
        throw biss::exception::RegisterCommunicationFailed();
    }
    if (!s.framesOk()) {
        throw biss::exception::CommunicationFailed();
    }
    // REGBYTES 0 without an error bit means that everything was transferred, so the full count is
    // returned.
    return count;
}

// Takes the ordinary write path; the number of bytes written is not passed on.
void Kq4::writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                  std::vector<unsigned char> const& data) {
    writeSlaveRegisters(slaveId, address, data);
}

// Reads up to 128 registers, in pieces of at most 64. The vector can be shorter than requested,
// when the chip reports fewer bytes or a later piece fails, so callers must check its size.
std::vector<unsigned char> Kq4::readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                   unsigned char countByte) {
    checkRegisterAccessArguments(slaveId, address);
    completeAsynchronousControlCommunication();
    // A count of 0 stands for 128, the whole address range from 0 to 127.
    unsigned int const count = countByte == 0 ? 128u : countByte;
    if (count > MAX_ACCESS_BYTES) {
        std::vector<unsigned char> bytes;
        for (unsigned int first = 0; first < count; first += MAX_ACCESS_BYTES) {
            // A count of 100 gives pieces of 64 and 36. The loop condition keeps the piece at 1 or
            // more, which matters because the recursive call would take 0 as 128.
            auto const pieceCount = static_cast<unsigned char>(std::min(MAX_ACCESS_BYTES, count - first));
            std::vector<unsigned char> piece;
            try {
                piece = readSlaveRegisters(slaveId, static_cast<unsigned char>(address + first), pieceCount);
            } catch (biss::exception::RegisterAccessFailed const&) {
                // As with writes, a failure in the first piece is thrown on, and a later one
                // returns the bytes collected so far.
                if (first == 0) {
                    throw;
                }
                return bytes;
            }
            if (piece.empty()) {
                throw biss::exception::RegisterCommunicationFailed();
            }
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        return bytes;
    }

    RegisterMap request;
    M::WNR.setInRegisterContainer(request, 0);
    M::REGADR.setInRegisterContainer(request, address);
    M::REGNUM.setInRegisterContainer(request, count - 1);
    M::CTS.setInRegisterContainer(request, 1);
    M::SLAVEID.setInRegisterContainer(request, slaveId);
    M::EN_MO.setInRegisterContainer(request, 0);
    M::FREQAGS.setInRegisterContainer(request, frameRateParameter);
    RegisterAccessResult const result = runRegisterAccess(request, count);
    unsigned int transferred = result.transferred;
    // As for writes, 0 transferred bytes can mean a failure or a complete transfer. Only when the
    // status shows no error is 0 replaced by the requested count.
    if (transferred == 0) {
        Status const s = statusOf(result.status);
        if (!s.regOk) {
            if (!isRegisterProtocol(RegisterProtocol::bissB) && (!s.agsOk || !s.delayOk)) {
                throw biss::exception::RegisterAccessFailed(
                    "Read access fail to register address: " +
                    qarn::to_hex_string(address, 2, qarn::HexUpperDigits<char>, "0x"));
            }
            throw biss::exception::RegisterCommunicationFailed();
        }
        if (!s.framesOk()) {
            throw biss::exception::CommunicationFailed();
        }
        transferred = count;
    }
    std::vector<unsigned char> addresses(transferred);
    for (unsigned int i = 0; i < transferred; ++i) {
        // The chip leaves the bytes it has read from 0x80 upward, so 3 bytes come from 0x80, 0x81
        // and 0x82. The loop below goes through this list to keep them in slave address order.
        addresses[i] = static_cast<unsigned char>(0x80 + i);
    }
    RegisterMap const values = controller->readKq4Registers(addresses);
    std::vector<unsigned char> bytes;
    bytes.reserve(transferred);
    for (unsigned char const a : addresses) {
        bytes.push_back(values.registers.at(a));
    }
    return bytes;
}

// Sends a two-bit command, 0 to 3, to the slaves in slaveMask, where bit 0 is the first. It uses
// the same engine start as a register access: settings first, then the same request with INSTR and
// AGS.
unsigned char Kq4::sendCommand(unsigned char slaveMask, unsigned char command) {
    if (command > 3) {
        throw std::invalid_argument("Invalid BiSS command (is " + std::to_string(command) + ")");
    }
    completeAsynchronousControlCommunication();
    RegisterMap request;
    M::EN_MO.setInRegisterContainer(request, 0);
    // An empty mask also clears IDA_TEST, so mask 0 changes the mode of the command and not just
    // its addressing.
    M::IDA_TEST.setInRegisterContainer(request, slaveMask != 0 ? 1 : 0);
    M::CMD.setInRegisterContainer(request, command);
    M::REGVERS.setInRegisterContainer(request, isRegisterProtocol(RegisterProtocol::bissB) ? 0 : 1);
    M::FREQAGS.setInRegisterContainer(request, frameRateParameter);
    M::IDS.setInRegisterContainer(request, reversedBits(slaveMask));
    controller->writeKq4Registers(request);
    M::INSTR.setInRegisterContainer(request, ENGINE_START);
    M::AGS.setInRegisterContainer(request, 1);
    controller->writeKq4Registers(request);
    waitForRegisterEngine(100);
    Status const s = statusOf(controller->readKq4Registers({STATUS_REGISTER}));
    // AGS is switched off before the status is judged, so automatic frames have stopped even when
    // the check below throws.
    writeParameter(M::AGS, 0);
    if (s.regOk && !s.framesOk()) {
        throw biss::exception::CommunicationFailed();
    }
    // The chip's command sequence yields no answer byte.
    return 0;
}

// Takes the same path as sendCommand, with the same checks and exceptions.
void Kq4::sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) {
    sendCommand(slaveMask, command);
}

// Only queues the write; nothing is sent here. Each later readSingleCycleDataFrame moves it on by
// one control bit, and a synchronous access or a burst drives it to its end if it is at the head
// of the queue. The callback runs inside those calls, and not at all if the flow is terminated or
// given up.
void Kq4::startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                               std::vector<unsigned char> data, AsynchronousWriteCallback done) {
    auto flow = std::make_shared<WriteSlaveRegisterCommunicationFlow>(slaveId, address, std::move(data));
    asynchronousControlCommunications.emplace_back(std::move(flow),
                                                   [done = std::move(done)](ControlCommunicationFlow* finished) {
                                                       // The cast is valid because the queue calls each
                                                       // completion with the flow stored in the same entry.
                                                       done(static_cast<WriteSlaveRegisterCommunicationFlow*>(
                                                                finished)
                                                                ->getWritten());
                                                   });
}

// Queued and moved on like the asynchronous write, behind any flows already waiting. The callback
// gets the bytes the flow has collected once its last frame is done.
void Kq4::startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address, unsigned char count,
                                              AsynchronousReadCallback done) {
    auto flow = std::make_shared<ReadSlaveRegisterCommunicationFlow>(slaveId, address, count, false);
    asynchronousControlCommunications.emplace_back(
        std::move(flow), [done = std::move(done)](ControlCommunicationFlow* finished) {
            done(static_cast<ReadSlaveRegisterCommunicationFlow*>(finished)->getData());
        });
}

void Kq4::startAsynchronousSendCommand(unsigned char, unsigned char, AsynchronousCommandCallback) {
    throw std::runtime_error("not implemented");
}

}  // namespace biss::master
