#include "qz/QZClass.h"

#include <array>

#include "platform/DynamicLibrary.h"
#include "qz/QZSensorFrame.h"
#include "qz/src/BissClass.h"
#include "qz/src/BissCrcWidth.h"
#include "qz/src/BissHandles.h"
#include "qz/src/DlPortIo.h"
#include "usb/Ftdi.h"

namespace {

// Configuration values.
constexpr uint32_t kCfgFtdiDriver = 1;
constexpr uint32_t kCfgLptDriver = 2;
constexpr uint32_t kCfgVersion = 3;
constexpr uint32_t kCfgRevision = 4;
constexpr uint32_t kCfgSlaveId = 5;
constexpr uint32_t kCfgClockDivider = 6;
constexpr uint32_t kCfgMultiTurnBits = 8;
constexpr uint32_t kCfgSingleTurnBits = 9;
// Internal values.
constexpr uint32_t kChanged = 0;
constexpr uint32_t kMode = 1;
constexpr uint32_t kBissModeValue = 7;
// Chip parameters that shape the frame.
constexpr uint32_t kParamMultiTurn = 22;
constexpr uint32_t kParamSingleTurnCode = 24;
constexpr uint32_t kParamBissMode = 25;
constexpr uint32_t kParamExtendedSsi = 26;
constexpr uint32_t kParamSsiMultiTurn = 27;
constexpr uint32_t kParamParity = 28;
constexpr uint32_t kParamAlarm = 29;
// Chip registers.
constexpr uint32_t kImageRegisters = QZDataClass::kRamEntries;
constexpr uint32_t kParamRegisters = 50;
constexpr uint32_t kFirstBlock = 32;
constexpr uint32_t kEepromFirst = 120;
constexpr uint32_t kEepromLast = 127;
constexpr uint32_t kModeRegister = 124;
constexpr uint32_t kVersionRegister = 105;
constexpr uint32_t kStatusRegister = 0x60;
constexpr uint32_t kErrorRegister = 0x68;
constexpr uint32_t kChipVersionRegister = 0x69;
constexpr uint32_t kExtraRegister = 0x67;
constexpr uint32_t kStoreEeprom = 1;
// BiSS library settings and frame parameters.
constexpr uint32_t kRegisterEngine = 1;
constexpr uint32_t kComVersion = 0;
constexpr uint32_t kComRevision = 1;
constexpr uint32_t kComProtocol = 2;
constexpr uint32_t kComClockEnable = 3;
constexpr uint32_t kComClockDivider = 4;
constexpr uint32_t kProtocolBiss = 0;
constexpr uint32_t kProtocolPlain = 1;
constexpr uint32_t kProtocolSsi = 2;
constexpr uint32_t kOpenClockDivider = 4;
constexpr uint32_t kFrameLength = 0;
constexpr uint32_t kFramePolynomial = 1;
constexpr uint32_t kFrameInverted = 2;
constexpr uint32_t kBissPolynomial = 0x43;
constexpr uint32_t kSlaves = 8;
// The master chip.
constexpr uint32_t kTestRegister = 0xE2;
constexpr uint32_t kTestValue = 0x11;
constexpr uint32_t kAcceptedVersion = 131;
constexpr uint32_t kVersionFamilyBit = 0x40;
constexpr uint32_t kVersionTopBits = 0xC0;
constexpr uint32_t kNoMaster = 0xFF;
constexpr uint32_t kChannelConfig = 0xC0;
constexpr uint32_t kChannelOn = 0x80;
constexpr uint32_t kInstruction = 0xF4;
constexpr uint32_t kDataBank = 0x20;
constexpr uint32_t kSecondDataBlock = 0x40;
constexpr uint32_t kDataBytes = 8;

struct MasterSetting {
    uint32_t reg;
    uint32_t value;
    bool verified;
};

// The frame-independent part of the master configuration.
constexpr MasterSetting kMasterSettings[] = {
    {0xE0, 0, false}, {0xE1, 0, false}, {0xE2, 0, false}, {0xE3, 0, true},
    {0xE4, 0, false}, {0xE5, 0xC0, false}, {0xE9, 0, false},
};
constexpr uint32_t kFamilyRegisters[] = {0xEF, 0xF5};

// Multi-turn widths by bits 1..0 of parameter 22.
constexpr uint32_t kMultiTurnBits[] = {24, 20, 16, 12};
constexpr uint32_t kSsiMultiTurnBits = 12;
constexpr uint32_t kSsiShortestSingleTurn = 13;
constexpr uint32_t kExtendedSsiBits = 20;

// BiSS codes a caller tells apart; the rest is "BiSS layer error".
constexpr uint32_t kPassedBissCodes[] = {eBISS_OK, eBISS_DRIVER_MISSING, eBISS_ADAPTER_NOT_FOUND,
                                         eBISS_INVALID_INTERFACE, eBISS_FTDI_FAILED, eBISS_COMM_FAILED};

}  // namespace

QZClass::QZClass() {
    bCheckLPT();
    bCheckUSB();
}

QZClass::~QZClass() { vCloseBiss(); }

void QZClass::vCloseBiss() {
    if (bissHandle_ != 0) {
        BISSM_Close(bissHandle_);
        bissHandle_ = 0;
    }
}

QZ_ErrorEnum QZClass::eConvertBissError(uint32_t code) {
    for (const uint32_t passed : kPassedBissCodes) {
        if (code == passed) {
            return static_cast<QZ_ErrorEnum>(code);
        }
    }
    return eQZ_BISS_FAILED;
}

bool QZClass::bCheckDLL(const char* name) { return name != nullptr && platform::keepLoaded(name); }

bool QZClass::bCheckLPT() {
    const bool present = bCheckDLL(DlPortIo::kLibraryName);
    data_.eSetCfgValue(kCfgLptDriver, present ? 1 : 0);
    return present;
}

bool QZClass::bCheckUSB() {
    const bool present = bCheckDLL(Ftdi::_ftd2xxLibPath.front().c_str());
    data_.eSetCfgValue(kCfgFtdiDriver, present ? 1 : 0);
    return present;
}

uint32_t QZClass::cfg(uint32_t index) const {
    uint32_t value = 0;
    data_.eGetCfgValue(index, &value);
    return value;
}

uint32_t QZClass::param(uint32_t parameter) const {
    uint32_t value = 0;
    data_.eGetParam(parameter, &value);
    return value;
}

void QZClass::vMarkChanged() { data_.eSetInternalValue(kChanged, 1); }

QZ_ErrorEnum QZClass::eOpen() {
    uint32_t code = BISSM_Open(&bissHandle_);
    if (code == eBISS_OK) {
        BISSM_SetComParam(bissHandle_, kComClockEnable, 1);
        code = BISSM_SetComParam(bissHandle_, kComClockDivider, kOpenClockDivider);
    } else {
        bissHandle_ = 0;
    }
    return eConvertBissError(code);
}

QZ_ErrorEnum QZClass::eGetInterface(uint32_t* number, bool ask) {
    if (!ask) {
        *number = interface_;
        return eQZ_OK;
    }
    return BISSM_GetInterface(bissHandle_, number) == eBISS_OK ? eQZ_OK : eQZ_INTERFACE_NOT_FOUND;
}

QZ_ErrorEnum QZClass::eSetInterface(uint32_t interface, const char* port) {
    const char* text = BissClass::bIsLpt(interface) && port != nullptr ? port : "";
    const uint32_t selected = BISSM_SetInterface(bissHandle_, interface, text);
    vMarkChanged();
    QZ_ErrorEnum success = eQZ_OK;
    if (selected == eBISS_USBIO_WARNING) {
        success = eQZ_INTERFACE_WARNING;
    } else if (selected != eBISS_OK) {
        BISSM_SetInterface(bissHandle_, BissClass::kNone, "");
        return selected == eBISS_COMM_FAILED ? eQZ_INTERFACE_NOT_FOUND : eConvertBissError(selected);
    }
    if (interface == BissClass::kNone) {
        return eQZ_OK;
    }

    uint32_t version = 0;
    uint32_t revision = 0;
    BISSM_GetComParam(bissHandle_, kComVersion, &version);
    BISSM_GetComParam(bissHandle_, kComRevision, &revision);
    const uint32_t top = version & kVersionTopBits;
    if (version != 0 && (top == kVersionFamilyBit || top == kVersionTopBits)) {
        revision = 1;
    }
    data_.eSetCfgValue(kCfgVersion, version);
    data_.eSetCfgValue(kCfgRevision, revision);
    // 0 and 0xFF are what an absent master reads as, whatever its bits say.
    const bool absent = version == 0 || version == kNoMaster;
    const bool accepted = (version == kAcceptedVersion && revision >= 1) || (version & kVersionFamilyBit) != 0;
    if (absent || !accepted) {
        interface_ = 0;
        return absent ? eQZ_INTERFACE_NOT_FOUND : eQZ_MASTER_NOT_SUPPORTED;
    }

    uint32_t kept = 0;
    uint32_t readBack = 0;
    if (BISSM_ReadMasterRegister(bissHandle_, kTestRegister, &kept) != eBISS_OK ||
        BISSM_WriteMasterRegister(bissHandle_, kTestRegister, kTestValue) != eBISS_OK ||
        BISSM_ReadMasterRegister(bissHandle_, kTestRegister, &readBack) != eBISS_OK || readBack != kTestValue) {
        return eQZ_MASTER_COMM_FAILED;
    }
    BISSM_WriteMasterRegister(bissHandle_, kTestRegister, kept);

    interface_ = interface;
    const uint32_t configured = ulConfigBiss();
    if (configured != eBISS_OK) {
        interface_ = 0;
        return eConvertBissError(configured);
    }
    return success;
}

QZ_ErrorEnum QZClass::eInitialize() {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    return eConvertBissError(BISSM_InitBissComm(bissHandle_));
}

QZ_ErrorEnum QZClass::eReadOne(uint32_t address, uint32_t* value) {
    uint32_t count = 1;
    return eConvertBissError(ulMove(false, address, &count, value));
}

QZ_ErrorEnum QZClass::eWriteOne(uint32_t address, uint32_t value) {
    uint32_t count = 1;
    uint32_t word = value & 0xFF;
    return eConvertBissError(ulMove(true, address, &count, &word));
}

QZ_ErrorEnum QZClass::eSetParam(uint32_t parameter, uint32_t value, uint32_t verify) {
    uint8_t first = 0;
    uint8_t count = 0;
    const QZ_ErrorEnum set = data_.eSetParam(parameter, value, &first, &count);
    if (set != eQZ_OK) {
        return set;
    }
    if (verify != 0) {
        if (interface_ == 0) {
            return eQZ_NO_INTERFACE;
        }
        for (uint32_t r = first; r < uint32_t{first} + count; ++r) {
            const uint32_t address = r % 256;
            uint32_t image = 0;
            data_.eGetRamValue(address, &image);
            QZ_ErrorEnum result = eWriteOne(address, image);
            if (result != eQZ_OK) {
                return result;
            }
            if (verify == 2) {
                uint32_t readBack = 0;
                if ((result = eReadOne(address, &readBack)) != eQZ_OK) {
                    return result;
                }
                if ((readBack & 0xFF) != (image & 0xFF)) {
                    return eQZ_VERIFY_FAILED;
                }
            }
            vMarkChanged();
        }
    }
    if (parameter == kParamMultiTurn || parameter == kParamSingleTurnCode) {
        data_.eSetRamValue(kModeRegister,
                           ((param(kParamMultiTurn) & 7) << 3) | (param(kParamSingleTurnCode) & 7));
    }
    return eQZ_OK;
}

QZ_ErrorEnum QZClass::eGetParam(uint32_t parameter, uint32_t* value) const { return data_.eGetParam(parameter, value); }

uint32_t QZClass::ulMove(bool write, uint32_t address, uint32_t* count, uint32_t* words) {
    const uint32_t slave = cfg(kCfgSlaveId);
    return write ? BISSM_WriteSlaveRegister(bissHandle_, kRegisterEngine, slave, address, count, words)
                 : BISSM_ReadSlaveRegister(bissHandle_, kRegisterEngine, slave, address, count, words);
}

uint32_t QZClass::ulMoveBlock(bool write, uint32_t first, uint32_t count, uint32_t* words) {
    uint32_t n = count;
    return ulMove(write, first, &n, words);
}

QZ_ErrorEnum QZClass::eBlockFailure(uint32_t code) {
    if (code == eBISS_COMM_FAILED) {
        BISSM_InitBissComm(bissHandle_);
        return eQZ_MASTER_COMM_FAILED;
    }
    return eConvertBissError(code);
}

namespace {

struct Block {
    uint32_t first;
    uint32_t count;
};
constexpr Block kParamBlocks[] = {{0, kFirstBlock}, {kFirstBlock, kParamRegisters - kFirstBlock}};

}  // namespace

QZ_ErrorEnum QZClass::eWriteParams(uint32_t verify, uint32_t* results) {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    vMarkChanged();
    QZ_ErrorEnum result = eQZ_OK;
    for (const Block& b : kParamBlocks) {
        std::array<uint32_t, kFirstBlock> words{};
        for (uint32_t i = 0; i < b.count; ++i) {
            data_.eGetRamValue(b.first + i, &words[i]);
            words[i] &= 0xFF;
        }
        const std::array<uint32_t, kFirstBlock> written = words;
        uint32_t code = ulMoveBlock(true, b.first, b.count, words.data());
        if (code == eBISS_OK && verify != 0) {
            std::array<uint32_t, kFirstBlock> readBack{};
            code = ulMoveBlock(false, b.first, b.count, readBack.data());
            if (code == eBISS_OK) {
                for (uint32_t i = 0; i < b.count; ++i) {
                    const bool same = (readBack[i] & 0xFF) == written[i];
                    results[b.first + i] = same ? 1 : 0;
                    result = same ? result : eQZ_VERIFY_FAILED;
                }
            }
        }
        if (code != eBISS_OK) {
            return eBlockFailure(code);
        }
    }
    return result;
}

QZ_ErrorEnum QZClass::eReadParams() {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    for (const Block& b : kParamBlocks) {
        std::array<uint32_t, kFirstBlock> words{};
        const uint32_t code = ulMoveBlock(false, b.first, b.count, words.data());
        if (code != eBISS_OK) {
            return eBlockFailure(code);
        }
        for (uint32_t i = 0; i < b.count; ++i) {
            data_.eSetRamValue(b.first + i, words[i] & 0xFF);
        }
    }
    // A register that cannot be read keeps its image entry.
    for (uint32_t r = kEepromFirst; r <= kEepromLast; ++r) {
        uint32_t value = 0;
        if (eReadOne(r, &value) == eQZ_OK) {
            data_.eSetRamValue(r, value & 0xFF);
        }
    }
    eReadVersion();
    vMarkChanged();
    return eQZ_OK;
}

QZ_ErrorEnum QZClass::eReadStatusRegister(uint32_t address, uint32_t image) {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    uint32_t value = 0;
    const QZ_ErrorEnum result = eReadOne(address, &value);
    if (result == eQZ_OK) {
        data_.eSetRamValue(image, value & 0xFF);
    }
    return result;
}

QZ_ErrorEnum QZClass::eReadStatus() { return eReadStatusRegister(kStatusRegister, kStatusRegister); }
QZ_ErrorEnum QZClass::eReadError() { return eReadStatusRegister(kErrorRegister, kErrorRegister); }
QZ_ErrorEnum QZClass::eReadVersion() { return eReadStatusRegister(kChipVersionRegister, kVersionRegister); }

QZ_ErrorEnum QZClass::eWriteEeprom() {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    QZ_ErrorEnum result = eWriteOne(kStatusRegister, kStoreEeprom);
    if (result != eQZ_OK) {
        return result;
    }
    for (uint32_t r = kEepromFirst; r <= kEepromLast; ++r) {
        uint32_t value = 0;
        data_.eGetRamValue(r, &value);
        result = eWriteOne(r, value);
    }
    return result;
}

QZ_ErrorEnum QZClass::eSetRegister(uint32_t address, uint32_t value, uint32_t verify) {
    // The register engine keeps 7 address bits: a higher address would reach another register.
    if (address >= kImageRegisters) {
        return eQZ_INVALID_ADDRESS;
    }
    data_.eSetRamValue(address, value & 0xFF);
    if (verify == 0) {
        return eQZ_OK;
    }
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    QZ_ErrorEnum result = eWriteOne(address, value);
    if (result != eQZ_OK || verify != 2) {
        return result;
    }
    uint32_t readBack = 0;
    if ((result = eReadOne(address, &readBack)) != eQZ_OK) {
        return result;
    }
    return (readBack & 0xFF) == (value & 0xFF) ? eQZ_OK : eQZ_VERIFY_FAILED;
}

QZ_ErrorEnum QZClass::eMoveRegisters(bool write, uint32_t address, uint32_t* data, uint32_t* count) {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    if (*count == 0) {
        return eQZ_INVALID_VALUE;
    }
    // The engine would carry a block past register 127 on at register 0.
    if (address >= kImageRegisters || *count > kImageRegisters - address) {
        return eQZ_INVALID_ADDRESS;
    }
    return eConvertBissError(ulMove(write, address, count, data));
}

QZ_ErrorEnum QZClass::eWriteRegister(uint32_t address, uint32_t* data, uint32_t* count) {
    return eMoveRegisters(true, address, data, count);
}

QZ_ErrorEnum QZClass::eReadRegister(uint32_t address, uint32_t* data, uint32_t* count) {
    return eMoveRegisters(false, address, data, count);
}

QZ_ErrorEnum QZClass::eSaveMasterConfig(const char* file) {
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    vMarkChanged();
    uint32_t code = ulConfigBiss();
    if (code == eBISS_OK) {
        code = BISSM_SaveMasterConfig(bissHandle_, file);
    }
    return eConvertBissError(code);
}

bool QZClass::bConfigMaster(uint32_t reg, uint32_t value) {
    uint32_t readBack = 0;
    BISSM_WriteMasterRegister(bissHandle_, reg, value);
    return BISSM_ReadMasterRegister(bissHandle_, reg, &readBack) == eBISS_OK && readBack == value;
}

bool QZClass::bMultiTurnPresent() const { return (param(kParamMultiTurn) & 0xC0) != 0; }

bool QZClass::bSetSensDatLen() {
    const uint32_t multiCode = param(kParamMultiTurn) & 3;
    uint32_t multi = bMultiTurnPresent() ? kMultiTurnBits[multiCode] : 0;
    const uint32_t code = param(kParamSingleTurnCode);
    uint32_t single = 0;
    if (code <= 5) {
        single = code + 9;
    } else if (code == 6) {
        single = 17;
    } else {
        uint32_t version = 0;
        data_.eGetRamValue(kVersionRegister, &version);
        single = (version & 1) != 0 ? 24 : 21;
    }
    const bool biss = param(kParamBissMode) != 0;
    const bool extended = param(kParamExtendedSsi) != 0;
    const uint32_t revision = cfg(kCfgRevision);
    if (!biss && !extended) {
        multi = param(kParamSsiMultiTurn) != 0 ? kSsiMultiTurnBits : 0;
        single = single < kSsiShortestSingleTurn ? kSsiShortestSingleTurn : single;
        dataLength_ = multi + single + (param(kParamParity) != 0 ? 1 : 0) + (param(kParamAlarm) != 0 ? 1 : 0) +
                      (revision == 0 ? 1 : 0);
    } else if (!biss) {
        dataLength_ = multi + single + kExtendedSsiBits + (revision == 0 ? 1 : 0);
    } else {
        const bool shortFrame = code == 1 && cfg(kCfgVersion) == kAcceptedVersion && revision == 0;
        dataLength_ = multi + single + (shortFrame ? 3 : 2);
    }
    data_.eSetCfgValue(kCfgMultiTurnBits, multi);
    data_.eSetCfgValue(kCfgSingleTurnBits, single);

    uint32_t polynomial = 0;
    BISSM_GetFrameParam(bissHandle_, 0, kFramePolynomial, &polynomial);
    BISSM_SetFrameParam(bissHandle_, 0, kFrameLength, dataLength_ + ulCrcWidth(polynomial));
    return multiCode <= 3;
}

uint32_t QZClass::ulConfigBiss() {
    uint32_t changed = 0;
    data_.eGetInternalValue(kChanged, &changed);
    if (changed == 0) {
        return eBISS_OK;
    }
    data_.eSetInternalValue(kChanged, 0);

    const bool biss = param(kParamBissMode) != 0;
    BISSM_SetFrameParam(bissHandle_, 0, kFramePolynomial, biss ? kBissPolynomial : 0);
    BISSM_SetFrameParam(bissHandle_, 0, kFrameInverted, biss ? 1 : 0);
    data_.eSetInternalValue(kMode, biss ? kBissModeValue : 0);
    if (!biss) {
        BISSM_SetComParam(bissHandle_, kComProtocol, kProtocolSsi);
    }
    bSetSensDatLen();
    if (biss) {
        BISSM_SetComParam(bissHandle_, kComProtocol,
                          param(kParamExtendedSsi) == 0 ? kProtocolPlain : kProtocolBiss);
    }
    BISSM_SetComParam(bissHandle_, kComClockDivider, cfg(kCfgClockDivider));

    if (interface_ != 0) {
        for (const MasterSetting& s : kMasterSettings) {
            if (s.verified) {
                bConfigMaster(s.reg, s.value);
            } else {
                BISSM_WriteMasterRegister(bissHandle_, s.reg, s.value);
            }
        }
        const uint32_t version = cfg(kCfgVersion);
        if (version == kAcceptedVersion && cfg(kCfgRevision) != 0) {
            // Clears both data banks of every channel the master has.
            for (uint32_t i = 0; i < kSlaves; ++i) {
                const uint32_t channel = kChannelConfig + 4 * i;
                if (!bConfigMaster(channel, kChannelOn)) {
                    continue;
                }
                bConfigMaster(kInstruction, 0);
                for (int pass = 0; pass < 2; ++pass) {
                    for (uint32_t j = 0; j < kDataBytes; ++j) {
                        bConfigMaster(kDataBytes * i + j, 0);
                        bConfigMaster(kSecondDataBlock + kDataBytes * i + j, 0);
                    }
                    bConfigMaster(kInstruction, kDataBank);
                }
                bConfigMaster(kInstruction, 0);
                bConfigMaster(channel, 0);
            }
        }
        if ((version & kVersionFamilyBit) != 0) {
            for (const uint32_t reg : kFamilyRegisters) {
                BISSM_WriteMasterRegister(bissHandle_, reg, 0);
            }
        }
    }
    for (uint32_t s = 1; s < kSlaves; ++s) {
        for (const uint32_t p : {kFrameLength, kFramePolynomial, kFrameInverted}) {
            BISSM_SetFrameParam(bissHandle_, s, p, 0);
        }
    }
    return interface_ != 0 ? BISSM_WriteMasterParams(bissHandle_) : eBISS_OK;
}

QZ_ErrorEnum QZClass::eReadSens(uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5) {
    sensHigh_ = 0;
    sensLow_ = 0;
    if (interface_ == 0) {
        return eQZ_NO_INTERFACE;
    }
    ulConfigBiss();
    // One word per slave the library may report; the chip is slave 0.
    std::array<uint32_t, kSlaves> high{};
    std::array<uint32_t, kSlaves> low{};
    const uint32_t code = BISSM_ReadSCD(bissHandle_, high.data(), low.data(), nullptr, nullptr, nullptr);
    if (code != eBISS_OK) {
        return eConvertBissError(code);
    }
    sensHigh_ = high[0];
    sensLow_ = low[0];
    vConvSensData(o1, o2, o3, o4, o5);
    return eQZ_OK;
}

void QZClass::vConvSensData(uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5) {
    const QZSensorValues v = convertSensorFrame(data_, sensHigh_, sensLow_);
    uint32_t extra = v.extra;
    if (v.extraFromRegister) {
        uint32_t value = 0;
        extra = eReadOne(kExtraRegister, &value) == eQZ_OK ? value & 0xFF : 0;
    }
    *o1 = v.multiTurn;
    *o2 = v.singleTurn;
    *o3 = v.status1;
    *o4 = v.status2;
    *o5 = extra;
}

void QZClass::vAddBits(std::string& text, uint32_t value, uint32_t n, bool prepend) {
    const std::string bits = BissClass::strValueToBits(value, n);
    text = prepend ? bits + text : text + bits;
}

bool QZClass::bCrcOfBits(const std::string& data, const std::string& polynomial, const std::string& start,
                         std::string* crc) {
    const auto digits = [](const std::string& s) { return s.find_first_not_of("01") == std::string::npos; };
    if (polynomial.size() < 2 || !digits(data) || !digits(polynomial) || !digits(start) ||
        (!start.empty() && start.size() != polynomial.size() - 1)) {
        return false;
    }
    *crc = start.empty() ? BissClass::strCrcOfBits(data, polynomial)
                         : BissClass::strCrcOfBitsStart(data, polynomial, start);
    return true;
}
