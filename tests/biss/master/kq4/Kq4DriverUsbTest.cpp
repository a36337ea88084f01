// The KQ4 driver end to end: libusb, the emulated KQ4U/KQ5U adapter with its KQ4 chip
// model, and BiSS-C slaves on the chip's line. Both driver classes run the same cases.

#include "biss/master/kq4/Kq4.h"
#include "biss/master/kq4/Kq4uUsbController.h"

#include "foundation/CommunicationInterfaceException.h"
#include "tests/foundation/ExceptionMessage.h"
#include "tests/biss/master/ChannelBorders.h"
#include "sim/kq4u/Kq4Registers.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using biss::master::Kq4;
using biss::master::Kq4_Kq5u;
using biss::master::controller::Kq4uUsbController;
using Bytes = std::vector<unsigned char>;
namespace kq4u = biss::master::controller::kq4u_usb_controller;

// One row of the parameter table at the end of the file: which adapter is emulated and which
// driver class talks to it. `product` selects the emulated device and the USB product ID, while
// `kq5u` selects the driver class and the expected register values, so the two have to be set to
// match.
struct DriverKind {
    char const* name;
    sim::kq4u::Kq4uProduct product;
    bool kq5u;
};

// Builds a fresh stack per test: testbed, emulated adapter, controller, driver. Each layer is
// constructed from the one before it, except that the controller is given the vendor and product
// IDs of the adapter instead of a pointer to it.
class Kq4DriverUsbTest : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override {
        sim::kq4u::Kq4uOptions options;
        options.product = GetParam().product;
        adapter = std::make_unique<sim::kq4u::Kq4uDevice>(testbed, options);
        // The product ID has to follow the product chosen for the emulated adapter above, since
        // the ID is what the controller is given to find it by.
        controller = std::make_unique<Kq4uUsbController>(
            kq4u::VENDOR_ID, GetParam().product == sim::kq4u::Kq4uProduct::Kq5u ? kq4u::KQ5U_PRODUCT_ID
                                                                               : kq4u::KQ4U_PRODUCT_ID,
            "");
        // The driver receives a raw pointer while the fixture keeps ownership, so the controller
        // has to outlive the driver.
        driver = GetParam().kq5u ? std::unique_ptr<Kq4>(std::make_unique<Kq4_Kq5u>(controller.get()))
                                 : std::make_unique<Kq4>(controller.get());
    }

    // Tears down from the top layer to the bottom. The settled check sits between the controller
    // and the adapter: the controller has to be gone so that its USB clean-up is included, and the
    // adapter has to exist still to be asked.
    void TearDown() override {
        driver.reset();
        controller.reset();
        EXPECT_EQ(adapter->usbDevice().checkSettled(), "");
        adapter.reset();
    }

    // `count` slaves with the emulator's default sensor channel: 24 position bits,
    // nE, nW and an inverted CRC-6.
    void sensors(unsigned count) {
        // Channels are appended to the driver's list, so a test that calls this a second time has
        // to clear the list first; otherwise the channel count no longer matches the slaves.
        adapter->attachSlaves(count);
        adapter->withSlaves([count](biss_sim::SlaveChain& chain) {
            for (unsigned k = 0; k < count; ++k) {
                // Gives each slave a different position, so data in the wrong channel shows up:
                // slave 0 holds 0x10123, slave 1 holds 0x20123, slave 2 holds 0x30123.
                chain.slave(k).setPosition(0x10000 * (k + 1) + 0x123);
            }
        });
        for (unsigned k = 0; k < count; ++k) {
            // 26 bits are the 24 position bits plus nE and nW. 0x43 is binary 1000011, a
            // polynomial of degree 6, hence the CRC-6; XOR with all ones expresses the inversion.
            driver->addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
        }
        driver->initPhysicalDataChannel();
        driver->initCommunication();
    }

    // Held by value and declared first, so it exists before SetUp and is destroyed after the
    // layers that use it.
    sim::usb::UsbTestbed testbed;
    std::unique_ptr<sim::kq4u::Kq4uDevice> adapter;
    std::unique_ptr<Kq4uUsbController> controller;
    std::unique_ptr<Kq4> driver;
};

TEST_P(Kq4DriverUsbTest, DefaultsReachTheChip) {
    EXPECT_EQ(adapter->field("FREQS"), 4u);  // 2 MHz
    EXPECT_EQ(adapter->field("FREQAGS"), 124u);
    EXPECT_EQ(adapter->field("CFGCH1"), 1u);
    EXPECT_EQ(adapter->field("REGVERS"), 1u);
    // CFGCH1 is 1 before the loop, so this order changes the field at each step: 1 to 0, 0 to 2, 2
    // to 1. Starting with BiSS-C would pass even if the call did nothing.
    for (auto [protocol, cfgch1] : {std::pair{biss::Protocol::bissB, 0u}, std::pair{biss::Protocol::ssi, 2u},
                                    std::pair{biss::Protocol::bissC, 1u}}) {
        driver->setProtocol(protocol);
        EXPECT_EQ(adapter->field("CFGCH1"), cfgch1);
    }
    driver->configurePhysicalInterface(biss::PhysicalInterface::ttl);
    // The interface choice is checked in the flags of the last exchange the adapter saw, so one
    // has to take place after the setting.
    driver->readMasterRegister(0xEA);
    EXPECT_TRUE(adapter->lastFlags().ttl);
}

TEST_P(Kq4DriverUsbTest, PhysicalChannelsAsTheChipReceivedThem) {
    sensors(1);
    auto registers = adapter->registers();
    // The length field holds the length minus one: 26 bits are stored as 25, and with the enable
    // bit 0x40 the register reads 0x59.
    EXPECT_EQ(registers[0xC0], 0x40 | 25);  // ENSCD1, SCDLEN1 25
    // KQ4: SELCRCS1 with SCRCPOLY1 0x43; KQ5U: SCRCLEN1 6.
    EXPECT_EQ(registers[0xC1], GetParam().kq5u ? 0x06 : 0x80 | 0x21);
    EXPECT_EQ(registers[0xC4], 0x00);
}

TEST_P(Kq4DriverUsbTest, SingleFramesFromOneToThreeSlaves) {
    for (unsigned slaves = 1; slaves <= 3; ++slaves) {
        SCOPED_TRACE(slaves);
        // Drops the channels of the previous round, because sensors() appends; without this the
        // second round would have three channels for two slaves.
        driver->getDataChannels().clear();
        sensors(slaves);
        // The second read shows that a frame leaves the chip and the driver ready for the next
        // one.
        for (int repeat = 0; repeat < 2; ++repeat) {
            biss::SingleCycleDataFrame const frame = driver->readSingleCycleDataFrame();
            ASSERT_EQ(frame.dataChannels.size(), slaves);
            for (unsigned k = 0; k < slaves; ++k) {
                auto const& channel = frame.dataChannels[k];
                // The two status bits sit below the position. For slave 1 the raw value is 0x20123
                // << 2 | 3 = 0x8048F, and shifting right by 2 gives the position back.
                EXPECT_EQ(channel.data.get<std::uint32_t>(0) >> 2, 0x10000u * (k + 1) + 0x123) << "slave " << k;
                EXPECT_EQ(channel.data.get<std::uint32_t>(0) & 3u, 3u);  // nE, nW inactive
                EXPECT_TRUE(channel.crcOk);
                EXPECT_FALSE(channel.error);
            }
        }
    }
}

// Lengths of 8k + 1 bits take a register more than 8k; which CRCs the chip checks (by
// polynomial, or on the KQ5U by length, inverted only and beside the data in the
// channel's eight registers) and which the driver does.
TEST_P(Kq4DriverUsbTest, ChannelBordersDecodeAsTheSlaveSentThem) {
    sensors(1);
    // The helper gets a callback that applies a change to slave 0, so it can alter the slave
    // without knowing the adapter.
    channel_borders::expectSlavesOwnDataAndVerdict(
        *driver, [this](std::function<void(biss_sim::Slave&)> const& change) {
            adapter->withSlaves([&change](biss_sim::SlaveChain& chain) { change(chain.slave(0)); });
        },
        channel_borders::borderLengths());
}

TEST_P(Kq4DriverUsbTest, ErrorBitAndCrcFaultAreReported) {
    sensors(1);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).setError(true); });
    // nE is bit 1 and active low, so an error clears it: position 0x10123 then arrives as 0x4048D,
    // with nW in bit 0 still set.
    EXPECT_EQ(driver->readSingleCycleDataFrame().dataChannels.at(0).data.get<std::uint32_t>(0) & 2u, 0u);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        // The error is withdrawn together with setting the CRC fault, so the next frame differs
        // from a good one by its CRC alone.
        chain.slave(0).setError(false);
        chain.slave(0).faults().corruptDataCrc = true;
    });
    EXPECT_FALSE(driver->readSingleCycleDataFrame().dataChannels.at(0).crcOk);
    // The fault stays on until it is cleared. The good frame that follows shows that a failed CRC
    // verdict does not stick to later frames.
    adapter->withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).faults().corruptDataCrc = false; });
    EXPECT_TRUE(driver->readSingleCycleDataFrame().dataChannels.at(0).crcOk);
}

TEST_P(Kq4DriverUsbTest, ASilentSlaveGivesNoValidData) {
    sensors(1);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).faults().silent = true; });
    // Silence does not throw here: the frame still carries its one channel, so a caller has to
    // look at crcOk before using the data.
    biss::SingleCycleDataFrame const frame = driver->readSingleCycleDataFrame();
    ASSERT_EQ(frame.dataChannels.size(), 1u);
    EXPECT_FALSE(frame.dataChannels[0].crcOk);  // the chip saw no valid channel data
}

TEST_P(Kq4DriverUsbTest, SlaveRegistersWrittenAndReadBack) {
    sensors(1);
    for (std::size_t count : {1u, 2u, 7u, 64u}) {
        SCOPED_TRACE(count);
        Bytes data(count);
        for (std::size_t i = 0; i < count; ++i) {
            // The count is part of the pattern, so bytes left at the same addresses by an earlier
            // round cannot pass for new ones: register 0 gets 0x32 for count 1 and 0x33 for count
            // 2. Large sums wrap to a byte; for count 64 the last one is 302, stored as 0x2E.
            data[i] = static_cast<unsigned char>(0x31 + 3 * i + count);
        }
        EXPECT_EQ(driver->writeSlaveRegisters(0, 0x00, data), count);
        // Looks into the slave before reading back through the driver, so that matching mistakes
        // in writing and reading cannot cancel out.
        adapter->withSlaves([&](biss_sim::SlaveChain& chain) {
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(chain.slave(0).registerValue(static_cast<std::uint8_t>(i)), data[i]) << i;
            }
        });
        EXPECT_EQ(driver->readSlaveRegisters(0, 0x00, static_cast<unsigned char>(count)), data);
    }
}

TEST_P(Kq4DriverUsbTest, RegisterAccessOfTheSecondSlave) {
    sensors(2);
    EXPECT_EQ(driver->writeSlaveRegisters(1, 0x05, {0xA5, 0x5A}), 2u);
    EXPECT_EQ(driver->readSlaveRegisters(1, 0x05, 2), (Bytes{0xA5, 0x5A}));
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        // The value has to land in slave 1 and leave the same register of slave 0 alone, which
        // catches a slave ID that is ignored or off by one.
        EXPECT_EQ(chain.slave(1).registerValue(0x05), 0xA5);
        EXPECT_NE(chain.slave(0).registerValue(0x05), 0xA5);
    });
}

// The engine reports only its status bits. A slave that acknowledges and then refuses leaves
// a register error on frames that were fine: a failed register communication, not the access
// failure. A slave that does not answer leaves the frame error as well: the access failure
// with the address.
TEST_P(Kq4DriverUsbTest, RefusingAndSilentSlavesFailTheirOwnWay) {
    sensors(1);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).faults().refuseRegisterAccess = true; });
    for (auto const& access : {std::function<void()>([this] { driver->readSlaveRegisters(0, 0x00, 1); }),
                               std::function<void()>([this] { driver->writeSlaveRegisters(0, 0x00, {1}); })}) {
        // The access failure has its own handler ahead of the expected one, so it is told apart
        // even if the two exception types are related.
        try {
            access();
            ADD_FAILURE() << "the refused access succeeded";
        } catch (biss::exception::RegisterAccessFailed const& e) {
            ADD_FAILURE() << "refusal reported as an access failure: " << e.what();
        } catch (biss::exception::RegisterCommunicationFailed const& e) {
            EXPECT_STREQ(e.what(), "");
        }
    }
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        // Refusal is switched off so that silence is the one fault behind the next two failures.
        chain.slave(0).faults().refuseRegisterAccess = false;
        chain.slave(0).faults().silent = true;
    });
    EXPECT_EQ(qzx_test::messageOf<biss::exception::RegisterAccessFailed>(
                  [this] { driver->readSlaveRegisters(0, 0x1A, 1); }),
              "Read access fail to register address: 0x1A");
    // Address 0x05 also pins the zero padding of the message to two hex digits.
    EXPECT_EQ(qzx_test::messageOf<biss::exception::RegisterAccessFailed>(
                  [this] { driver->writeSlaveRegisters(0, 0x05, {1}); }),
              "Write access fail to register address: 0x05");
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        chain.slave(0).faults().silent = false;
        // Register 0x00 was the target of the refused write and 0x05 that of the unanswered one,
        // both with value 1; neither may have changed.
        EXPECT_NE(chain.slave(0).registerValue(0x00), 1);
        EXPECT_NE(chain.slave(0).registerValue(0x05), 1);
    });
}

TEST_P(Kq4DriverUsbTest, CommandsReachTheSlaves) {
    sensors(2);
    // The first argument is a bit mask of slaves: 0x02 has bit 1 set and addresses slave 1. A mask
    // of 0x00 is a broadcast, so command 2 reaches both slaves and slave 1 ends with 1, 2 in that
    // order.
    driver->sendCommand(0x02, 1);
    driver->sendCommand(0x00, 2);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        EXPECT_EQ(chain.slave(1).executedCommands(), (std::vector<std::uint8_t>{1, 2}));
        EXPECT_EQ(chain.slave(0).executedCommands(), (std::vector<std::uint8_t>{2}));
    });
}

TEST_P(Kq4DriverUsbTest, QueuedAccessesCompleteDuringFrameReads) {
    sensors(1);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        chain.slave(0).setRegisterValue(0x20, 0x11);
        chain.slave(0).setRegisterValue(0x21, 0x22);
    });
    std::vector<unsigned char> read;
    unsigned int written = 0;
    bool readDone = false;
    bool writeDone = false;
    // The start calls queue the access and return; the frame reads below carry it forward and lead
    // to the callbacks.
    driver->startAsynchronousReadSlaveRegisters(0, 0x20, 2, [&](std::vector<unsigned char> bytes) {
        read = std::move(bytes);
        readDone = true;
    });
    driver->startAsynchronousWriteSlaveRegisters(0, 0x30, {0x77}, [&](unsigned int bytes) {
        written = bytes;
        writeDone = true;
    });
    int frames = 0;
    // The frame limit turns an access that never finishes into a failed expectation instead of an
    // endless loop.
    while (!(readDone && writeDone) && frames < 400) {
        biss::SingleCycleDataFrame const frame = driver->readSingleCycleDataFrame();
        // Register traffic shares the frames with the sensor data, so the position has to stay
        // right in each frame while the accesses run.
        EXPECT_EQ(frame.dataChannels.at(0).data.get<std::uint32_t>(0) >> 2, 0x10123u);
        ++frames;
    }
    EXPECT_TRUE(readDone);
    EXPECT_TRUE(writeDone);
    EXPECT_EQ(read, (Bytes{0x11, 0x22}));
    EXPECT_EQ(written, 1u);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) { EXPECT_EQ(chain.slave(0).registerValue(0x30), 0x77); });
}

// CDMs of the single frames the driver started since the adapter's logs were cleared.
std::string singleFrameCdms(sim::kq4u::Kq4uDevice& adapter) {
    std::string cdms;
    for (auto const& [address, value] : adapter.registerWrites()) {
        // Keeps writes to the instruction register that set no bit outside the instruction field,
        // so a start combined with other control bits is left out.
        if (address == sim::kq4u::reg::instruction && (value & ~sim::kq4u::instr::INSTR_MASK) == 0) {
            // The instruction field begins at bit 1, hence the shift before comparing. The result
            // is one character per start in order: 1 or 0 for the CDM sent, d for any other
            // instruction.
            unsigned const instruction = (value & sim::kq4u::instr::INSTR_MASK) >> 1;
            cdms += instruction == sim::kq4u::instr::cdmOne ? '1'
                    : instruction == sim::kq4u::instr::cdmZero ? '0'
                                                                : 'd';
        }
    }
    return cdms;
}

TEST_P(Kq4DriverUsbTest, FlowLeftBehindBySynchronousCommandStartsAfterItsOwnIdleFrames) {
    sensors(1);
    unsigned int written = 0;
    Bytes read;
    bool readDone = false;
    driver->startAsynchronousWriteSlaveRegisters(0, 0x30, {0x66}, [&](unsigned int bytes) { written = bytes; });
    driver->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](std::vector<unsigned char> bytes) {
        read = std::move(bytes);
        readDone = true;
    });
    // The command first completes the queued write only; the read stays queued.
    driver->sendCommand(0x01, 3);
    EXPECT_EQ(written, 1u);
    EXPECT_FALSE(readDone);
    // Frames clocked for the synchronous command must not count as idle frames of the read, so the
    // log starts afresh here.
    adapter->clearLogs();
    int frames = 0;
    while (!readDone && frames < 400) {
        driver->readSingleCycleDataFrame();
        ++frames;
    }
    EXPECT_TRUE(readDone);
    // Reading 0x66 from the register the first access wrote also shows that the queue kept its
    // order.
    EXPECT_EQ(read, (Bytes{0x66}));
    // BiSS wants 14 frames with CDM 0 before the start bit of a new register communication.
    // Comparing the first 15 characters fails both when the read starts early and when it waits
    // longer than needed.
    EXPECT_EQ(singleFrameCdms(*adapter).substr(0, 15), std::string(14, '0') + "1");
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        EXPECT_EQ(chain.slave(0).executedCommands(), std::vector<std::uint8_t>{3});
    });
}

// With nothing queued behind it, the write has to finish and report through the frame reads alone.
TEST_P(Kq4DriverUsbTest, LoneQueuedWrite) {
    sensors(1);
    unsigned int written = 0;
    bool writeDone = false;
    driver->startAsynchronousWriteSlaveRegisters(0, 0x30, {0x77}, [&](unsigned int bytes) {
        written = bytes;
        writeDone = true;
    });
    int frames = 0;
    while (!writeDone && frames < 400) {
        driver->readSingleCycleDataFrame();
        ++frames;
    }
    // Printing the frame count tells a write that hit the limit of 400 from other failures.
    EXPECT_TRUE(writeDone) << frames;
    EXPECT_EQ(written, 1u);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) { EXPECT_EQ(chain.slave(0).registerValue(0x30), 0x77); });
}

TEST_P(Kq4DriverUsbTest, BurstsOfOneAndManyFrames) {
    sensors(2);
    for (unsigned int count : {1u, 10u}) {
        SCOPED_TRACE(count);
        std::vector<biss::SingleCycleDataFrame> const frames = driver->readSingleCycleDataFrames(count);
        ASSERT_EQ(frames.size(), count);
        for (biss::SingleCycleDataFrame const& frame : frames) {
            ASSERT_EQ(frame.dataChannels.size(), 2u);
            EXPECT_EQ(frame.dataChannels[1].data.get<std::uint32_t>(0) >> 2, 0x20123u);
            EXPECT_TRUE(frame.dataChannels[0].crcOk);
        }
        // Automatic frame start has to be off again after a burst of either length, so that the
        // next round begins with a chip that is not clocking frames by itself.
        EXPECT_EQ(adapter->field("AGS"), 0u);
    }
}

TEST_P(Kq4DriverUsbTest, UnpluggedMidBurst) {
    sensors(1);
    // The unplug is armed after the setup, so that it strikes while burst data is on its way to
    // the host.
    adapter->unplugAfterInBytes(1024 + 40);
    EXPECT_THROW(driver->readSingleCycleDataFrames(20), communication_interface::Exception);
    // A later call on the lost device has to fail with the same kind of exception, not return old
    // data.
    EXPECT_THROW(driver->readSingleCycleDataFrame(), communication_interface::Exception);
}

TEST_P(Kq4DriverUsbTest, ReducedFrameVariantsForward) {
    sensors(1);
    driver->writeSlaveRegistersViaReducedBissFrames(0, 0x08, {0x3C});
    // The write's return value is not checked; the ordinary read back proves that the byte
    // arrived.
    EXPECT_EQ(driver->readSlaveRegisters(0, 0x08, 1), Bytes{0x3C});
    driver->sendCommandViaReducedBissFrames(0x01, 3);
    adapter->withSlaves([](biss_sim::SlaveChain& chain) {
        EXPECT_EQ(chain.slave(0).executedCommands(), std::vector<std::uint8_t>{3});
    });
}

TEST_P(Kq4DriverUsbTest, MasterRegistersThroughTheAdapter) {
    // No slaves are set up here, as these registers belong to the chip and not to the BiSS line.
    driver->writeMasterRegister(0x81, 0x5C);
    EXPECT_EQ(driver->readMasterRegister(0x81), 0x5C);
    auto const run = driver->readMasterRegister(0x80, 40);  // two packages of 24 and 16
    EXPECT_EQ(run.size(), 41u);
    // The result is looked up by register address, not by offset from the first register.
    EXPECT_EQ(run.at(0x81), 0x5C);
}

// The older chip revision: a write with hold-CDM is clocked bit by bit by the driver.
TEST(Kq4DriverUsbOlderChip, HoldCdmWriteDrivenByTheDriver) {
    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uOptions options;
    options.revision = 3;
    sim::kq4u::Kq4uDevice adapter(testbed, options);
    adapter.attachSlaves(1);
    {
        // The inner scope plays the part of TearDown: driver and controller are destroyed before
        // the adapter is asked whether it has settled.
        Kq4uUsbController controller(kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "");
        Kq4 driver(&controller);
        driver.addDataChannel().setDataLength(26).setCrcPolynomial(0x43);
        driver.initPhysicalDataChannel();
        driver.initCommunication();
        driver.enableHoldCdm();
        EXPECT_EQ(driver.writeSlaveRegisters(0, 0x12, {0x9E}), 1u);
        // Checked in the slave itself while hold-CDM is still enabled; the read through the driver
        // follows once it is disabled, so a fault in either mode can be told apart.
        adapter.withSlaves([](biss_sim::SlaveChain& chain) { EXPECT_EQ(chain.slave(0).registerValue(0x12), 0x9E); });
        driver.disableHoldCdm();
        EXPECT_EQ(driver.readSlaveRegisters(0, 0x12, 1), Bytes{0x9E});
    }
    EXPECT_EQ(adapter.usbDevice().checkSettled(), "");
}

// The name generator makes the kind part of each test's name, so names have to be unique and
// limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, Kq4DriverUsbTest,
                         testing::Values(DriverKind{"Kq4OnKq4u", sim::kq4u::Kq4uProduct::Kq4u, false},
                                         DriverKind{"Kq4_Kq5uOnKq5u", sim::kq4u::Kq4uProduct::Kq5u, true}),
                         [](testing::TestParamInfo<DriverKind> const& info) { return info.param.name; });

}  // namespace
