#pragma once
// The parallel-port driver library, bound on first use: its two port functions.

#include <cstdint>

#include "platform/DynamicLibrary.h"

class DlPortIo {
public:
    static constexpr const char* kLibraryName = "libdlportio.so";
    static constexpr const char* kWriteFunction = "DlPortWritePortUchar";
    static constexpr const char* kReadFunction = "DlPortReadPortUchar";

    // Loads the library and binds both functions at the first call; true once both are
    // bound. A library without them counts as missing, as no library at all does.
    bool bind();
    // Without the driver a write goes nowhere and a read gives 0xFF, as a port with
    // nothing behind it does.
    void writePort(uint32_t port, uint8_t value);
    uint8_t readPort(uint32_t port);

    // Whether the driver is there to be bound, for an interface selection to refuse early.
    static bool driverPresent();

private:
    using WriteFn = void (*)(uint32_t, uint8_t);
    using ReadFn = uint8_t (*)(uint32_t);

    enum class State : uint8_t { Unbound, Bound, Missing };

    platform::DynamicLibrary module_;
    WriteFn write_ = nullptr;
    ReadFn read_ = nullptr;
    State state_ = State::Unbound;
};
