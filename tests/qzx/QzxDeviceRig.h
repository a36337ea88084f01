#pragma once
// The QZX device object over both emulated adapters with QZX chip models on their slave lines:
// the device with its detection records open, and the rig that opens it on the adapter under
// test (the test parameter).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qzx/QZX.h"
#include "sim/qzx/QzxChip.h"
#include "tests/biss/connection/EmulatedAdapters.h"

namespace qzx_test {

using connection_test::kq3uInterface;
using connection_test::kq4uInterface;
using sim::qzx::QzxChip;

// The device object with its per-slave detection records open to the tests.
class Device : public QZXClass {
public:
    using QZXClass::ucaSlaveReg19;
    using QZXClass::ucaSlaveReg20;
    using QZXClass::ucaSlaveReg28;

    uint32_t cfgValue(uint32_t index) const {
        uint32_t value = 0xDEAD;
        eGetCfgValue(index, &value);
        return value;
    }
    uint32_t internalValue(uint32_t index) const {
        uint32_t value = 0xDEAD;
        eGetInternalValue(index, &value);
        return value;
    }
    uint32_t ram(uint32_t address) const {
        uint32_t value = 0xDEAD;
        eGetRamValue(address, &value);
        return value;
    }
    uint32_t frameParam(uint32_t slave, uint32_t type) const {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(BISS_GetFrameParam(ulBissHandle, slave, type, &value), 0);
        return value;
    }
    uint32_t biSSInterface() const {
        uint32_t type = 0xDEAD;
        EXPECT_EQ(BISS_GetInterface(ulBissHandle, &type), 0);
        return type;
    }
};

class QzxDeviceRig : public connection_test::EmulatedAdapters, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        EmulatedAdapters::SetUp();
        attachChips(1);
        // The KQ3 model's own identification (0x02) is no master the device layer takes.
        chip.setIdentification(0x47, 1);
    }

    void TearDown() override {
        device.reset();
        // The sensor configuration's 229 := 0xC0 sets bit 7 of 0xE5, which the KQ3 model holds reserved.
        EXPECT_EQ(chip.counters().reservedBitWrites, expectedReservedWrites);
        chip.resetCounters();
        EmulatedAdapters::TearDown();
    }

    void attachChips(unsigned count, biss_sim::SlaveIds ids = biss_sim::SlaveIds::chainOrder) {
        chain = std::make_shared<biss_sim::SlaveChain>(count, ids);
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        device3 = std::make_unique<sim::kq3::Kq3SpiDevice>(chip);
        sim::kq3::attachToAdapter(connection_test::ftdiAdapter, *device3);
        kq4u->attachSlaves(count, ids);
        attachQzx(count);
    }

    void replaceKq4u(sim::kq4u::Kq4uOptions options) {
        EmulatedAdapters::replaceKq4u(std::move(options), static_cast<unsigned>(kq3Chips.size()));
        attachQzx(static_cast<unsigned>(kq3Chips.size()));
    }

    void attachQzx(unsigned count) {
        kq3Chips.clear();
        kq4Chips.clear();
        for (unsigned i = 0; i < count; ++i) {
            kq3Chips.push_back(QzxChip::attachTo(chain->slave(i)));
        }
        kq4u->withSlaves([&](biss_sim::SlaveChain& c) {
            for (unsigned i = 0; i < count; ++i) {
                kq4Chips.push_back(QzxChip::attachTo(c.slave(i)));
            }
        });
    }

    // Runs change on chip i of the adapter under test, inside the KQ4U's lock when needed.
    void withQzx(unsigned i, const std::function<void(QzxChip&, biss_sim::Slave&)>& change) {
        withSlaves(GetParam(), [&](biss_sim::SlaveChain& c) {
            change(GetParam() == kq3uInterface ? *kq3Chips[i] : *kq4Chips[i], c.slave(i));
        });
    }

    void setIdentification(uint8_t version, uint8_t revision) {
        if (GetParam() == kq3uInterface) {
            chip.setIdentification(version, revision);
        } else {
            sim::kq4u::Kq4uOptions options;
            options.version = version;
            options.revision = revision;
            replaceKq4u(options);
        }
    }

    void forgetRegisterE2() {
        if (GetParam() == kq3uInterface) {
            chip.setForgetRegisterE2(true);
        } else {
            sim::kq4u::Kq4uOptions options;
            options.forgetRegisterE2 = true;
            replaceKq4u(options);
        }
    }

    // Opens the device on the adapter under test with a master it accepts.
    void openDevice() {
        device = std::make_unique<Device>();
        ASSERT_EQ(device->eOpen(), 0);
    }

    // Selection that passes; its sensor configuration runs before the interface counts.
    void select() { ASSERT_EQ(device->eSetInterface(GetParam(), ""), 0); }
    // A sensor configuration with the interface selected writes 229 := 0xC0 once.
    void countSelection() {
        if (GetParam() == kq3uInterface) {
            ++expectedReservedWrites;
        }
    }

    // Selected and the chip data read, as a host does it first.
    void openAndReadChip() {
        openDevice();
        select();
        ASSERT_EQ(device->eReadVersion(), 0);
        ASSERT_EQ(device->eReadParams(), 0);
        // Detection and the configuration read ran in register access mode.
    }

    // Bytes and packages the host sent to either adapter so far.
    size_t traffic() {
        return ftemu_written_length(connection_test::ftdiAdapter) + kq4u->registerWrites().size() +
               kq4u->outPackages().size();
    }

    uint32_t reads96(unsigned i) {
        uint32_t reads = 0;
        withQzx(i, [&reads](QzxChip&, biss_sim::Slave& s) {
            for (const auto& r : s.accessLog()) {
                reads += r.kind == biss_sim::RegisterAccessRecord::Kind::read && r.address == 96 ? 1 : 0;
            }
        });
        return reads;
    }

    std::unique_ptr<sim::kq3::Kq3SpiDevice> device3;
    std::vector<std::shared_ptr<QzxChip>> kq3Chips;
    std::vector<std::shared_ptr<QzxChip>> kq4Chips;
    std::unique_ptr<Device> device;
    uint32_t expectedReservedWrites = 0;
};

inline std::string adapterName(const ::testing::TestParamInfo<uint32_t>& info) {
    return info.param == kq3uInterface ? std::string("Kq3u") : std::string("Kq4u");
}

}  // namespace qzx_test
