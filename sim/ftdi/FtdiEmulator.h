#pragma once
// C++ views of the emulator's control API for tests and benchmarks.

#include "sim/ftdi/FtdiEmulatorControl.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ftemu {

struct Call {
    std::string function;
    std::string text;
    uint32_t adapter = 0;
    uint32_t status = 0;
    std::vector<uint64_t> args;
    uint32_t result = 0;
    std::vector<uint8_t> data;
    bool roundTrip = false;
};

inline Call call(uint32_t index) {
    ftemu_call raw{};
    Call result;
    if (ftemu_get_call(index, &raw) == 0) {
        return result;
    }
    result.function = raw.function;
    result.text = raw.text;
    result.adapter = raw.adapter;
    result.status = raw.status;
    result.args.assign(raw.args, raw.args + raw.argc);
    result.result = raw.result;
    result.roundTrip = raw.round_trip != 0;
    result.data.resize(raw.data_length);
    ftemu_call_data(index, result.data.data(), raw.data_length);
    return result;
}

inline std::vector<Call> calls() {
    std::vector<Call> all;
    const uint32_t count = ftemu_call_count();
    all.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        all.push_back(call(i));
    }
    return all;
}

inline std::vector<Call> calls(const std::string& function) {
    std::vector<Call> matching;
    for (auto& c : calls()) {
        if (c.function == function) {
            matching.push_back(std::move(c));
        }
    }
    return matching;
}

// How many calls of the function were recorded, without copying their data.
inline uint32_t callCount(std::string_view function) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < ftemu_call_count(); ++i) {
        ftemu_call raw{};
        ftemu_get_call(i, &raw);
        n += std::string_view(raw.function) == function ? 1u : 0u;
    }
    return n;
}

// How many recorded calls cost a USB round trip.
inline uint32_t roundTrips() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < ftemu_call_count(); ++i) {
        ftemu_call raw{};
        ftemu_get_call(i, &raw);
        n += raw.round_trip;
    }
    return n;
}

inline std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto& c : calls()) {
        names.push_back(c.function);
    }
    return names;
}

// The bytes of each FT_Write, in order.
inline std::vector<std::vector<uint8_t>> writes() {
    std::vector<std::vector<uint8_t>> all;
    for (auto& c : calls("FT_Write")) {
        all.push_back(std::move(c.data));
    }
    return all;
}

inline std::vector<uint8_t> written(uint32_t adapter = 0) {
    std::vector<uint8_t> bytes(ftemu_written_length(adapter));
    ftemu_written_bytes(adapter, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

inline std::vector<std::string> protocolErrors() {
    std::vector<std::string> errors;
    for (uint32_t i = 0; i < ftemu_protocol_error_count(); ++i) {
        errors.emplace_back(ftemu_protocol_error(i));
    }
    return errors;
}

inline ftemu_adapter_state state(uint32_t adapter = 0) {
    ftemu_adapter_state s{};
    ftemu_get_adapter_state(adapter, &s);
    return s;
}

inline std::vector<ftemu_bus_event> busEvents(uint32_t adapter = 0) {
    std::vector<ftemu_bus_event> events(ftemu_bus_event_count(adapter));
    for (uint32_t i = 0; i < events.size(); ++i) {
        ftemu_get_bus_event(adapter, i, &events[i]);
    }
    return events;
}

}  // namespace ftemu
