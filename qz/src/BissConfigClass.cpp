/*
 * Keeps the configuration in fixed arrays and refuses an index outside them with an error code.
 * The constructor loads the non-zero defaults and builds the table of parameter fields.
 * eSetEdsParam and eGetEdsParam look a field up through eGetParamDef, then move its bits into or
 * out of the byte image with vUpdateData and ulExtractData. BP entries depend on that same image:
 * the bank number held in entry 18 must be above the start bank setting before they resolve.
 * Saving and loading pass the image through the register file functions as one word per byte.
 */
#include "qz/src/BissConfigClass.h"

#include "foundation/Crc.h"
#include "qzx/datalib/FieldDefinition.h"
#include "qzx/datalib/RegisterFile.h"

#include <algorithm>

namespace {

struct SettingDefault {
    uint32_t index;
    uint32_t value;
};

// Pairs of index and value; a setting not listed here keeps the 0 from the array's initializer.
constexpr SettingDefault kSettingDefaults[] = {{3, 1}, {4, 4}, {5, 2}, {6, 124}, {16, 124}};

constexpr uint32_t kHighestProtocol = 2;

// A run of EDS parameters of one width at evenly spaced registers, all from bit 7; BP
// registers count within the BP part.
struct ParamRun {
    uint8_t firstEntry;
    uint8_t lastEntry;
    uint8_t firstRegister;
    // Zero in the runs that hold a single entry, where the step has no effect.
    uint8_t registerStep;
    uint8_t width;
};

constexpr uint32_t kFirstBpEntry = 51;

// The runs cover entries 0 to 80 with no gap or overlap, so each parameter gets a width. The wider
// runs step by their size in bytes: entries 65 to 69 are 32 bits wide at registers 16, 20, 24, 28
// and 32. Renumbering entries here also affects kFirstBpEntry and kBpBankParam.
constexpr ParamRun kParamMap[] = {
    {0, 13, 0, 1, 8},
    {14, 14, 14, 0, 16},
    {15, 17, 16, 1, 8},
    {18, 50, 20, 1, 8},
    {51, 52, 0, 1, 8},
    {53, 53, 2, 0, 16},
    {54, 56, 4, 1, 8},
    {57, 64, 8, 1, 8},
    {65, 69, 16, 4, 32},
    {70, 80, 36, 2, 16},
};

constexpr uint32_t kBankSize = 64;
constexpr uint32_t kNoBank = 255;
constexpr uint32_t kMaxCrcWords = 255;

BISS_ErrorEnum fromRegisterFile(datalib::RegisterFileResult result) {
    switch (result) {
        case datalib::RegisterFileResult::eOK:
            return eBISS_OK;
        case datalib::RegisterFileResult::eCANNOT_OPEN:
            return eBISS_FILE_OPEN_FAILED;
        case datalib::RegisterFileResult::eFORMAT:
            return eBISS_FILE_FORMAT;
        case datalib::RegisterFileResult::eCANNOT_CREATE:
            return eBISS_CREATE_FAILED;
        // Leaves the switch and shares the eBISS_INVALID_VALUE return below it.
        case datalib::RegisterFileResult::eOUT_OF_RANGE:
            break;
    }
    return eBISS_INVALID_VALUE;
}

}  // namespace

BissConfigClass::BissConfigClass() {
    for (const SettingDefault& d : kSettingDefaults) {
        settings_[d.index] = d.value;
    }
    vSetParamDefs();
}

void BissConfigClass::vSetParamDefs() {
    paramDefs_.fill(ParamDef{0, 0, 0, 1});
    for (const ParamRun& run : kParamMap) {
        for (uint32_t e = run.firstEntry; e <= run.lastEntry; ++e) {
            // Entry 71 lies in the run that starts at entry 70 and register 36 with step 2, so it
            // gets 36 + 1 * 2 = 38.
            const uint32_t reg = run.firstRegister + (e - run.firstEntry) * run.registerStep;
            paramDefs_[e] = ParamDef{static_cast<uint8_t>(reg), 7, run.width, 1};
        }
    }
}

BISS_ErrorEnum BissConfigClass::eSetSetting(uint32_t index, uint32_t value) {
    // The two version settings can be read through eGetSetting but not written here.
    if (index >= kSettings || index == kSettingMasterVersion || index == kSettingMasterRevision) {
        return eBISS_INVALID_INDEX;
    }
    if (index == kSettingProtocol && value > kHighestProtocol) {
        return eBISS_INVALID_VALUE;
    }
    settings_[index] = value;
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eGetSetting(uint32_t index, uint32_t* value) const {
    // Cleared before the index check, so a caller that ignores the error reads 0 instead of an old
    // value. A null pointer turns the call into a plain index check.
    if (value != nullptr) {
        *value = 0;
    }
    if (index >= kSettings) {
        return eBISS_INVALID_INDEX;
    }
    if (value != nullptr) {
        *value = settings_[index];
    }
    return eBISS_OK;
}

std::array<uint32_t, BissConfigClass::kSlaves * BissConfigClass::kSlaveItems>& BissConfigClass::table(
    uint32_t which) {
    return which == kDetectedSlaveTable ? detectedSlaves_ : frameParams_;
}

const std::array<uint32_t, BissConfigClass::kSlaves * BissConfigClass::kSlaveItems>& BissConfigClass::table(
    uint32_t which) const {
    return which == kDetectedSlaveTable ? detectedSlaves_ : frameParams_;
}

// The slave number is the callers' to check; one out of range is refused like an item
// rather than written past the table.
BISS_ErrorEnum BissConfigClass::eSetSlaveValue(uint32_t slave, uint32_t item, uint32_t value, uint32_t which) {
    if (item >= kSlaveItems || slave >= kSlaves) {
        return eBISS_INVALID_INDEX;
    }
    // One row of kSlaveItems per slave: slave 2, item 3 is element 2 * 8 + 3 = 19.
    table(which)[slave * kSlaveItems + item] = value;
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eGetSlaveValue(uint32_t slave, uint32_t item, uint32_t* value,
                                               uint32_t which) const {
    if (value != nullptr) {
        *value = 0;
    }
    if (item >= kSlaveItems || slave >= kSlaves) {
        return eBISS_INVALID_INDEX;
    }
    if (value != nullptr) {
        *value = table(which)[slave * kSlaveItems + item];
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eSetSlaveParam(uint32_t slave, uint32_t index, uint32_t value) {
    if (index >= kSlaveParams || slave >= kSlaves) {
        return eBISS_INVALID_INDEX;
    }
    // Rows here are kSlaveParams long, so slave 2, index 3 is element 23.
    slaveParams_[slave * kSlaveParams + index] = value;
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eGetSlaveParam(uint32_t slave, uint32_t index, uint32_t* value) const {
    if (value != nullptr) {
        *value = 0;
    }
    if (index >= kSlaveParams || slave >= kSlaves) {
        return eBISS_INVALID_INDEX;
    }
    if (value != nullptr) {
        *value = slaveParams_[slave * kSlaveParams + index];
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eSetImageValue(uint32_t index, uint32_t value) {
    if (index >= kImageSize) {
        return eBISS_INVALID_ADDRESS;
    }
    // Only the low byte is kept: 0x1FF is stored as 0xFF without an error.
    image_[index] = static_cast<uint8_t>(value);
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eGetImageValue(uint32_t index, uint32_t* value) const {
    // Unlike the other getters, a bad index leaves *value as it was.
    if (index >= kImageSize) {
        return eBISS_INVALID_ADDRESS;
    }
    if (value != nullptr) {
        *value = image_[index];
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eGetParamDef(uint32_t entry, ParamDef* def) const {
    if (entry >= kEdsParams) {
        return eBISS_INVALID_INDEX;
    }
    ParamDef d = paramDefs_[entry];
    if (entry >= kFirstBpEntry) {
        const ParamDef& bp = paramDefs_[kBpBankParam];
        // Entry 18 lies below kFirstBpEntry, so its own register needs no move and can be read
        // straight from the table.
        const uint32_t bpBank = ulExtractData(bp.reg, bp.highestBit, bp.width, bp.direction);
        const uint32_t startBank = settings_[kSettingEdsStartBank];
        // The BP part has to lie at least one bank above the start bank, which also keeps the
        // unsigned subtraction below from wrapping. With the default start bank 0 and an image
        // still all zero, BP entries are therefore refused until entry 18 is set.
        if (bpBank == kNoBank || bpBank <= startBank) {
            return eBISS_EDS_BANK;
        }
        // With BP bank 1 and start bank 0, entry 65 moves from register 16 to 16 + 64 = 80. The
        // remainder keeps the result a valid image index.
        d.reg = static_cast<uint8_t>((d.reg + (bpBank - startBank) * kBankSize) % kImageSize);
    }
    if (def != nullptr) {
        *def = d;
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eCalculateCrc(uint32_t polynomial, const uint32_t* words, uint32_t count,
                                              uint32_t* result) const {
    const uint32_t p = polynomial & 0xFFFFu;
    const uint32_t n = qarn::crc::mostSignificantSetBit<uint32_t, 16>(p) - 1;
    // Words past the 255th are dropped without an error, and a null pointer counts as no words.
    const uint32_t taken = words == nullptr ? 0 : std::min(count, kMaxCrcWords);
    uint32_t crc = 0;
    if (n > 0) {
        BitVector data(taken * 8);
        for (uint32_t i = 0; i < taken; ++i) {
            // The first word gets the highest bits: of three words, word 0 starts at bit 16 and
            // word 2 at bit 0.
            data._setBits<uint8_t>((taken - 1 - i) * 8, static_cast<uint8_t>(words[i]), 8);
        }
        crc = biss::calculateCRC(p, data, 0, 0);
    }
    if (result != nullptr) {
        *result = crc;
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eSetEdsParam(uint32_t entry, uint32_t value) {
    ParamDef d;
    const BISS_ErrorEnum found = eGetParamDef(entry, &d);
    if (found != eBISS_OK) {
        return found;
    }
    // Widths go up to 32, and shifting a 32-bit one that far is undefined, so the limit is formed
    // in 64 bits. For width 8 it is 255.
    if (uint64_t{value} > (uint64_t{1} << d.width) - 1) {
        return eBISS_INVALID_VALUE;
    }
    vUpdateData(d.reg, d.highestBit, d.width, value, nullptr, d.direction);
    return eBISS_OK;
}

BISS_ErrorEnum BissConfigClass::eGetEdsParam(uint32_t entry, uint32_t* value) const {
    if (value != nullptr) {
        *value = 0;
    }
    ParamDef d;
    const BISS_ErrorEnum found = eGetParamDef(entry, &d);
    if (found == eBISS_OK && value != nullptr) {
        *value = ulExtractData(d.reg, d.highestBit, d.width, d.direction);
    }
    return found;
}

void BissConfigClass::vUpdateData(uint8_t reg, uint8_t msb, uint8_t width, uint32_t value, uint8_t* count,
                                  uint8_t direction) {
    // Registers are bytes, so the walk stays inside the 256 entries.
    const uint32_t visited = datalib::insertField(
        {reg, msb, width, direction}, UL64Class(0u, value), [this](uint8_t r) { return image_[r]; },
        [this](uint8_t r, uint8_t byte) { image_[r] = byte; });
    if (count != nullptr) {
        *count = static_cast<uint8_t>(visited);
    }
}

uint32_t BissConfigClass::ulExtractData(uint8_t reg, uint8_t msb, uint8_t width, uint8_t direction) const {
    return static_cast<uint32_t>(
        datalib::extractField({reg, msb, width, direction}, [this](uint8_t r) { return image_[r]; }));
}

BISS_ErrorEnum BissConfigClass::eSaveRegister(const char* file, uint32_t address, uint32_t count,
                                              const uint32_t* words) const {
    // A null pointer is accepted when there is nothing to save.
    if (words == nullptr && count > 0) {
        return eBISS_INVALID_VALUE;
    }
    return fromRegisterFile(datalib::saveRegisterFile(file, address, count, words));
}

BISS_ErrorEnum BissConfigClass::eLoadRegister(const char* file, uint32_t address, uint32_t* count, uint32_t* words,
                                              bool whole) const {
    if (count == nullptr || (words == nullptr && *count > 0)) {
        return eBISS_INVALID_VALUE;
    }
    return fromRegisterFile(datalib::loadRegisterFile(file, address, *count, words, whole));
}

BISS_ErrorEnum BissConfigClass::eSaveImage(const char* file) const {
    std::array<uint32_t, kImageSize> words{};
    // The file functions take 32-bit words, so each byte is widened into one of its own.
    std::copy(image_.begin(), image_.end(), words.begin());
    return eSaveRegister(file, 0, kImageSize, words.data());
}

BISS_ErrorEnum BissConfigClass::eLoadImage(const char* file) {
    // Loading goes into a local array, so a failed load leaves the image untouched.
    std::array<uint32_t, kImageSize> words{};
    uint32_t count = kImageSize;
    const BISS_ErrorEnum result = eLoadRegister(file, 0, &count, words.data(), false);
    if (result == eBISS_OK) {
        std::transform(words.begin(), words.end(), image_.begin(), [](uint32_t w) { return static_cast<uint8_t>(w); });
    }
    return result;
}
