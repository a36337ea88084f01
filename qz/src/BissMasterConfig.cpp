// The master configuration of BissClass: wanted register values from the settings and
// frame parameters, their verified write, the reverse, and the listing.

#include <wx/file.h>
#include <wx/log.h>
#include <wx/string.h>

#include <cstdio>
#include <string>

#include "qz/src/BissClass.h"
#include "qz/src/BissCrcWidth.h"

namespace {

constexpr uint32_t kFullMask = 0xFFFFFFFF;
constexpr uint8_t kChannelBase = 0xC0;
constexpr uint8_t kUsbioSlaveId = 0xE5;
constexpr uint8_t kFrequency = 0xE6;
constexpr uint8_t kFrequencyAgs = 0xE8;
constexpr uint8_t kUsbioE9 = 0xE9;
constexpr uint8_t kChannelCount = 0xEC;
constexpr uint8_t kModeLow = 0xED;
constexpr uint8_t kModeHigh = 0xEE;
constexpr uint8_t kMaControl = 0xF5;

// Settings.
constexpr uint32_t kProtocol = 2;
constexpr uint32_t kClockEnable = 3;
constexpr uint32_t kMasterClock = 4;
constexpr uint32_t kRegisterClock = 5;
constexpr uint32_t kFrameRate = 6;
constexpr uint32_t kUsbioE5Bit = 15;
constexpr uint32_t kBiss = 0;
constexpr uint32_t kSsi = 2;
// Frame parameters (table 0) and per-slave values.
constexpr uint32_t kLength = 0;
constexpr uint32_t kPolynomial = 1;
constexpr uint32_t kInverted = 2;
constexpr uint32_t kCrcStart = 7;
constexpr uint32_t kFrameParams = BissConfigClass::kFrameParameterTable;

constexpr uint32_t kUsbioInterface = 5;
constexpr uint32_t kFtdiInterface = 4;

// Each channel owns four consecutive registers from 0xC0 on. Slave 2 with offset 1 gives 0xC0 + 8
// + 1 = 0xC9; slave 7 with offset 3 gives 0xDF, the last one below the general registers at 0xE0.
uint8_t channelRegister(uint32_t slave, uint32_t offset) {
    return static_cast<uint8_t>(kChannelBase + 4 * slave + offset);
}

// The 2-bit mode of every slot of 0xED and 0xEE.
uint32_t modeFields(uint32_t protocol) {
    // 0x55 has one bit at the bottom of each 2-bit slot, so the product copies the field into all
    // four slots: BiSS gives 0x55, SSI 0xAA, any other protocol 0.
    const uint32_t field = protocol == kBiss ? 1 : protocol == kSsi ? 2 : 0;
    return field * 0x55;
}

uint32_t bit(uint32_t value, uint32_t n) { return (value >> n) & 1; }

struct ListingLine {
    uint8_t address;
    bool wanted;
    const char* description;
};

// Indexed by the register offset inside a channel and used as a printf format, so each entry must
// keep exactly one %u for the slave number.
constexpr const char* kSlaveDescriptions[] = {
    "\tSL%u / Config Sensor Data\r\n",
    "\tSL%u / Config Sensor Data CRC\r\n",
    "\tSL%u / Config Data Conversion\r\n",
    "\tSL%u / Reserved\r\n",
};
// Runs parallel to kSlaveDescriptions; an offset marked false is listed with the value 0 instead
// of its wanted_ entry.
constexpr bool kSlaveWanted[] = {true, true, true, false};

constexpr ListingLine kGeneralLines[] = {
    {0xE0, false, "\tReserved\r\n"},
    {0xE1, false, "\tReserved\r\n"},
    {0xE2, false, "\tWNR / REGADR\r\n"},
    {0xE3, false, "\tREGADR\r\n"},
    {0xE4, false, "\tCHSEL\r\n"},
    {0xE5, false, "\tSlave ID\r\n"},
    {0xE6, true, "\tFrequency Division\r\n"},
    {0xE7, false, "\tReserved\r\n"},
    {0xE8, true, "\tFrequency Division AGS\r\n"},
    {0xE9, false, "\tReserved\r\n"},
    {0xEA, false, "\tReserved\r\n"},
    {0xEB, false, "\tReserved\r\n"},
    {0xEC, false, "\tReserved\r\n"},
    {0xED, true, "\tReserved\r\n"},
    {0xEE, false, "\tReserved\r\n"},
    {0xEF, false, "\tReserved\r\n"},
    {0xF5, true, "\tCLKENI (Test Modes)\r\n"},
};

void appendLine(std::string& text, uint32_t address, uint32_t value, const std::string& description) {
    char head[48];
    std::snprintf(head, sizeof head, "Adr.: 0x%.2X\tValue: 0x%.2X", address, value);
    text += head;
    text += description;
}

}  // namespace

bool BissClass::versionA() const { return version_ == 131 && revision_ == 0; }

// Brings one chip register to its wanted_ value and proves it by reading it back. With
// skipUnchanged, a register whose lastSeen_ entry already equals the wanted value costs no
// transfer at all.
BISS_ErrorEnum BissClass::eWriteMasterRegisterVerified(uint32_t address, bool skipUnchanged) {
    const uint32_t a = address % kRegisters;
    if (skipUnchanged && lastSeen_[a] == wanted_[a]) {
        return eBISS_OK;
    }
    lastSeen_[a] = wanted_[a];
    BISS_ErrorEnum result = eWriteMasterRegister(a, wanted_[a], kFullMask);
    if (result != eBISS_OK) {
        return result;
    }
    uint32_t read = 0;
    if ((result = eReadMasterRegister(a, &read)) != eBISS_OK) {
        return result;
    }
    // Keeping the value really read makes lastSeen_ differ from wanted_, so the next call with
    // skipUnchanged writes this register again instead of passing over it.
    if (read != wanted_[a]) {
        lastSeen_[a] = read;
        return eBISS_COMM_FAILED;
    }
    return eBISS_OK;
}

// Recomputes wanted_ and the long-data state from the configuration. Entries that do not apply to
// the current interface or version are not assigned and keep their earlier contents, so the writer
// must use the same conditions when it picks registers.
void BissClass::vUpdateMasterRegisters() {
    // The loop sets these two just when it meets a long-data slave, so without the reset an
    // earlier configuration would still shift the channels when frames are unpacked.
    longDataCrcWidth_ = 0;
    longDataChannel_ = -1;
    uint32_t maxSlaves = 0;
    vGetMasterInfo(&maxSlaves, nullptr, nullptr, nullptr);
    const bool a = versionA();
    // The return code is dropped; v starts at 0, so a lookup that stores nothing counts as 0.
    // frameParam below works the same way.
    auto setting = [this](uint32_t index) {
        uint32_t v = 0;
        config_.eGetSetting(index, &v);
        return v;
    };
    auto frameParam = [this](uint32_t slave, uint32_t item) {
        uint32_t v = 0;
        config_.eGetSlaveValue(slave, item, &v, kFrameParams);
        return v;
    };

    wanted_[kMaControl] = setting(kClockEnable) & 1;
    usb_->vSetF5Base(wanted_[kMaControl]);
    if (interface_ == kUsbioInterface && version_ == 82 && revision_ >= 4) {
        wanted_[kUsbioSlaveId] = 2 * (setting(kUsbioE5Bit) & 1) + 1;
        wanted_[kUsbioE9] = 0;
    }
    // Two fields share the register: the low five bits hold the master clock, the top three the
    // register clock. Values 5 and 2 give (2 << 5) + 5 = 0x45. The masks keep an oversized setting
    // from spilling into the other field, and eReadMasterParams splits the byte along the same
    // border.
    wanted_[kFrequency] = ((setting(kRegisterClock) & 7) << 5) + (setting(kMasterClock) & 0x1F);
    wanted_[kFrequencyAgs] = setting(kFrameRate);

    const uint32_t protocol = setting(kProtocol);
    for (uint32_t i = 0; i < maxSlaves && i < kChannels; ++i) {
        const uint32_t length = frameParam(i, kLength);
        const uint32_t polynomial = frameParam(i, kPolynomial);
        const uint32_t start = frameParam(i, kCrcStart);
        uint32_t r0 = 0;
        if (length != 0) {
            // w is the part of the length the chip treats as CRC. It stays 0 for a frame of up to
            // 64 bits whose CRC the chip cannot check; those CRC bits then arrive with the data,
            // and eCheckSoftwareCrc takes them off.
            uint32_t w = 0;
            if (a || (start == 0 && polynomial > 0 && polynomial < 256)) {
                w = ulCrcWidth(polynomial);
            } else if (length > 64) {
                // More than 64 bits do not fit one channel, so the CRC moves into the following
                // one. longDataChannel_ is the zero-based index of that CRC channel, not of the
                // slave itself.
                w = ulCrcWidth(polynomial);
                longDataCrcWidth_ = w;
                longDataChannel_ = static_cast<int32_t>(i + 1);
            }
            // Bit 6 switches the channel on and the low six bits hold the data length minus one,
            // hence the 63. Length 30 with a 6-bit CRC gives 30 - 6 + 63 = 0x57, which is 0x40
            // plus 23 for 24 data bits. Length 0 leaves the channel off.
            r0 = length - w + 63;
        }
        if (a && protocol == kSsi) {
            r0 += 0x80;
        }
        wanted_[channelRegister(i, 0)] = r0;
        // The chip takes the polynomial without its lowest bit: 0x43 becomes 0x21. A polynomial
        // below 256 shifts to at most 0x7F, so bit 7 stays free for the inversion flag. A start
        // value other than 0 or a wider polynomial writes 0 here.
        wanted_[channelRegister(i, 1)] =
            (start == 0 && polynomial < 256 ? polynomial >> 1 : 0) + (frameParam(i, kInverted) != 0 ? 0x80 : 0);
        wanted_[channelRegister(i, 2)] = a && protocol == kBiss ? 0x80 : 0;
        wanted_[channelRegister(i, 3)] = 0;
    }
    if (!a) {
        wanted_[kChannelCount] = 1;
        wanted_[kModeLow] = modeFields(protocol);
        wanted_[kModeHigh] = modeFields(protocol);
    }
    // The channel after a long-data slave reads its CRC bits; past the master's channels
    // there is none (eWriteMasterParams refuses that configuration).
    if (longDataChannel_ >= 0 && static_cast<uint32_t>(longDataChannel_) < maxSlaves) {
        // Replaces what the loop computed for this channel. A 16-bit CRC gives 16 + 63 = 0x4F:
        // channel on, 16 bits.
        wanted_[channelRegister(static_cast<uint32_t>(longDataChannel_), 0)] = longDataCrcWidth_ + 63;
    }
}

// Recomputes the wanted values, then writes them in a fixed order, each one verified. The first
// failure ends the run, so the registers before it already carry the new values.
BISS_ErrorEnum BissClass::eWriteMasterParams(bool skipUnchanged) {
    vUpdateMasterRegisters();
    uint32_t maxSlaves = 0;
    vGetMasterInfo(&maxSlaves, nullptr, nullptr, nullptr);
    const bool a = versionA();
    // Tested before the first write, so a refused configuration leaves the chip's registers as
    // they were.
    if (longDataChannel_ >= 0 && static_cast<uint32_t>(longDataChannel_) >= maxSlaves) {
        return eBISS_INVALID_VALUE;
    }
    std::vector<uint8_t> order;
    if (version_ == 131 || version_ == 132) {
        order.push_back(kMaControl);
    }
    // Must select the same chips as the matching condition in vUpdateMasterRegisters (revision 4
    // and up); otherwise entries would be written that were never computed.
    if (interface_ == kUsbioInterface && version_ == 82 && revision_ > 3) {
        order.push_back(kUsbioSlaveId);
        order.push_back(kUsbioE9);
    }
    order.push_back(kFrequency);
    order.push_back(kFrequencyAgs);
    for (uint32_t i = 0; i < maxSlaves && i < kChannels; ++i) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            order.push_back(channelRegister(i, offset));
        }
    }
    if (!a) {
        order.push_back(kChannelCount);
        order.push_back(kModeLow);
        order.push_back(kModeHigh);
    }
    for (const uint8_t address : order) {
        const BISS_ErrorEnum result = eWriteMasterRegisterVerified(address, skipUnchanged);
        if (result != eBISS_OK) {
            return result;
        }
    }
    if (interface_ == kFtdiInterface) {
        usb_->vResetQueues();
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eReadMasterParams() {
    uint32_t maxSlaves = 0;
    vGetMasterInfo(&maxSlaves, nullptr, nullptr, nullptr);
    const bool a = versionA();
    uint32_t v = 0;
    BISS_ErrorEnum result = eReadMasterRegister(kMaControl, &v);
    config_.eSetSetting(kClockEnable, bit(v, 0));
    if (result != eBISS_OK) {
        return result;
    }
    result = eReadMasterRegister(kFrequency, &v);
    config_.eSetSetting(kMasterClock, v & 0x1F);
    config_.eSetSetting(kRegisterClock, (v >> 5) & 7);
    if (result != eBISS_OK) {
        return result;
    }
    for (uint32_t i = 0; i < maxSlaves && i < kChannels; ++i) {
        result = eReadMasterRegister(channelRegister(i, 0), &v);
        // Reverses the length coding: 0x57 has bit 6 set and 0x17 below it, giving 23 + 1 = 24
        // bits. With bit 6 clear the channel is off and the length is 0. The result is the data
        // length without the CRC.
        config_.eSetSlaveParam(i, 2, bit(v, 6) != 0 ? (v & 0x3F) + 1 : 0);
        config_.eSetSlaveParam(i, a ? 4 : 6, bit(v, 7));
        if (result != eBISS_OK) {
            return result;
        }
        result = eReadMasterRegister(channelRegister(i, 1), &v);
        config_.eSetSlaveValue(i, kPolynomial, v & 0x7F, kFrameParams);
        config_.eSetSlaveValue(i, kInverted, bit(v, 7), kFrameParams);
        if (result != eBISS_OK) {
            return result;
        }
        result = eReadMasterRegister(channelRegister(i, 2), &v);
        config_.eSetSlaveParam(i, a ? 5 : 7, bit(v, 7));
        if (result != eBISS_OK) {
            return result;
        }
        if (!a) {
            // There is one such register for the whole chip, so every slave is given the same
            // value.
            result = eReadMasterRegister(kChannelCount, &v);
            config_.eSetSlaveParam(i, 8, v);
            if (result != eBISS_OK) {
                return result;
            }
        }
    }
    if (!a) {
        // Each register covers four slaves, 0 to 3 in the low one and 4 to 7 in the high one.
        // Slave j of a group owns bits 2j and 2j + 1, so 0x55 sets parameter 5 to 1 and parameter
        // 4 to 0 for all four.
        for (const uint8_t reg : {kModeLow, kModeHigh}) {
            result = eReadMasterRegister(reg, &v);
            const uint32_t firstSlot = reg == kModeLow ? 0 : 4;
            for (uint32_t j = 0; j < 4; ++j) {
                config_.eSetSlaveParam(firstSlot + j, 5, bit(v, 2 * j));
                config_.eSetSlaveParam(firstSlot + j, 4, bit(v, 2 * j + 1));
            }
            if (result != eBISS_OK) {
                return result;
            }
        }
    }
    return eBISS_OK;
}

// Answers from the freshly computed wanted_ table, not from the chip. A null value pointer turns
// the call into a mere address check.
BISS_ErrorEnum BissClass::eGetMasterRegister(uint32_t address, uint32_t* value) {
    vUpdateMasterRegisters();
    if (address >= kRegisters) {
        return eBISS_INVALID_ADDRESS;
    }
    if (value != nullptr) {
        *value = wanted_[address];
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eSaveMasterConfig(const char* file) {
    // A count of 0 is raised for the calculation alone and put back before any return, so saving
    // does not change what the object knows about its master.
    const uint32_t savedMaxSlaves = maxSlaves_;
    if (maxSlaves_ == 0) {
        maxSlaves_ = kChannels;
    }
    vUpdateMasterRegisters();
    maxSlaves_ = savedMaxSlaves;

    std::string text;
    for (uint32_t i = 0; i < kChannels; ++i) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            const uint8_t address = channelRegister(i, offset);
            char description[48];
            std::snprintf(description, sizeof description, kSlaveDescriptions[offset], i + 1);
            appendLine(text, address, kSlaveWanted[offset] ? wanted_[address] : 0, description);
        }
    }
    for (const ListingLine& line : kGeneralLines) {
        appendLine(text, line.address, line.wanted ? wanted_[line.address] : 0, line.description);
    }

    // Failures are reported by code; wx would otherwise log them on its own.
    // An empty name would make wx put its temporary file into the working folder.
    if (file == nullptr || *file == '\0') {
        return eBISS_INVALID_INDEX;
    }
    const wxLogNull quiet;
    // wxTempFile writes beside the target and replaces it in Commit, so an existing file survives
    // a failed open or write. Discard removes the temporary one.
    wxTempFile out;
    if (!out.Open(wxString::FromUTF8(file)) || !out.Write(text.data(), text.size()) || !out.Commit()) {
        out.Discard();
        return eBISS_INVALID_INDEX;
    }
    return eBISS_OK;
}
