#pragma once
// The KQ3 driver on its SPI link, over the FTDI emulator with the KQ3 chip model
// behind the chip select and a BiSS slave chain on the chip's line.

#include "Kq3EmulatedRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace kq3test {

class Kq3DriverTest : public ::testing::Test, public Kq3EmulatedRig {
protected:
    explicit Kq3DriverTest(unsigned slaves = 1) : Kq3EmulatedRig(slaves) {}

    void SetUp() override {
        open();
        ftemu_clear_records();
    }

    void TearDown() override {
        closeDriver();
        EXPECT_EQ(chip.misuseCount(), 0u) << misuseText();
        EXPECT_EQ(ftemu_protocol_error_count(), 0u) << ftemu_protocol_error(0);
        detachChip();
    }

    std::string misuseText() const {
        const sim::kq3::Kq3Counters c = chip.counters();
        return "startedWhileBusy " + std::to_string(c.framesStartedWhileBusy) + ", conflictingStarts " +
               std::to_string(c.conflictingStarts) + ", scdataReadsWhileBusy " + std::to_string(c.scdataReadsWhileBusy) +
               ", configWritesWhileBusy " + std::to_string(c.configWritesWhileBusy) + ", readOnlyWrites " +
               std::to_string(c.readOnlyWrites) + ", reservedBitWrites " + std::to_string(c.reservedBitWrites) +
               ", maForcedWhileBusy " + std::to_string(c.maForcedWhileBusy) + ", agsOverruns " +
               std::to_string(c.agsOverruns);
    }

    uint8_t reg(uint8_t address) const { return chip.peek(address); }

    // The chip's data channel block 0xC0..0xCB.
    std::array<uint8_t, 12> channelBlock() const {
        std::array<uint8_t, 12> block{};
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = chip.peek(static_cast<uint8_t>(0xC0 + i));
        }
        return block;
    }
};

}  // namespace kq3test
