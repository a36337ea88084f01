/*
 * Connects a register image of one chip, kept by the base class, with the chip itself, reached
 * through the BISS library. Public calls check the interface and the known chip version, bring the
 * master into a mode with ulConfigBiss(), then move bytes with readChip() or writeChip(). Internal
 * values 0 to 3 are the state they share: last mode, reconfiguration pending, SSI on, single-bit
 * access. Code that changes the SSI flag or the frame parameters must also set value 1, or
 * ulConfigBiss() skips the work. The usual order is eOpen(), eSetInterface(), a version read,
 * eReadParams(), then edits and writes.
 */
#include "qzx/QZX.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "biss/connection/BISS_2WQ_interface.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"

namespace {

// QZX code of each BiSS status 0..23; larger statuses give 13.
constexpr QZX_ErrorEnum kBissErrorToQzx[] = {
    eQZX_OK,          eQZX_BISS_FAILED,     eQZX_DRIVER_NOT_FOUND,  eQZX_INTERFACE_NOT_FOUND,
    eQZX_INVALID_INTERFACE, eQZX_BISS_FAILED, eQZX_BISS_FAILED,     eQZX_BISS_FAILED,
    eQZX_USB_FAILED,  eQZX_BISS_FAILED,     eQZX_BISS_FAILED,       eQZX_BISS_FAILED,
    eQZX_MASTER_COMM_FAILED, eQZX_BISS_FAILED, eQZX_REGISTER_REFUSED, eQZX_BISS_FAILED,
    eQZX_BISS_FAILED, eQZX_BISS_FAILED,     eQZX_BISS_FAILED,       eQZX_BISS_FAILED,
    eQZX_FILE_CREATE_FAILED, eQZX_EDS_UNDEFINED, eQZX_EDS_INVALID, eQZX_EDS_CHECKSUM,
};
// The array takes its length from its list, so a dropped or doubled entry would shift the later
// statuses onto wrong codes; this stops the build instead.
static_assert(sizeof(kBissErrorToQzx) / sizeof(kBissErrorToQzx[0]) == 24);

constexpr uint32_t kNoInterface = 0;
constexpr uint32_t kKq3u = 4;
constexpr uint32_t kKq4u = 5;
constexpr uint32_t kKq5u = 6;
constexpr uint32_t kRegisterProtocol = 0;
constexpr uint32_t kAccessTimeout = 30;
// Timeout of the SSI write that switches the chip to BiSS; it equals the longest entry of the
// table in eSetParam().
constexpr uint32_t kSwitchTimeout = 3500;

// Chip registers and parameters with a fixed role.
constexpr uint32_t kRegInterface = 20;
// eReadParams() writes 0 here before its block reads.
constexpr uint32_t kRegBank = 64;
constexpr uint32_t kRegEdsStart = 65;
constexpr uint32_t kRegProfileHigh = 66;
constexpr uint32_t kRegProfileLow = 67;
constexpr uint32_t kRegStatus = 96;
constexpr uint32_t kRegError = 104;
constexpr uint32_t kRegVersion = 105;
constexpr uint32_t kRegStoredInterface = 109;
constexpr uint32_t kRegFirstStored = 120;
constexpr uint32_t kRegLastStored = 127;
// Lies within 120 to 127, so the code that eSetParam() packs into the image reaches the chip with
// eWriteEeprom().
constexpr uint32_t kRegFrameCode = 125;
constexpr uint32_t kRegSwitchCheck = 48;
// Has the same value as kBusyBit but belongs to the interface registers 20 and 109, while kBusyBit
// is tested in the status register.
constexpr uint32_t kBissBit = 0x04;
constexpr uint32_t kBusyBit = 0x04;
constexpr uint32_t kErrorBit = 0x08;
constexpr uint32_t kStoreCommand = 1;
constexpr uint32_t kSsiCommand = 4;

constexpr uint32_t kParamVersion = 108;
constexpr uint32_t kParamError = 104;
constexpr uint32_t kLastParam = 123;

// Master registers written by the sensor configuration, in order.
constexpr uint32_t kMasterTestRegister = 226;
constexpr uint32_t kMasterTestValue = 17;
// Register 226, also used for the communication test, is among these, so a sensor configuration
// overwrites whatever the test restored.
constexpr uint32_t kMasterRegFirstZeroed[] = {224, 225, 226, 227};
constexpr uint32_t kMasterRegReadBack = 227;
constexpr std::pair<uint32_t, uint32_t> kMasterRegSettings[] = {{226, 0}, {229, 0xC0}, {233, 0}};
constexpr std::pair<uint32_t, uint32_t> kMasterRegKq4Settings[] = {{239, 0}, {245, 0}};
constexpr uint32_t kMasterChannelBase = 192;
constexpr uint32_t kMasterChannelOn = 0x80;
constexpr uint32_t kMasterRamControl = 244;
constexpr uint32_t kMasterRamCommit = 0x20;
constexpr uint32_t kVersionOldKq3 = 131;
constexpr uint32_t kVersionKq3 = 132;
constexpr uint32_t kVersionKq4Bit = 0x40;

// Frame parameters (slave, type, value) of the register access and slave detection modes.
struct FrameSetting {
    uint32_t slave;
    uint32_t type;
    uint32_t value;
};
// Differs from kDetectFrames in slave 2, whose type 0 value is 0 here and 64 there, and in writing
// type 1 before type 0.
constexpr FrameSetting kRegisterAccessFrames[] = {{0, 1, 0}, {0, 0, 64}, {1, 1, 0}, {1, 0, 64}, {2, 1, 0}, {2, 0, 0}};
constexpr FrameSetting kDetectFrames[] = {{0, 0, 64}, {0, 1, 0}, {1, 0, 64}, {1, 1, 0}, {2, 0, 64}, {2, 1, 0}};

// The polynomials keep their leading one, so the CRC width is the bit length less one: 0x43 has 7
// bits and gives 6, 0x190D9 has 17 and gives 16.
constexpr uint32_t kCrc6 = 0x43;
constexpr uint32_t kCrc16 = 0x190D9;
constexpr uint32_t kCrc4Channel = 0x13;

// Here bit is a mask, not a bit number; with several bits in the mask, one match is enough.
bool bitSet(uint32_t value, uint32_t bit) { return (value & bit) != 0; }

// ceil(log2(value)), 0 for 0.
uint32_t ceilLog2(uint32_t value) {
    uint32_t bits = 0;
    // Stops at the first power of two that reaches the value: for 0x43 = 67, 64 falls short and
    // 128 does not, so the result is 7. Values above 2^31 end at the bound of 32.
    while (bits < 32 && (uint64_t{1} << bits) < value) {
        ++bits;
    }
    return bits;
}

}  // namespace

// Probes the two driver libraries and notes the results in configuration values 1 and 0. No BiSS
// handle exists until eOpen().
QZXClass::QZXClass() {
    bCheckLPT();
    bCheckUSB();
}

// A handle of 0 means that nothing was opened, so there is nothing to close.
QZXClass::~QZXClass() {
    if (ulBissHandle != 0) {
        BISS_Close(ulBissHandle);
    }
}

// Negative statuses are caught before the cast to size_t, and statuses past the table take the
// same general code. Status 12 becomes eQZX_MASTER_COMM_FAILED and 14 eQZX_REGISTER_REFUSED, which
// eTestDataBus() treats as a reason to retry.
QZX_ErrorEnum QZXClass::eConvertBissError(int status) {
    if (status < 0 || static_cast<size_t>(status) >= std::size(kBissErrorToQzx)) {
        return eQZX_BISS_FAILED;
    }
    return kBissErrorToQzx[status];
}

bool QZXClass::bCheckDLL(const char* name) { return name != nullptr && platform::keepLoaded(name); }

bool QZXClass::bCheckLPT() {
    const bool present = bCheckDLL("libdlportio.so");
    setCfg(1, present ? 1 : 0);
    return present;
}

bool QZXClass::bCheckUSB() {
    const bool present = bCheckDLL("libftd2xx.so");
    setCfg(0, present ? 1 : 0);
    return present;
}

// ---- small access helpers ----

uint32_t QZXClass::cfg(uint32_t index) const {
    uint32_t value = 0;
    QZXDataClass::eGetCfgValue(index, &value);
    return value;
}

// Goes straight to the base class. The method of this class would limit index 10 to 1 or 3 and
// start a profile update, while storeProfileSelection() must be able to store 0 there.
void QZXClass::setCfg(uint32_t index, uint32_t value) { QZXDataClass::eSetCfgValue(index, value); }

uint32_t QZXClass::internal(uint32_t index) const {
    uint32_t value = 0;
    eGetInternalValue(index, &value);
    return value;
}

void QZXClass::setInternal(uint32_t index, uint32_t value) { eSetInternalValue(index, value); }

// Asks the base class directly, because eGetParam() of this class calls version() itself and the
// two would recurse without end. A result of 0 means that no chip data is known yet.
uint32_t QZXClass::version() const {
    uint32_t value = 0;
    QZXDataClass::eGetParam(kParamVersion, &value);
    return value;
}

// Gives 0 for each parameter while the version is unknown, so the frame geometry can be worked out
// before the chip has been read.
uint32_t QZXClass::param(uint32_t parameter) const {
    uint32_t value = 0;
    if (version() != 0) {
        QZXDataClass::eGetParam(parameter, &value);
    }
    return value;
}

uint8_t QZXClass::image(uint32_t address) const {
    uint32_t value = 0;
    eGetRamValue(address, &value);
    return static_cast<uint8_t>(value);
}

// Raises the pending flag just when the protocol really changes; an unchanged one keeps the
// shortcut in ulConfigBiss() working. The caller still has to configure a mode afterwards.
void QZXClass::setSsi(bool ssi) {
    if ((internal(2) != 0) != ssi) {
        setInternal(1, 1);
    }
    setInternal(2, ssi ? 1 : 0);
}

int QZXClass::frameParam(uint32_t slave, uint32_t type, uint32_t value) const {
    return BISS_SetFrameParam(ulBissHandle, slave, type, value);
}

int QZXClass::comParam(uint32_t id, uint32_t value) const { return BISS_SetComParam(ulBissHandle, id, value); }

uint32_t QZXClass::readMaster(uint32_t address) const {
    uint32_t value = 0;
    BISS_ReadMasterRegister(ulBissHandle, address, &value);
    return value;
}

void QZXClass::writeMaster(uint32_t address, uint32_t value) const {
    BISS_WriteMasterRegister(ulBissHandle, address, value);
}

uint32_t QZXClass::sensorChannel() const {
    // Detected slaves are numbered from the first, channels from the last. With three slaves,
    // slave 0 is on channel 2 and slave 2 on channel 0.
    const uint32_t count = std::min(ulSlaveCnt, kMaxSlaves);
    const uint32_t slave = cfg(4);
    // The frame with a second channel keeps the chip first.
    if (count == 0 || slave >= count || (param(31) == 0 && param(32) != 0)) {
        return 0;
    }
    return count - 1 - slave;
}

// Polynomial 0 stands for no CRC and gives width 0. Otherwise the leading one is not counted: 0x43
// gives 7 - 1 = 6, 0x190D9 gives 17 - 1 = 16.
uint32_t QZXClass::crcWidthOf(uint32_t slave) const {
    uint32_t polynomial = 0;
    BISS_GetFrameParam(ulBissHandle, slave, eBISS_FRAME_CRC_POLYNOMIAL, &polynomial);
    return polynomial == 0 ? 0 : ceilLog2(polynomial) - 1;
}

// Addresses the slave in configuration value 4, which vAutoDetectFrame() changes for a while.
// count goes in as the number wanted, and eReadParams() uses what it holds afterwards as the
// number read. A mode that suits register access must already be configured.
int QZXClass::readChip(uint32_t address, uint32_t* data, uint32_t* count) const {
    return BISS_ReadSlaveRegister(ulBissHandle, kRegisterProtocol, cfg(4), address, count, data);
}

int QZXClass::writeChip(uint32_t address, const uint32_t* data, uint32_t* count) const {
    return BISS_WriteSlaveRegister(ulBissHandle, kRegisterProtocol, cfg(4), address, count, data);
}

int QZXClass::readChipByte(uint32_t address, uint32_t* value) const {
    uint32_t count = 1;
    return readChip(address, value, &count);
}

int QZXClass::writeChipByte(uint32_t address, uint32_t value) const {
    uint32_t count = 1;
    return writeChip(address, &value, &count);
}

// Runs in the mode that the preceding write left in force and does not configure one. A failed
// read is reported as such, before any comparison. expected must be reduced to a byte by the
// caller, since the whole word is compared.
QZX_ErrorEnum QZXClass::verifyChipByte(uint32_t address, uint32_t expected) const {
    uint32_t read = 0;
    const int status = readChipByte(address, &read);
    if (status != 0) {
        return eConvertBissError(status);
    }
    return read == expected ? eQZX_OK : eQZX_VERIFY_FAILED;
}

// Sends what the image holds, so the image must be changed before this call; eSetParam() relies on
// that order.
int QZXClass::writeImageRegister(uint32_t address) {
    restartBefore();
    const int status = writeChipByte(address, image(address));
    restartAfter();
    return status;
}

// Initializes BiSS again just before an access when a restart was requested. It leaves the request
// standing; restartAfter() clears it, so the two belong around the transfer as a pair.
void QZXClass::restartBefore() const {
    if (bRestartBiss && eInterface != kNoInterface) {
        BISS_InitBissComm(ulBissHandle);
    }
}

// Ends a requested restart and sets ulScdRegAccess with it; without a request it changes nothing.
void QZXClass::restartAfter() {
    if (bRestartBiss) {
        ulScdRegAccess = 1;
        bRestartBiss = false;
    }
}

// Internal value 3 is set by eSwitchToBiss() when the chip could be switched by single-bit frames
// alone; from then on, accesses that go through here keep to that mode.
uint32_t QZXClass::accessMode() {
    return internal(3) != 0 ? ulConfigBiss(eCONFIG_SINGLE_BIT, kAccessTimeout)
                            : ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
}

// The code for status 12 is the same as in the table; the difference is that communication is
// initialized again, so the next block transfer starts afresh.
QZX_ErrorEnum QZXClass::blockFailure(int status) const {
    if (status == 12) {
        BISS_InitBissComm(ulBissHandle);
        return eQZX_MASTER_COMM_FAILED;
    }
    return eConvertBissError(status);
}

// ---- open, interface, forwarders ----

QZX_ErrorEnum QZXClass::eOpen() {
    int status = BISS_Open(&ulBissHandle);
    if (status == 0) {
        comParam(eBISS_OPTION3, 1);
        // A starting value: ulConfigBiss() later replaces it with configuration value 5. This
        // status is the one reported, not that of the option before it.
        status = comParam(eBISS_FREQ_MASTER, 4);
    }
    return eConvertBissError(status);
}

// Selects an interface, identifies the master behind it, tests that its registers hold a value and
// prepares the sensor configuration. eInterface takes the new type after these steps have
// succeeded. A result of eQZX_USB_FULL_SPEED still means that the interface is selected.
QZX_ErrorEnum QZXClass::eSetInterface(uint32_t type, const char* text) {
    if (type == kNoInterface) {
        BISS_SetInterface(ulBissHandle, kNoInterface, "");
        setInternal(1, 1);
        eInterface = kNoInterface;
        return eQZX_OK;
    }
    const int status = BISS_SetInterface(ulBissHandle, type, text);
    // Whatever the previous master had been given does not count for this one, so the next
    // ulConfigBiss() must not take its shortcut.
    setInternal(1, 1);
    QZX_ErrorEnum result = eQZX_OK;
    // Status 18 is a remark, not a failure: setup goes on, and the code is returned at the end if
    // nothing else goes wrong.
    if (status == 18) {
        result = eQZX_USB_FULL_SPEED;
    } else if (status != 0) {
        BISS_SetInterface(ulBissHandle, kNoInterface, "");
        // In this place status 12 means that the interface was not found, not the communication
        // failure that the table would give.
        return status == 12 ? eQZX_INTERFACE_NOT_FOUND : eConvertBissError(status);
    }

    uint32_t masterVersion = 0;
    uint32_t revision = 0;
    BISS_GetComParam(ulBissHandle, eBISS_MASTER_VERSION, &masterVersion);
    BISS_GetComParam(ulBissHandle, eBISS_MASTER_REVISION, &revision);
    setCfg(2, masterVersion);
    setCfg(3, revision);
    // Versions with bit 0x40 set get the fixed revision 1 in configuration value 3. 82 is 0x52 and
    // would match as well, but it keeps the revision that was read.
    if (masterVersion != 0 && masterVersion != 82) {
        const uint32_t family = masterVersion & 0xC0;
        if (family == 0x40 || family == 0xC0) {
            setCfg(3, 1);
        }
    }
    // 0 and 255 are what an absent master reads as, whatever their bits say.
    if (masterVersion == 0 || masterVersion == 255) {
        return eQZX_INTERFACE_NOT_FOUND;
    }
    // Uses the revision as read, not the 1 that may have been put into configuration value 3.
    // Version 131 needs a revision other than 0; 132 and versions with bit 0x40 pass without one.
    const bool accepted = (masterVersion == kVersionOldKq3 && revision != 0) ||
                          bitSet(masterVersion, kVersionKq4Bit) || masterVersion == kVersionKq3;
    if (!accepted) {
        return eQZX_MASTER_NOT_SUPPORTED;
    }

    // The old content is put back after the test, so a successful test leaves no trace in the
    // register.
    const uint32_t kept = readMaster(kMasterTestRegister);
    writeMaster(kMasterTestRegister, kMasterTestValue);
    if (readMaster(kMasterTestRegister) != kMasterTestValue) {
        return eQZX_MASTER_COMM_FAILED;
    }
    writeMaster(kMasterTestRegister, kept);

    // On a first selection eInterface is still 0 here, so this works out the frame parameters
    // without writing the master. The pending flag set above then stays up, and the next
    // configuration does the writing.
    const uint32_t configured = ulConfigBiss(eCONFIG_SENSOR, kAccessTimeout);
    if (configured != 0) {
        return eConvertBissError(static_cast<int>(configured));
    }
    eInterface = type;
    return result;
}

// Without ask this returns the type remembered by eSetInterface(); with ask it queries the
// library. When the query fails, *type keeps its old content.
QZX_ErrorEnum QZXClass::eGetInterface(uint32_t* type, bool ask) {
    if (!ask) {
        *type = eInterface;
        return eQZX_OK;
    }
    uint32_t selected = 0;
    if (BISS_GetInterface(ulBissHandle, &selected) != 0) {
        return eQZX_INTERFACE_NOT_FOUND;
    }
    *type = selected;
    return eQZX_OK;
}

QZX_ErrorEnum QZXClass::eSetCfgValue(uint32_t index, uint32_t value) {
    // Index 10 selects the profile. The caller may set 1 or 3, and the profile is updated at once,
    // so the result can also be a failure of that update.
    if (index == 10) {
        if (value != 1 && value != 3) {
            return eQZX_INVALID_VALUE;
        }
        QZXDataClass::eSetCfgValue(index, value);
        return eUpdateBissProfile();
    }
    return QZXDataClass::eSetCfgValue(index, value);
}

QZX_ErrorEnum QZXClass::eGetCfgValue(uint32_t index, uint32_t* value) const {
    return QZXDataClass::eGetCfgValue(index, value);
}

QZX_ErrorEnum QZXClass::eInitialize() {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    return eConvertBissError(BISS_InitBissComm(ulBissHandle));
}

QZX_ErrorEnum QZXClass::eSetKQ3UPins(uint32_t outputMask, uint32_t levelMask) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    return eConvertBissError(BISS_SetKq3uPins(ulBissHandle, outputMask, levelMask));
}

QZX_ErrorEnum QZXClass::eGetKQ3UPins(uint32_t* outputMask, uint32_t* levelMask) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    // Both outputs are written whatever the status is, with 0 where the library has set nothing.
    uint32_t output = 0;
    uint32_t level = 0;
    const int status = BISS_GetKq3uPins(ulBissHandle, &output, &level);
    *outputMask = output;
    *levelMask = level;
    return eConvertBissError(status);
}

QZX_ErrorEnum QZXClass::eGetInterfaceInfo(uint32_t index, char* text) {
    if (eInterface != kKq4u && eInterface != kKq5u) {
        return eQZX_INVALID_INTERFACE;
    }
    if (index != 0) {
        return eQZX_INVALID_INDEX;
    }
    // The whole buffer is copied, also after a failure, so text must have room for
    // BISS_INTERFACE_INFO_TEXT_SIZE bytes and not just for the string.
    char info[BISS_INTERFACE_INFO_TEXT_SIZE] = {};
    const int status = BISS_GetInterfaceInfo(ulBissHandle, 0, info);
    std::memcpy(text, info, sizeof info);
    return eConvertBissError(status);
}

QZX_ErrorEnum QZXClass::eSaveMasterConfig(const char* file) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    // Forces a full sensor configuration, so that the saved file describes sensor operation and
    // not the register access mode that happened to be last.
    setInternal(1, 1);
    int status = static_cast<int>(ulConfigBiss(eCONFIG_SENSOR, kAccessTimeout));
    if (status == 0) {
        status = BISS_SaveMasterConfig(ulBissHandle, file);
    }
    return eConvertBissError(status);
}

bool QZXClass::bConfigMaster(uint32_t address, uint32_t value) {
    BISS_WriteMasterRegister(ulBissHandle, address, value);
    // Starts as the complement of value, so a read that leaves the variable untouched cannot pass
    // for a match.
    uint32_t read = ~value;
    BISS_ReadMasterRegister(ulBissHandle, address, &read);
    return read == value;
}

// ---- master configuration and frame geometry ----

uint32_t QZXClass::ulConfigBiss(uint32_t mode, uint32_t value) {
    // The shortcut that lets callers ask for a mode before each access: the same mode with nothing
    // pending costs no transfer. With a pending change the full configuration runs again.
    if (mode == internal(0) && internal(1) == 0) {
        return 0;
    }
    if (eInterface != kNoInterface) {
        setInternal(0, mode);
        // Takes back the reduced frames that eCONFIG_SSI_WRITE turns on; otherwise they would
        // remain in force in the following modes.
        comParam(eBISS_REDUCED_FRAMES, 0);
        comParam(eBISS_FREQ_MASTER, cfg(5));
        const uint32_t protocol = internal(2) != 0 ? 2 : 0;
        switch (mode) {
            case eCONFIG_REGISTER_ACCESS:
                for (const FrameSetting& f : kRegisterAccessFrames) {
                    frameParam(f.slave, f.type, f.value);
                }
                comParam(eBISS_PROTOCOL, protocol);
                break;
            case eCONFIG_DETECT:
                for (const FrameSetting& f : kDetectFrames) {
                    frameParam(f.slave, f.type, f.value);
                }
                comParam(eBISS_PROTOCOL, protocol);
                break;
            // One bit without CRC for the first three slaves. The protocol is not set here, so the
            // one configured before stays.
            case eCONFIG_SINGLE_BIT:
                for (uint32_t slave = 0; slave < 3; ++slave) {
                    frameParam(slave, eBISS_FRAME_CRC_POLYNOMIAL, 0);
                    frameParam(slave, eBISS_FRAME_TOTAL_LENGTH, 1);
                }
                break;
            case eCONFIG_SSI_WRITE:
                // The frame goes to the master before reduced frames and the timeout are set. This
                // is the one mode that uses value. It returns without clearing the pending flag,
                // so a flag that was up makes the next call configure again.
                comParam(eBISS_PROTOCOL, 2);
                frameParam(0, eBISS_FRAME_TOTAL_LENGTH, 1);
                frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL, 0);
                BISS_WriteMasterParams(ulBissHandle);
                comParam(eBISS_REDUCED_FRAMES, 1);
                return static_cast<uint32_t>(comParam(eBISS_SSI_WRITE_TIMEOUT, value));
            // eCONFIG_SENSOR and unknown modes both end up here and continue with the sensor frame
            // below.
            default:
                mode = eCONFIG_SENSOR;
                break;
        }
        // The access modes are complete at this point. Without an interface the whole block is
        // skipped, and each mode, whatever was asked for, goes on to the sensor frame.
        if (mode != eCONFIG_SENSOR) {
            const int status = BISS_WriteMasterParams(ulBissHandle);
            setInternal(1, 0);
            return static_cast<uint32_t>(status);
        }
    }

    // Sensor frame.
    const bool ssi = internal(2) != 0;
    // Must come before bSetSensDatLen(), which takes the CRC width for its frame length from slot
    // 0. In SSI the polynomial 0 makes that width 0.
    frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL, ssi ? 0 : kCrc6);
    frameParam(0, eBISS_FRAME_CRC_INVERTED, ssi ? 0 : 1);
    bSetSensDatLen();
    const uint32_t p31 = param(31);
    const uint32_t p32 = param(32);
    // The geometry builds the chip's frame on channel 0; a chip further along the line takes it
    // to its own channel, behind the frames of the slaves before it.
    const uint32_t channel = sensorChannel();
    std::array<uint32_t, 3> own{};
    for (uint32_t t = 0; channel != 0 && t < own.size(); ++t) {
        BISS_GetFrameParam(ulBissHandle, 0, t, &own[t]);
    }
    // Fills the slots of the other slaves, and slot 0 is one of them when the chip is on another
    // channel. The chip's own settings therefore have to be copied out before this call and put in
    // their slot after it.
    vSetBissFrame();
    for (uint32_t t = 0; channel != 0 && t < own.size(); ++t) {
        frameParam(channel, t, own[t]);
    }
    frameParam(channel, eBISS_FRAME_CRC_START, ssi && p32 == 0 ? 0 : param(68));
    // Protocol 2 is SSI and takes precedence; otherwise a parameter 32 other than 0 selects 1 and
    // the rest gives 0.
    comParam(eBISS_PROTOCOL, internal(2) == 1 ? 2 : (p32 != 0 ? 1 : 0));
    comParam(eBISS_FREQ_MASTER, cfg(5));

    if (eInterface != kNoInterface) {
        for (const uint32_t address : kMasterRegFirstZeroed) {
            writeMaster(address, 0);
        }
        readMaster(kMasterRegReadBack);
        for (const auto& [address, v] : kMasterRegSettings) {
            writeMaster(address, v);
        }
        // Clears the master RAM of the channels whose register keeps the switch-on value. For j =
        // 2 that is register 200 with the addresses 16 to 23 and 80 to 87. Both passes write the
        // zeros and then the commit value; afterwards the control register and the channel go back
        // to 0.
        if (cfg(2) == kVersionOldKq3 && cfg(3) != 0) {
            for (uint32_t j = 0; j < 8; ++j) {
                const uint32_t channel = kMasterChannelBase + 4 * j;
                writeMaster(channel, kMasterChannelOn);
                if (readMaster(channel) == kMasterChannelOn) {
                    writeMaster(kMasterRamControl, 0);
                    readMaster(kMasterRamControl);
                    for (int pass = 0; pass < 2; ++pass) {
                        for (const uint32_t base : {8 * j, 64 + 8 * j}) {
                            for (uint32_t k = 0; k < 8; ++k) {
                                writeMaster(base + k, 0);
                                readMaster(base + k);
                            }
                        }
                        writeMaster(kMasterRamControl, kMasterRamCommit);
                        readMaster(kMasterRamControl);
                    }
                    writeMaster(kMasterRamControl, 0);
                    readMaster(kMasterRamControl);
                    writeMaster(channel, 0);
                    readMaster(channel);
                }
            }
        }
        if (bitSet(cfg(2), kVersionKq4Bit)) {
            for (const auto& [address, v] : kMasterRegKq4Settings) {
                writeMaster(address, v);
            }
        }
    }

    // Clears the slots behind the frame in use, which may still hold lengths from another mode or
    // an earlier set of slaves. With a second channel the start is 2, or 3 when parameter 65 is
    // set, so slot 2 keeps a second channel placed there. Otherwise the chip's channel is the last
    // one kept.
    const uint32_t start = (p31 == 0 && p32 == 1) ? 2 + (param(65) != 0 ? 1 : 0) : channel + 1;
    for (uint32_t slave = start; slave < kMaxSlaves; ++slave) {
        frameParam(slave, eBISS_FRAME_TOTAL_LENGTH, 0);
        frameParam(slave, eBISS_FRAME_CRC_POLYNOMIAL, 0);
        frameParam(slave, eBISS_FRAME_CRC_INVERTED, 0);
    }
    // Returns with the pending flag still up, so the frame is sent once an interface exists.
    if (eInterface == kNoInterface) {
        return 0;
    }
    const int status = BISS_WriteMasterParams(ulBissHandle);
    setInternal(1, 0);
    return static_cast<uint32_t>(status);
}

// Derives the position lengths from the image: configuration value 7 gets the multi-turn bits, 8
// the single-turn bits, and ulSensDatLen the data length, while slot 0 gets the frame. Parameter
// 31 selects the first layout, parameter 32 the second, and with both 0 the third applies. It
// returns false, with nothing changed, when parameter 28 is outside the multi-turn table.
bool QZXClass::bSetSensDatLen() {
    const uint32_t p23 = param(23);
    const uint32_t p28 = param(28);
    const uint32_t p30 = param(30);
    const uint32_t p31 = param(31);
    const uint32_t p32 = param(32);
    const uint32_t p33 = param(33);
    const bool p34 = param(34) != 0;
    const bool p35 = param(35) != 0;
    const uint32_t p65 = param(65);
    const uint32_t p108 = param(kParamVersion);
    // The width of the CRC already set in slot 0, so the caller must set the polynomial first.
    uint32_t c = crcWidthOf(0);

    if (p23 != 0 && p28 >= std::size(kMultiturnBits)) {
        return false;
    }
    setCfg(7, p23 == 0 ? 0 : kMultiturnBits[p28]);
    setCfg(8, p30 + 9);
    const uint32_t singleTurn = cfg(8);
    const uint32_t multiTurn = cfg(7);

    if (p31 != 0) {
        // Here ulSensDatLen leaves out the two extra bits and the CRC, which are added for the
        // frame alone. With parameter 30 = 10, no multi-turn and parameter 65 = 0, that is 19 data
        // bits and a frame of 19 + 2 + 6 = 27. With the long CRC it is 25 and 25 + 2 + 16 = 43.
        ulSensDatLen = singleTurn + multiTurn + (p65 == 1 ? 6 : 0);
        if (p65 == 1 && p108 > 75) {
            c = 16;
            frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL, kCrc16);
        }
        frameParam(0, eBISS_FRAME_TOTAL_LENGTH, ulSensDatLen + 2 + c);
        return true;
    }
    if (p32 != 0) {
        // In this layout ulSensDatLen includes the two extra bits and the CRC: 24 is 6 + 2 + 16.
        // With parameter 30 = 10 and no multi-turn the result is 43, the same frame as in the
        // layout above.
        if (p65 == 1 && p108 > 75) {
            ulSensDatLen = singleTurn + multiTurn + 24;
            frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL, kCrc16);
            frameParam(0, eBISS_FRAME_CRC_INVERTED, 1);
        } else {
            ulSensDatLen = singleTurn + multiTurn + 2 + (p65 == 1 ? 6 : 0);
            frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL, kCrc6);
            frameParam(0, eBISS_FRAME_CRC_INVERTED, 1);
            ulSensDatLen += 6;
        }
        // The length decides which slot describes the 12-bit second channel: slot 1 up to 64 bits,
        // slot 2 beyond that.
        if (ulSensDatLen <= 64) {
            frameParam(1, eBISS_FRAME_TOTAL_LENGTH, 12);
            frameParam(1, eBISS_FRAME_CRC_POLYNOMIAL, kCrc4Channel);
            frameParam(1, eBISS_FRAME_CRC_INVERTED, 1);
        } else {
            frameParam(2, eBISS_FRAME_TOTAL_LENGTH, 12);
        }
        frameParam(0, eBISS_FRAME_TOTAL_LENGTH, ulSensDatLen);
        return true;
    }

    // In this layout parameter 33 alone decides on multi-turn, with a fixed 12 bits, and replaces
    // the value taken from the table above.
    setCfg(7, p33 != 0 ? 12 : 0);
    // The single-turn part takes at least 13 places in the frame; shorter values are padded.
    if (cfg(8) <= 13) {
        setCfg(8, 13);
    }
    const uint32_t m = cfg(7);
    const uint32_t length = cfg(8) + m;
    uint32_t extra = 0;
    // Counts the flag bits of parameters 34 and 35 that do not fit into the padding. With
    // parameter 30 = 3 the 12 position bits leave one of 13 places free, so a single flag adds
    // nothing and two add one bit. Above 3 no place is free, and each flag adds its own.
    if (p30 > 3) {
        extra = (p34 ? 1 : 0) + (p35 ? 1 : 0);
    } else if (p30 == 3) {
        extra = (p34 && p35) ? 1 : 0;
    }
    ulSensDatLen = length + extra;
    frameParam(0, eBISS_FRAME_TOTAL_LENGTH, length + extra + c);
    // Takes the multi-turn bits and the flags off again, so that value 8 counts the single-turn
    // bits alone. With parameter 30 = 3, multi-turn and both flags: 13 + 12 + 1 = 26, then 26 - 12
    // - 2 = 12.
    setCfg(8, ulSensDatLen - m - (p34 ? 1 : 0) - (p35 ? 1 : 0));
    return true;
}

// Builds the frames of the other slaves from the registers that vAutoDetectFrame() collected. The
// selected chip is left out, because ulConfigBiss() computes its frame from the parameters.
void QZXClass::vSetBissFrame() {
    const uint32_t count = std::min(ulSlaveCnt, kMaxSlaves);
    for (uint32_t i = 0; i < count; ++i) {
        if (i == cfg(4)) {
            continue;
        }
        const uint32_t a = ucaSlaveReg19[i];
        const uint32_t b = ucaSlaveReg20[i];
        const uint32_t d = ucaSlaveReg28[i];
        // The same backward numbering as in sensorChannel(), so this never hits the slot that the
        // chip gets.
        const uint32_t n = count - 1 - i;
        // Values from 64 up mean multi-turn, with its length chosen by the low two bits. The added
        // 1 is one of the two extra frame bits; the other comes from ceilLog2() below, which is
        // one more than the CRC width.
        const uint32_t multiTurn = a >= 64 ? kMultiturnBits[a & 3] + 1 : 1;
        const bool longCrc = bitSet(d, 0x04);
        const uint32_t polynomial = longCrc ? kCrc16 : kCrc6;
        const uint32_t base = ((b >> 3) & 0xF) + (longCrc ? 15 : 9);
        frameParam(n, eBISS_FRAME_CRC_POLYNOMIAL, polynomial);
        frameParam(n, eBISS_FRAME_CRC_INVERTED, 1);
        // For example, registers 19 = 0, 20 = 0x50 and 28 = 0 give 7 + (10 + 9) + 1 = 27 bits, as
        // bSetSensDatLen() finds for the same resolution. With bit 0x04 in register 28 it is 17 +
        // (10 + 15) + 1 = 43.
        frameParam(n, eBISS_FRAME_TOTAL_LENGTH, ceilLog2(polynomial) + base + multiTurn);
    }
}

// Points configuration value 4 at one slave after another, because readChip() takes its target
// from there, and restores it at the end. The search ends at the first slave that does not answer
// for register 19, or at kMaxSlaves.
void QZXClass::vAutoDetectFrame() {
    const uint32_t kept = cfg(4);
    ulSlaveCnt = 0;
    while (ulSlaveCnt < kMaxSlaves) {
        setCfg(4, ulSlaveCnt);
        ulConfigBiss(eCONFIG_DETECT, kAccessTimeout);
        uint32_t value = 0;
        if (readChipByte(19, &value) != 0) {
            break;
        }
        ucaSlaveReg19[ulSlaveCnt] = static_cast<uint8_t>(value);
        value = 0;
        readChipByte(kRegInterface, &value);
        ucaSlaveReg20[ulSlaveCnt] = static_cast<uint8_t>(value);
        value = 0;
        const int status = readChipByte(28, &value);
        ucaSlaveReg28[ulSlaveCnt] = static_cast<uint8_t>(value);
        ++ulSlaveCnt;
        // A slave that fails at register 28 has already been counted, but no further one is looked
        // for.
        if (status != 0) {
            break;
        }
    }
    setCfg(4, kept);
}

// Brings a chip that may still be in SSI to BiSS and checks by reading whether it worked. On
// success with mode 0 the outputs keep their defaults of 1 and 0; otherwise they report bits 0x04
// and 0x02 of register 109.
QZX_ErrorEnum QZXClass::eSwitchToBiss(uint32_t mode, uint32_t* first, uint32_t* second) {
    *first = 1;
    *second = 0;
    uint32_t st = 0;
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    // A chip that answers this read is on BiSS already, so nothing is switched and register 109 is
    // not read, whatever mode says.
    if (eReadError() == eQZX_OK) {
        setCfg(9, param(kParamError) != 0 ? 1 : 0);
        return eQZX_OK;
    }
    BISS_InitBissComm(ulBissHandle);
    // Forgets the earlier modes, including single-bit access, and starts from SSI with a
    // configuration pending.
    for (uint32_t i = 0; i < kInternalValues; ++i) {
        setInternal(i, 0);
    }
    setInternal(1, 1);
    setInternal(2, 1);
    uint32_t status = ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
    if (status != 0) {
        return eConvertBissError(static_cast<int>(status));
    }

    // Switch the chip with the SSI reduced-frame write first, then over BiSS, then bit by bit.
    bool switched = false;
    if (eInterface == kKq3u || eInterface == kKq4u || eInterface == kKq5u) {
        ulConfigBiss(eCONFIG_SSI_WRITE, kSwitchTimeout);
        // The status of this write is ignored; whether the chip has switched is decided by the
        // status read over BiSS a few lines below.
        writeChipByte(kRegInterface, kBissBit);
        ulScdRegAccess = 1;
        setInternal(2, 0);
        setInternal(1, 1);
        ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
        switched = eReadStatus(&st) == eQZX_OK;
    }
    if (!switched) {
        // The reading attempt has turned SSI off, so it has to be turned on again before the next
        // write in this mode.
        setInternal(2, 1);
        setInternal(1, 1);
        ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
        writeChipByte(kRegInterface, kBissBit);
        ulScdRegAccess = 1;
        setInternal(2, 0);
        setInternal(1, 1);
        ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
        switched = eReadStatus(&st) == eQZX_OK;
    }
    if (!switched) {
        ulConfigBiss(eCONFIG_SINGLE_BIT, kAccessTimeout);
        writeChipByte(kRegInterface, kBissBit);
        const QZX_ErrorEnum code = eReadStatus(&st);
        if (code != eQZX_OK) {
            return code;
        }
        // Remembered for accessMode(), which keeps later accesses on single-bit frames.
        setInternal(3, 1);
    }

    setInternal(2, 0);
    setInternal(1, 1);
    if (internal(3) != 0) {
        ulConfigBiss(eCONFIG_SINGLE_BIT, kAccessTimeout);
    } else {
        ulConfigBiss(eCONFIG_REGISTER_ACCESS, 0);
    }
    uint32_t r48 = 0;
    readChipByte(kRegSwitchCheck, &r48);
    ulScdRegAccess = 1;
    if (eReadError() == eQZX_OK) {
        setCfg(9, param(kParamError) != 0 ? 1 : 0);
    }
    // The chip answers, but its status bit 0x40 together with a zero in register 48 is taken as a
    // failed switch. Both outputs become 0 and the error mark in configuration value 11 is set.
    if (bitSet(st, 0x40) && r48 == 0) {
        *first = 0;
        *second = 0;
        setCfg(11, 1);
        return eQZX_SWITCH_TO_BISS_FAILED;
    }
    if (mode == 0) {
        return eQZX_OK;
    }
    uint32_t r = 0;
    // 255 is treated like a failed read, so its bits never reach the outputs or the interface
    // register.
    if (readChipByte(kRegStoredInterface, &r) != 0 || r == 255) {
        return eQZX_INTERFACE_REGISTER;
    }
    *first = bitSet(r, 0x04) ? 1 : 0;
    *second = bitSet(r, 0x02) ? 1 : 0;
    // Clears bits 0x02 and 0x04 and sets 0x04 again, which keeps the chip on BiSS and the other
    // stored bits as they were. For r = 0x13 the outputs are 0 and 1, and 0x15 is written.
    status = static_cast<uint32_t>(writeChipByte(kRegInterface, (r & 0xF9) | kBissBit));
    return eConvertBissError(static_cast<int>(status));
}

// ---- chip registers ----

QZX_ErrorEnum QZXClass::eGetParam(uint32_t parameter, uint32_t* value) const {
    *value = 0;
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    if (parameter > kLastParam) {
        return eQZX_INVALID_INDEX;
    }
    return QZXDataClass::eGetParam(parameter, value);
}

QZX_ErrorEnum QZXClass::eGetRegister(uint32_t address, uint32_t* value) const {
    *value = 0;
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    return eGetRamValue(address, value);
}

// Common path of the single register reads. A byte that was read goes into the image as well;
// after a failure both the image and *byte stay as they were. plainAccess passes over the
// single-bit mode.
QZX_ErrorEnum QZXClass::readOneRegister(uint32_t address, bool plainAccess, uint8_t* byte) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    const uint32_t configured = plainAccess ? ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout) : accessMode();
    if (configured != 0) {
        return eConvertBissError(static_cast<int>(configured));
    }
    restartBefore();
    uint32_t value = 0;
    const int status = readChipByte(address, &value);
    restartAfter();
    if (status != 0) {
        return eConvertBissError(status);
    }
    *byte = static_cast<uint8_t>(value);
    eSetRamValue(address, *byte);
    return eQZX_OK;
}

// With a null value the byte goes to the image alone, which is accepted only when chip data is
// already known. With a pointer it works before that, as eSwitchToBiss() needs.
QZX_ErrorEnum QZXClass::eReadStatus(uint32_t* value) {
    if (value == nullptr && version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    uint8_t byte = 0;
    const QZX_ErrorEnum code = readOneRegister(kRegStatus, false, &byte);
    if (code == eQZX_OK && value != nullptr) {
        *value = byte;
    }
    return code;
}

// The result tells whether the read worked, not whether the chip reports an error; that is kept in
// configuration value 11.
QZX_ErrorEnum QZXClass::eReadError() {
    uint8_t byte = 0;
    const QZX_ErrorEnum code = readOneRegister(kRegError, false, &byte);
    if (code == eQZX_OK) {
        setCfg(11, bitSet(byte, kErrorBit) ? 1 : 0);
    }
    return code;
}

QZX_ErrorEnum QZXClass::eReadVersion() {
    uint8_t byte = 0;
    return readOneRegister(kRegVersion, true, &byte);
}

void QZXClass::storeProfileSelection() {
    // The upper four bits select the profile: 0x60 gives 3, 0x20 gives 1, and anything else is
    // stored as 0.
    const uint32_t profile = image(kRegProfileHigh) & 0xF0;
    setCfg(10, profile == 0x60 ? 3 : (profile == 0x20 ? 1 : 0));
}

// Fills the image from the chip: two blocks, the profile registers, then 120 to 127 one by one.
// The version must be known beforehand, as it sets the size of the second block. A failure on the
// way leaves the registers read so far in the image.
QZX_ErrorEnum QZXClass::eReadParams() {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    vAutoDetectFrame();
    if (internal(2) != 0) {
        return eQZX_SSI_MODE;
    }
    writeChipByte(kRegBank, 0);
    const uint32_t configured = accessMode();
    if (configured != 0) {
        return eConvertBissError(static_cast<int>(configured));
    }
    restartBefore();
    // The mask drops the low two bits, so versions up to 0x4B end at register 51 and 0x4C at 59.
    // eWriteParams() draws the same line with its 52 and 60 registers.
    const uint32_t last = (version() & 0x7C) < 0x4C ? 51 : 59;
    std::array<uint32_t, 60> block{};
    for (const auto& [from, to] : {std::pair<uint32_t, uint32_t>{0, 31}, {32, last}}) {
        uint32_t count = to - from + 1;
        const int status = readChip(from, block.data(), &count);
        if (status != 0) {
            return blockFailure(status);
        }
        for (uint32_t k = 0; k < count; ++k) {
            const QZX_ErrorEnum stored = eSetRamValue(from + k, block[k]);
            if (stored != eQZX_OK) {
                return stored;
            }
        }
    }
    restartAfter();
    for (const uint32_t address : {kRegProfileHigh, kRegProfileLow}) {
        // With parameter 104 at 1 the profile registers are not read, and the selection is derived
        // from what the image already holds.
        if (param(kParamError) != 1) {
            uint32_t value = 0;
            const int status = readChipByte(address, &value);
            if (status != 0) {
                return eConvertBissError(status);
            }
            eSetRamValue(address, value);
        }
        storeProfileSelection();
    }
    for (uint32_t address = kRegFirstStored; address <= kRegLastStored; ++address) {
        uint32_t value = 0;
        const int status = readChipByte(address, &value);
        if (status != 0) {
            return eConvertBissError(status);
        }
        eSetRamValue(address, value);
    }
    // The frame geometry depends on the parameters just read, so the next configuration must
    // compute it afresh, even for an unchanged mode.
    setInternal(1, 1);
    return eQZX_OK;
}

// Changes the image first and then, unless verify is eQZX_IMAGE_ONLY, writes the registers
// concerned to the chip. When the chip write fails, the image keeps the new value.
QZX_ErrorEnum QZXClass::eSetParam(uint32_t parameter, uint32_t value, uint32_t verify) {
    // Stored ahead of the version check, so that a version can be given to an image that has none.
    if (parameter == kParamVersion) {
        eSetRamValue(kRegVersion, value);
    }
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    // Read before the new value is inserted: these describe the protocol the chip is using now,
    // and the access below must still follow it.
    const uint32_t p32 = param(32);
    const uint32_t p31 = param(31);
    const uint32_t p65 = param(65);
    const uint32_t p37 = param(37);
    constexpr uint32_t kTimeouts[] = {30, 60, 250, 3500};
    const uint32_t timeout = p37 < std::size(kTimeouts) ? kTimeouts[p37] : 30;
    // Values above 63 are accepted for parameter 68 only when parameter 65 is set.
    if (parameter == 68 && value > 63 && p65 == 0) {
        return eQZX_INVALID_VALUE;
    }
    uint8_t first = 0;
    uint8_t count = 0;
    // The base class puts the value into the image and reports the registers it touches as first
    // and count.
    const QZX_ErrorEnum inserted = QZXDataClass::eSetParam(parameter, value, &first, &count);
    if (inserted != eQZX_OK) {
        return inserted;
    }
    if (parameter == 20 || parameter == 28 || parameter == 30 || parameter == 65) {
        eUpdateBissProfile();
    }
    if (parameter == 122) {
        const int status = comParam(eBISS_EDS_START_BANK, value);
        if (status != 0) {
            return eConvertBissError(status);
        }
        if (verify == eQZX_IMAGE_ONLY) {
            return eQZX_OK;
        }
    }

    if (verify != eQZX_IMAGE_ONLY) {
        if (eInterface == kNoInterface) {
            return eQZX_NO_INTERFACE;
        }
        // A KQ3U with slow SSI writes keeps to BiSS register access.
        const bool keepBiss = eInterface == kKq3u && p37 > 3;
        uint32_t configured = 0;
        // With parameter 31 set, register access is used, in SSI when parameter 32 is set too.
        // Otherwise the chip takes SSI writes, with a timeout chosen by parameter 37.
        if (p31 != 0) {
            setSsi(p32 != 0);
            configured = ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
        } else {
            configured = keepBiss ? ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout)
                                  : ulConfigBiss(eCONFIG_SSI_WRITE, timeout);
        }
        if (configured != 0) {
            return eConvertBissError(static_cast<int>(configured));
        }

        // These changes alter the protocol that the chip itself speaks. The register is therefore
        // written once in SSI, then the SSI flag is dropped if the chip has moved to BiSS, and the
        // loop below writes it again.
        if (parameter == 31 || (parameter == 32 && p32 == 1 && p31 == 1)) {
            setInternal(2, 1);
            setInternal(1, 1);
            if (parameter == 31) {
                configured = value == 1 ? (keepBiss ? ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout)
                                                    : ulConfigBiss(eCONFIG_SSI_WRITE, timeout))
                                        : accessMode();
            } else {
                configured = ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
            }
            if (configured != 0) {
                return eConvertBissError(static_cast<int>(configured));
            }
            const int status = writeImageRegister(first);
            if (status != 0) {
                return eConvertBissError(status);
            }
            if (parameter == 32 || value == 1) {
                setInternal(2, 0);
            }
        }

        // Whole registers are written from the image, so neighbouring parameters in the same byte
        // go along unchanged.
        for (uint32_t r = first; r < uint32_t{first} + count; ++r) {
            const int status = writeImageRegister(r);
            if (status != 0) {
                return eConvertBissError(status);
            }
            if (verify == eQZX_WRITE_VERIFY) {
                const QZX_ErrorEnum verified = verifyChipByte(r, image(r));
                if (verified != eQZX_OK) {
                    return verified;
                }
            }
        }
    }

    if (parameter == 23 || parameter == 28 || parameter == 30) {
        // Packs parameter 28 into bits 4 and 5, 23 from bit 6 and 30 into the low four. With 28 =
        // 2, 23 = 1 and 30 = 10 this gives 0x20 + 0x40 + 0x0A = 0x6A. It goes to the image alone;
        // eWriteEeprom() sends it to the chip.
        const uint32_t code = ((param(28) << 4) & 0x30) | ((param(23) << 6) & 0xFF) | (param(30) & 0x0F);
        eSetRamValue(kRegFrameCode, code);
    }
    return eQZX_OK;
}

QZX_ErrorEnum QZXClass::eSetRegister(uint32_t address, uint32_t value, uint32_t verify) {
    // The version register is stored before the check, since an image without a version could
    // otherwise never receive one.
    if (address == kRegVersion) {
        eSetRamValue(address, value);
        if (version() == 0) {
            return eQZX_CHIP_DATA_NOT_READ;
        }
        eSetRamValue(address, value);
    } else {
        if (version() == 0) {
            return eQZX_CHIP_DATA_NOT_READ;
        }
        // An address past the image is refused, not dropped in silence.
        const QZX_ErrorEnum stored = eSetRamValue(address, value);
        if (stored != eQZX_OK) {
            return stored;
        }
        // The library keeps its own copy of the start bank, so it is told here, as eSetParam()
        // does for parameter 122, even when just the image is changed.
        if (address == kRegEdsStart) {
            const int status = comParam(eBISS_EDS_START_BANK, value);
            if (status != 0) {
                return eConvertBissError(status);
            }
        }
    }
    if (verify == eQZX_IMAGE_ONLY) {
        return eQZX_OK;
    }
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    const uint32_t configured = accessMode();
    if (configured != 0) {
        return eConvertBissError(static_cast<int>(configured));
    }
    restartBefore();
    const int status = writeChipByte(address, value);
    restartAfter();
    if (status != 0) {
        // The sensor configuration is restored, but the write failed whatever that gives.
        const uint32_t sensor = ulConfigBiss(eCONFIG_SENSOR, kAccessTimeout);
        return eConvertBissError(sensor != 0 ? static_cast<int>(sensor) : status);
    }
    if (verify == eQZX_WRITE_VERIFY) {
        // The chip returns a byte, so the comparison uses the low eight bits of value.
        return verifyChipByte(address, value & 0xFF);
    }
    return eQZX_OK;
}

// Writes the parameter block in one transfer and, on request, reads it back. results is touched
// only when verifying and must then have room for kWriteParamsResults entries.
QZX_ErrorEnum QZXClass::eWriteParams(uint32_t verify, uint32_t* results) {
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    const uint32_t n = (version() & 0x7C) <= 0x48 ? 52 : 60;
    // Updates the checksum in the image before the block is copied from it, so that the chip
    // receives matching data.
    vCalculateCRC(kCrcPolynomial);
    uint32_t first = 0;
    uint32_t second = 0;
    // The result is not used: if the chip cannot be reached, the transfer below reports it.
    eSwitchToBiss(0, &first, &second);
    const uint32_t p31 = param(31);
    if (p31 == 0) {
        // The block carries parameter 31 as 1, in the image only for now; after the transfer it is
        // put back to 0 in the image and in the chip.
        eSetParam(31, 1, eQZX_IMAGE_ONLY);
    }
    // A failed transfer leaves the image's parameter 31 as the host had it.
    const auto failed = [&](QZX_ErrorEnum code) {
        if (p31 == 0) {
            eSetParam(31, 0, eQZX_IMAGE_ONLY);
        }
        return code;
    };
    setInternal(1, 1);
    const uint32_t configured = accessMode();
    if (configured != 0) {
        return failed(eConvertBissError(static_cast<int>(configured)));
    }

    // A copy of what is sent, which the verification compares against.
    std::array<uint32_t, 60> written{};
    for (uint32_t k = 0; k < n; ++k) {
        written[k] = image(k);
    }
    restartBefore();
    uint32_t count = n;
    int status = writeChip(0, written.data(), &count);
    restartAfter();
    if (status != 0) {
        return failed(blockFailure(status));
    }

    QZX_ErrorEnum result = eQZX_OK;
    if (verify != eQZX_IMAGE_ONLY) {
        std::fill(results, results + kWriteParamsResults, 0u);
        if (p31 != 0) {
            restartBefore();
            std::array<uint32_t, 60> read{};
            count = n;
            status = readChip(0, read.data(), &count);
            restartAfter();
            if (status != 0) {
                return blockFailure(status);
            }
            for (uint32_t k = 0; k < count; ++k) {
                // Registers 31 to 45 change on their own in the chip.
                if (k >= 31 && k <= 45) {
                    continue;
                }
                // 1 means equal. The entries of the skipped registers 31 to 45 stay 0 from the
                // fill above, which does not mean a mismatch there.
                results[k] = read[k] == written[k] ? 1 : 0;
                if (results[k] == 0) {
                    result = eQZX_VERIFY_FAILED;
                }
            }
        } else {
            result = eQZX_VERIFY_FAILED;
        }
    }
    if (p31 == 0) {
        // Written last, because this returns the chip to its former protocol, and the block
        // transfer has to be over by then.
        eSetParam(31, 0, eQZX_WRITE);
    }
    const uint32_t sensor = ulConfigBiss(eCONFIG_SENSOR, kAccessTimeout);
    if (sensor != 0) {
        return eConvertBissError(static_cast<int>(sensor));
    }
    return result;
}

// Writes straight to the chip; the image is not changed. The protocol given by ssi stays in force
// for later calls.
QZX_ErrorEnum QZXClass::eWriteRegister(uint32_t address, const uint32_t* data, uint32_t* count, uint32_t ssi) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    if (*count == 0) {
        return eQZX_INVALID_VALUE;
    }
    setSsi(ssi != 0);
    ulConfigBiss(eCONFIG_REGISTER_ACCESS, kAccessTimeout);
    restartBefore();
    const int status = writeChip(address, data, count);
    restartAfter();
    return eConvertBissError(status);
}

QZX_ErrorEnum QZXClass::eReadRegister(uint32_t address, uint32_t* data, uint32_t* count) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    if (*count == 0) {
        return eQZX_INVALID_VALUE;
    }
    // Reading is done over BiSS, so SSI is turned off; the flag is raised only if it was on. The
    // data goes to the caller and not into the image.
    if (internal(2) != 0) {
        setInternal(1, 1);
    }
    setInternal(2, 0);
    const uint32_t configured = accessMode();
    if (configured != 0) {
        return eConvertBissError(static_cast<int>(configured));
    }
    restartBefore();
    const int status = readChip(address, data, count);
    restartAfter();
    return eConvertBissError(status);
}

// Has the chip store its settings, then writes the profile registers, the interface register and
// 120 to 127 from the image, with a wait after each. A failure ends the sequence, leaving the
// earlier writes done.
QZX_ErrorEnum QZXClass::eWriteEeprom() {
    const uint32_t p31 = param(31);
    const uint32_t p104 = param(kParamError);
    const uint32_t p63 = param(63);
    if (param(32) != 0) {
        setInternal(2, 1);
        setInternal(1, 1);
    }
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    if (p104 != 0) {
        return eQZX_REGISTER_REFUSED;
    }
    const uint32_t w20 = image(kRegInterface);
    ulConfigBiss(p31 == 0 && p63 == 1 ? eCONFIG_SSI_WRITE : eCONFIG_REGISTER_ACCESS, kAccessTimeout);
    restartBefore();
    const int status = writeChipByte(kRegStatus, kStoreCommand);
    restartAfter();
    if (status != 0) {
        return eConvertBissError(status);
    }
    QZX_ErrorEnum wait = eTestDataBus();
    if (wait != eQZX_OK) {
        return wait;
    }
    // Eleven writes: two profile registers, one interface register and the eight from 120 to 127.
    std::array<std::pair<uint32_t, uint32_t>, 11> stored{};
    stored[0] = {kRegProfileHigh, image(kRegProfileHigh)};
    stored[1] = {kRegProfileLow, image(kRegProfileLow)};
    // The image's register 20 goes to 109, the address from which eSwitchToBiss() reads the stored
    // interface.
    stored[2] = {kRegStoredInterface, w20};
    for (uint32_t k = 0; k <= kRegLastStored - kRegFirstStored; ++k) {
        stored[3 + k] = {kRegFirstStored + k, image(kRegFirstStored + k)};
    }
    for (const auto& [address, value] : stored) {
        const int written = writeChipByte(address, value);
        if (written != 0) {
            return eConvertBissError(written);
        }
        wait = eTestDataBus();
        if (wait != eQZX_OK) {
            return wait;
        }
    }
    return wait;
}

QZX_ErrorEnum QZXClass::eTestDataBus() {
    // In these protocols the status register is not polled. One sensor read and a fixed pause take
    // the place of the wait, and the result is eQZX_OK whatever the read gives.
    if (param(32) != 0 || param(31) == 0) {
        uint32_t high[kMaxSlaves + 1] = {};
        uint32_t low[kMaxSlaves + 1] = {};
        uint32_t crc = 0;
        uint32_t done = 0;
        BISS_ReadSCD(ulBissHandle, high, low, &crc, 0, &done);
        platform::sleepMilliseconds(kSettlePauseMs);
        return eQZX_OK;
    }
    restartBefore();
    for (uint32_t attempt = 1; attempt <= kBusyAttempts; ++attempt) {
        // Starts with the busy bit clear, so a failed read that sets nothing ends the loop below
        // and returns its own code. A refused access is the exception and leads to another
        // attempt.
        uint32_t statusByte = 1;
        QZX_ErrorEnum code = eQZX_NO_INTERFACE;
        if (eInterface != kNoInterface) {
            setSsi(false);
            accessMode();
            restartBefore();
            code = eConvertBissError(readChipByte(kRegStatus, &statusByte));
            restartAfter();
        }
        const bool last = attempt == kBusyAttempts;
        if (code == eQZX_REGISTER_REFUSED) {
            if (last) {
                return eQZX_BISS_FAILED;
            }
            continue;
        }
        if (!bitSet(statusByte, kBusyBit)) {
            return last ? eQZX_BISS_FAILED : code;
        }
    }
    return eQZX_BISS_FAILED;
}

// Pauses, writes the command to the status register and, apart from the SSI case, waits with
// eTestDataBus().
QZX_ErrorEnum QZXClass::eWriteCommand(uint32_t command) {
    if (eInterface == kNoInterface) {
        return eQZX_NO_INTERFACE;
    }
    const uint32_t p31 = param(31);
    platform::sleepMilliseconds(kCommandPauseMs);
    // Command 4 with parameter 31 at 0 goes out as an SSI write and returns without the wait.
    if (command == kSsiCommand && p31 == 0) {
        setInternal(2, 1);
        setInternal(1, 1);
        ulConfigBiss(eCONFIG_SSI_WRITE, kAccessTimeout);
        return eConvertBissError(writeChipByte(kRegStatus, kSsiCommand));
    }
    uint32_t count = 1;
    const QZX_ErrorEnum code = eWriteRegister(kRegStatus, &command, &count, p31 == 0 ? 1 : 0);
    if (code != eQZX_OK) {
        return code;
    }
    return eTestDataBus();
}
