#pragma once
// Interface 4, lower half: the FTDI adapter in MPSSE mode through the D2XX driver library,
// bound on first use. Three queues of MPSSE command bytes are sent as blocks; queues 1 and 2
// keep their stream once sent, so that the same stream goes out again without being built.
// Results: 0, a code of this class (below) or a D2XX status passed on unchanged.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Ftdi;

class MpsseClass {
public:
    static constexpr uint32_t kQueues = 3;
    static constexpr uint32_t kSettings = 9;
    static constexpr uint32_t kMaxBlockBytes = 65536;

    // Setting indexes.
    static constexpr uint32_t kWriteOpcode = 0;
    static constexpr uint32_t kReadOpcode = 1;
    static constexpr uint32_t kLowValue = 2;
    static constexpr uint32_t kLowDirection = 3;
    static constexpr uint32_t kHighValue = 4;
    static constexpr uint32_t kHighDirection = 5;
    static constexpr uint32_t kDivisorLow = 6;
    static constexpr uint32_t kDivisorHigh = 7;
    static constexpr uint32_t kTimeoutMs = 8;

    // Codes of this class.
    static constexpr uint32_t kInvalidSetting = 6;
    static constexpr uint32_t kInvalidByteCount = 16;
    static constexpr uint32_t kSendFailed = 18;
    static constexpr uint32_t kShortCount = 19;
    static constexpr uint32_t kDriverMissing = 20;
    // Status of a driver call without an open adapter, as the driver gives for a bad handle.
    static constexpr uint32_t kNotOpen = 1;

    static constexpr uint8_t kChipSelectBit = 0x08;
    static constexpr uint8_t kSendImmediate = 0x87;

    MpsseClass();
    virtual ~MpsseClass();
    MpsseClass(const MpsseClass&) = delete;
    MpsseClass& operator=(const MpsseClass&) = delete;

    // The driver library loads and has all the functions used here; it is freed again at once.
    static bool bCheckDriver();

    uint32_t eOpen(const char* description);
    uint32_t eClose();
    uint32_t eInitMpsse(uint8_t mode);
    uint32_t eSetSetting(uint32_t index, uint32_t value);
    uint32_t eGetSetting(uint32_t index, uint32_t* value) const;

    void vQueueByte(uint8_t byte, uint32_t queue) { queues_[queue].push_back(byte); }
    bool bFlushQueue(bool release, uint32_t queue);
    uint32_t eReadExact(uint8_t* buffer, uint32_t n);
    uint32_t eWriteExact(const uint8_t* buffer, uint32_t n);
    bool bPurgeRx();
    bool bPurgeTx();

    uint32_t eApplyGpio(bool flush);
    uint32_t eReadGpio();
    uint32_t eSetChipSelect(bool level, bool flush);
    // 0 or more than 65536 bytes are refused before anything is queued.
    uint32_t eWriteBlock(const uint8_t* data, uint32_t n, bool chipSelect);
    uint32_t eReadBlock(uint8_t* data, uint32_t n, bool chipSelect);
    uint32_t eGetBitMode(uint8_t* mode);
    uint32_t eGetDeviceInfo();

    void vResetQueue(uint32_t queue);
    bool bGetRebuild(uint32_t queue) const { return rebuild_[queue]; }
    void vSetRebuild(bool value, uint32_t queue) { rebuild_[queue] = value; }
    bool bIsOpen() const { return open_; }

    // The queued bytes, for callers that look at what a stream holds.
    const std::vector<uint8_t>& queue(uint32_t index) const { return queues_[index]; }

protected:
    uint32_t setting(uint32_t index) const { return settings_[index]; }
    void setSetting(uint32_t index, uint32_t value) { settings_[index] = value; }
    // Bytes the adapter holds for reading; status of the query.
    uint32_t pendingBytes(uint32_t* waiting);
    // The read, or the driver status; received gets the count.
    uint32_t readBytes(uint8_t* buffer, uint32_t n, uint32_t* received);

private:
    template <typename Call>
    uint32_t driver(Call&& call);
    // Queues opcode, length and the bytes on queue 0 (the chip select around them when asked)
    // and sends them; nothing is queued for a count outside 1..65536.
    uint32_t queueBlock(uint8_t opcode, const uint8_t* data, uint32_t n, bool chipSelect, bool sendImmediate);

    std::unique_ptr<Ftdi> ftdi_;
    std::array<std::vector<uint8_t>, kQueues> queues_;
    std::array<std::optional<std::vector<uint8_t>>, kQueues> sendBuffers_;
    std::array<bool, kQueues> rebuild_{true, true, true};
    bool open_ = false;
    std::array<uint32_t, kSettings> settings_{};
};

// {minor 2, major 1}.
void vGetMpsseVersion(uint32_t* version);
