#pragma once
// Sleeping and the process clock for time-outs.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

void sleepMilliseconds(uint32_t milliseconds);

// Monotonic milliseconds since an arbitrary start; only differences count.
uint64_t clockMilliseconds();
// The same clock to within a few milliseconds, at a fraction of the cost: for time limits
// of half a second and more checked after every poll of a tight loop.
uint64_t coarseClockMilliseconds();

// While one lives, sleepMilliseconds records each pause here and returns at once, so that
// tests of code that pauses run fast and see the pauses asked for. The newest one records.
class RecordedSleeps {
public:
    RecordedSleeps();
    ~RecordedSleeps();
    RecordedSleeps(const RecordedSleeps&) = delete;
    RecordedSleeps& operator=(const RecordedSleeps&) = delete;

    const std::vector<uint32_t>& pauses() const { return pauses_; }
    // How many pauses of exactly that length were asked for.
    size_t count(uint32_t milliseconds) const;

private:
    friend void sleepMilliseconds(uint32_t milliseconds);

    std::vector<uint32_t> pauses_;
    RecordedSleeps* previous_;
};

}  // namespace platform
