// Interface 5 of BissClass: the USBIO adapter's packet protocol on its bulk pipes, the
// register, instruction, single-cycle, slave register and frame stream operations.

#include <wx/string.h>

#include <algorithm>
#include <array>

#include "platform/Clock.h"
#include "qz/src/BissClass.h"
#include "qz/src/BissCrcWidth.h"

namespace {

// Talks to the adapter through command packets of address and value pairs written to one bulk
// pipe, with replies read from the other into a single shared reply buffer. The packet methods
// build on usbioSendRequest and usbioReceive, and the register, cycle and slave operations build
// on those. Each receive replaces the previous reply, so data must be taken out before the next
// exchange. Slave register access changes the frame rate and sets usbioFlag_, which the next
// series read uses to restore it. Frame streams run until an instruction ends them, and a finished
// series stays in series_ for later queries.
constexpr uint8_t kInEndpoint = 0x81;
constexpr uint8_t kOutEndpoint = 0x02;
constexpr uint32_t kInBufferTimeoutMs = 1000;

constexpr uint8_t kCommandRead = 0x15;
constexpr uint8_t kCommandWrite = 0x25;
constexpr uint8_t kCommandStream = 0xA7;
constexpr uint8_t kRequestMark = 0x1F;
constexpr uint8_t kFill = 0xFF;
constexpr uint32_t kRequestOverhead = 8;
// 2 * 127 = 254 still fits the byte; 128 pairs would wrap it to 0.
constexpr uint32_t kMaxPairs = 127;  // the length byte holds 2n
// A reply to 28 pairs is 2 * 28 + 8 = 64 bytes, the largest bulk packet at full speed.
constexpr uint32_t kFullSpeedPairs = 28;
// Replies echoing another first address skipped before the read counts as failed.
constexpr uint32_t kMaxSkippedReplies = 256;

// Reply layout.
constexpr uint32_t kStatusByte = 5;
// Reply pairs start here, two bytes later than in the request: the address at 6 and its value at
// 7, the next pair at 8 and 9.
constexpr uint32_t kEchoByte = 6;
constexpr uint32_t kFirstValue = 7;

// Stream frames.
constexpr uint32_t kBlockSize = 512;
// A frame is 2 bytes per data byte plus these 16, so 3 data bytes make a frame of 22 bytes.
constexpr uint32_t kFrameOverhead = 16;
constexpr uint32_t kFrameCounter = 4;
constexpr uint32_t kFrameStatus = 9;
// The status moves from offset 5 in a plain reply to 9 in a frame, and the first data value from 9
// to 13 in the same way, since the instruction pair comes before the data.
constexpr uint32_t kFrameData = 13;
constexpr uint32_t kBlocksInFlight = 3;

constexpr uint32_t kReplyTimeoutMs = 100;
constexpr uint32_t kInstructionReplyMs = 200;
constexpr uint32_t kQuickReplyMs = 1;
constexpr uint32_t kStreamTimeoutMs = 1000;
constexpr uint64_t kPollLimitMs = 1000;
constexpr uint64_t kWritePollLimitMs = 5000;

// Master registers.
constexpr uint8_t kStatus = 0xF0;
constexpr uint8_t kErrorFlags1 = 0xF1;
constexpr uint8_t kErrorFlags2 = 0xF2;
constexpr uint8_t kTransferred = 0xF3;
constexpr uint8_t kInstruction = 0xF4;
constexpr uint8_t kRegAddress = 0xE2;
constexpr uint8_t kRegCount = 0xE3;
constexpr uint8_t kChannelSelect = 0xE4;
constexpr uint8_t kSlaveId = 0xE5;
constexpr uint8_t kFrameRate = 0xE8;
constexpr uint8_t kSsiMode = 0xED;
constexpr uint8_t kRegisterData = 0x80;
constexpr uint32_t kFullMask = 0xFFFFFFFF;

// Instruction values.
constexpr uint8_t kBreak = 0x80;
constexpr uint8_t kClear = 0x00;
constexpr uint8_t kInitBiss = 0x10;
constexpr uint8_t kRegisterWithFrames = 0x09;
constexpr uint8_t kStreamStart = 0x01;
constexpr uint8_t kSsiWriteInstruction = 6;
constexpr uint8_t kSingleCycle = 4;

// Status bits.
constexpr uint32_t kEot = 0x01;
constexpr uint32_t kRegisterEnd = 0x04;
constexpr uint32_t kErrorBit3 = 0x08;
constexpr uint32_t kErrorBit6 = 0x40;
constexpr uint32_t kNoError = 0x80;

// Settings and frame parameters.
constexpr uint32_t kSettingSsiWrite = 11;
constexpr uint32_t kSettingModeBit = 15;
constexpr uint32_t kSettingRegisterRate = 16;
constexpr uint32_t kLength = 0;
constexpr uint32_t kPolynomial = 1;
constexpr uint32_t kKeepCrc = 7;
constexpr uint32_t kMaxBytesPerSlave = 8;
constexpr uint32_t kEngineSetup = 5;  // pairs before the data of a slave register write

constexpr uint32_t kUsbioInterface = 5;

// Keeps a timeout apart from other transfer errors, because eUsbioReadScd initialises the
// interface again only after a timeout.
BISS_ErrorEnum failure(usbio::Status status) {
    return status == usbio::kErrorTimeout ? eBISS_TIMEOUT : eBISS_COMM_FAILED;
}

// Codes 14 and 15 of a register engine error.
BISS_ErrorEnum registerError(uint32_t status) {
    // Both bits must be set for a frame error: 0x48 gives eBISS_FRAME_ERROR, while 0x40 or 0x08
    // alone gives eBISS_REGISTER_ERROR.
    return (status & kErrorBit6) == 0 || (status & kErrorBit3) == 0 ? eBISS_REGISTER_ERROR : eBISS_FRAME_ERROR;
}

// Called only when the no-error bit is clear; bit 6 alone then chooses between the two codes.
BISS_ErrorEnum streamFrameError(uint32_t status) {
    return (status & kErrorBit6) != 0 ? eBISS_FRAME_ERROR : eBISS_SERIES_ERROR;
}

// Length 0 gives 1 byte, 7 gives 1, 8 gives 2 and 18 gives 3; 64 would give 9 and is cut to the 8
// registers a slave has.
uint32_t bytesOfLength(uint32_t length) { return std::min((length >> 3) + 1, kMaxBytesPerSlave); }

// A slave's data bytes in a frame stream (0 without a length), its data length without
// the CRC into *dataLength.
uint32_t streamBytes(const BissConfigClass& config, uint32_t slave, uint32_t* dataLength) {
    uint32_t length = 0;
    uint32_t polynomial = 0;
    config.eGetSlaveValue(slave, kLength, &length, BissConfigClass::kFrameParameterTable);
    config.eGetSlaveValue(slave, kPolynomial, &polynomial, BissConfigClass::kFrameParameterTable);
    // With a length of 24 and a CRC 6 bits wide, 18 data bits remain, which take 3 bytes.
    const uint32_t width = ulCrcWidth(polynomial);
    *dataLength = length > width ? length - width : 0;
    // Tests the configured length, not the data length: a slave whose length is all CRC still
    // takes one byte, and only an unconfigured one takes none.
    return length != 0 ? bytesOfLength(*dataLength) : 0;
}

uint32_t bigEndian32(const uint8_t* bytes) {
    // The casts come before the shifts because a plain uint8_t would be promoted to a signed int,
    // and a top byte of 0x80 or more would then reach the sign bit.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The limit itself does not count as elapsed; with 1000 the result turns true at 1001 ms.
bool elapsed(uint64_t since, uint64_t limitMs) { return platform::clockMilliseconds() - since > limitMs; }

}  // namespace

BissClass::SeriesStore::SeriesStore() { resize(1); }

// Sizes the arrays only. The frames member is left to the caller, which must keep it in step
// because eUsbioGetSeriesFrame checks its index against it.
void BissClass::SeriesStore::resize(uint32_t count) {
    counter.resize(count);
    status.resize(count);
    for (uint32_t i = 0; i < kChannels; ++i) {
        low[i].resize(count);
        high[i].resize(count);
    }
}

// A control-frame request left pending by a single-cycle read ends with an engine access.
void BissClass::vUsbioResetPendingControl() { cancelRequest(); }

// Tries one device instance after another until one has a matching serial string and accepts a
// configuration. The search ends without success at the first instance that cannot be opened. On
// success the device stays open with both pipes bound and its full serial is stored.
BISS_ErrorEnum BissClass::eOpenUsbio(const char* serial) {
    if (usbioList_.create(usbio::kBissAdapterClass) != usbio::kSuccess) {
        return eBISS_ADAPTER_NOT_FOUND;
    }
    // The leading star makes the argument match the end of a serial: 123 finds a device whose
    // serial ends in 123.
    const wxString pattern = wxString("*") + wxString::FromUTF8(serial != nullptr ? serial : "");
    bool highSpeed = false;
    std::string text;
    for (uint32_t instance = 0;; ++instance) {
        if (usbioDevice_.open(instance, usbioList_) != usbio::kSuccess) {
            usbioList_.destroy();
            return eBISS_ADAPTER_NOT_FOUND;
        }
        usbio::DeviceDescriptor descriptor{};
        const bool described = usbioDevice_.getDeviceDescriptor(descriptor) == usbio::kSuccess;
        highSpeed = usbioDevice_.isOperatingAtHighSpeed();
        // A string index of 0 means the device has no serial string, so it cannot be matched and
        // is passed over.
        if (described && descriptor.iSerialNumber != 0) {
            std::array<uint8_t, usbio::kMaxStringDescriptorLength> string{};
            uint32_t length = static_cast<uint32_t>(string.size());
            if (usbioDevice_.getStringDescriptor(string.data(), length, descriptor.iSerialNumber,
                                                 usbio::kLanguageGerman) == usbio::kSuccess) {
                text = usbio::stringDescriptorText(string.data(), length);
                if (wxString::FromUTF8(text.c_str()).Matches(pattern)) {
                    usbio::ConfigurationRequest configuration;
                    // The alternate setting depends on the bus speed, so the speed is queried
                    // before the configuration is set.
                    configuration.alternateSetting = highSpeed ? 1 : 0;
                    if (usbioDevice_.setConfiguration(configuration) == usbio::kSuccess) {
                        // Leaves the loop with the device still open; each rejected instance
                        // reaches the close below before the next one is opened.
                        break;
                    }
                }
            }
        }
        usbioDevice_.close();
    }
    usbioList_.destroy();
    if (usbioIn_.bind(usbioDevice_, kInEndpoint) != usbio::kSuccess ||
        usbioOut_.bind(usbioDevice_, kOutEndpoint) != usbio::kSuccess) {
        vCloseUsbio();
        return eBISS_ADAPTER_NOT_FOUND;
    }
    usbioIn_.setupPipe(kInBufferTimeoutMs);
    usbioSerial_ = text;
    interfaceText_ = text;
    // The warning also means success: the device is open and usable, but runs at less than high
    // speed.
    return highSpeed ? eBISS_OK : eBISS_USBIO_WARNING;
}

// Releases from the inside out: the pipes are unbound before the device they belong to is
// unconfigured and closed.
void BissClass::vCloseUsbio() {
    usbioIn_.unbind();
    usbioOut_.unbind();
    usbioDevice_.unconfigure();
    usbioDevice_.close();
    usbioList_.destroy();
}

// Builds the packet as length byte 2n, 0x00, command, mark, then the pairs from offset 4, then
// four fill bytes. Two pairs give a length byte of 4 and 12 bytes in all; no pairs give the bare 8
// bytes. Any write error, a timeout included, comes back as eBISS_COMM_FAILED.
BISS_ErrorEnum BissClass::usbioSendRequest(uint8_t command, const UsbioPair* pairs, uint32_t n, uint32_t timeoutMs) {
    if (n > kMaxPairs) {
        return eBISS_INVALID_BYTE_COUNT;
    }
    usbioRequest_.assign(2 * n + kRequestOverhead, kFill);
    usbioRequest_[0] = static_cast<uint8_t>(2 * n);
    usbioRequest_[1] = 0x00;
    usbioRequest_[2] = command;
    usbioRequest_[3] = kRequestMark;
    for (uint32_t i = 0; i < n; ++i) {
        usbioRequest_[4 + 2 * i] = pairs[i].address;
        usbioRequest_[5 + 2 * i] = pairs[i].value;
    }
    uint32_t length = static_cast<uint32_t>(usbioRequest_.size());
    return usbioOut_.write(usbioRequest_.data(), length, timeoutMs) == usbio::kSuccess ? eBISS_OK
                                                                                      : eBISS_COMM_FAILED;
}

usbio::Status BissClass::usbioReceive(uint32_t timeoutMs) {
    uint32_t length = kUsbioReplySize;
    const usbio::Status status = usbioIn_.read(usbioReply_.data(), length, timeoutMs);
    // After a failed read the length is 0, so usbioReplyByte returns 0 for each offset and the
    // length checks reject the old contents.
    usbioReplyLength_ = status == usbio::kSuccess ? length : 0;
    return status;
}

// Bytes past the last reply's end read 0: what an earlier reply left in the buffer is no data.
uint8_t BissClass::usbioReplyByte(uint32_t offset) const {
    return offset < usbioReplyLength_ ? usbioReply_[offset] : 0;
}

// Receives until a reply's first pair carries the address just sent, so late replies to earlier
// requests are dropped. Only that first address is compared. A receive that fails or times out
// ends the wait at once.
BISS_ErrorEnum BissClass::usbioAwaitEcho(uint8_t firstAddress) {
    // The bound is inclusive: 256 replies may be skipped and the 257th may still be the right one.
    for (uint32_t skipped = 0; skipped <= kMaxSkippedReplies; ++skipped) {
        if (usbioReceive(kReplyTimeoutMs) != usbio::kSuccess) {
            return eBISS_COMM_FAILED;
        }
        if (usbioReplyLength_ > kEchoByte && usbioReply_[kEchoByte] == firstAddress) {
            return eBISS_OK;
        }
    }
    return eBISS_COMM_FAILED;
}

BISS_ErrorEnum BissClass::eUsbioReadPacket(const uint32_t* addresses, uint32_t* values, uint32_t n,
                                           uint32_t* status) {
    // Zero must be refused before addresses[0] and pairs[0] are used below, and more than 127
    // would overrun the pair array.
    if (n == 0 || n > kMaxPairs) {
        return eBISS_INVALID_BYTE_COUNT;
    }
    // The status register alone goes in the short form, answered by the status byte.
    const bool shortForm = n == 1 && addresses[0] == kStatus;
    std::array<UsbioPair, kMaxPairs> pairs;
    for (uint32_t i = 0; i < n; ++i) {
        pairs[i] = {static_cast<uint8_t>(addresses[i]), 0x00};
    }
    // The short form sends no pairs, so its reply has no address to compare and is taken without
    // usbioAwaitEcho.
    BISS_ErrorEnum result = usbioSendRequest(kCommandRead, pairs.data(), shortForm ? 0 : n, kReplyTimeoutMs);
    if (result != eBISS_OK) {
        return result;
    }
    if (shortForm) {
        const usbio::Status received = usbioReceive(kReplyTimeoutMs);
        if (received != usbio::kSuccess) {
            return failure(received);
        }
        if (usbioReplyLength_ <= kStatusByte) {
            return eBISS_COMM_FAILED;
        }
        values[0] = usbioReply_[kStatusByte];
        if (status != nullptr) {
            *status = values[0];
        }
        return eBISS_OK;
    }
    if ((result = usbioAwaitEcho(pairs[0].address)) != eBISS_OK) {
        return result;
    }
    // The last value sits at offset 2n + 5, so a reply of the full 2n + 8 bytes is certain to hold
    // them all.
    if (usbioReplyLength_ < 2 * n + kRequestOverhead) {
        return eBISS_COMM_FAILED;
    }
    if (status != nullptr) {
        *status = usbioReply_[kStatusByte];
    }
    for (uint32_t i = 0; i < n; ++i) {
        values[i] = usbioReply_[kFirstValue + 2 * i];
    }
    return eBISS_OK;
}

// Splits a long read into packets at full speed. Elsewhere the whole read goes out as one packet,
// so more than 127 registers are refused there. If a later packet fails, values already holds the
// results of the earlier ones.
BISS_ErrorEnum BissClass::eUsbioReadRegisters(const uint32_t* addresses, uint32_t* values, uint32_t n,
                                              uint32_t* status) {
    if (n == 0) {
        return eBISS_INVALID_BYTE_COUNT;
    }
    // At full speed a reply must fit into few packets.
    const uint32_t step = usbioFullSpeed_ ? kFullSpeedPairs : n;
    // At full speed 60 registers go as 28, 28 and 4. Each packet overwrites the status, so the
    // caller gets that of the last one.
    for (uint32_t done = 0; done < n; done += step) {
        const BISS_ErrorEnum result =
            eUsbioReadPacket(addresses + done, values + done, std::min(step, n - done), status);
        if (result != eBISS_OK) {
            return result;
        }
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eUsbioRead(const uint32_t* addresses, uint32_t* values, uint32_t n) {
    return eUsbioReadRegisters(addresses, values, n, nullptr);
}

// Writes the pairs and waits for the reply that echoes the first address. Addresses and values are
// cut to one byte. If the first pair writes the instruction register, the method may wait for a
// second reply and then reports the status of that one.
BISS_ErrorEnum BissClass::eUsbioWritePacket(const uint32_t* addresses, const uint32_t* values, uint32_t* readBack,
                                            uint32_t n, uint32_t* status) {
    if (n == 0 || n > kMaxPairs) {
        return eBISS_INVALID_BYTE_COUNT;
    }
    std::array<UsbioPair, kMaxPairs> pairs;
    for (uint32_t i = 0; i < n; ++i) {
        pairs[i] = {static_cast<uint8_t>(addresses[i]), static_cast<uint8_t>(values[i])};
    }
    BISS_ErrorEnum result = usbioSendRequest(kCommandWrite, pairs.data(), n, kReplyTimeoutMs);
    if (result != eBISS_OK || (result = usbioAwaitEcho(pairs[0].address)) != eBISS_OK) {
        return result;
    }
    if (usbioReplyLength_ < 2 * n + kRequestOverhead) {
        return eBISS_COMM_FAILED;
    }
    uint32_t replyStatus = usbioReply_[kStatusByte];
    if (readBack != nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            readBack[i] = usbioReply_[kFirstValue + 2 * i];
        }
    }
    // An instruction still running answers a second time when it has ended.
    const uint8_t first = pairs[0].value;
    // The test on the low five bits leaves out the break, 0x80, which gets no second wait here,
    // while 0x00 is let in by its own test. An instruction that is not the first pair is not
    // waited for at all.
    if (pairs[0].address == kInstruction && (replyStatus & kEot) == 0 && ((first & 0x1F) != 0 || first == 0)) {
        // Clear and initialise get 1 ms, and a missing second reply is no error for them. Other
        // instructions get 200 ms and fail without one.
        const bool quick = first == kClear || first == kInitBiss;
        const usbio::Status received = usbioReceive(quick ? kQuickReplyMs : kInstructionReplyMs);
        if (received == usbio::kSuccess && usbioReplyLength_ > kFirstValue) {
            replyStatus = usbioReply_[kStatusByte];
            if (readBack != nullptr) {
                readBack[0] = usbioReply_[kFirstValue];
            }
        } else if (!quick) {
            return received != usbio::kSuccess ? failure(received) : eBISS_COMM_FAILED;
        }
    }
    if (status != nullptr) {
        *status = replyStatus;
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eUsbioWrite(const uint32_t* addresses, const uint32_t* values, uint32_t n) {
    return eUsbioWritePacket(addresses, values, nullptr, n, nullptr);
}

// Writes a break (stop) or a clear to the instruction register, then empties the pipe of replies.
// Only the write decides the result; the extra receives may time out unnoticed. Each of them
// overwrites the reply buffer.
BISS_ErrorEnum BissClass::eUsbioInstruction(bool drain, bool stop) {
    const uint32_t address = kInstruction;
    const uint32_t value = stop ? kBreak : kClear;
    uint32_t status = 0;
    const BISS_ErrorEnum result = eUsbioWritePacket(&address, &value, nullptr, 1, &status);
    if (result != eBISS_OK) {
        return result;
    }
    // Replies still on their way are read and dropped.
    if (!drain) {
        if (usbioReceive(kReplyTimeoutMs) == usbio::kSuccess &&
            ((usbioReplyByte(kStatusByte) & kEot) == 0 || usbioReplyLength_ < 12)) {
            usbioReceive(kReplyTimeoutMs);
        }
    } else if ((status & kEot) == 0) {
        // One more receive, made only if the status shows the instruction had not ended. The other
        // branch always receives at least once, and so may wait the full timeout when nothing is
        // coming.
        usbioReceive(kReplyTimeoutMs);
    }
    return eBISS_OK;
}

// Looks at the reply already in the buffer, whose first pair must be the instruction register. End
// of transmission together with an instruction value of 0 means it is already the final one;
// otherwise the next reply replaces it. A reply too short for these bytes reads as 0 and so leads
// to another receive.
BISS_ErrorEnum BissClass::usbioSecondReply(uint32_t timeoutMs) {
    if ((usbioReplyByte(kStatusByte) & kEot) != 0 && usbioReplyByte(kFirstValue) == 0) {
        return eBISS_OK;
    }
    const usbio::Status received = usbioReceive(timeoutMs);
    return received == usbio::kSuccess ? eBISS_OK : failure(received);
}

// Receives directly instead of through eUsbioWritePacket, so the second reply is mandatory and a
// timeout is still reported as one. The final status decides the result.
BISS_ErrorEnum BissClass::eUsbioInitBiss() {
    const UsbioPair start{kInstruction, kInitBiss};
    BISS_ErrorEnum result = usbioSendRequest(kCommandWrite, &start, 1, kReplyTimeoutMs);
    if (result != eBISS_OK) {
        return result;
    }
    const usbio::Status received = usbioReceive(kReplyTimeoutMs);
    if (received != usbio::kSuccess) {
        return failure(received);
    }
    if (usbioReplyLength_ <= kFirstValue) {
        return eBISS_COMM_FAILED;
    }
    if ((result = usbioSecondReply(kReplyTimeoutMs)) != eBISS_OK) {
        return result;
    }
    // The buffer may hold a new reply by now, so its length is checked again.
    if (usbioReplyLength_ <= kStatusByte) {
        return eBISS_COMM_FAILED;
    }
    return (usbioReply_[kStatusByte] & kNoError) == 0 ? eBISS_FRAME_ERROR : eBISS_OK;
}

// Runs one cycle and collects the data bytes of the slaves from the same reply. Unless the SSI
// write setting is on, data must have room for 8 bytes for each of kChannels slaves, and bytes not
// carried are set to 0. A frame error is returned with data, status and mask filled.
BISS_ErrorEnum BissClass::eUsbioReadScd(uint32_t slaves, uint8_t* data, uint32_t* status, uint32_t* errorMask,
                                        uint32_t instruction) {
    uint32_t ssiWrite = 0;
    config_.eGetSetting(kSettingSsiWrite, &ssiWrite);
    // Slaves index the fixed arrays below, so the count must not exceed kChannels.
    slaves = std::min(slaves, kChannels);
    std::array<uint32_t, kChannels> bytes{};
    uint32_t total = 0;
    // With the SSI write setting on, the loop is skipped, the byte counts stay 0 and the request
    // carries the instruction alone.
    for (uint32_t i = 0; i < slaves && ssiWrite == 0; ++i) {
        uint32_t length = 0;
        uint32_t polynomial = 0;
        uint32_t keepCrc = 0;
        config_.eGetSlaveValue(i, kLength, &length, BissConfigClass::kFrameParameterTable);
        config_.eGetSlaveValue(i, kPolynomial, &polynomial, BissConfigClass::kFrameParameterTable);
        config_.eGetSlaveValue(i, kKeepCrc, &keepCrc, BissConfigClass::kFrameParameterTable);
        if (length != 0) {
            // If the CRC is kept, or the polynomial is 256 or more, nothing is subtracted and the
            // CRC bits count towards the bytes to read.
            const uint32_t width = keepCrc == 0 && polynomial < 256 ? ulCrcWidth(polynomial) : 0;
            length = length > width ? length - width : 0;
        } else if (longDataChannel_ >= 0 && i == static_cast<uint32_t>(longDataChannel_)) {
            // The long data channel has no length of its own here and takes its CRC width instead.
            // Any other slave without a length still gets one byte.
            length = longDataCrcWidth_;
        }
        bytes[i] = bytesOfLength(length);
        total += bytes[i];
    }
    if (ssiWrite != 0) {
        if (instruction == kSsiWriteInstruction) {
            instruction = kSingleCycle;
        }
        const UsbioPair ssi[] = {{kSsiMode, 0x02}, {kInstruction, kBreak}};
        if (usbioSendRequest(kCommandWrite, ssi, 2, kReplyTimeoutMs) == eBISS_OK) {
            // The reply to this preparation must leave the pipe, because the receive after the
            // cycle's request takes the next reply without checking its address. A missing reply
            // is ignored.
            usbioReceive(kQuickReplyMs);
        }
    }
    std::array<UsbioPair, 1 + kChannels * kMaxBytesPerSlave> pairs;
    uint32_t n = 0;
    pairs[n++] = {kInstruction, static_cast<uint8_t>(instruction)};
    for (uint32_t i = 0; i < slaves; ++i) {
        for (uint32_t j = 0; j < bytes[i]; ++j) {
            // Each slave owns eight consecutive registers: byte 3 of slave 2 is at address 19.
            pairs[n++] = {static_cast<uint8_t>(8 * i + j), 0x00};
        }
    }
    BISS_ErrorEnum result = usbioSendRequest(kCommandWrite, pairs.data(), n, kReplyTimeoutMs);
    if (result != eBISS_OK) {
        return result;
    }
    const usbio::Status received = usbioReceive(kReplyTimeoutMs);
    if (received != usbio::kSuccess) {
        return failure(received);
    }
    if ((result = usbioSecondReply(kReplyTimeoutMs)) != eBISS_OK) {
        if (result == eBISS_TIMEOUT) {
            // Only a missing second reply starts a new initialisation. The timeout is still
            // returned, so the caller has to repeat the cycle.
            eInitBissComm();
        }
        return result;
    }
    if (usbioReplyLength_ < 2 * n + kRequestOverhead) {
        return eBISS_COMM_FAILED;
    }
    const uint32_t replyStatus = usbioReply_[kStatusByte];
    if (status != nullptr) {
        *status = replyStatus;
    }
    if (ssiWrite != 0) {
        return eBISS_OK;
    }
    // The data leave the reply buffer before the error flags are read into it.
    uint32_t at = kFirstValue + 2;
    for (uint32_t i = 0; i < kChannels; ++i) {
        for (uint32_t j = 0; j < kMaxBytesPerSlave; ++j) {
            const bool carried = i < slaves && j < bytes[i];
            data[8 * i + j] = carried ? usbioReply_[at] : 0;
            // The offset moves only for bytes that were requested, since the reply holds no gaps.
            // It began at 9, behind the value of the instruction pair.
            at += carried ? 2 : 0;
        }
    }
    if ((replyStatus & kNoError) != 0) {
        if (errorMask != nullptr) {
            *errorMask = 0xFF;
        }
        return eBISS_OK;
    }
    const uint32_t flagRegisters[] = {kErrorFlags1, kErrorFlags2};
    uint32_t flags[2] = {};
    if ((result = eUsbioRead(flagRegisters, flags, 2)) != eBISS_OK) {
        return result;
    }
    uint32_t mask = 0;
    // Gathers the even bits of both registers into one bit per channel: flags of 0x51 and 0x04
    // give 0x0D | 0x20 = 0x2D. A set bit stands for a channel without error, in line with the 0xFF
    // given when the whole cycle was good.
    for (uint32_t k = 0; k < 4; ++k) {
        mask |= ((flags[0] >> (2 * k)) & 1) << k;
        mask |= ((flags[1] >> (2 * k)) & 1) << (k + 4);
    }
    if (errorMask != nullptr) {
        *errorMask = mask;
    }
    return eBISS_FRAME_ERROR;
}

// The engine's set-up (and the bytes to write) in one request, then its start with
// automatic frames at the register rate.
BISS_ErrorEnum BissClass::usbioStartRegisterEngine(uint32_t slave, uint32_t address, uint32_t n,
                                                   const uint32_t* writeData) {
    uint32_t maxRegisters = 0;
    vGetMasterInfo(nullptr, &maxRegisters, nullptr, nullptr);
    // Five set-up pairs leave room for 122 data bytes in a packet. Zero is refused because the
    // count register takes n - 1.
    if (n == 0 || n > maxRegisters || n + kEngineSetup > kMaxPairs) {
        return eBISS_INVALID_BYTE_COUNT;
    }
    uint32_t rate = 0;
    uint32_t modeBit = 0;
    config_.eGetSetting(kSettingRegisterRate, &rate);
    config_.eGetSetting(kSettingModeBit, &modeBit);
    // The set-up below overwrites the frame rate register; the flag makes eUsbioReadScdSeries
    // write the configured rate back before it streams.
    usbioFlag_ = true;
    const uint32_t write = writeData != nullptr ? 0x80 : 0x00;
    std::array<uint32_t, kMaxPairs> addresses{kRegAddress, kRegCount, kChannelSelect, kSlaveId, kFrameRate};
    // Bit 7 of the address marks a write, and the count is stored less one. For slave 2 with the
    // mode bit set the fourth value is 0xC0 | 0x10 | 0x02 = 0xD2.
    std::array<uint32_t, kMaxPairs> values{(address & 0xFF) | write, n - 1, 0x01,
                                           0xC0 | (slave & 7) << 3 | (modeBit & 1) << 1, rate};
    const uint32_t bytes = writeData != nullptr ? n : 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        addresses[kEngineSetup + i] = kRegisterData + i;
        values[kEngineSetup + i] = writeData[i] & 0xFF;
    }
    BISS_ErrorEnum result = eUsbioWrite(addresses.data(), values.data(), kEngineSetup + bytes);
    if (result != eBISS_OK) {
        return result;
    }
    // The start goes out only after the set-up has been acknowledged. If it fails, the engine is
    // stopped so that it is not left half started.
    if ((result = eWriteMasterRegister(kInstruction, kRegisterWithFrames, kFullMask)) != eBISS_OK) {
        eUsbioInstruction(false, true);
        vUsbioResetPendingControl();
    }
    return result;
}

// Starts the engine, polls until it has ended, then fetches the bytes from the master's data
// registers. On entry count is the number wanted, on return the number delivered. After a register
// error it can be above 0 along with the error code, for the part that did arrive.
BISS_ErrorEnum BissClass::eUsbioReadSlaveRegister(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    uint32_t n = *count;
    *count = 0;
    BISS_ErrorEnum result = usbioStartRegisterEngine(slave, address, n, nullptr);
    if (result != eBISS_OK) {
        return result;
    }
    const uint32_t instruction = kInstruction;
    uint32_t value = 0;
    uint32_t status = 0;
    const uint64_t start = platform::clockMilliseconds();
    for (;;) {
        // One reply brings both the instruction value and the status, so the two tests below see
        // the same moment. A failed read is reported as a timeout too.
        if (eUsbioReadRegisters(&instruction, &value, 1, &status) != eBISS_OK || elapsed(start, kPollLimitMs)) {
            eUsbioInstruction(false, true);
            vUsbioResetPendingControl();
            return eBISS_TIMEOUT;
        }
        // The engine is done only when the instruction has fallen to 0 or 1 and the register end
        // bit is set; either alone keeps the loop going.
        if (value <= 1 && (status & kRegisterEnd) != 0) {
            break;
        }
    }
    eUsbioInstruction(false, false);
    result = eBISS_OK;
    if ((status & kNoError) == 0) {
        result = registerError(status);
        uint32_t transferred = 0;
        eReadMasterRegister(kTransferred, &transferred);
        // The master's count never makes more words than the caller asked for.
        n = std::min(transferred & 0x3F, n);
        vUsbioResetPendingControl();
        eWriteMasterRegister(kInstruction, kInitBiss, kFullMask);
    }
    if (n != 0) {
        std::array<uint32_t, kMaxPairs> addresses;
        std::array<uint32_t, kMaxPairs> values{};
        for (uint32_t i = 0; i < n; ++i) {
            addresses[i] = kRegisterData + i;
        }
        const BISS_ErrorEnum read = eUsbioRead(addresses.data(), values.data(), n);
        if (read != eBISS_OK) {
            return read;
        }
        std::copy_n(values.begin(), n, data);
        *count = n;
    }
    return result;
}

// Waits in two stages, first for the instruction to fall to 0 or 1, then for the register end bit,
// each with its own limit. On return count is the number written: n on success, the master's count
// limited to n after a register error, and 0 if a wait failed.
BISS_ErrorEnum BissClass::eUsbioWriteSlaveRegister(uint32_t slave, uint32_t address, uint32_t* count,
                                                   const uint32_t* data) {
    const uint32_t n = *count;
    *count = 0;
    BISS_ErrorEnum result = usbioStartRegisterEngine(slave, address, n, data);
    if (result != eBISS_OK) {
        return result;
    }
    uint32_t value = 0;
    uint64_t start = platform::clockMilliseconds();
    for (;;) {
        // The limit counts only while the instruction is still running, so a read that shows the
        // end is accepted however late it comes.
        if (eReadMasterRegister(kInstruction, &value) != eBISS_OK ||
            (value > 1 && elapsed(start, kWritePollLimitMs))) {
            eUsbioInstruction(false, true);
            vUsbioResetPendingControl();
            return eBISS_TIMEOUT;
        }
        if (value <= 1) {
            break;
        }
    }
    uint32_t status = 0;
    start = platform::clockMilliseconds();
    for (;;) {
        // Running out of time here is a register error, not a timeout, and the master is
        // initialised again before returning.
        if (eReadMasterRegister(kStatus, &status) != eBISS_OK ||
            ((status & kRegisterEnd) == 0 && elapsed(start, kPollLimitMs))) {
            vUsbioResetPendingControl();
            eUsbioInstruction(false, true);
            eWriteMasterRegister(kInstruction, kInitBiss, kFullMask);
            return eBISS_REGISTER_ERROR;
        }
        if ((status & kRegisterEnd) != 0) {
            break;
        }
    }
    eUsbioInstruction(false, false);
    uint32_t transferred = 0;
    if ((status & kNoError) == 0) {
        result = registerError(status);
        eReadMasterRegister(kRegCount, &transferred);
        *count = std::min(transferred, n);
        vUsbioResetPendingControl();
        eWriteMasterRegister(kInstruction, kInitBiss, kFullMask);
        return result;
    }
    eReadMasterRegister(kRegCount, &transferred);
    *count = n;
    return eBISS_OK;
}

// Puts the stream instruction in front of the data pairs. The caller must pass at most kChannels *
// kMaxBytesPerSlave pairs, which is what the array holds. No reply is read here: the frames
// themselves are the answer.
BISS_ErrorEnum BissClass::usbioStartFrameStream(const UsbioPair* data, uint32_t n) {
    std::array<UsbioPair, 1 + kChannels * kMaxBytesPerSlave> pairs;
    pairs[0] = {kInstruction, kStreamStart};
    std::copy_n(data, n, pairs.begin() + 1);
    return usbioSendRequest(kCommandStream, pairs.data(), n + 1, kStreamTimeoutMs);
}

// Streams enough blocks for the wanted frames, stops the stream, and only then decodes into
// series_ and the caller's arrays. Each array given must hold frames entries. Frame and counter
// errors are reported after decoding, so the arrays are filled in those cases.
BISS_ErrorEnum BissClass::eUsbioReadScdSeries(uint32_t frames, uint32_t* data1, uint32_t* data2, uint32_t* counter,
                                              uint32_t* status) {
    if (interface_ != kUsbioInterface) {
        return eBISS_INVALID_INTERFACE;
    }
    if (frames == 0) {
        return eBISS_INVALID_INDEX;
    }
    std::array<uint32_t, kChannels> bytes{};
    std::array<uint32_t, kChannels> lengths{};
    std::array<UsbioPair, kChannels * kMaxBytesPerSlave> pairs;
    uint32_t total = 0;
    for (uint32_t i = 0; i < kChannels; ++i) {
        bytes[i] = streamBytes(config_, i, &lengths[i]);
        for (uint32_t j = 0; j < bytes[i]; ++j) {
            pairs[total + j] = {static_cast<uint8_t>(8 * i + j), 0x00};
        }
        total += bytes[i];
    }
    const uint32_t frameSize = 2 * total + kFrameOverhead;
    // Frames do not cross blocks. With 22 bytes per frame a block holds 23, and 100 frames need
    // (100 + 2 + 22) / 23 = 5 blocks.
    const uint32_t perBlock = kBlockSize / frameSize;
    // Frame m is taken at position m + 2: the blocks must reach that far.
    const uint32_t blocks = (frames + 2 + perBlock - 1) / perBlock;
    if (usbioFlag_) {
        usbioFlag_ = false;
        vUpdateMasterRegisters();
        const BISS_ErrorEnum rate = eWriteMasterRegisterVerified(kFrameRate, false);
        if (rate != eBISS_OK) {
            return rate;
        }
    }
    if (usbioStartFrameStream(pairs.data(), total) != eBISS_OK) {
        return eBISS_COMM_FAILED;
    }
    // Starts as zeros, so a frame lost to a short block has its no-error bit clear and is reported
    // as bad.
    std::vector<uint8_t> received(static_cast<size_t>(blocks) * kBlockSize);
    std::array<usbio::UsbioBuffer, kBlocksInFlight> buffers{usbio::UsbioBuffer(kBlockSize),
                                                            usbio::UsbioBuffer(kBlockSize),
                                                            usbio::UsbioBuffer(kBlockSize)};
    // The abort comes first because eUsbioInstruction reads its replies from the same pipe, and
    // the submitted buffers are locals that must not stay queued after the return.
    const auto stopWith = [this](BISS_ErrorEnum code) {
        usbioIn_.abort();
        eUsbioInstruction(true, true);
        return code;
    };
    // Several buffers are queued at once so that the pipe has one ready while another is being
    // copied.
    for (uint32_t b = 0; b < std::min(blocks, kBlocksInFlight); ++b) {
        const usbio::Status submitted = usbioIn_.submit(buffers[b]);
        if (submitted != usbio::kSuccess) {
            return stopWith(failure(submitted));
        }
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        // Buffers complete in the order they were submitted, so the block number modulo 3 names
        // the next one.
        usbio::UsbioBuffer& buffer = buffers[b % kBlocksInFlight];
        const usbio::Status waited = usbioIn_.wait(buffer, kStreamTimeoutMs);
        if (waited != usbio::kSuccess) {
            return stopWith(failure(waited));
        }
        // Each block goes to its own fixed offset, so a short one does not shift the frames of
        // those after it.
        std::copy_n(buffer.data(), std::min(buffer.bytesTransferred(), kBlockSize),
                    received.begin() + static_cast<std::ptrdiff_t>(b) * kBlockSize);
        // Tests the second frame of the first block, so a stream that starts badly ends early
        // instead of running to full length.
        if (b == 0 && (received[frameSize + kFrameStatus] & kNoError) == 0) {
            return stopWith(streamFrameError(received[frameSize + kFrameStatus]));
        }
        // Submits exactly as many buffers as there are blocks: with 5 blocks, three go out before
        // the loop and two more after blocks 0 and 1.
        if (b + kBlocksInFlight < blocks) {
            const usbio::Status submitted = usbioIn_.submit(buffer);
            if (submitted != usbio::kSuccess) {
                return stopWith(failure(submitted));
            }
        }
    }
    BISS_ErrorEnum result = eUsbioInstruction(true, false);
    if (result != eBISS_OK) {
        return result;
    }
    // The store keeps the latest series for eUsbioGetSeriesFrame and is resized only when the
    // frame count changes.
    if (series_.frames != frames) {
        series_.resize(frames);
        series_.frames = frames;
    }
    for (uint32_t m = 0; m < frames; ++m) {
        // The first two frames are skipped. With 23 frames of 22 bytes per block, frame 30 is at
        // position 32, which is block 1, slot 9, byte 512 + 198 = 710.
        const uint32_t position = m + 2;
        const uint8_t* frame =
            received.data() + (position / perBlock) * kBlockSize + (position % perBlock) * frameSize;
        series_.counter[m] = bigEndian32(frame + kFrameCounter);
        series_.status[m] = frame[kFrameStatus];
        // A bad frame does not end the decoding. The last bad one decides the code returned.
        if ((frame[kFrameStatus] & kNoError) == 0) {
            result = streamFrameError(frame[kFrameStatus]);
        }
        uint32_t at = kFrameData;
        for (uint32_t i = 0; i < kChannels; ++i) {
            uint64_t value = 0;
            // Walks the channels in the order in which their pairs were requested; the register
            // with the lowest address holds the lowest byte.
            for (uint32_t j = 0; j < bytes[i]; ++j, at += 2) {
                value |= uint64_t{frame[at]} << (8 * j);
            }
            // Cuts the surplus bits of the last byte: 18 data bits arrive in 3 bytes and are
            // masked with 0x3FFFF. A length of 64 must skip this, since shifting a 64-bit value by
            // 64 is undefined.
            if (lengths[i] < 64) {
                value &= (uint64_t{1} << lengths[i]) - 1;
            }
            series_.high[i][m] = static_cast<uint32_t>(value >> 32);
            series_.low[i][m] = static_cast<uint32_t>(value);
        }
        // data1 takes the high word and data2 the low word, for channel 0 only; the other channels
        // are reached through eUsbioGetSeriesFrame.
        data1[m] = series_.high[0][m];
        data2[m] = series_.low[0][m];
        if (counter != nullptr) {
            counter[m] = series_.counter[m];
        }
        if (status != nullptr) {
            status[m] = series_.status[m];
        }
    }
    // 100 consecutive frames differ by 99 from first to last, so 100 or more means some are
    // missing. The unsigned difference stays right when the counter wraps. This code replaces an
    // earlier frame error.
    if (series_.counter[frames - 1] - series_.counter[0] >= frames) {
        result = eBISS_SHORT_TRANSFER;
    }
    return result;
}

BISS_ErrorEnum BissClass::eUsbioGetSeriesFrame(uint32_t frame, uint32_t* high, uint32_t* low, uint32_t* counter,
                                               uint32_t* status) {
    if (frame >= series_.frames) {
        return eBISS_INVALID_INDEX;
    }
    // Fills one entry per configured slave; entries beyond that are left as they were.
    for (uint32_t i = 0; i < std::min(slaveCount_, kChannels); ++i) {
        high[i] = series_.high[i][frame];
        low[i] = series_.low[i][frame];
    }
    if (counter != nullptr) {
        *counter = series_.counter[frame];
    }
    if (status != nullptr) {
        *status = series_.status[frame];
    }
    return eBISS_OK;
}

// Starts an endless stream of slave 0 and discards its first two blocks. framesPerBlock tells the
// caller how many entries eUsbioReadStream may write to each array: 23 for 3 data bytes. A failure
// after the start ends the stream again.
BISS_ErrorEnum BissClass::eUsbioStartStream(uint32_t* framesPerBlock) {
    uint32_t length = 0;
    const uint32_t total = streamBytes(config_, 0, &length);
    std::array<UsbioPair, kMaxBytesPerSlave> pairs;
    for (uint32_t j = 0; j < total; ++j) {
        pairs[j] = {static_cast<uint8_t>(j), 0x00};
    }
    if (usbioStartFrameStream(pairs.data(), total) != eBISS_OK) {
        return eBISS_COMM_FAILED;
    }
    const uint32_t frameSize = 2 * total + kFrameOverhead;
    if (framesPerBlock != nullptr) {
        *framesPerBlock = kBlockSize / frameSize;
    }
    for (int block = 0; block < 2; ++block) {
        const usbio::Status received = usbioReceive(kStreamTimeoutMs);
        if (received != usbio::kSuccess) {
            eUsbioInstruction(true, true);
            return failure(received);
        }
        // A block too short to reach this status byte reads as 0 and so counts as a frame error.
        if (block == 0 && (usbioReplyByte(frameSize + kFrameStatus) & kNoError) == 0) {
            eUsbioInstruction(true, true);
            return eBISS_FRAME_ERROR;
        }
    }
    return eBISS_OK;
}

// Needs a stream begun by eUsbioStartStream and the same slave 0 settings, because the frame size
// is worked out afresh from them. It receives two blocks and decodes only the second. Any failure
// to receive, or a bad second frame, stops the stream, which must then be started again.
BISS_ErrorEnum BissClass::eUsbioReadStream(bool stop, uint32_t* high, uint32_t* low, uint32_t* counter,
                                           uint32_t* status) {
    uint32_t length = 0;
    const uint32_t total = streamBytes(config_, 0, &length);
    const uint32_t frameSize = 2 * total + kFrameOverhead;
    for (int block = 0; block < 2; ++block) {
        if (usbioReceive(kStreamTimeoutMs) != usbio::kSuccess) {
            eUsbioInstruction(true, true);
            return eBISS_COMM_FAILED;
        }
    }
    if ((usbioReplyByte(frameSize + kFrameStatus) & kNoError) == 0) {
        eUsbioInstruction(true, true);
        return eBISS_FRAME_ERROR;
    }
    // The block leaves the reply buffer before the stop's reply lands in it.
    const std::vector<uint8_t> block(usbioReply_.begin(), usbioReply_.begin() + std::min(usbioReplyLength_, kBlockSize));
    BISS_ErrorEnum result = stop ? eUsbioInstruction(true, false) : eBISS_OK;
    // Only whole frames are decoded, and a short block gives fewer. The caller is not told how
    // many, so entries past them keep their old contents.
    for (uint32_t i = 0; (i + 1) * frameSize <= block.size(); ++i) {
        const uint8_t* frame = block.data() + i * frameSize;
        counter[i] = bigEndian32(frame + kFrameCounter);
        // Beyond the second frame, errors are not turned into a result; the caller has to look at
        // each frame's status.
        status[i] = frame[kFrameStatus];
        uint64_t value = 0;
        for (uint32_t j = 0; j < total; ++j) {
            value |= uint64_t{frame[kFrameData + 2 * j]} << (8 * j);
        }
        low[i] = static_cast<uint32_t>(value);
        high[i] = static_cast<uint32_t>(value >> 32);
    }
    return result;
}
