// Single-cycle data of the master object: one frame through the selected transport, the
// data registers cut into channel words, the CRC checked in software where the chip does
// not, and the named contents of a slave's word.

#include <wx/string.h>

#include <array>
#include <cstring>

#include "qz/src/BissClass.h"
#include "qz/src/SlaveTextTables.h"

namespace {

constexpr uint8_t kStatus = 0xF0;
constexpr uint8_t kSvalidLow = 0xF1;
constexpr uint8_t kSvalidHigh = 0xF2;
constexpr uint8_t kRegStatus = 0xF3;
constexpr uint8_t kInstruction = 0xF4;
constexpr uint8_t kLineLevels = 0xF8;
constexpr uint8_t kPlainFrame = 0x04;
constexpr uint64_t kWaitMs = 1000;
// One bit per channel; a set bit means that its data is valid.
constexpr uint32_t kAllValid = 0xFF;
constexpr uint32_t kCdsOfVersion82 = 0x02;
constexpr uint32_t kCdsBit = 0x40;
constexpr uint32_t kControlSlave = 7;
constexpr uint32_t kControlAddress = 8;
constexpr uint32_t kControlWrite = 9;
constexpr uint32_t kControlData = 10;
constexpr uint32_t kMasterClock = 4;
constexpr uint32_t kSsiWrite = 11;
constexpr uint32_t kSsiTime = 12;
constexpr uint32_t kContentCount = 3;
constexpr uint32_t kMaxChannelBits = 64;
constexpr uint32_t kBytesPerChannel = 8;

// Shifting a 64-bit value by 64 is undefined in C++, so full width is a case of its own.
// lowBits(6) is 0x3F and lowBits(0) is 0.
uint64_t lowBits(uint32_t w) { return w >= 64 ? ~uint64_t{0} : (uint64_t{1} << w) - 1; }

UL64Class word64(uint64_t v) { return UL64Class(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }
uint64_t value64(const UL64Class& w) { return (uint64_t{w.ulGetValueH()} << 32) | w.ulGetValueL(); }

// Caller buffers carry no length: at most kSlaveTextBufferSize - 1 characters and the zero.
void copyText(char* to, const std::string& text) { vCopySlaveText(text, to); }

}  // namespace

void BissClass::vSetSlaveCount(uint32_t count) {
    if (count != slaveCount_) {
        usb_->vResetQueues();
    }
    slaveCount_ = count;
}

// A long-data slave occupies two channels, so three slaves with one of them long need four. The
// cap keeps every loop over this count inside the channel arrays.
uint32_t BissClass::ulGetChannelCount() const {
    const uint32_t n = slaveCount_ + (longDataChannel_ >= 0 ? 1 : 0);
    return n < kChannels ? n : kChannels;
}

// Fetches the raw data bytes of one frame, eight per channel, so bytes must have room for 8 *
// ulGetChannelCount() entries. The result and delivered are separate answers: a frame error can
// still come with usable data, and delivered alone says whether bytes may be unpacked.
BISS_ErrorEnum BissClass::eReadScdFrame(uint8_t* bytes, uint32_t* validMask, uint32_t instruction, uint32_t* cds,
                                        bool* delivered) {
    const uint32_t n = ulGetChannelCount();
    *delivered = false;
    uint32_t mask = kAllValid;
    BISS_ErrorEnum result = eBISS_OK;
    if (interface_ == kFtdi) {
        bool regFlag = false;
        const uint32_t ssiWrite = setting(kSsiWrite);
        result = static_cast<BISS_ErrorEnum>(usb_->eReadScd(bytes, &mask, n, setting(kMasterClock), instruction,
                                                            ssiWrite, setting(kSsiTime), &regFlag));
        // With SSI write set the call ends here with delivered still false, so the caller unpacks
        // nothing, and cds and validMask are left untouched.
        if (ssiWrite != 0) {
            return result;
        }
        if (cds != nullptr) {
            *cds = regFlag ? 1 : 0;
        }
        // A sensor error still brings the data of the valid channels.
        *delivered = result == eBISS_OK || (result == eBISS_FRAME_ERROR && mask != kAllValid);
    } else if (interface_ == kUsbio) {
        uint32_t adapterStatus = 0;
        result = eUsbioReadScd(n, bytes, &adapterStatus, &mask, instruction);
        if (result == eBISS_OK && cds != nullptr) {
            uint32_t levels = 0;
            result = eReadMasterRegister(kLineLevels, &levels);
            *cds = (levels & kCdsOfVersion82) != 0 ? 1 : 0;
        }
        *delivered = result == eBISS_OK;
    } else {
        // The remaining interfaces drive the frame register by register: start the line, write the
        // instruction, wait until the chip has cleared it, then wait for bit 0 of the status.
        if ((result = eStartLine()) != eBISS_OK) {
            return result;
        }
        if ((result = eWriteMasterRegister(kInstruction, instruction, 0xFFFFFFFF)) != eBISS_OK) {
            return result;
        }
        uint32_t status = 0;
        // Three outcomes count as a timeout and initialise the communication again: the
        // instruction is never taken, the frame never ends, or it ends with status bit 0x40 clear.
        // The second wait runs after a good first one, so other errors fall through to the check
        // below.
        if ((result = eWaitRegister(kInstruction, 0xFF, 0, kWaitMs)) == eBISS_TIMEOUT ||
            (result == eBISS_OK && (result = eWaitRegister(kStatus, 0x01, 0x01, kWaitMs, &status)) == eBISS_TIMEOUT) ||
            (result == eBISS_OK && (status & 0x40) == 0)) {
            eInitBissComm();
            return eBISS_TIMEOUT;
        }
        if (result != eBISS_OK) {
            return result;
        }
        // With bit 0x10 clear some channel data is not valid. The two valid registers become the
        // mask, and reading goes on so that the good channels still reach the caller along with
        // the frame error.
        if ((status & 0x10) == 0) {
            uint32_t low = 0;
            uint32_t high = 0;
            eReadMasterRegister(kSvalidLow, &low);
            eReadMasterRegister(kSvalidHigh, &high);
            mask = UsbClass::ulValidMask(low, high);
            result = eBISS_FRAME_ERROR;
        } else if ((status & 0x20) == 0 && (status & 0x02) != 0) {
            // This failure returns before the data registers are read. The mask is still 0xFF
            // here, so it says nothing about the data; delivered stays false.
            if (validMask != nullptr) {
                *validMask = mask;
            }
            return eBISS_FRAME_ERROR;
        }
        // The data registers begin at address 0 and the register address equals the byte index, so
        // channel 2 starts at 16. A failed read returns with bytes partly filled and delivered
        // false.
        for (uint32_t a = 0; a < kBytesPerChannel * n; ++a) {
            uint32_t v = 0;
            const BISS_ErrorEnum read = eReadMasterRegister(a, &v);
            if (read != eBISS_OK) {
                return read;
            }
            bytes[a] = static_cast<uint8_t>(v);
        }
        if (cds != nullptr) {
            uint32_t v = 0;
            // Version 82 shows this flag as bit 0x02 of 0xF8, the others as bit 0x40 of 0xF3.
            const bool v82 = version_ == 82;
            const BISS_ErrorEnum read = eReadMasterRegister(v82 ? kLineLevels : kRegStatus, &v);
            if (read != eBISS_OK) {
                return read;
            }
            *cds = (v & (v82 ? kCdsOfVersion82 : kCdsBit)) != 0 ? 1 : 0;
        }
        *delivered = true;
    }
    if (validMask != nullptr) {
        *validMask = mask;
    }
    return result;
}

// Reads one frame and leaves its words in channelData_. The caller's arrays are filled per
// channel, CRC channel included, and need ulGetChannelCount() entries, which can be one more than
// the number of slaves. Software-checked CRC bits are still in the words.
BISS_ErrorEnum BissClass::eReadScdCycle(uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask,
                                        uint32_t instruction, uint32_t* cds) {
    if (slaveCount_ == 0) {
        return eBISS_FRAME_ERROR;
    }
    std::array<uint8_t, kBytesPerChannel * kChannels> bytes{};
    uint32_t mask = kAllValid;
    bool delivered = false;
    const BISS_ErrorEnum result = eReadScdFrame(bytes.data(), &mask, instruction, cds, &delivered);
    // Tells eReadSCD whether channelData_ was renewed; it must be stored before the early return
    // below.
    scdDelivered_ = delivered;
    if (validMask != nullptr) {
        *validMask = mask;
    }
    if (!delivered) {
        return result;
    }
    vUnpackScdRegisters(bytes.data(), mask);
    for (uint32_t k = 0; k < ulGetChannelCount(); ++k) {
        if (highWords != nullptr) {
            highWords[k] = channelData_[k].ulGetValueH();
        }
        if (lowWords != nullptr) {
            lowWords[k] = channelData_[k].ulGetValueL();
        }
    }
    return result;
}

// Cuts the data registers into one word per channel. A null bytes pointer makes it read each byte
// from the chip instead. CRC bits the chip has checked are left out; those left to software stay
// at the low end of the word.
void BissClass::vUnpackScdRegisters(const uint8_t* bytes, uint32_t validMask) {
    for (uint32_t i = 0; i < ulGetChannelCount(); ++i) {
        // Cleared first, so a channel whose valid bit is missing reads as 0 and not as the word of
        // an earlier frame. The bit is tested for indexes below slaveCount_; the extra channel of
        // a long-data slave lies beyond them.
        channelData_[i] = UL64Class();
        if (i < slaveCount_ && (validMask & (1u << i)) == 0) {
            continue;
        }
        const bool crcChannel = static_cast<int32_t>(i) == longDataChannel_;
        uint32_t length = 0;
        if (crcChannel) {
            // A CRC channel always follows its slave, so i is at least 1 here and i - 1 is the
            // slave whose polynomial gives the width.
            length = ulCrcWidth(frameParam(i - 1, 1));
        } else {
            const uint32_t p = frameParam(i, 1);
            // True when the CRC bits are not part of this channel's word: the chip takes them off,
            // or they sit in the next channel. Length 30 with a 6-bit CRC then gives 24 bits; with
            // a start value other than 0 it stays 30.
            const bool chipCrc = (frameParam(i, 7) == 0 && p > 0 && p < 256) ||
                                 static_cast<int32_t>(i + 1) == longDataChannel_;
            const uint32_t w = chipCrc ? ulCrcWidth(p) : 0;
            const uint32_t l = frameParam(i, 0);
            // The comparison keeps the unsigned difference from wrapping when the length is not
            // larger than the CRC.
            length = l > w ? l - w : 0;
        }
        // A long-data slave's word keeps its lowest 64 bits, all its registers hold.
        if (length > kMaxChannelBits) {
            length = kMaxChannelBits;
        }
        auto byteAt = [&](uint32_t j) -> uint64_t {
            const uint32_t a = kBytesPerChannel * i + j;
            if (bytes != nullptr) {
                return bytes[a];
            }
            uint32_t v = 0;
            eReadMasterRegister(a, &v);
            return v & 0xFF;
        };
        uint64_t word = 0;
        // The lowest register holds the lowest byte of the word.
        for (uint32_t j = 0; j < length / 8; ++j) {
            word |= byteAt(j) << (8 * j);
        }
        // The last byte counts in part. For 30 bits three whole bytes are joined, then byte 3 is
        // masked with 0xFF >> 2 = 0x3F and placed at bit 24. At 64 bits the remainder is 0, so no
        // shift by 64 can occur.
        if (length % 8 != 0) {
            word |= (byteAt(length / 8) & (0xFFu >> (8 - length % 8))) << (8 * (length / 8));
        }
        channelData_[i] = word64(word);
    }
}

// Checks the CRCs the chip leaves alone and removes them from channelData_. Since it shifts the
// words in place, it may run just once per unpacked frame; a second run would cut off data bits.
BISS_ErrorEnum BissClass::eCheckSoftwareCrc() {
    BISS_ErrorEnum result = eBISS_OK;
    for (uint32_t i = 0; i < ulGetChannelCount(); ++i) {
        const uint32_t p = frameParam(i, 1);
        const uint32_t s = frameParam(i, 7);
        const uint32_t l = frameParam(i, 0);
        const uint32_t w = ulCrcWidth(p);
        // Nothing to do without a CRC, or for a start value of 0 with at most 8 bits, which the
        // chip checks itself.
        if (w == 0 || (s == 0 && w <= 8)) {
            continue;
        }
        const bool crcInNext = static_cast<int32_t>(i + 1) == longDataChannel_;
        uint64_t d = value64(channelData_[i]);
        const uint64_t source = crcInNext ? value64(channelData_[i + 1]) : d;
        const uint64_t received = source & lowBits(w);
        // The CRC arrives inverted, and subtracting from all ones inverts it back within its
        // width: a received 0x15 of 6 bits becomes 0x3F - 0x15 = 0x2A.
        const std::string expected = strValueToBits(static_cast<uint32_t>(lowBits(w) - received), w);
        if (!crcInNext) {
            // Moves the data down to bit 0. A CRC held in the next channel was never part of this
            // word, so nothing is shifted then.
            d >>= w;
        }
        channelData_[i] = word64(d);
        const std::string data =
            l > w ? word64(d).strGetValue(eFORMAT_BIN, static_cast<int32_t>(l - w), false) : "";
        // A mismatch is remembered but does not end the loop, because the following channels still
        // need their CRC bits removed.
        if (strCrcOfBitsStart(data, strValueToBits(p, w + 1), strValueToBits(s, w)) != expected) {
            result = eBISS_FRAME_ERROR;
        }
    }
    return result;
}

// Reads one frame and returns one word per slave. The control path is taken when the caller asks
// for a register access or when one started earlier is still pending, so repeated calls with a
// null control carry it to its end.
BISS_ErrorEnum BissClass::eReadSCD(uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask, uint32_t* control,
                                   uint32_t* status) {
    if (interface_ == kNone) {
        return eBISS_INVALID_INTERFACE;
    }
    if (status != nullptr) {
        *status = 0;
    }
    // Scratch space for the cycle, which may fill one entry more than there are slaves; the
    // caller's arrays are filled from channelData_ further down.
    std::array<uint32_t, kChannels> high{};
    std::array<uint32_t, kChannels> low{};
    scdDelivered_ = false;
    BISS_ErrorEnum result = control != nullptr || cf_.pending != 0
                                ? eReadScdWithControl(control, status, high.data(), low.data(), validMask)
                                : eReadScdCycle(high.data(), low.data(), validMask, kPlainFrame, nullptr);
    // Only words just read carry a CRC still to be taken off.
    if (scdDelivered_) {
        const BISS_ErrorEnum crc = eCheckSoftwareCrc();
        // An error of the frame itself takes precedence over a CRC mismatch.
        if (result == eBISS_OK) {
            result = crc;
        }
    }
    for (uint32_t k = 0; k < slaveCount_ && k < kChannels; ++k) {
        // Leaves out the CRC channel, so that word k belongs to slave k. With longDataChannel_ at
        // 2, slaves 0 and 1 take words 0 and 1, and slave 2 takes word 3. The modulo keeps the
        // index inside the array.
        const bool afterLong = longDataChannel_ >= 0 && static_cast<int32_t>(k) >= longDataChannel_;
        const UL64Class& word = channelData_[(afterLong ? k + 1 : k) % kChannels];
        if (highWords != nullptr) {
            highWords[k] = word.ulGetValueH();
        }
        if (lowWords != nullptr) {
            lowWords[k] = word.ulGetValueL();
        }
    }
    return result;
}

// Advances a register access by one frame while sensor data keeps flowing. A non-null control
// begins a new access from the settings; a null one continues the pending access with flags 0.
BISS_ErrorEnum BissClass::eReadScdWithControl(uint32_t* control, uint32_t* status, uint32_t* highWords,
                                              uint32_t* lowWords, uint32_t* validMask) {
    uint8_t flags = 0;
    uint8_t slave = 0;
    uint8_t address = 0;
    uint8_t data = 0;
    if (control != nullptr) {
        cf_.pending = 1;
        slave = static_cast<uint8_t>(setting(kControlSlave));
        address = static_cast<uint8_t>(setting(kControlAddress));
        if (setting(kControlWrite) != 0) {
            flags = 2;
            data = static_cast<uint8_t>(setting(kControlData));
        } else {
            flags = 1;
        }
    }
    // A continuing call has no flags of its own, so the kind is taken from the stored state.
    const uint8_t kind = control != nullptr ? flags : cf_.kind;
    uint32_t failBit = 0;
    uint8_t readData = 0;
    bool done = false;
    const BISS_ErrorEnum result =
        eControlFrameStep(flags, slave, address, data, false, &failBit, &readData, &done, highWords, lowWords,
                          validMask);
    if (status != nullptr) {
        *status = done ? 1 : 0;
    }
    // Once finished or failed, the access must stop being pending, or later plain reads would go
    // on taking the control path.
    if (done || result != eBISS_OK) {
        cf_.pending = 0;
    }
    if (result == eBISS_TIMEOUT) {
        return eBreakTimeout();
    }
    if (kind != ControlFrameState::kRead) {
        return result;
    }
    // A read hands its byte over through the kControlData setting. Any error other than a timeout
    // clears it and is reported as a register error, so a stale byte cannot pass for a new one.
    if (result != eBISS_OK) {
        setSetting(kControlData, 0);
        return eBISS_REGISTER_ERROR;
    }
    // The setting stays 0 until the frame that completes the access, so the caller has to look at
    // status before using it.
    setSetting(kControlData, done ? readData : 0);
    return eBISS_OK;
}

// Splits a slave's word into its contents, the first one at the top. Lengths 12, 10 and 2 make 24
// bits, and the contents start at bits 23, 11 and 1. values needs one entry per content of the
// slave.
BISS_ErrorEnum BissClass::eGetScdContent(uint32_t slave, uint32_t* values) {
    if (slave >= kChannels) {
        return eBISS_INVALID_INDEX;
    }
    const uint32_t n = frameParam(slave, kContentCount);
    uint32_t total = 0;
    for (uint32_t j = 0; j < n; ++j) {
        total += contents_.clGetScdContent(slave, j, 0).ulLength;
    }
    int32_t msb = static_cast<int32_t>(total) - 1;
    for (uint32_t j = 0; j < n; ++j) {
        const ScdContentClass c = contents_.clGetScdContent(slave, j, 0);
        // An unused or empty content yields 0 but keeps its place in values; its length still
        // moves msb, otherwise all later contents would be cut from the wrong bits.
        if (values != nullptr) {
            values[j] = c.bUnused || c.ulLength == 0 || msb < 0
                            ? 0
                            : channelData_[slave].ulExtractData(static_cast<uint8_t>(msb),
                                                                static_cast<uint8_t>(c.ulLength));
        }
        msb -= static_cast<int32_t>(c.ulLength);
    }
    return eBISS_OK;
}

void BissClass::vAddScdContents(uint32_t source, uint32_t target, bool withLead) {
    uint32_t detected = 0;
    config_.eGetSlaveValue(source, kContentCount, &detected, BissConfigClass::kDetectedSlaveTable);
    // With a lead, the first content of source + 1 goes to index 0 and the contents of source move
    // up by one, so the list is created one entry larger before it is filled.
    const uint32_t lead = withLead ? 1 : 0;
    contents_.vCreateScdContentList(target, detected + lead, 0);
    if (withLead) {
        contents_.vSetScdContent(target, 0, contents_.clGetScdContent(source + 1, 0, 1), 0);
    }
    for (uint32_t i = 0; i < detected; ++i) {
        contents_.vSetScdContent(target, i + lead, contents_.clGetScdContent(source, i, 1), 0);
    }
}

namespace {

// An existing active content, by the handle function's checks.
bool contentExists(const BissConfigClass& config, uint32_t slave, uint32_t content) {
    // The slave index is tested first, so the count is looked up for existing slaves alone.
    // Contents are numbered from 0 and must lie below the count.
    uint32_t count = 0;
    return slave < BissConfigClass::kSlaves &&
           config.eGetSlaveValue(slave, kContentCount, &count, BissConfigClass::kFrameParameterTable) == eBISS_OK &&
           content < count;
}

}  // namespace

BISS_ErrorEnum BissClass::eSetScdContentLabels(uint32_t slave, uint32_t content, const char* label, const char* unit) {
    if (!contentExists(config_, slave, content)) {
        return eBISS_INVALID_INDEX;
    }
    // The content is fetched, changed and stored as a whole, so its length, range and offset
    // survive a change of the labels. Null texts become empty.
    ScdContentClass c = contents_.clGetScdContent(slave, content, 0);
    c.strLabel = label != nullptr ? label : "";
    c.strUnit = unit != nullptr ? unit : "";
    contents_.vSetScdContent(slave, content, c, 0);
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eGetScdContentLabels(uint32_t slave, uint32_t content, char* label, char* unit) {
    if (!contentExists(config_, slave, content)) {
        return eBISS_INVALID_INDEX;
    }
    const ScdContentClass c = contents_.clGetScdContent(slave, content, 0);
    copyText(label, c.strLabel);
    copyText(unit, c.strUnit);
    return eBISS_OK;
}

// params holds four entries in a fixed order: zero flag, length, range, offset.
// eGetScdContentParams returns them in the same order.
BISS_ErrorEnum BissClass::eSetScdContentParams(uint32_t slave, uint32_t content, const uint32_t* params) {
    if (!contentExists(config_, slave, content) || params == nullptr) {
        return eBISS_INVALID_INDEX;
    }
    ScdContentClass c = contents_.clGetScdContent(slave, content, 0);
    c.bZero = params[0] != 0;
    c.ulLength = params[1];
    c.ulRange = params[2];
    c.ulOffset = params[3];
    contents_.vSetScdContent(slave, content, c, 0);
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eGetScdContentParams(uint32_t slave, uint32_t content, uint32_t* params) {
    if (!contentExists(config_, slave, content) || params == nullptr) {
        return eBISS_INVALID_INDEX;
    }
    // What comes back can differ from what was set: a range of 0 with length 12 is returned as 1
    // << 12 = 4096.
    const ScdContentClass c = contents_.clGetScdContent(slave, content, 0);
    params[0] = c.bZero ? 1 : 0;
    params[1] = c.ulLength;
    // A range not given is every value of the length; from 32 bits on that fits no word.
    params[2] = c.ulRange != 0 ? c.ulRange : c.ulLength < 32 ? 1u << c.ulLength : 0;
    params[3] = c.ulOffset;
    return eBISS_OK;
}

void BissClass::vSetSlaveLabel(uint32_t slave, uint32_t table, const char* manufacturer, const char* device,
                               const char* status) {
    // Table 1 selects the detected texts, any other number the active ones. A slave index past the
    // channels wraps around here, whereas eGetSlaveLabel refuses it.
    const uint32_t t = table == 1 ? SlaveTextTables::kDetectedTable : SlaveTextTables::kActiveTable;
    const uint32_t row = slave % kChannels;
    texts_.vSetSlaveLabel(row, SlaveTextTables::kStatus, status != nullptr ? status : "", 0, t);
    texts_.vSetSlaveLabel(row, SlaveTextTables::kManufacturer, manufacturer != nullptr ? manufacturer : "", 0, t);
    texts_.vSetSlaveLabel(row, SlaveTextTables::kDevice, device != nullptr ? device : "", 0, t);
}

BISS_ErrorEnum BissClass::eGetSlaveLabel(uint32_t slave, char* manufacturer, char* device, char* status) {
    if (slave >= kChannels) {
        return eBISS_INVALID_INDEX;
    }
    // The device text may be a list separated by commas, of which the caller gets the first entry:
    // "A,B" returns "A". The stored text is not changed.
    std::string name = texts_.strGetSlaveLabel(slave, SlaveTextTables::kDevice, SlaveTextTables::kActiveTable);
    if (wxString::FromUTF8(name.c_str()).Matches("*,*")) {
        name = name.substr(0, name.find(','));
    }
    copyText(manufacturer,
             texts_.strGetSlaveLabel(slave, SlaveTextTables::kManufacturer, SlaveTextTables::kActiveTable));
    copyText(device, name);
    copyText(status, texts_.strGetSlaveLabel(slave, SlaveTextTables::kStatus, SlaveTextTables::kActiveTable));
    return eBISS_OK;
}
