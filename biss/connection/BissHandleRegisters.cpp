// Slave register access, identification reads and commands of a connection.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "biss/Master.h"
#include "biss/connection/BissHandle.h"
#include "biss/connection/ErrorTranslation.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/VxException.h"

namespace biss_2wq {

namespace {

using qarn::ErrorKind;

// Columns of the table below.
enum RegisterOperation : size_t { writing, reading, identifying, commanding };

using RegisterTranslation = TranslationTable<
    Row<std::invalid_argument, PassOn, PassOn, PassOn, To<ErrorKind::InvalidParameter>>,
    Row<biss::exception::RegisterAccessFailed, To<ErrorKind::RegError, CaughtText>,
        To<ErrorKind::RegError, CaughtText>, To<ErrorKind::CommFailed>, To<ErrorKind::CommFailed, CaughtText>>,
    Row<biss::exception::FrameRateFail, To<ErrorKind::AgsFailed>, To<ErrorKind::CommFailed>, To<ErrorKind::AgsFailed>,
        To<ErrorKind::AgsFailed>>,
    Row<biss::exception::RegisterCommunicationFailed, To<ErrorKind::RegCommFailed, CaughtText>,
        To<ErrorKind::RegCommFailed, CaughtText>, To<ErrorKind::CommFailed>, To<ErrorKind::CommFailed, CaughtText>>,
    Row<biss::exception::CommunicationFailed, To<ErrorKind::CommFailed>, To<ErrorKind::CommFailed>,
        To<ErrorKind::CommFailed>, To<ErrorKind::CommFailed, CaughtText>>,
    Row<usb::exception::CommunicationFailed, To<ErrorKind::UsbError>, To<ErrorKind::UsbError>,
        To<ErrorKind::UsbError>, To<ErrorKind::UsbError>>,
    Row<communication_interface::Exception, To<ErrorKind::CommFailed>, To<ErrorKind::CommFailed>,
        To<ErrorKind::CommFailed>, To<ErrorKind::CommFailed>>>;

// Slave numbers 0 to 7 match the eight bits of the largest slave mask.
constexpr uint32_t largestSlave = 7;
constexpr uint32_t largestAddress = 127;
constexpr uint32_t largestCommand = 3;
constexpr uint32_t largestSlaveMask = 255;
constexpr double reducedFrameRate = 1000.0;
// The write timeout parameter is in microseconds and the driver takes seconds: 250 becomes
// 0.00025.
constexpr double secondsPerMicrosecond = 0.000001;
constexpr uint8_t profileIdRegister = 0x42;
// Six bytes, 0x78 to 0x7D, directly followed by the two manufacturer bytes at 0x7E and 0x7F.
constexpr uint8_t deviceIdRegister = 0x78;
constexpr uint8_t manufacturerIdRegister = 0x7E;
constexpr uint8_t bankSelectRegister = 0x40;

// Runs before the enum and 8-bit casts, so the driver sees only protocol 0 or 1 and slaves 0 to 7.
void checkProtocolAndSlave(uint32_t regProtocol, uint32_t slave) {
    if (regProtocol > 1 || slave > largestSlave) {
        throw qarn::InvalidParameter();
    }
}

void checkAddress(uint32_t address) {
    if (address > largestAddress) {
        throw qarn::InvalidAddress();
    }
}

// The lowest address holds the most significant byte.
uint64_t bigEndian(const std::vector<uint8_t>& bytes) {
    // 0x12, 0x34 gives 0x1234, and no bytes give 0. Eight bytes fit; the longest identification
    // has six.
    uint64_t value = 0;
    for (const uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

// Meant to be thrown inside a translated body, where the column decides the outcome: RegCommFailed
// when reading, CommFailed when identifying.
[[noreturn]] void registerCommunicationFailed() { throw biss::exception::RegisterCommunicationFailed(std::string()); }

}  // namespace

// Returns the number of bytes written. Parameters are checked outside the translated body, so
// their errors reach the caller directly, while driver errors pass through the writing column of
// the table.
uint32_t BissHandle::WriteSlaveRegister(uint32_t regProtocol, uint32_t slave, uint32_t address,
                                        const std::vector<uint8_t>& bytes) {
    biss::Master& driver = selectedMaster();
    checkProtocolAndSlave(regProtocol, slave);
    checkAddress(address);
    const auto requested = static_cast<biss::RegisterProtocol>(regProtocol);
    const bool reducedFrames = comParams.get(eBISS_REDUCED_FRAMES) != 0;
    const bool holdCdm = comParams.get(eBISS_HOLD_CDM) != 0;
    const auto slaveId = static_cast<unsigned char>(slave);
    const auto start = static_cast<unsigned char>(address);
    return RegisterTranslation::in<writing>([&] {
        // Must be asked before the next statement sets the protocol, or the change would never be
        // seen and the physical channel not initialised for it.
        const bool protocolChanged = driver.getRegisterProtocol() != requested;
        driver.setRegisterProtocol(requested);
        driver.setFrameRate(frameRateOfIndex(comParams.get(eBISS_FREQ_AGS_REG)));
        if (reducedFrames) {
            // Overrides the register rate set just above. Reduced frames also need CDM held,
            // whatever eBISS_HOLD_CDM says, and the SSI write timeout where the driver supports
            // one.
            driver.setFrameRate(reducedFrameRate);
            driver.enableHoldCdm();
            if (driver.isSsiWriteTimeoutSupported()) {
                driver.configSsiWriteTimeout(comParams.get(eBISS_SSI_WRITE_TIMEOUT) * secondsPerMicrosecond);
            }
        }
        if (holdCdm) {
            driver.enableHoldCdm();
        }
        // Initialising only on a change spares repeated writes, such as the byte-by-byte EDS
        // transfer, a new setup each time.
        if (protocolChanged) {
            driver.initPhysicalDataChannel();
        }
        uint32_t written = 0;
        // Both conditions are needed; with reduced frames under another protocol the ordinary
        // write runs, at the reduced rate. The reduced call's result is not used, so the full byte
        // count is reported once it returns without throwing.
        if (comParams.get(eBISS_PROTOCOL) == 2 && reducedFrames) {
            driver.writeSlaveRegistersViaReducedBissFrames(slaveId, start, bytes);
            written = static_cast<uint32_t>(bytes.size());
        } else {
            written = driver.writeSlaveRegisters(slaveId, start, bytes);
        }
        if (reducedFrames) {
            driver.setFrameRate(driver.getFrameRate());
            driver.disableHoldCdm();
        }
        if (holdCdm) {
            driver.disableHoldCdm();
        }
        return written;
    });
}

// Never returns an empty vector, which callers rely on when they take front(). A reply shorter
// than count is passed on as it is, so a caller that needs the full length must check the size.
std::vector<uint8_t> BissHandle::ReadSlaveRegister(uint32_t regProtocol, uint32_t slave, uint32_t address,
                                                   uint32_t count) {
    biss::Master& driver = selectedMaster();
    checkProtocolAndSlave(regProtocol, slave);
    checkAddress(address);
    if (count == 0) {
        throw qarn::InvalidNumberOfBytes();
    }
    const auto requested = static_cast<biss::RegisterProtocol>(regProtocol);
    // The column matters: a FrameRateFail is reported as CommFailed here but as AgsFailed when
    // writing.
    return RegisterTranslation::in<reading>([&] {
        bool protocolChanged = false;
        if (driver.getRegisterProtocol() != requested) {
            driver.setRegisterProtocol(requested);
            protocolChanged = true;
        }
        driver.setFrameRate(frameRateOfIndex(comParams.get(eBISS_FREQ_AGS_REG)));
        if (protocolChanged) {
            driver.initPhysicalDataChannel();
        }
        std::vector<uint8_t> bytes = driver.readSlaveRegisters(
            static_cast<unsigned char>(slave), static_cast<unsigned char>(address), static_cast<unsigned char>(count));
        if (bytes.empty()) {
            registerCommunicationFailed();
        }
        return bytes;
    });
}

// Writes and reads back one byte at a time and stops at the first difference, with the earlier
// bytes already in the slave. A 64-byte part takes 128 register accesses.
void BissHandle::writeSlaveRegisterVerified(uint32_t regProtocol, uint32_t slave, uint32_t address,
                                            const std::vector<uint8_t>& bytes) {
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        WriteSlaveRegister(regProtocol, slave, address + i, {bytes[i]});
        if (ReadSlaveRegister(regProtocol, slave, address + i, 1).front() != bytes[i]) {
            throw qarn::VerifyFailed();
        }
    }
}

// The selection is not read back. It stays in force for later accesses, so code that needs a
// certain bank must select it first.
void BissHandle::switchToBank(uint32_t slave, uint8_t bank) { WriteSlaveRegister(0, slave, bankSelectRegister, {bank}); }

// Shared by the three identification reads. It sets the protocol but, unlike ReadSlaveRegister,
// leaves the frame rate as it is.
std::vector<uint8_t> BissHandle::readIdentification(uint32_t regProtocol, uint32_t slave, uint8_t address,
                                                    uint8_t count) {
    biss::Master& driver = selectedMaster();
    checkProtocolAndSlave(regProtocol, slave);
    return RegisterTranslation::in<identifying>([&] {
        driver.setRegisterProtocol(static_cast<biss::RegisterProtocol>(regProtocol));
        std::vector<uint8_t> bytes = driver.readSlaveRegisters(static_cast<unsigned char>(slave), address, count);
        // A partial identification would give a wrong number, so anything but the exact length is
        // an error.
        if (bytes.size() != count) {
            registerCommunicationFailed();
        }
        return bytes;
    });
}

uint16_t BissHandle::readSlaveBissProfileId(uint32_t regProtocol, uint32_t slave) {
    // Two bytes always fit the 16-bit result, so the cast loses nothing.
    return static_cast<uint16_t>(bigEndian(readIdentification(regProtocol, slave, profileIdRegister, 2)));
}

uint16_t BissHandle::readSlaveManufacturerId(uint32_t regProtocol, uint32_t slave) {
    return static_cast<uint16_t>(bigEndian(readIdentification(regProtocol, slave, manufacturerIdRegister, 2)));
}

uint64_t BissHandle::readSlaveDeviceId(uint32_t regProtocol, uint32_t slave) {
    // Six bytes make a 48-bit number, hence the 64-bit result.
    return bigEndian(readIdentification(regProtocol, slave, deviceIdRegister, 6));
}

// Accepts masks 0 to 255 and commands 0 to 3, both checked before the casts could cut them down.
void BissHandle::SendCommand(uint32_t slaveMask, uint32_t command) {
    biss::Master& driver = selectedMaster();
    if (slaveMask > largestSlaveMask || command > largestCommand) {
        throw qarn::InvalidValue();
    }
    const auto mask = static_cast<unsigned char>(slaveMask);
    const auto code = static_cast<unsigned char>(command);
    RegisterTranslation::in<commanding>([&] {
        // The same condition as in WriteSlaveRegister picks the reduced frames, but frame rate,
        // CDM hold and timeout are left as they are.
        if (comParams.get(eBISS_PROTOCOL) == 2 && comParams.get(eBISS_REDUCED_FRAMES) != 0) {
            driver.sendCommandViaReducedBissFrames(mask, code);
        } else {
            driver.sendCommand(mask, code);
        }
    });
}

}  // namespace biss_2wq
