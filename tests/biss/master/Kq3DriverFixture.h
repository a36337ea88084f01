#pragma once
// The KQ3 driver on its SPI link, over the FTDI emulator with the KQ3 chip model
// behind the chip select and a BiSS slave chain on the chip's line.

#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "usb/FtdiMPSSE.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kq3test {

constexpr uint32_t kAdapter = 0;

class Kq3DriverTest : public ::testing::Test {
protected:
    explicit Kq3DriverTest(unsigned slaves = 1) : chain(std::make_shared<biss_sim::SlaveChain>(slaves)) {}

    void SetUp() override {
        ftemu_reset();
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        device = std::make_unique<sim::kq3::Kq3SpiDevice>(chip);
        sim::kq3::attachToAdapter(kAdapter, *device);
        engine = std::make_unique<usb::FtdiMPSSE>();
        link = std::make_unique<biss::master::FtdiMpsseKq3RegisterCommunication>(*engine);
        link->init();
        kq3 = std::make_unique<biss::master::Kq3>(link.get());
        ftemu_clear_records();
    }

    void TearDown() override {
        kq3.reset();
        link.reset();
        engine.reset();
        EXPECT_EQ(chip.misuseCount(), 0u) << misuseText();
        EXPECT_EQ(ftemu_protocol_error_count(), 0u) << ftemu_protocol_error(0);
        sim::kq3::detachFromAdapter(kAdapter);
        ftemu_reset();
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

    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip chip;
    std::unique_ptr<sim::kq3::Kq3SpiDevice> device;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<biss::master::FtdiMpsseKq3RegisterCommunication> link;
    std::unique_ptr<biss::master::Kq3> kq3;
};

}  // namespace kq3test
