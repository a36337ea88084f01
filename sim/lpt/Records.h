/*
 * Appends port and register accesses to lists that stop growing at a limit while their counters
 * run on, and collects misuse texts without a limit. Clearing empties the lists and zeroes the
 * counters together.
 */
#pragma once
// What the emulator keeps for the tests: port accesses, decoded register accesses, misuse.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/lpt/LptEmulatorControl.h"

namespace lptemu {

struct Records {
    static constexpr std::size_t kLimit = std::size_t{1} << 20;

    std::vector<lptemu_access> accesses;
    uint32_t accessCount = 0;
    std::vector<lptemu_register_access> registerAccesses;
    uint32_t registerAccessCount = 0;
    std::vector<std::string> misuse;

    void access(bool write, uint32_t port, uint8_t value) {
        ++accessCount;
        // Past 1048576 entries the oldest stay and new ones are only counted.
        if (accesses.size() < kLimit) {
            accesses.push_back({write ? 1 : 0, port, value});
        }
    }
    void registerAccess(bool write, uint8_t command, uint8_t address, uint8_t value) {
        ++registerAccessCount;
        if (registerAccesses.size() < kLimit) {
            registerAccesses.push_back({write ? 1 : 0, command, address, value});
        }
    }
    // No counter goes with this list; its size is the misuse count.
    void misused(std::string what) { misuse.push_back(std::move(what)); }
    void clear() {
        accesses.clear();
        accessCount = 0;
        registerAccesses.clear();
        registerAccessCount = 0;
        misuse.clear();
    }
};

}  // namespace lptemu
