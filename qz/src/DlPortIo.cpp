/*
 * Reaches the parallel port through a driver library: every read and write first goes through
 * bind(), which loads the library once per object and keeps the outcome in state_.
 */
#include "qz/src/DlPortIo.h"

#include <cstring>

namespace {

template <typename Fn>
Fn functionAt(void* address) {
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(address));
    std::memcpy(&fn, &address, sizeof(fn));
    return fn;
}

constexpr uint8_t kOpenPort = 0xFF;

}  // namespace

bool DlPortIo::bind() {
    if (state_ == State::Unbound) {
        // Set before the attempt, so a failed load or an absent function leaves Missing behind and
        // later calls don't try again.
        state_ = State::Missing;
        if (module_.open(kLibraryName)) {
            write_ = functionAt<WriteFn>(module_.symbol(kWriteFunction));
            read_ = functionAt<ReadFn>(module_.symbol(kReadFunction));
            if (write_ != nullptr && read_ != nullptr) {
                state_ = State::Bound;
            } else {
                write_ = nullptr;
                read_ = nullptr;
                module_.close();
            }
        }
    }
    return state_ == State::Bound;
}

void DlPortIo::writePort(uint32_t port, uint8_t value) {
    if (bind()) {
        write_(port, value);
    }
}

uint8_t DlPortIo::readPort(uint32_t port) { return bind() ? read_(port) : kOpenPort; }

bool DlPortIo::driverPresent() {
    DlPortIo probe;
    return probe.bind();
}
