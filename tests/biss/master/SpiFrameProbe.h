#pragma once
// A test device behind the KQ3 chip select: records every SPI frame (the bytes
// clocked between select and deselect) and answers each frame with scripted bytes,
// or, with `forward` set, passes everything on to that device and answers as it does.

#include "sim/ftdi/FtdiEmulator.h"
#include "sim/ftdi/SpiDevice.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace kq3test {

using Bytes = std::vector<uint8_t>;

struct ProbedFrame {
    Bytes mosi;
    bool hostReads = false;  // the frame was clocked with a read-and-write command
    uint64_t selectTime = 0;
    uint64_t deselectTime = 0;
};

class SpiFrameProbe : public ftemu::SpiDevice {
public:
    void select(uint64_t time) override {
        if (forward != nullptr) {
            forward->select(time);
        }
        frames.push_back({});
        frames.back().selectTime = time;
        reply_ = replies.empty() ? Bytes{} : replies.front();
        if (!replies.empty()) {
            replies.pop_front();
        }
    }
    void deselect(uint64_t time) override {
        if (forward != nullptr) {
            forward->deselect(time);
        }
        if (!frames.empty()) {
            frames.back().deselectTime = time;
        }
    }
    uint8_t exchange(const ftemu::SpiBits& bits) override {
        const uint8_t forwarded = forward != nullptr ? forward->exchange(bits) : 0;
        if (frames.empty()) {
            return forwarded;
        }
        ProbedFrame& frame = frames.back();
        const std::size_t at = frame.mosi.size();
        frame.mosi.push_back(bits.mosi);
        frame.hostReads = frame.hostReads || bits.hostReads;
        if (forward != nullptr) {
            return forwarded;
        }
        return at < reply_.size() ? reply_[at] : 0;
    }
    void timeAdvanced(uint64_t now) override {
        if (forward != nullptr) {
            forward->timeAdvanced(now);
        }
    }

    std::vector<Bytes> mosiFrames() const {
        std::vector<Bytes> out;
        for (const ProbedFrame& f : frames) {
            out.push_back(f.mosi);
        }
        return out;
    }

    std::vector<ProbedFrame> frames;
    std::deque<Bytes> replies;  // one per frame, in order; missing bytes answer 0
    ftemu::SpiDevice* forward = nullptr;

private:
    Bytes reply_;
};

// D2XX calls recorded by the emulator since the last clear.
inline uint32_t writeCalls() { return ftemu::callCount("FT_Write"); }
inline uint32_t readCalls() { return ftemu::callCount("FT_Read"); }

}  // namespace kq3test
