#pragma once
// Connections opened through the BISS_* functions and closed again after each test.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "tests/biss/connection/HandleSnapshot.h"

namespace connection_test {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core().handles.connections.empty()); }

    void TearDown() override {
        std::vector<int> open;
        for (const auto& entry : core().handles.connections) {
            open.push_back(entry.first);
        }
        for (const int handle : open) {
            BISS_Close(static_cast<uint32_t>(handle));
        }
    }

    static uint32_t openConnection() {
        uint32_t handle = 0;
        EXPECT_EQ(BISS_Open(&handle), 0);
        return handle;
    }
};

// Code, category and details the status holds after the last call.
struct StatusSeen {
    int code;
    int category;
    std::string details;
};
inline StatusSeen status() { return {core().status.code, core().status.category, core().status.details}; }

// BISS_ReadSCD into canaried arrays and words, so that what the call did not write shows.
inline constexpr uint32_t canary = 0xC0FFEE11;

struct ScdResult {
    int code;
    std::array<uint32_t, 9> high;
    std::array<uint32_t, 9> low;
    uint32_t crcStatus;
    uint32_t done;
};

inline ScdResult readScd(uint32_t handle, uint32_t withRegisterAccess = 0) {
    ScdResult r{};
    r.high.fill(canary);
    r.low.fill(canary);
    r.crcStatus = canary;
    r.done = canary;
    r.code = BISS_ReadSCD(handle, r.high.data(), r.low.data(), &r.crcStatus, withRegisterAccess, &r.done);
    return r;
}

}  // namespace connection_test
