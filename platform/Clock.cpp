#include "platform/Clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

namespace {
RecordedSleeps* recorder = nullptr;
}

void sleepMilliseconds(uint32_t milliseconds) {
    if (recorder != nullptr) {
        recorder->pauses_.push_back(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t clockMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t coarseClockMilliseconds() {
    timespec t{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) {
        return clockMilliseconds();
    }
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

RecordedSleeps::RecordedSleeps() : previous_(recorder) { recorder = this; }

RecordedSleeps::~RecordedSleeps() { recorder = previous_; }

size_t RecordedSleeps::count(uint32_t milliseconds) const {
    return static_cast<size_t>(std::count(pauses_.begin(), pauses_.end(), milliseconds));
}

}  // namespace platform
