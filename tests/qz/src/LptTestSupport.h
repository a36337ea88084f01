/*
 * Copies the emulator's access, register and misuse records into vectors that tests compare with
 * literal sequences. W and R build the expected entries, and serialClocks works on a copied log to
 * count the bits of a serial transfer. Each copy is a snapshot, so accesses made later do not
 * appear in it.
 */
#pragma once
// Reading the parallel-port emulator's records in tests.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/lpt/LptEmulatorControl.h"

namespace lpttest {

struct PortAccess {
    bool write;
    uint32_t port;
    uint8_t value;  // a read's value is not compared
    bool operator==(const PortAccess& o) const {
        return write == o.write && port == o.port && (!write || value == o.value);
    }
};

// The value is cast to int because a uint8_t would be printed as a character. The stream is set
// back to decimal at the end for whatever is printed next.
inline std::ostream& operator<<(std::ostream& os, const PortAccess& a) {
    return os << (a.write ? "W " : "R ") << std::hex << a.port << " " << int(a.value) << std::dec;
}

constexpr PortAccess W(uint32_t port, uint8_t value) { return {true, port, value}; }
constexpr PortAccess R(uint32_t port) { return {false, port, 0}; }

inline std::vector<PortAccess> accesses() {
    std::vector<PortAccess> all;
    for (uint32_t i = 0; i < lptemu_access_count(); ++i) {
        lptemu_access a{};
        lptemu_get_access(i, &a);
        all.push_back({a.write != 0, a.port, a.value});
    }
    return all;
}

inline std::vector<lptemu_register_access> registerAccesses() {
    std::vector<lptemu_register_access> all;
    for (uint32_t i = 0; i < lptemu_register_access_count(); ++i) {
        lptemu_register_access a{};
        lptemu_get_register_access(i, &a);
        all.push_back(a);
    }
    return all;
}

inline std::vector<std::string> misuse() {
    std::vector<std::string> all;
    for (uint32_t i = 0; i < lptemu_misuse_count(); ++i) {
        all.emplace_back(lptemu_misuse(i));
    }
    return all;
}

// Bit clocks of a serial transfer: control writes that clear bit 0 after one that set it.
inline uint32_t serialClocks(const std::vector<PortAccess>& log, uint32_t control) {
    uint32_t clocks = 0;
    bool set = false;
    for (const PortAccess& a : log) {
        if (a.write && a.port == control) {
            const bool now = (a.value & 0x01) != 0;
            // Bit 2 must be clear as well, so the closing 0x27, 0x26 of a serial read is not
            // counted as a clock although bit 0 falls there. For 0x23, 0x22 the count goes up by
            // one.
            clocks += set && !now && (a.value & 0x04) == 0 ? 1 : 0;
            set = now;
        }
    }
    return clocks;
}

}  // namespace lpttest
