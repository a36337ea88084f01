/*
 * Talks to an FTDI adapter in MPSSE mode by collecting command bytes in queues and writing a queue
 * to the driver in one call. Calls on the driver object pass through driver(), which turns a
 * missing object or an exception into a status code. eOpen comes first, then eInitMpsse, then
 * transfers; pin and block commands share queue 0, so bytes left there go out with the next flush.
 * A changed setting reaches the adapter only when a later call uses it.
 */
#include "qz/src/MpsseClass.h"

#include <exception>

#include "platform/DynamicLibrary.h"
#include "usb/Ftdi.h"

namespace {

using Fn = Ftdi::Function;

// The driver functions this transport calls; a library lacking one counts as missing.
constexpr Fn kUsedFunctions[] = {
    Fn::OpenEx, Fn::Close,          Fn::SetLatencyTimer, Fn::SetBitMode, Fn::SetTimeouts,   Fn::Read,
    Fn::Write,  Fn::GetQueueStatus, Fn::Purge,           Fn::GetBitMode, Fn::GetDeviceInfo,
};

constexpr uint32_t kPurgeRx = 1;
constexpr uint32_t kPurgeTx = 2;
constexpr uint8_t kLatencyMs = 16;
constexpr uint8_t kResetMode = 0;
constexpr uint32_t kDefaultTimeoutMs = 1000;

constexpr uint8_t kSetLowByte = 0x80;
constexpr uint8_t kReadLowByte = 0x81;
constexpr uint8_t kSetHighByte = 0x82;
constexpr uint8_t kReadHighByte = 0x83;
constexpr uint8_t kSetDivisor = 0x86;
constexpr uint8_t kLoopbackOff = 0x85;

}  // namespace

MpsseClass::MpsseClass() { settings_[kTimeoutMs] = kDefaultTimeoutMs; }

MpsseClass::~MpsseClass() { eClose(); }

// The first path that loads decides the result: if that library lacks a function, the later paths
// are not tried.
bool MpsseClass::bCheckDriver() {
    for (const std::string& path : Ftdi::_ftd2xxLibPath) {
        platform::DynamicLibrary probe;
        if (!probe.open(path)) {
            continue;
        }
        for (const Fn f : kUsedFunctions) {
            if (probe.symbol(Ftdi::functionName(f)) == nullptr) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// A function the library lost since the presence test ends the call as a missing driver.
template <typename Call>
uint32_t MpsseClass::driver(Call&& call) {
    if (ftdi_ == nullptr) {
        return kNotOpen;
    }
    try {
        return call(*ftdi_);
    } catch (const std::exception&) {
        return kDriverMissing;
    }
}

// The library is probed on each open, but the Ftdi object is made once and reused by later opens.
// A constructor that throws leaves ftdi_ null, so the next open tries again.
uint32_t MpsseClass::eOpen(const char* description) {
    if (!bCheckDriver()) {
        return kDriverMissing;
    }
    if (ftdi_ == nullptr) {
        try {
            ftdi_ = std::make_unique<Ftdi>();
        } catch (const std::exception&) {
            return kDriverMissing;
        }
    }
    const uint32_t status = driver([&](Ftdi& f) { return f.open(description != nullptr ? description : ""); });
    open_ = status == 0;
    return status;
}

uint32_t MpsseClass::eClose() {
    if (!open_) {
        return 0;
    }
    open_ = false;
    return driver([](Ftdi& f) { return f.close(); });
}

// Starts from empty queues so that nothing queued earlier goes out ahead of the set-up bytes. Pin
// levels, directions, divisor and timeout have to be set before this call, since it sends them.
uint32_t MpsseClass::eInitMpsse(uint8_t mode) {
    for (uint32_t q = 0; q < kQueues; ++q) {
        vResetQueue(q);
    }
    driver([](Ftdi& f) { return f.setLatencyTimer(kLatencyMs); });
    driver([](Ftdi& f) { return f.setBitMode(0, kResetMode); });
    driver([&](Ftdi& f) { return f.setBitMode(0, mode); });
    const uint32_t status =
        driver([&](Ftdi& f) { return f.setTimeouts(settings_[kTimeoutMs], settings_[kTimeoutMs]); });
    // Three commands with two operand bytes each, then one without operands. Only the low eight
    // bits of a setting are sent: 0x1FF goes out as 0xFF.
    for (const uint8_t b : {kSetLowByte, uint8_t(settings_[kLowValue]), uint8_t(settings_[kLowDirection]),
                            kSetHighByte, uint8_t(settings_[kHighValue]), uint8_t(settings_[kHighDirection]),
                            kSetDivisor, uint8_t(settings_[kDivisorLow]), uint8_t(settings_[kDivisorHigh]),
                            kLoopbackOff}) {
        vQueueByte(b, 0);
    }
    // The purge runs only after a complete write and drops what the adapter has returned so far,
    // so that the first read does not get it.
    if (!bFlushQueue(true, 0) || !bPurgeRx()) {
        return kSendFailed;
    }
    return status;
}

uint32_t MpsseClass::eSetSetting(uint32_t index, uint32_t value) {
    if (index >= kSettings) {
        return kInvalidSetting;
    }
    settings_[index] = value;
    return 0;
}

uint32_t MpsseClass::eGetSetting(uint32_t index, uint32_t* value) const {
    if (value != nullptr) {
        *value = 0;
    }
    if (index >= kSettings) {
        return kInvalidSetting;
    }
    if (value != nullptr) {
        *value = settings_[index];
    }
    return 0;
}

// With release, the queue and its copy are both gone afterwards, even when the write fails, so a
// retry has to queue the bytes again. Without release the copy stays and later flushes send it as
// it stands; the count still comes from the queue, so the queue must keep its length while a copy
// is held.
bool MpsseClass::bFlushQueue(bool release, uint32_t queue) {
    std::vector<uint8_t>& q = queues_[queue];
    std::optional<std::vector<uint8_t>>& buffer = sendBuffers_[queue];
    const uint32_t n = static_cast<uint32_t>(q.size());
    if (!buffer) {
        buffer = q;
    }
    if (release) {
        q.clear();
        rebuild_[queue] = true;
    }
    unsigned int written = 0;
    const uint32_t status = driver([&](Ftdi& f) { return f.write(buffer->data(), n, &written); });
    if (release) {
        buffer.reset();
    }
    return status == 0 && written == n;
}

uint32_t MpsseClass::readBytes(uint8_t* buffer, uint32_t n, uint32_t* received) {
    unsigned int got = 0;
    const uint32_t status = driver([&](Ftdi& f) { return f.read(buffer, n, &got); });
    *received = got;
    return status;
}

uint32_t MpsseClass::pendingBytes(uint32_t* waiting) {
    unsigned int pending = 0;
    const uint32_t status = driver([&](Ftdi& f) { return f.getQueueStatus(&pending); });
    *waiting = pending;
    return status;
}

uint32_t MpsseClass::eReadExact(uint8_t* buffer, uint32_t n) {
    uint32_t received = 0;
    const uint32_t status = readBytes(buffer, n, &received);
    if (status != 0) {
        return status;
    }
    return received == n ? 0 : kShortCount;
}

uint32_t MpsseClass::eWriteExact(const uint8_t* buffer, uint32_t n) {
    unsigned int written = 0;
    // The driver takes the bytes through an untyped pointer and only reads them.
    const uint32_t status =
        driver([&](Ftdi& f) { return f.write(const_cast<uint8_t*>(buffer), n, &written); });
    if (status != 0) {
        return status;
    }
    return written == n ? 0 : kShortCount;
}

bool MpsseClass::bPurgeRx() {
    return driver([](Ftdi& f) { return f.purge(kPurgeRx); }) == 0;
}

bool MpsseClass::bPurgeTx() {
    return driver([](Ftdi& f) { return f.purge(kPurgeTx); }) == 0;
}

// Appends the pin bytes to whatever queue 0 holds. Without flush they wait for the next one, which
// lets queueBlock put pin changes and data in one write.
uint32_t MpsseClass::eApplyGpio(bool flush) {
    for (const uint8_t b : {kSetLowByte, uint8_t(settings_[kLowValue]), uint8_t(settings_[kLowDirection]),
                            kSetHighByte, uint8_t(settings_[kHighValue]), uint8_t(settings_[kHighDirection])}) {
        vQueueByte(b, 0);
    }
    if (flush && (!bFlushQueue(true, 0) || !bPurgeRx())) {
        return kSendFailed;
    }
    return 0;
}

uint32_t MpsseClass::eReadGpio() {
    vQueueByte(kReadLowByte, 0);
    vQueueByte(kReadHighByte, 0);
    if (!bFlushQueue(true, 0)) {
        return kSendFailed;
    }
    uint8_t levels[2] = {};
    if (eReadExact(levels, 2) != 0) {
        return kSendFailed;
    }
    // The levels replace the value settings, so the next eApplyGpio drives the output pins with
    // what was read here.
    settings_[kLowValue] = levels[0];
    settings_[kHighValue] = levels[1];
    return 0;
}

uint32_t MpsseClass::eSetChipSelect(bool level, bool flush) {
    // Changes bit 3 alone: 0x0B becomes 0x03 for low, and 0x03 becomes 0x0B for high.
    settings_[kLowValue] = level ? (settings_[kLowValue] | kChipSelectBit) : (settings_[kLowValue] & ~uint32_t{kChipSelectBit});
    return eApplyGpio(flush);
}

uint32_t MpsseClass::queueBlock(uint8_t opcode, const uint8_t* data, uint32_t n, bool chipSelect,
                                bool sendImmediate) {
    if (n == 0 || n > kMaxBlockBytes || data == nullptr) {
        return kInvalidByteCount;
    }
    if (chipSelect) {
        eSetChipSelect(false, false);
    }
    vQueueByte(opcode, 0);
    // The length goes out as n - 1, low byte first: 300 bytes give 0x2B 0x01, and 65536 bytes give
    // 0xFF 0xFF.
    vQueueByte(static_cast<uint8_t>((n - 1) & 0xFF), 0);
    vQueueByte(static_cast<uint8_t>(((n - 1) >> 8) & 0xFF), 0);
    queues_[0].insert(queues_[0].end(), data, data + n);
    if (sendImmediate) {
        vQueueByte(kSendImmediate, 0);
    }
    if (chipSelect) {
        eSetChipSelect(true, false);
    }
    return bFlushQueue(true, 0) ? 0 : kSendFailed;
}

uint32_t MpsseClass::eWriteBlock(const uint8_t* data, uint32_t n, bool chipSelect) {
    return queueBlock(static_cast<uint8_t>(settings_[kWriteOpcode]), data, n, chipSelect, false);
}

// The buffer serves both ways: its n bytes are queued behind the opcode, then the reply overwrites
// them, so it has to be filled before the call.
uint32_t MpsseClass::eReadBlock(uint8_t* data, uint32_t n, bool chipSelect) {
    const uint32_t sent = queueBlock(static_cast<uint8_t>(settings_[kReadOpcode]), data, n, chipSelect, true);
    if (sent != 0) {
        return sent;
    }
    const uint32_t read = eReadExact(data, n);
    if (read != 0) {
        return read;
    }
    uint32_t waiting = 0;
    const uint32_t status = pendingBytes(&waiting);
    // Bytes left after an exact read mean the reply was longer than asked for; they are dropped so
    // that the next read starts with its own reply.
    if (waiting > 0) {
        return bPurgeRx() ? kShortCount : kSendFailed;
    }
    return status;
}

uint32_t MpsseClass::eGetBitMode(uint8_t* mode) {
    unsigned char m = 0;
    const uint32_t status = driver([&](Ftdi& f) { return f.getBitMode(&m); });
    if (mode != nullptr) {
        *mode = m;
    }
    return status;
}

uint32_t MpsseClass::eGetDeviceInfo() {
    // Room for what the driver writes: a 16-byte serial number and a 64-byte description.
    uint32_t type = 0;
    unsigned int id = 0;
    char serial[16] = {};
    char description[64] = {};
    return driver([&](Ftdi& f) { return f.getDeviceInfo(&type, &id, serial, description, nullptr); });
}

// Drops the kept copy only when the rebuild flag is down. bFlushQueue does not lower the flag, so
// a caller that keeps a stream does it through vSetRebuild.
void MpsseClass::vResetQueue(uint32_t queue) {
    queues_[queue].clear();
    if (!rebuild_[queue]) {
        sendBuffers_[queue].reset();
        rebuild_[queue] = true;
    }
}

void vGetMpsseVersion(uint32_t* version) {
    if (version != nullptr) {
        version[0] = 2;
        version[1] = 1;
    }
}
