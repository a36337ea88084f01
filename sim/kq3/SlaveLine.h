#pragma once
// The BiSS line as the KQ3 chip model sees it: one call per frame.
//
// The chip's CDM may depend on the CDS of the same frame (the chip knows the CDS early in
// the frame and sends the CDM in the timeout at its end), so a frame takes a CDM pair:
// the CDM for a CDS of 0 and the CDM for a CDS of 1.

#include <cstdint>
#include <vector>

namespace sim::kq3 {

struct LineFrame {
    bool answered = false;    // a start bit arrived; false: nothing came back
    bool cds = false;         // control bit of the frame
    bool cdm = false;         // the CDM that was sent
    std::vector<bool> bits;   // the bits after the CDS, in line order
};

class SlaveLine {
public:
    virtual ~SlaveLine() = default;

    // Whether a frame started now would see a start bit. Asked before the frame runs, so
    // that a frame without an answer never completes (the chip waits for the start bit).
    virtual bool answers() const = 0;

    // One full frame at `time` seconds of the chip's clock.
    virtual LineFrame frame(double time, bool cdmIfCds0, bool cdmIfCds1) = 0;

    // A reduced frame: clock pulses given by hand and a CDM; nothing is read back.
    virtual void reducedFrame(bool cdm) = 0;

    // Level of SL between frames: 1 when the slaves are ready.
    virtual bool idleLevel() const = 0;
};

}  // namespace sim::kq3
