#pragma once
// One emulated FTDI adapter: its identity, its open session and the MPSSE
// engine behind it, with the receive queue that FT_Read serves.

#include "sim/ftdi/FtdiEmulatorControl.h"
#include "sim/ftdi/SpiDevice.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace ftemu {

class MpsseAdapter {
public:
    MpsseAdapter(std::string description, std::string serial);

    // Identity and presence.
    std::string description;
    std::string serial;
    ftemu_presence presence = FTEMU_PRESENT;
    uint32_t driverVersion = 0x00021228;
    uint8_t inputLow = 0;
    uint8_t inputHigh = 0;

    // Session.
    bool open = false;
    uintptr_t session = 0;
    bool plugged = true;
    bool unplugArmed = false;
    uint32_t unplugCountdown = 0;
    uint8_t bitMode = 0;
    uint8_t latencyMs = 0;
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
    uint32_t usbInSize = 0;
    uint32_t usbOutSize = 0;

    void beginSession(uintptr_t id);
    void setBitMode(uint8_t mode);
    bool inMpsseMode() const { return bitMode == 2; }

    // Runs one FT_Write worth of MPSSE bytes; problems go to `errors`.
    void execute(const uint8_t* data, std::size_t length, std::vector<std::string>& errors);

    // Receive queue.
    void setReplyTiming(ftemu_reply_timing timing, uint32_t delayPolls);
    void releaseReplies();
    // One FT_GetQueueStatus poll: lets delayed replies ripen, returns the readable count.
    uint32_t poll();
    uint32_t readable() const { return static_cast<uint32_t>(visible_.size()); }
    uint32_t inFlight() const;
    // The USB round trip a poll, or a read waiting for replies no poll has waited for,
    // costs: the idle bus runs on for the latency. True when one was charged.
    bool chargePoll();
    bool chargeRead();
    uint64_t latencyTicks = kDefaultLatencyTicks;
    static constexpr uint64_t kDefaultLatencyTicks = 750;  // 125 us, one high-speed microframe
    // Up to `count` readable bytes, oldest first.
    std::vector<uint8_t> take(uint32_t count);
    // Drops every reply byte, readable or not; returns how many.
    uint32_t dropReplies();
    uint32_t purgedReplyBytes = 0;

    // SPI devices by chip-select pin.
    void attach(uint32_t pin, bool activeLow, SpiDevice* device);
    void detach(uint32_t pin);
    void advanceTime(uint64_t ticks);

    // What the tests read back.
    std::vector<uint8_t> written;
    std::vector<ftemu_bus_event> busEvents;
    uint16_t divisor = 0;
    bool loopback = true;
    uint8_t lowValue = 0, lowDirection = 0, highValue = 0, highDirection = 0;
    uint64_t time = 0;
    uint64_t clockedBits = 0;
    uint32_t sendImmediates = 0;

private:
    struct Attached {
        SpiDevice* device;
        bool activeLow;
        bool selected;
    };
    struct Batch {
        std::vector<uint8_t> bytes;
        uint32_t pollsLeft;
        bool withheld;
    };

    void updateChipSelects();
    bool pinActive(uint32_t pin, bool activeLow) const;
    void clockBits(uint8_t opcode, const uint8_t* out, uint32_t bytes, uint32_t lastBits,
                   bool writes, bool reads, std::vector<uint8_t>& replies);
    void notifyIdle();
    void deliver(std::vector<uint8_t>&& produced);
    void ripen();

    std::map<uint32_t, Attached> devices_;
    std::deque<uint8_t> visible_;
    std::deque<Batch> flight_;
    ftemu_reply_timing timing_ = FTEMU_REPLY_IMMEDIATE;
    uint32_t delayPolls_ = 0;
    bool repliesAwaited_ = false;  // a write made replies that no round trip has fetched yet
};

}  // namespace ftemu
