// Control communication emulated by the master object itself: one CDM bit per
// single-cycle frame chosen by the instruction, the CDS bit of every frame checked against
// what the slave must send, CRCs computed over texts of binary digits.

#include "qz/src/BissClass.h"

namespace {

constexpr uint8_t kRegStatus = 0xF3;
constexpr uint8_t kInstruction = 0xF4;
constexpr uint8_t kVersionRegister = 0xEB;
constexpr uint8_t kUsbioSlaveId = 0xE5;
constexpr uint8_t kCdm1 = 0x02;
constexpr uint8_t kCdm0 = 0x04;
constexpr uint8_t kCdmInverseCds = 0x06;
constexpr uint8_t kBreak = 0x80;
constexpr uint32_t kCdmTimeout = 0x80;
constexpr uint32_t kCdsBit = 0x40;
constexpr uint64_t kWaitMs = 1000;
constexpr uint64_t kControlFrameMs = 500;
// As long as the tail of an unchained write, counts 32 to 45 in vNextCdmBit.
constexpr uint32_t kIdleFrames = 14;
constexpr uint32_t kMaxRetries = 99;
constexpr uint32_t kSsi = 2;
constexpr uint32_t kSsiWrite = 11;
constexpr uint32_t kMasterWithAgs = 132;
// Lowest power first, as the CRC functions index it: 1 + x + x^4, which gives a CRC of four
// digits.
const char* const kControlPolynomial = "11001";

// flags of vNextCdmBit
constexpr uint8_t kNewRead = 0x01;
// The two new-access flags also serve as the stored kind of the access, so their values have to
// match those in ControlFrameState.
constexpr uint8_t kNewWrite = 0x02;
// Another byte follows: a write then ends at count 31 instead of 45, and a read as soon as its CRC
// has matched.
constexpr uint8_t kChained = 0x04;
// Starts the new byte at count 18, so no header is sent and the address passed with it does not go
// out.
constexpr uint8_t kNextByte = 0x08;

uint8_t cdmOf(bool one) { return one ? kCdm1 : kCdm0; }
char digit(bool one) { return one ? '1' : '0'; }

}  // namespace

// Bitwise CRC over digits, where index 0 is the least significant one in data, polynomial and
// register alike. Data is therefore taken from its last character to its first. The start value
// must not be empty, and the polynomial needs at least as many digits. Data "1" with "11001" and
// start "0000" gives "1100".
std::string BissClass::strCrcOfBitsStart(const std::string& data, const std::string& polynomial,
                                         const std::string& start) {
    std::string crc = start;
    const size_t high = crc.size() - 1;
    for (size_t at = data.size(); at-- > 0;) {
        const bool feedback = data[at] != crc[high];
        // Runs downwards so that crc[k - 1] still holds its value from before this step.
        for (size_t k = high; k >= 1; --k) {
            const bool flip = feedback && polynomial[k] == '1';
            crc[k] = flip ? digit(crc[k - 1] == '0') : crc[k - 1];
        }
        crc[0] = digit(feedback);
    }
    return crc;
}

std::string BissClass::strCrcOfBits(const std::string& data, const std::string& polynomial) {
    // The register is one digit shorter than the polynomial, whose highest power is implied by the
    // feedback.
    return strCrcOfBitsStart(data, polynomial, std::string(polynomial.size() - 1, '0'));
}

// Value 1 in four digits gives "0001" with msbFirst and "1000" without, the second being the order
// the CRC functions expect. Places beyond bit 31 stay '0'.
std::string BissClass::strValueToBits(uint32_t value, uint32_t n, bool msbFirst) {
    std::string bits(n, '0');
    for (uint32_t k = 0; k < n && k < 32; ++k) {
        bits[msbFirst ? n - 1 - k : k] = digit(((value >> k) & 1) != 0);
    }
    return bits;
}

// Makes one step of the access held in cf_: picks the instruction for the frame numbered by the
// counter, stores the CDS bit eCheckCdsBit shall compare with, and advances the counter. Counts 0
// to 15 send the header common to reads and writes; from 16 on the kind decides. Without a
// new-access flag the slave, address and data arguments are ignored, as the state already holds
// them.
void BissClass::vNextCdmBit(uint8_t flags, uint8_t slave, uint8_t address, uint8_t data, uint8_t* instruction,
                            uint8_t* readData, bool* done) {
    ControlFrameState& s = cf_;
    if ((flags & (kNewRead | kNewWrite)) != 0) {
        s.kind = flags & (kNewRead | kNewWrite);
        s.slaveId = slave;
        s.address = address;
        s.data = s.kind == ControlFrameState::kWrite ? data : 0;
        s.counter = (flags & kNextByte) != 0 ? 18 : 0;
        // The allowance of repeats counts per byte, not per access.
        s.retries = 0;
        s.sentBits.assign(11, '0');
        s.receivedCrc.assign(4, '0');
        s.done = 0;
    }
    const uint8_t b = s.counter;
    uint8_t out = kCdm0;
    if (b <= 1) {
        out = kCdm1;
        s.sentBits[10] = '1';
    } else if (b <= 4) {
        // Three bits, highest first, by doubling the stored number: slave 5 sends 1, 0, 1 and
        // fills sentBits 9, 8 and 7. The address below goes the same way with seven bits into 6 to
        // 0.
        const bool one = (s.slaveId & 0x04) != 0;
        out = cdmOf(one);
        s.sentBits[11 - b] = digit(one);
        s.slaveId = static_cast<uint8_t>(s.slaveId * 2);
    } else if (b <= 11) {
        const bool one = (s.address & 0x40) != 0;
        out = cdmOf(one);
        s.sentBits[11 - b] = digit(one);
        s.address = static_cast<uint8_t>(s.address * 2);
    }
    if (b == 11) {
        // All eleven header digits are in place now, one frame before the first CRC bit is due.
        s.crc = strCrcOfBits(s.sentBits, kControlPolynomial);
    }
    if (b >= 12 && b <= 15) {
        out = s.crc[15 - b] == '1' ? kCdm0 : kCdm1;  // sent inverted
    }
    bool finished = false;
    if (s.kind == ControlFrameState::kWrite && b >= 16) {
        const bool bit7 = (s.data & 0x80) != 0;
        if (b == 16) {
            out = kCdm0;
        } else if (b == 17) {
            out = kCdm1;
            s.expectedCds = 0;
        } else if (b == 18) {
            out = kCdm1;
            // A following byte enters at this count without the frames before it, and expects the
            // opposite answer to the first byte.
            s.expectedCds = (flags & kNextByte) != 0 ? 0 : 1;
        } else if (b == 19) {
            s.expectedCds = 1;
            // The data is not shifted in this frame, so eCheckCdsBit can set the counter back to
            // 19 and have the same bit sent again.
            out = bit7 ? kCdm1 : kCdmInverseCds;
            s.sentBits[7] = digit(bit7);
        } else if (b <= 26) {
            // The slave echoes one frame late, so the bit sent last is expected before the data
            // moves on. For 0x80, count 20 expects 1 while sending 0, and count 21 expects 0.
            s.expectedCds = bit7 ? 1 : 0;
            s.data = static_cast<uint8_t>(s.data * 2);
            const bool next = (s.data & 0x80) != 0;
            out = cdmOf(next);
            s.sentBits[26 - b] = digit(next);
            if (b == 26) {
                // Only the first eight digits belong to the data; the other three may still hold
                // header bits.
                s.crc = strCrcOfBits(s.sentBits.substr(0, 8), kControlPolynomial);
            }
        } else if (b <= 30) {
            // Count 27 still expects the echo of the last data bit, and the inverted CRC bits
            // follow one frame behind their sending. Data 0x01 has the CRC "1100", so counts 27 to
            // 30 send 1, 1, 0, 0.
            s.expectedCds = b == 27 ? (bit7 ? 1 : 0) : (s.crc[31 - b] == '1' ? 0 : 1);
            out = s.crc[30 - b] == '1' ? kCdm0 : kCdm1;
        } else if (b == 31) {
            s.expectedCds = s.crc[0] == '1' ? 0 : 1;
            out = kCdm0;
        } else {
            s.expectedCds = 0;
            out = kCdm0;
        }
        // The unchained tail of zeros closes the communication; a chained write skips it so that
        // the next byte can follow directly.
        finished = b == 45 || (b == 31 && (flags & kChained) != 0);
        if (finished) {
            s.done = 1;
            s.kind = ControlFrameState::kNoRequest;
        }
    } else if (s.kind == ControlFrameState::kRead && b >= 16) {
        if (b == 16) {
            out = kCdm1;
        } else if (b == 17) {
            out = kCdm0;
            s.expectedCds = 1;
        } else if (b == 18) {
            out = kCdm1;
            s.expectedCds = 0;
        } else {
            out = b == 19 ? kCdmInverseCds : kCdm0;
            // From count 20 on this value is not compared, because the slave's bits are then data
            // and CRC.
            s.expectedCds = 1;
        }
        finished = b >= 33;
        if (finished) {
            s.done = 1;
            if (readData != nullptr) {
                *readData = s.data;
            }
            s.kind = ControlFrameState::kNoRequest;
        }
    }
    // The last step leaves the counter where it is; a new access sets it again.
    if (!finished) {
        s.counter = static_cast<uint8_t>(b + 1);
    }
    if (instruction != nullptr) {
        *instruction = out;
    }
    if (done != nullptr) {
        *done = s.done != 0;
    }
}

// Judges the CDS bit of the frame just sent. vNextCdmBit has already advanced the counter, so c is
// one more than that frame's number, and failBit reports c - 1. Reads also collect their data byte
// and CRC here. Nothing is compared for SSI, with setting 11 set, outside counts 18 to 33 or once
// the access has ended.
BISS_ErrorEnum BissClass::eCheckCdsBit(uint32_t cds, bool chained, uint32_t* failBit, uint8_t* readData,
                                       bool* done) {
    ControlFrameState& s = cf_;
    const uint8_t c = s.counter;
    const bool bit = cds != 0;
    auto end = [&](BISS_ErrorEnum code) {
        if (failBit != nullptr) {
            *failBit = c - 1u;
        }
        s.kind = ControlFrameState::kNoRequest;
        return code;
    };
    // Sends frame 19 again while the slave does not answer with its 1. Up to 99 repeats are
    // allowed; the next miss ends the access with eBISS_REGISTER_ERROR and leaves failBit unset.
    auto repeat = [&]() {
        s.counter = 19;
        if (++s.retries > kMaxRetries) {
            s.kind = ControlFrameState::kNoRequest;
            return eBISS_REGISTER_ERROR;
        }
        return eBISS_OK;
    };
    if (setting(BissConfigClass::kSettingProtocol) == kSsi || setting(kSsiWrite) != 0 || c < 18 || c > 33 ||
        s.kind == ControlFrameState::kNoRequest) {
        return eBISS_OK;
    }
    BISS_ErrorEnum result = eBISS_OK;
    const bool mismatch = bit != (s.expectedCds != 0);
    if (s.kind == ControlFrameState::kRead) {
        // After count 20 a differing bit is no error in a read but part of the answer.
        if (mismatch && c <= 20) {
            if (c == 20) {
                return repeat();
            }
            return end(c == 18 ? eBISS_FRAME_ERROR : eBISS_REGISTER_ERROR);
        }
        if (c >= 21 && c <= 28) {
            // Highest bit first: a 1 at count 21 has moved up to 0x80 by count 28.
            s.data = static_cast<uint8_t>((s.data << 1) | (bit ? 1 : 0));
            s.sentBits[28 - c] = digit(bit);
        } else if (c >= 29 && c <= 32) {
            // The slave sends its CRC inverted, so it is turned back before the comparison at
            // count 32.
            s.receivedCrc[32 - c] = digit(!bit);
        }
        if (c == 32) {
            s.crc = strCrcOfBits(s.sentBits.substr(0, 8), kControlPolynomial);
            if (s.crc != s.receivedCrc) {
                return end(eBISS_FRAME_ERROR);
            }
            if (chained) {
                // A chained read is complete here; an unchained one runs on until vNextCdmBit ends
                // it at count 33.
                s.done = 1;
            }
        }
    } else if (mismatch && c != 33) {
        // The comparison at count 33 is left out for writes, as all echoes have been seen by then.
        if (c == 20) {
            return repeat();
        }
        return end(c == 19 ? eBISS_REGISTER_ERROR : eBISS_FRAME_ERROR);
    }
    if (s.done != 0) {
        if (readData != nullptr) {
            *readData = s.data;
        }
        if (done != nullptr) {
            *done = true;
        }
    }
    return result;
}

BISS_ErrorEnum BissClass::eControlFrameStep(uint8_t flags, uint8_t slave, uint8_t address, uint8_t data,
                                            bool chained, uint32_t* failBit, uint8_t* readData, bool* done,
                                            uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask) {
    uint8_t instruction = kCdm0;
    bool stepDone = false;
    // Has to come before the cycle, since it supplies both the instruction to send and the
    // expected answer.
    vNextCdmBit(flags, slave, address, data, &instruction, readData, &stepDone);
    uint32_t cds = 0;
    BISS_ErrorEnum result = eReadScdCycle(highWords, lowWords, validMask, instruction, &cds);
    bool checkDone = false;
    if (result == eBISS_OK) {
        result = eCheckCdsBit(cds, chained, failBit, readData, &checkDone);
    }
    // Either side can end a byte: vNextCdmBit ends writes and unchained reads, eCheckCdsBit
    // chained reads.
    if (done != nullptr) {
        *done = stepDone || checkDone;
    }
    return result;
}

// Failures of single frames are ignored, so callers keep the error that brought them here.
BISS_ErrorEnum BissClass::eIdleFrames(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        eReadScdCycle(nullptr, nullptr, nullptr, kCdm0, nullptr);
    }
    return eBISS_OK;
}

// A frame that never ended is broken off, a failed transfer ends the access at once, any
// other failure closes the control communication with the idle frames.
BISS_ErrorEnum BissClass::eCloseFailedAccess(BISS_ErrorEnum result) {
    if (result == eBISS_TIMEOUT) {
        return eBreakTimeout();
    }
    if (result != eBISS_FTDI_FAILED) {
        eIdleFrames(kIdleFrames);
    }
    return result;
}

// Plain frames until the slaves' CDM time-out has passed (0xF3 bit 7).
BISS_ErrorEnum BissClass::eWaitCdmTimeout() {
    const BISS_ErrorEnum waited = ePollFor(kWaitMs, [this](bool* done) {
        uint32_t v = 0;
        BISS_ErrorEnum r = eReadMasterRegister(kRegStatus, &v);
        // The status is read before a frame is sent, so no frame goes out once the bit is set.
        // Other errors are swallowed and the poll goes on.
        if (r == eBISS_OK && !(*done = (v & kCdmTimeout) != 0)) {
            r = eReadScdCycle(nullptr, nullptr, nullptr, kCdm0, nullptr);
        }
        // Only a frame that never ends or a failed transfer stops the wait.
        return r == eBISS_TIMEOUT || r == eBISS_FTDI_FAILED ? r : eBISS_OK;
    });
    return waited;
}

// One byte of a mode 0 access: the step that starts it, then steps until it is done.
BISS_ErrorEnum BissClass::eRunByte(uint8_t firstFlags, bool multi, bool lastByte, uint32_t slave, uint32_t address,
                                   uint8_t data, uint8_t* readData) {
    bool chained = multi;
    uint8_t flags = static_cast<uint8_t>(firstFlags | (chained ? kChained : 0));
    uint32_t failBit = 0;
    bool done = false;
    BISS_ErrorEnum result = eControlFrameStep(flags, static_cast<uint8_t>(slave), static_cast<uint8_t>(address),
                                              data, chained, &failBit, readData, &done, nullptr, nullptr, nullptr);
    // The last byte of several is started as chained but finished as unchained, which gives the
    // closing frames. In a three-byte access bytes 0 and 1 stay chained and byte 2 does not. The
    // first step can carry the flag because it is not tested before count 31.
    if (lastByte) {
        chained = false;
    }
    while (result == eBISS_OK && !done) {
        // The zeros are placeholders: with no new-access flag they are not used.
        result = eControlFrameStep(chained ? kChained : 0, 0, 0, 0, chained, &failBit, readData, &done, nullptr,
                                   nullptr, nullptr);
    }
    return result;
}

// On entry *count is the number of bytes wanted, on return the number read; it must not be null.
// An access refused at the start leaves it unchanged.
BISS_ErrorEnum BissClass::eReadSlaveRegisterCf(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    const uint32_t n = *count;
    if (slaveCount_ == 0 || setting(BissConfigClass::kSettingProtocol) == kSsi) {
        return eBISS_FRAME_ERROR;
    }
    if (interface_ == kPcie) {
        return eReadSlaveRegisterAgs(slave, address, count, data);
    }
    if (interface_ == kUsbio || (interface_ == kFtdi && version_ == kMasterWithAgs)) {
        return eReadInPieces(slave, address, count, data);
    }
    *count = 0;
    uint32_t v = 0;
    BISS_ErrorEnum result = eReadMasterRegister(kRegStatus, &v);
    if (result != eBISS_OK) {
        return result;
    }
    if ((v & kCdmTimeout) == 0 && (result = eWaitCdmTimeout()) != eBISS_OK) {
        return result == eBISS_TIMEOUT ? eBreakTimeout() : result;
    }
    const bool multi = n >= 2;
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t byte = 0;
        result = eRunByte(k == 0 ? kNewRead : kNewRead | kNextByte, multi, k + 1 == n, slave, address + k, 0, &byte);
        // After a register error the k bytes already stored in data count as read; after other
        // errors none do.
        if (result != eBISS_OK) {
            *count = result == eBISS_REGISTER_ERROR ? k : 0;
            return eCloseFailedAccess(result);
        }
        data[k] = byte;
    }
    *count = n;
    return eBISS_OK;
}

// Chooses the way to the slave by interface, master version and setting 11, then writes byte by
// byte. With setting 11 set, eCheckCdsBit compares nothing, so a byte can fail only through its
// frames or transfers.
BISS_ErrorEnum BissClass::eWriteSlaveRegisterCf(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    const uint32_t n = *count;
    const bool ssiWrite = setting(kSsiWrite) != 0;
    if (interface_ == kPcie || (interface_ == kFtdi && version_ == kMasterWithAgs && !ssiWrite)) {
        return eWriteSlaveRegisterAgs(slave, address, count, data);
    }
    if (interface_ == kUsbio) {
        if (!ssiWrite) {
            return eUsbioWriteSlaveRegister(slave, address, count, data);
        }
        eWriteMasterRegister(kUsbioSlaveId, 0xC1, 0xFFFFFFFF);
    }
    *count = 0;
    BISS_ErrorEnum result = eBISS_OK;
    if (interface_ != kUsbio) {
        uint32_t v = 0;
        if ((result = eReadMasterRegister(kRegStatus, &v)) != eBISS_OK) {
            return result;
        }
        const uint32_t protocol = setting(BissConfigClass::kSettingProtocol);
        if (ssiWrite) {
            setSetting(kSsiWrite, 0);
            setSetting(BissConfigClass::kSettingProtocol, kSsi);
            eWriteMasterParams(true);
        }
        if ((v & kCdmTimeout) == 0) {
            result = eWaitCdmTimeout();
        }
        // Put back before any of the returns below, so that a failed wait does not lose the
        // setting.
        if (ssiWrite) {
            setSetting(kSsiWrite, 1);
            if (result == eBISS_FTDI_FAILED) {
                setSetting(BissConfigClass::kSettingProtocol, protocol);
            }
        }
        if (result == eBISS_TIMEOUT) {
            return eBreakTimeout();
        }
        if (result != eBISS_OK) {
            return result;
        }
    }
    // A failed byte does not end the loop: the next one starts anew, and the last decides.
    // Only a frame that never ends or a failed transfer stops it.
    const bool multi = n >= 2;
    for (uint32_t k = 0; k < n && result != eBISS_TIMEOUT && result != eBISS_FTDI_FAILED; ++k) {
        result = eRunByte(k == 0 ? kNewWrite : kNewWrite | kNextByte, multi, k + 1 == n, slave, address + k,
                          static_cast<uint8_t>(data[k]), nullptr);
    }
    if (ssiWrite) {
        BISS_ErrorEnum closed = eBISS_OK;
        if (interface_ == kUsbio) {
            closed = eWriteMasterRegister(kUsbioSlaveId, 0xC0, 0xFFFFFFFF);
            // Sent even if the write before it failed; the first of the two errors is the one
            // kept.
            const BISS_ErrorEnum broken = eWriteMasterRegister(kInstruction, kBreak, 0xFFFFFFFF);
            closed = closed != eBISS_OK ? closed : broken;
        } else if (interface_ == kFtdi && usb_->eMaSequence(0, 0, 0) != 0) {
            closed = eBISS_FTDI_FAILED;
        }
        // An error from the bytes themselves takes precedence over one from closing.
        if (result == eBISS_OK) {
            result = closed;
        }
    }
    // A time-out or failed transfer returns with *count at 0. Other failures all become
    // eBISS_REGISTER_ERROR with *count set to n, so success has to be read from the return code,
    // not the count.
    if (result != eBISS_OK) {
        result = eCloseFailedAccess(result);
        if (result == eBISS_TIMEOUT || result == eBISS_FTDI_FAILED) {
            return result;
        }
        result = eBISS_REGISTER_ERROR;
    }
    *count = n;
    return result;
}

// Sends one frame by its instruction and waits in two stages with limits of their own, 500 ms and
// 1000 ms; the first failure is returned.
BISS_ErrorEnum BissClass::eControlFrame(uint8_t instruction) {
    BISS_ErrorEnum result = eWriteMasterRegister(kInstruction, instruction, 0xFFFFFFFF);
    if (result != eBISS_OK || (result = eWaitRegister(kInstruction, 0xFF, 0, kControlFrameMs)) != eBISS_OK) {
        return result;
    }
    return eWaitEot(kWaitMs);
}

// Sends a command to the slaves in the mask, one frame per bit: idle frames, a 1 and a 0, eight
// mask bits, two command bits, the inverted CRC and a closing 1. In a register access the second
// bit is 1 instead.
BISS_ErrorEnum BissClass::eSendCommand(uint8_t slaveMask, uint8_t command) {
    if (command > 3) {
        return eBISS_INVALID_INDEX;
    }
    eReadMasterRegister(kVersionRegister, nullptr);
    BISS_ErrorEnum result = eBISS_OK;
    // Shares result with the whole method: the first failing frame stops the run and its code is
    // what gets returned.
    auto frames = [&](uint8_t instruction, uint32_t count) {
        for (uint32_t i = 0; i < count && result == eBISS_OK; ++i) {
            result = eControlFrame(instruction);
        }
        return result == eBISS_OK;
    };
    if (!frames(kCdm0, kIdleFrames) || !frames(kCdm1, 1) || !frames(kCdm0, 1)) {
        return result;
    }
    // Positions 11 and 10 stay '0', which does not change a CRC started at zero. Mask 0x05 with
    // command 2 gives "010000010100".
    std::string sent(12, '0');
    auto sendBit = [&](bool one, size_t position) {
        sent[position] = digit(one);
        return frames(cdmOf(one), 1);
    };
    for (uint32_t k = 0; k < 8; ++k) {
        // Slave 0 goes first and takes the highest free position, 9; slave 7 ends at 2.
        if (!sendBit(((slaveMask >> k) & 1) != 0, 9 - k)) {
            return result;
        }
    }
    if (!sendBit((command & 2) != 0, 1) || !sendBit((command & 1) != 0, 0)) {
        return result;
    }
    const std::string crc = strCrcOfBits(sent, kControlPolynomial);
    for (size_t k = 4; k-- > 0;) {
        if (!frames(crc[k] == '1' ? kCdm0 : kCdm1, 1)) {
            return result;
        }
    }
    if (!frames(kCdm1, 1)) {
        return result;
    }
    // With no slave named there is no acknowledgement to collect, so the idle frames follow at
    // once.
    if (slaveMask == 0) {
        frames(kCdm0, kIdleFrames);
        return result;
    }
    bool acknowledged = true;
    for (uint32_t k = 0; k < 8; ++k) {
        if (!frames(kCdm0, 1)) {
            return result;
        }
        uint32_t v = 0;
        eReadMasterRegister(kRegStatus, &v);
        // Frame k belongs to slave k, and only slaves named in the mask have to answer with a 1.
        if (((slaveMask >> k) & 1) != 0 && (v & kCdsBit) == 0) {
            acknowledged = false;
        }
    }
    // A missing acknowledgement alters only the closing frames: no further 1 is sent, just seven
    // zeros. The returned code still tells about the frames alone.
    if (acknowledged) {
        frames(kCdm1, 1);
        frames(kCdm0, kIdleFrames);
    } else {
        frames(kCdm0, 7);
    }
    return result;
}
