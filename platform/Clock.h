#pragma once
// Sleeping and the process clock for time-outs.

#include <cstdint>

namespace platform {

void sleepMilliseconds(uint32_t milliseconds);

// Monotonic milliseconds since an arbitrary start; only differences count.
uint64_t clockMilliseconds();

}  // namespace platform
