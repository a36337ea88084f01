#pragma once
// Fixtures for the tests that run the FTDI transport against the emulator.

#include "sim/ftdi/FtdiEmulator.h"
#include "sim/ftdi/SpiDevice.h"
#include "usb/FtdiMPSSE.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ftdi_test {

using Bytes = std::vector<uint8_t>;

// Every test starts from a freshly reset emulator and, unless it provokes
// faults on purpose, ends without a single MPSSE protocol error.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override { ftemu_reset(); }
    void TearDown() override {
        if (expectCleanProtocol) {
            EXPECT_THAT(ftemu::protocolErrors(), ::testing::IsEmpty());
        }
        ftemu_reset();
    }
    bool expectCleanProtocol = true;
};

// An opened engine; the records start after its construction.
class EngineTest : public EmulatorTest {
protected:
    void SetUp() override {
        EmulatorTest::SetUp();
        engine = std::make_unique<usb::FtdiMPSSE>();
        ftemu_clear_records();
    }
    void TearDown() override {
        engine.reset();
        EmulatorTest::TearDown();
    }
    std::unique_ptr<usb::FtdiMPSSE> engine;
};

// Answers every clocked byte with the next number of a counter, so that the
// order of replies shows.
class CountingDevice : public ftemu::SpiDevice {
public:
    void select(uint64_t) override { ++selections; }
    void deselect(uint64_t) override {}
    uint8_t exchange(const ftemu::SpiBits& bits) override {
        received.push_back(bits.mosi);
        modes.push_back(bits.clocking.mode);
        return next++;
    }
    uint8_t next = 0;
    int selections = 0;
    Bytes received;
    std::vector<int> modes;
};

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes repeat(const Bytes& part, std::size_t times) {
    Bytes all;
    for (std::size_t i = 0; i < times; ++i) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline std::vector<std::size_t> writeSizes() {
    std::vector<std::size_t> sizes;
    for (const auto& w : ftemu::writes()) {
        sizes.push_back(w.size());
    }
    return sizes;
}

}  // namespace ftdi_test
