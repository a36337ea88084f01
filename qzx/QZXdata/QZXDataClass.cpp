#include "qzx/QZXdata/QZXDataClass.h"

#include <string>
#include <system_error>

#include "foundation/Crc.h"
#include "platform/AtomicFile.h"
#include "qzx/datalib/HexRecordLine.h"
#include "qzx/datalib/RegisterFile.h"

using datalib::FieldDefinition;

namespace {

// {register, msb, width, direction} of every parameter, for versions up to 0x48.
constexpr FieldDefinition kParamDefs[QZXDataClass::kParamCount] = {
    {0, 7, 8, 0}, {1, 7, 8, 0}, {2, 7, 8, 0}, {3, 7, 8, 0}, {4, 7, 24, 1}, {7, 7, 13, 1},  // 0-5
    {8, 2, 11, 1}, {10, 7, 24, 1}, {13, 7, 13, 1}, {14, 2, 11, 1}, {16, 7, 1, 0}, {16, 6, 4, 0},  // 6-11
    {16, 2, 1, 0}, {16, 1, 2, 0}, {17, 7, 2, 0}, {17, 5, 6, 0}, {18, 7, 1, 0}, {18, 6, 1, 0},  // 12-17
    {18, 5, 1, 0}, {18, 4, 1, 0}, {18, 3, 2, 0}, {18, 1, 1, 0}, {18, 0, 1, 0}, {19, 7, 2, 0},  // 18-23
    {19, 5, 1, 0}, {19, 4, 1, 0}, {19, 3, 1, 0}, {19, 2, 1, 0}, {19, 1, 2, 0}, {20, 7, 1, 0},  // 24-29
    {20, 6, 4, 0}, {20, 2, 1, 0}, {20, 1, 1, 0}, {20, 0, 1, 0}, {21, 7, 1, 0}, {21, 6, 1, 0},  // 30-35
    {21, 3, 1, 0}, {21, 2, 3, 0}, {22, 7, 8, 0}, {23, 7, 8, 0}, {24, 7, 8, 0}, {25, 7, 1, 0},  // 36-41
    {25, 6, 1, 0}, {25, 5, 1, 0}, {25, 4, 1, 0}, {25, 3, 1, 0}, {25, 2, 1, 0}, {25, 1, 1, 0},  // 42-47
    {25, 0, 1, 0}, {26, 7, 1, 0}, {26, 6, 1, 0}, {26, 5, 1, 0}, {26, 4, 1, 0}, {26, 3, 4, 0},  // 48-53
    {27, 5, 1, 0}, {27, 4, 1, 0}, {27, 3, 1, 0}, {27, 2, 1, 0}, {27, 0, 1, 0}, {27, 1, 1, 0},  // 54-59
    {28, 7, 1, 0}, {28, 6, 1, 0}, {28, 5, 1, 0}, {28, 4, 1, 0}, {28, 3, 1, 0}, {28, 2, 1, 0},  // 60-65
    {28, 1, 1, 0}, {28, 0, 1, 0}, {29, 7, 16, 1}, {46, 7, 8, 0}, {47, 7, 8, 0}, {48, 7, 1, 0},  // 66-71
    {48, 6, 1, 0}, {48, 5, 1, 0}, {48, 4, 1, 0}, {48, 3, 1, 0}, {48, 2, 1, 0}, {48, 1, 1, 0},  // 72-77
    {48, 0, 1, 0}, {49, 7, 1, 0}, {49, 6, 1, 0}, {49, 5, 1, 0}, {49, 4, 1, 0}, {49, 3, 1, 0},  // 78-83
    {49, 2, 1, 0}, {49, 1, 1, 0}, {49, 0, 1, 0}, {50, 7, 16, 1}, {64, 4, 5, 0}, {96, 7, 1, 0},  // 84-89
    {96, 6, 1, 0}, {96, 5, 1, 0}, {96, 4, 1, 0}, {96, 3, 1, 0}, {96, 2, 1, 0}, {96, 1, 1, 0},  // 90-95
    {96, 0, 1, 0}, {97, 7, 24, 1}, {100, 7, 13, 1}, {101, 2, 8, 1}, {104, 7, 1, 0}, {104, 6, 1, 0},  // 96-101
    {104, 5, 1, 0}, {104, 4, 1, 0}, {104, 3, 1, 0}, {104, 2, 1, 0}, {104, 1, 1, 0}, {104, 0, 1, 0},  // 102-107
    {105, 7, 8, 0}, {107, 7, 16, 1}, {106, 7, 8, 0}, {27, 7, 2, 0}, {120, 7, 8, 0}, {121, 7, 8, 0},  // 108-113
    {122, 7, 8, 0}, {123, 7, 8, 0}, {124, 7, 8, 0}, {125, 7, 8, 0}, {126, 7, 8, 0}, {127, 7, 8, 0},  // 114-119
    {58, 7, 16, 1}, {21, 5, 1, 0}, {65, 7, 8, 0}, {66, 7, 16, 1},                                   // 120-123
};

// Later chip versions keep parameters 4 to 6 in registers 52 to 57.
struct VersionedDefs {
    uint32_t versionMask;
    uint32_t highestEarlyVersion;
    uint32_t firstParam;
    FieldDefinition late[3];
};
constexpr VersionedDefs kVersionedDefs = {0x7C, 0x48, 4, {{52, 7, 24, 1}, {55, 7, 13, 1}, {56, 2, 11, 1}}};

// Parameters 6 and 9 hold a left-aligned value whose bit count parameter 11 chooses;
// resolutions 12 and 13 use more bits when bit 0 of the version register is set.
struct ResolutionRule {
    uint32_t params[2];
    uint32_t resolutionParam;
    uint8_t bits[16];
    uint8_t bitsWithVersionBit0[16];
};
constexpr ResolutionRule kResolution = {
    {6, 9},
    11,
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 3, 3, 8, 8, 11, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 3, 3, 9, 10, 11, 0},
};

// Parameter 68 counts in units of 4 on chips of version 0x48.
struct ScaledParamRule {
    uint32_t param;
    uint32_t versionParam;
    uint32_t versionMask;
    uint32_t version;
    uint32_t shift;
};
constexpr ScaledParamRule kScaled = {68, 108, 0x7C, 0x48, 2};

// Parameter 31 set in a loaded image: the chip answers over BiSS, so the master is set up again.
constexpr uint32_t kBissModeParam = 31;
constexpr uint32_t kCfgSetsMasterAgain = 5;  // also sets internal value 1
constexpr uint32_t kCfgClearsInternal4 = 12;
constexpr uint32_t kCfgDefaultIndex = 5;
constexpr uint32_t kCfgDefaultValue = 9;
constexpr uint32_t kCrcParam = 87;
constexpr uint32_t kCrcRegisters = 50;

// Parameter file: 128 records of 16 entries, then one of the configuration and internal values.
constexpr uint32_t kParamFileRecords = 128;
constexpr uint32_t kInternalValuesSaved = 3;
// A first line this short holds no record.
constexpr size_t kShortestFirstLine = 10;

bool isResolutionParam(uint32_t parameter) {
    return parameter == kResolution.params[0] || parameter == kResolution.params[1];
}

// The getters of the value arrays write 0 before they test the index.
template <size_t N>
QZX_ErrorEnum readValue(const std::array<uint32_t, N>& values, uint32_t index, uint32_t* value) {
    *value = 0;
    if (index >= N) {
        return eQZX_INVALID_INDEX;
    }
    *value = values[index];
    return eQZX_OK;
}

QZX_ErrorEnum fromRegisterFile(datalib::RegisterFileResult result) {
    switch (result) {
        case datalib::RegisterFileResult::eOK:
            return eQZX_OK;
        case datalib::RegisterFileResult::eCANNOT_OPEN:
            return eQZX_FILE_OPEN_FAILED;
        case datalib::RegisterFileResult::eFORMAT:
            return eQZX_FILE_FORMAT;
        case datalib::RegisterFileResult::eCANNOT_CREATE:
            return eQZX_FILE_CREATE_FAILED;
        case datalib::RegisterFileResult::eOUT_OF_RANGE:
            break;
    }
    return eQZX_INVALID_VALUE;
}

}  // namespace

QZXDataClass::QZXDataClass() {
    ulaCfgValue[kCfgDefaultIndex] = kCfgDefaultValue;
    vSetParamDefs();
}

QZX_ErrorEnum QZXDataClass::eSetRamValue(uint32_t address, uint32_t value) {
    if (address >= kRamEntries) {
        return eQZX_INVALID_ADDRESS;
    }
    ulaRam[address] = value;
    if (address == kVersionRegister) {
        vSetParamDefs();
    }
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eGetRamValue(uint32_t address, uint32_t* value) const {
    if (address >= kRamEntries) {
        return eQZX_INVALID_ADDRESS;
    }
    *value = ulaRam[address];
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eGetParam(uint32_t parameter, uint32_t* value) const {
    if (parameter >= kParamCount) {
        return eQZX_INVALID_INDEX;
    }
    const FieldDefinition& def = paramDefs[parameter];
    uint32_t raw = ulExtractData(def.ucRegister, def.ucMsb, def.ucWidth, def.ucDirection);
    if (isResolutionParam(parameter)) {
        const uint32_t bits = resolutionBits();
        raw = static_cast<uint32_t>(datalib::shiftRight64(raw, def.ucWidth - bits) & datalib::lowMask64(bits));
    } else if (parameter == kScaled.param) {
        if (isScaled()) {
            raw >>= kScaled.shift;
        }
    }
    *value = raw;
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eSetParam(uint32_t parameter, uint32_t value, uint8_t* first, uint8_t* count) {
    if (parameter >= kParamCount) {
        return eQZX_INVALID_INDEX;
    }
    const FieldDefinition def = paramDefs[parameter];
    uint64_t stored = value;
    if (isResolutionParam(parameter)) {
        const uint32_t bits = resolutionBits();
        if (stored > datalib::lowMask64(bits)) {
            return eQZX_INVALID_VALUE;
        }
        stored <<= def.ucWidth - bits;
    } else if (parameter == kScaled.param) {
        if (isScaled()) {
            stored <<= kScaled.shift;  // 64 bits: a value that overflows 32 bits is refused, not wrapped
        }
    }
    if (stored > datalib::lowMask64(def.ucWidth)) {
        return eQZX_INVALID_VALUE;
    }
    uint8_t touched = 0;
    vUpdateData(def.ucRegister, def.ucMsb, def.ucWidth, static_cast<uint32_t>(stored), &touched, def.ucDirection);
    if (first != nullptr) {
        *first = datalib::lowestRegister(def, touched);
    }
    if (count != nullptr) {
        *count = touched;
    }
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eSetCfgValue(uint32_t index, uint32_t value) {
    if (index >= kCfgValues) {
        return eQZX_INVALID_INDEX;
    }
    if (index == kCfgSetsMasterAgain) {
        ulaInternalValue[1] = 1;
    }
    if (index == kCfgClearsInternal4) {
        ulaInternalValue[4] = 0;
    }
    ulaCfgValue[index] = value;
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eGetCfgValue(uint32_t index, uint32_t* value) const {
    return readValue(ulaCfgValue, index, value);
}

QZX_ErrorEnum QZXDataClass::eSetInternalValue(uint32_t index, uint32_t value) {
    if (index >= kInternalValues) {
        return eQZX_INVALID_INDEX;
    }
    ulaInternalValue[index] = value;
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eGetInternalValue(uint32_t index, uint32_t* value) const {
    return readValue(ulaInternalValue, index, value);
}

uint32_t QZXDataClass::resolutionBits() const {
    uint32_t resolution = 0;
    eGetParam(kResolution.resolutionParam, &resolution);
    const bool versionBit0 = (ulaRam[kVersionRegister] & 1u) != 0;
    return versionBit0 ? kResolution.bitsWithVersionBit0[resolution & 0xFu] : kResolution.bits[resolution & 0xFu];
}

bool QZXDataClass::isScaled() const {
    uint32_t version = 0;
    eGetParam(kScaled.versionParam, &version);
    return (version & kScaled.versionMask) == kScaled.version;
}

void QZXDataClass::vSetParamDefs() {
    for (uint32_t p = 0; p < kParamCount; ++p) {
        paramDefs[p] = kParamDefs[p];
    }
    if ((ulaRam[kVersionRegister] & kVersionedDefs.versionMask) > kVersionedDefs.highestEarlyVersion) {
        for (uint32_t i = 0; i < 3; ++i) {
            paramDefs[kVersionedDefs.firstParam + i] = kVersionedDefs.late[i];
        }
    }
}

uint32_t QZXDataClass::ulExtractData(uint8_t reg, uint8_t msb, uint8_t width, uint8_t direction) const {
    return static_cast<uint32_t>(
        datalib::extractField({reg, msb, width, direction}, [this](uint8_t r) { return registerByte(r); }));
}

void QZXDataClass::vUpdateData(uint8_t reg, uint8_t msb, uint8_t width, uint32_t value, uint8_t* count,
                               uint8_t direction) {
    const uint32_t touched = datalib::insertField(
        {reg, msb, width, direction}, UL64Class(0u, value), [this](uint8_t r) { return registerByte(r); },
        [this](uint8_t r, uint8_t byte) { storeRegisterByte(r, byte); });
    if (count != nullptr) {
        *count = static_cast<uint8_t>(touched);
    }
}

void QZXDataClass::storeRegisterByte(uint32_t entry, uint8_t byte) {
    ulaRam[entry] = byte;
    if (entry == kVersionRegister) {
        vSetParamDefs();
    }
}

void QZXDataClass::vCalculateCRC(uint32_t polynomial) {
    // Most significant bit first, start 0, no reflection, no final XOR; the polynomial's top bit
    // gives the width.
    const uint32_t degree = qarn::crc::mostSignificantSetBit(polynomial) - 1u;
    const uint64_t mask = datalib::lowMask64(degree);
    const uint64_t lower = polynomial & mask;
    uint64_t crc = 0;
    for (uint32_t entry = 0; entry < kCrcRegisters; ++entry) {
        for (int bit = 7; bit >= 0; --bit) {
            const uint64_t top = degree == 0 ? 0 : (crc >> (degree - 1)) & 1u;
            const uint64_t feedback = top ^ ((registerByte(static_cast<uint8_t>(entry)) >> bit) & 1u);
            crc = (crc << 1) & mask;
            if (feedback != 0) {
                crc = ((crc ^ lower) | 1u) & mask;
            }
        }
    }
    const FieldDefinition& def = paramDefs[kCrcParam];
    if (crc <= datalib::lowMask64(def.ucWidth)) {
        vUpdateData(def.ucRegister, def.ucMsb, def.ucWidth, static_cast<uint32_t>(crc), nullptr, def.ucDirection);
    }
}

QZX_ErrorEnum QZXDataClass::eSaveParam(const char* file) {
    try {
        platform::AtomicFile out(file != nullptr ? file : "");
        vCalculateCRC(kCrcPolynomial);

        std::string text;
        text.reserve((kParamFileRecords + 2) * 45);
        uint8_t bytes[16];
        for (uint32_t address = 0; address < kRamEntries; address += 16) {
            // An entry above 0xFF is saved as its low byte: wider digits would make the file unreadable.
            for (uint32_t i = 0; i < 16; ++i) {
                bytes[i] = static_cast<uint8_t>(ulaRam[address + i]);
            }
            datalib::appendHexDataRecord(text, static_cast<uint16_t>(address), bytes, 16);
        }
        for (uint32_t i = 0; i < kCfgValues; ++i) {
            bytes[i] = static_cast<uint8_t>(ulaCfgValue[i]);
        }
        for (uint32_t i = 0; i < kInternalValuesSaved; ++i) {
            bytes[kCfgValues + i] = static_cast<uint8_t>(ulaInternalValue[i]);
        }
        datalib::appendHexDataRecord(text, static_cast<uint16_t>(kRamEntries), bytes, 16);
        datalib::appendHexEndRecord(text);

        out.write(text);
        out.commit();
    } catch (const std::system_error&) {
        return eQZX_FILE_CREATE_FAILED;
    }
    return eQZX_OK;
}

QZX_ErrorEnum QZXDataClass::eLoadParam(const char* file) {
    const uint32_t chipVersion = ulaRam[kVersionRegister];
    datalib::HexLineReader reader(file);
    if (!reader.isOpen()) {
        return eQZX_FILE_OPEN_FAILED;
    }
    std::string line;
    datalib::HexLineReader::Line got = reader.next(line);
    if (got != datalib::HexLineReader::Line::eLINE || line.size() <= kShortestFirstLine) {
        return eQZX_FILE_FORMAT;
    }

    QZX_ErrorEnum result = eQZX_PARAM_FILE_INCOMPLETE;
    datalib::HexDataRecord record;
    uint32_t slot = 0;
    for (;; got = reader.next(line)) {
        if (got == datalib::HexLineReader::Line::eEND_OF_FILE || datalib::endsWithHexEndRecord(line)) {
            break;  // fewer than 128 records
        }
        if (got == datalib::HexLineReader::Line::eTOO_LONG || !datalib::parseHexDataRecord(line, record)) {
            result = eQZX_FILE_FORMAT;
            break;
        }
        bool inRange = true;
        for (; inRange && 16 * slot < record.address; ++slot) {
            for (uint32_t entry = 16 * slot; inRange && entry < 16 * slot + 16; ++entry) {
                inRange = entry < kRamEntries;
                if (inRange) {
                    storeRegisterByte(entry, 0);
                }
            }
        }
        for (uint32_t i = 0; inRange && i < record.count; ++i) {
            inRange = record.address + i < kRamEntries;
            if (inRange) {
                storeRegisterByte(record.address + i, record.bytes[i]);
            }
        }
        if (!inRange) {
            result = eQZX_INVALID_VALUE;
            break;
        }
        if (!record.checksumMatches) {
            result = eQZX_FILE_FORMAT;
            break;
        }
        if (++slot == kParamFileRecords) {
            result = eQZX_OK;
            break;
        }
    }

    uint32_t bissMode = 0;
    eGetParam(kBissModeParam, &bissMode);
    if (bissMode != 0) {
        ulaInternalValue[2] = 0;
        ulaInternalValue[1] = 1;
    }
    // The version stays the chip's, and with it the parameter definitions.
    ulaRam[kVersionRegister] = chipVersion;
    vSetParamDefs();
    return result;
}

QZX_ErrorEnum QZXDataClass::eSaveRegister(const char* file, uint32_t address, const uint32_t* count,
                                          const uint32_t* words) const {
    if (count == nullptr) {
        return eQZX_INVALID_VALUE;
    }
    return fromRegisterFile(datalib::saveRegisterFile(file, address, *count, words));
}

QZX_ErrorEnum QZXDataClass::eLoadRegister(const char* file, uint32_t address, uint32_t* count, uint32_t* words,
                                          bool whole) const {
    if (count == nullptr) {
        return eQZX_INVALID_VALUE;
    }
    return fromRegisterFile(datalib::loadRegisterFile(file, address, *count, words, whole));
}
