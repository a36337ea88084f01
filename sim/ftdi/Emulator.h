#pragma once
// The emulator's process-wide state: adapters, call recorder, fault plan and
// protocol errors. One instance lives in the loaded library.

#include "sim/ftdi/MpsseAdapter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ftemu {

struct CallRecord {
    std::string function;
    std::string text;
    uint32_t adapter = UINT32_MAX;
    uint32_t status = 0;
    std::vector<uint64_t> args;
    uint32_t result = 0;
    std::vector<uint8_t> data;
    bool roundTrip = false;
};

// Copies text into a caller's buffer of `capacity` bytes, cut to fit and NUL-ended;
// a null target is left alone.
void copyText(char* target, std::size_t capacity, const std::string& text);

class Emulator {
public:
    static Emulator& instance();

    void reset();

    std::vector<std::unique_ptr<MpsseAdapter>> adapters;
    uint32_t libraryVersion = 0x00010428;
    std::vector<CallRecord> calls;
    std::vector<std::string> protocolErrors;

    MpsseAdapter* adapter(uint32_t index);
    // The open adapter behind a handle, or null.
    MpsseAdapter* fromHandle(void* handle, uint32_t* index);
    void* newHandle(MpsseAdapter& adapter);

    // Fault plan; each check consumes one call of the plan.
    void failCalls(const std::string& function, uint32_t skip, uint32_t count, uint32_t status);
    // Status the next call of `function` must return, 0 when it runs normally.
    uint32_t plannedFailure(const std::string& function);
    void shortWrite(uint32_t skip, uint32_t bytes) { shortWrites_.push_back({skip, bytes}); }
    void shortRead(uint32_t skip, uint32_t bytes) { shortReads_.push_back({skip, bytes}); }
    // Byte limit of this write or read (UINT32_MAX for none).
    uint32_t writeLimit() { return limit(shortWrites_); }
    uint32_t readLimit() { return limit(shortReads_); }

private:
    struct Rule {
        std::string function;
        uint32_t skip;
        uint32_t count;
        uint32_t status;
    };
    struct Short {
        uint32_t skip;
        uint32_t bytes;
    };
    static uint32_t limit(std::vector<Short>& plan);

    std::vector<Rule> rules_;
    std::vector<Short> shortWrites_;
    std::vector<Short> shortReads_;
    uintptr_t nextSession_ = 0x1000;
};

}  // namespace ftemu
