#pragma once
// Both emulated adapters at once, each with its own BiSS slave chain: a KQ3 chip model on FTDI
// adapter 0 and a KQ4U device beneath the real libusb. Channel n of a connection is slave n of
// the chain, position 0 first. Every test ends with no misuse of either model.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ConnectionFixture.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulatorControl.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/kq4u/Kq4Registers.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"

namespace connection_test {

inline constexpr uint32_t kq3uInterface = 4;
inline constexpr uint32_t kq4uInterface = 5;
inline constexpr uint32_t ftdiAdapter = 0;

class EmulatedAdapters : public ConnectionTest {
protected:
    using Change = std::function<void(biss_sim::SlaveChain&)>;

    void SetUp() override {
        ConnectionTest::SetUp();
        ftemu_reset();
        attachSlaves(1);
        kq4u = std::make_unique<sim::kq4u::Kq4uDevice>(testbed);
        kq4u->attachSlaves(1);
    }

    void TearDown() override {
        ConnectionTest::TearDown();
        EXPECT_EQ(chip.misuseCount(), 0u);
        EXPECT_EQ(ftemu_protocol_error_count(), 0u) << ftemu_protocol_error(0);
        if (kq4u) {
            EXPECT_EQ(kq4u->busyMisuseCount(), 0u);
            EXPECT_EQ(kq4u->usbDevice().checkSettled(), "");
        }
        sim::kq3::detachFromAdapter(ftdiAdapter);
        ftemu_reset();
    }

    // A chain of count slaves on both adapters.
    void attachSlaves(unsigned count) {
        chain = std::make_shared<biss_sim::SlaveChain>(count);
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        device = std::make_unique<sim::kq3::Kq3SpiDevice>(chip);
        sim::kq3::attachToAdapter(ftdiAdapter, *device);
        if (kq4u) {
            kq4u->attachSlaves(count);
        }
    }

    // A new KQ4U adapter in place of the old one.
    void replaceKq4u(sim::kq4u::Kq4uOptions options, unsigned slaves = 1) {
        kq4u.reset();
        kq4u = std::make_unique<sim::kq4u::Kq4uDevice>(testbed, std::move(options));
        kq4u->attachSlaves(slaves);
    }

    void withSlaves(uint32_t interfaceType, const Change& change) {
        if (interfaceType == kq3uInterface) {
            change(*chain);
        } else {
            kq4u->withSlaves(change);
        }
    }

    uint64_t framesOnTheLine(uint32_t interfaceType) {
        uint64_t frames = 0;
        withSlaves(interfaceType, [&frames](biss_sim::SlaveChain& c) { frames = c.frameCount(); });
        return frames;
    }

    // A master register as the model holds it.
    uint8_t chipRegister(uint32_t interfaceType, uint8_t address) {
        return interfaceType == kq3uInterface ? chip.peek(address) : kq4u->registers()[address];
    }

    ftemu_adapter_state ftdiState() {
        ftemu_adapter_state state{};
        ftemu_get_adapter_state(ftdiAdapter, &state);
        return state;
    }

    uint32_t comParam(uint32_t handle, uint32_t id) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(BISS_GetComParam(handle, id, &value), 0);
        return value;
    }

    uint32_t interfaceOf(uint32_t handle) {
        uint32_t type = 0xDEAD;
        EXPECT_EQ(BISS_GetInterface(handle, &type), 0);
        return type;
    }

    std::string interfaceInfo(uint32_t handle, uint32_t index) {
        char text[BISS_INTERFACE_INFO_TEXT_SIZE + 1] = {};
        EXPECT_EQ(BISS_GetInterfaceInfo(handle, index, text), 0);
        return text;
    }

    // Slaves 0..count-1 as the models' slaves send: 26 data bits (position, nE, nW) and an
    // inverted CRC-6 of polynomial 0x43; then master setup and start.
    void configureSlaves(uint32_t handle, unsigned count, uint32_t totalLength = 32) {
        for (uint32_t n = 0; n < count; ++n) {
            ASSERT_EQ(BISS_SetFrameParam(handle, n, eBISS_FRAME_CRC_POLYNOMIAL, 0x43), 0);
            ASSERT_EQ(BISS_SetFrameParam(handle, n, eBISS_FRAME_CRC_INVERTED, 1), 0);
            ASSERT_EQ(BISS_SetFrameParam(handle, n, eBISS_FRAME_TOTAL_LENGTH, totalLength), 0);
        }
        ASSERT_EQ(BISS_WriteMasterParams(handle), 0);
        ASSERT_EQ(BISS_InitBissComm(handle), 0);
    }

    sim::usb::UsbTestbed testbed;
    std::unique_ptr<sim::kq4u::Kq4uDevice> kq4u;
    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip chip;
    std::unique_ptr<sim::kq3::Kq3SpiDevice> device;
};

// The same test on the KQ3U and on the KQ4U adapter.
class OnEachAdapter : public EmulatedAdapters, public testing::WithParamInterface<uint32_t> {
protected:
    uint32_t type() const { return GetParam(); }
    uint32_t select() {
        const uint32_t h = openConnection();
        EXPECT_EQ(BISS_SetInterface(h, type(), ""), 0);
        return h;
    }
    // Bits read for channel 1 minus 1, as the chip holds it: the KQ3 checks the CRC itself, the
    // KQ4 (no hardware polynomials) reads it with the data.
    uint32_t firstChannelLength() {
        return type() == kq3uInterface ? chip.peek(0xC0) & 0x3Fu
                                       : sim::kq4u::channelConfig(kq4u->registers(), 1).length;
    }
};

inline std::string adapterName(const testing::TestParamInfo<uint32_t>& info) {
    return info.param == kq3uInterface ? "Kq3u" : "Kq4u";
}

}  // namespace connection_test
