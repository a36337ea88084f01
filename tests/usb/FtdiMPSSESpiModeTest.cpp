// The MPSSE SPI master and its slaves: bus set-up, clocks, modes, chip
// select and the single transfer.

#include "FtdiSpiLinkTestSupport.h"
#include "foundation/CommunicationInterfaceException.h"
#include "sim/ftdi/RegisterFileSpiDevice.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/FtdiMPSSESpiMode.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using ftdi_test::Bytes;
using ftdi_test::CountingDevice;
using ftdi_test::EngineTest;
using ftdi_test::SpiLinkTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FtdiMPSSESpiSetUp = EngineTest;

TEST_F(FtdiMPSSESpiSetUp, MasterPreparesClockAndDataLines) {
    usb::FtdiMPSSESpiMode master(*engine);
    // Each GPIO write has clock and data out as outputs, 0x03, and both low. The fourth write sets
    // divisor 0 and turns loopback off with 0x85; the buffers are purged after it and before the
    // last GPIO write.
    EXPECT_THAT(ftemu::writes(),
                ElementsAre(Bytes{0x80, 0x00, 0x03, 0x87}, Bytes{0x80, 0x00, 0x03, 0x87},
                            Bytes{0x80, 0x00, 0x03, 0x87}, Bytes{0x86, 0x00, 0x00, 0x85},
                            Bytes{0x80, 0x00, 0x03, 0x87}));
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Write", "FT_Write", "FT_Write", "FT_Write",
                                                "FT_Purge", "FT_Write"));
    EXPECT_EQ(master.clockDivisor(), 0);
    EXPECT_EQ(ftemu::state().loopback, 0);
}

TEST_F(FtdiMPSSESpiSetUp, MasterClockIsSixMegahertzOverDivisorPlusOne) {
    usb::FtdiMPSSESpiMode master(*engine);
    struct Case {
        double frequency;
        unsigned short divisor;
    };
    // Less than 1 Hz away from a supported clock is close enough.
    const Case cases[] = {{3e6, 1}, {1'000'000.5, 5}, {2'999'999.001, 1}, {6e6 / 65536.0, 65535}, {6e6, 0}};
    // The divisor is 0 at the start and every case needs another one than the case before it.
    // Otherwise the first call in a round would find its clock already set and write nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        ftemu_clear_records();
        master.setClockFrequency(c.frequency);
        EXPECT_EQ(master.clockDivisor(), c.divisor);
        // The divisor goes out low byte first. For 3 MHz it is 6 / 3 - 1 = 1, sent as 01 00.
        EXPECT_THAT(ftemu::writes(),
                    ElementsAre(Bytes{0x86, static_cast<uint8_t>(c.divisor & 0xFF),
                                      static_cast<uint8_t>(c.divisor >> 8)}));
        // The clock already set writes nothing.
        ftemu_clear_records();
        master.setClockFrequency(c.frequency);
        EXPECT_THAT(ftemu::calls(), IsEmpty());
    }
    // 2.5 MHz lies midway between 6 / 3 = 2 MHz and 6 / 2 = 3 MHz, and the tie goes to the higher
    // clock.
    EXPECT_DOUBLE_EQ(master.roundClockFrequency(2.5e6), 3e6);
    EXPECT_EQ(master.nearestPossibleClockFrequencyValueIterator(3e6), nullptr);
}

TEST_F(FtdiMPSSESpiSetUp, UnsupportedClocksAreRejected) {
    usb::FtdiMPSSESpiMode master(*engine);
    ftemu_clear_records();
    // 1 Hz or more away from the nearest supported clock is refused.
    const double bad[] = {2.5e6, 3'000'001.0, 2'999'999.0, 0.0, -1e6, 7e6, 50.0,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    // 2999999.0 is exactly 1 Hz off and refused, where 2999999.001 passes. 7 MHz lies above the
    // fastest clock, and 50 Hz below the slowest, 6 MHz / 65536, about 91.6 Hz. Comparisons with a
    // NaN are false, so it must not slip through a test for being too far away.
    for (const double f : bad) {
        SCOPED_TRACE(f);
        try {
            master.setClockFrequency(f);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "setMasterClock frequency not supported");
        }
    }
    EXPECT_THAT(ftemu::calls(), IsEmpty());
}

TEST_F(FtdiMPSSESpiSetUp, ClockWriteFailureIsACommunicationFailure) {
    usb::FtdiMPSSESpiMode master(*engine);
    // The fault is armed after construction, because the constructor writes as well and would use
    // it up.
    ftemu_fail_calls("FT_Write", 0, 1, FTEMU_IO_ERROR);
    EXPECT_THROW(master.setClockFrequency(3e6), usb::exception::CommunicationFailed);
    // The divisor changes only after a successful write, so it still names the clock the chip runs
    // at.
    EXPECT_EQ(master.clockDivisor(), 0);
}

// The register link's arrangement in mode 0.
class FtdiMPSSESpiTransfer : public SpiLinkTest {
protected:
    void prepareSlave() override { slave->setSpiMode(spi::Mode::Mode0); }
};

TEST_F(FtdiMPSSESpiTransfer, TransferWithChipSelectIsOneWrite) {
    device.status = 0x5C;
    // The frame is select, opcode 0x35 with length 2 - 1, the data, 0x87 and deselect, 12 bytes in
    // all. The status arrives in the second byte, after the command.
    EXPECT_THAT(slave->transfer({0x05, 0x00}, true), ElementsAre(0x00, 0x5C));
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x10, 0x1B, 0x35, 0x01, 0x00, 0x05, 0x00,
                                                   0x87, 0x80, 0x18, 0x1B}));
    ASSERT_EQ(device.frames.size(), 1u);
    EXPECT_TRUE(device.frames[0].closed);
    EXPECT_THAT(device.frames[0].modes, ElementsAre(0, 0));
    EXPECT_FALSE(slave->isSlaveSelected());
}

TEST_F(FtdiMPSSESpiTransfer, TransferWithoutChipSelectLeavesThePinAlone) {
    EXPECT_EQ(slave->transfer({0x01, 0x02, 0x03}, false).size(), 3u);
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x35, 0x02, 0x00, 0x01, 0x02, 0x03, 0x87}));
    // The device was never selected and records no frame, yet the caller still gets one reply byte
    // for each byte sent.
    EXPECT_THAT(device.frames, IsEmpty());
}

TEST_F(FtdiMPSSESpiTransfer, FrameLengthLimits) {
    // An empty transfer is answered with an empty reply and no traffic, whereas a frame series
    // rejects an empty frame.
    EXPECT_THAT(slave->transfer({}, true), IsEmpty());
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    try {
        // The limit of the single transfer is 65535 bytes, one less than a frame in a series may
        // have.
        slave->transfer(Bytes(65536, 0x00), true);
        ADD_FAILURE() << "accepted";
    } catch (const usb::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "SPI frame to large");
    }
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    EXPECT_EQ(engine->queuedCommands(), 0u);

    Bytes longest(65535, 0x00);
    longest[0] = 0x03;
    device.registers[0] = 0x77;
    const auto reply = slave->transfer(longest, true);
    ASSERT_EQ(reply.size(), 65535u);
    EXPECT_EQ(reply[2], 0x77);
    const auto written = ftemu::written();
    EXPECT_EQ(written[4], 0xFE);  // length - 1 = 0xFFFE
    EXPECT_EQ(written[5], 0xFF);
}

TEST_F(FtdiMPSSESpiTransfer, SlaveClockIsAppliedBeforeItsTransfer) {
    // The slave just stores its clock. The divisor write comes ahead of the transfer's own write,
    // 6 MHz / (5 + 1) = 1 MHz.
    slave->setClockFrequency(1e6);
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    EXPECT_DOUBLE_EQ(slave->getClockFrequency(), 1e6);
    slave->transfer({0x05, 0x00}, true);
    const auto writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0x86, 0x05, 0x00}));
    EXPECT_EQ(master->clockDivisor(), 5);
    EXPECT_EQ(ftemu::state().clock_divisor, 5);

    // A new slave follows the master's clock until it gets its own.
    usb::FtdiMPSSEPin pin5(*engine, 5);
    auto& second = master->addSlave(pin5);
    EXPECT_DOUBLE_EQ(second.getClockFrequency(), 1e6);
    // A slave's clock is checked when it is set, not when the next transfer applies it.
    EXPECT_THROW(second.setClockFrequency(2.5e6), std::invalid_argument);
}

TEST_F(FtdiMPSSESpiTransfer, ModeTwoDrivesTheClockHighOnce) {
    // Puts chip select at its released level first, so that the mode change is expected to send
    // 0x19: pins 3 and 4 high plus the clock bit.
    slave->deselectSlave();
    ftemu_clear_records();
    device.frames.clear();
    slave->setSpiMode(spi::Mode::Mode2);
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x19, 0x1B, 0x87}));
    EXPECT_EQ(master->spiMode(), spi::Mode::Mode2);

    ftemu_clear_records();
    usb::FtdiMPSSEPin pin5(*engine, 5);
    // This only marks the shadow, so no call is recorded before the slave is added.
    pin5.configAsOutput(true);
    auto& second = master->addSlave(pin5);
    // The clock line already idles high from the first slave's change, so there is nothing to
    // write.
    second.setSpiMode(spi::Mode::Mode2);
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    // The second slave's frames use the mode-2 opcode all the same.
    CountingDevice other;
    ftemu_attach_spi_device(0, 5, 0, &other);
    second.transfer({0xAA}, true);
    // Index 3 is the opcode, right after the 3 bytes of the select command.
    EXPECT_EQ(ftemu::writes()[0][3], 0x30);
    EXPECT_THAT(other.modes, ElementsAre(2));

    ftemu_clear_records();
    device.frames.clear();
    // Direction 0x3B is 0x1B plus 0x20 for pin 5. That pin is 0 in both level bytes, as the second
    // slave left it after its own transfer.
    slave->transfer({0x05, 0x00}, true);
    // Clock idling high in every GPIO byte; pin 5 is an output now as well.
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x11, 0x3B, 0x30, 0x01, 0x00, 0x05, 0x00,
                                                   0x87, 0x80, 0x19, 0x3B}));
    EXPECT_THAT(device.frames[0].modes, ElementsAre(2, 2));
}

TEST_F(FtdiMPSSESpiTransfer, ModesOneAndThreeAreNotSupported) {
    for (const auto mode : {spi::Mode::Mode1, spi::Mode::Mode3}) {
        try {
            slave->setSpiMode(mode);
            ADD_FAILURE() << "accepted";
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), "SPI mode not supported");
        }
        // The master refuses these modes itself, in the same way as a slave does.
        EXPECT_THROW(master->setSpiMode(mode), usb::exception::CommunicationFailed);
    }
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    // The refused calls leave the mode 0 part in place, the 5 in opcodes such as 0x35 and 0x15.
    EXPECT_EQ(slave->getSpiModeOpCodePart(), 5);
}

TEST_F(FtdiMPSSESpiTransfer, MasterPassesModeAndInversionToEverySlave) {
    usb::FtdiMPSSEPin pin6(*engine, 6);
    auto& second = master->addSlave(pin6);
    // The setting reaches slaves that were added before the call, the fixture's own included.
    master->setSlaveSelectInverted(false);
    EXPECT_FALSE(slave->isSlaveSelectInverse());
    EXPECT_FALSE(second.isSlaveSelectInverse());
    master->setSpiMode(spi::Mode::Mode2);
    EXPECT_EQ(slave->spiMode(), spi::Mode::Mode2);
    EXPECT_EQ(second.spiMode(), spi::Mode::Mode2);
    // Slaves are kept in the order they were added and compared by address, so index 1 is the
    // second one.
    EXPECT_THAT(master->getSlaves(), ElementsAre(slave, &second));
    EXPECT_EQ(&master->getSlave(1), &second);
    EXPECT_THROW(master->getSlave(2), std::out_of_range);
    EXPECT_EQ(&slave->getSlaveSelectPin(), chipSelect.get());
}

TEST_F(FtdiMPSSESpiTransfer, SelectAndDeselectDriveThePinAtOnce) {
    slave->selectSlave();
    EXPECT_TRUE(slave->isSlaveSelected());
    slave->deselectSlave();
    EXPECT_FALSE(slave->isSlaveSelected());
    // Each call is a write of its own that ends in 0x87, unlike the chip-select commands of a
    // transfer, which share its single write.
    EXPECT_THAT(ftemu::writes(),
                ElementsAre(Bytes{0x80, 0x10, 0x1B, 0x87}, Bytes{0x80, 0x18, 0x1B, 0x87}));
    // Select and deselect alone make a complete frame for the device, even though no byte was
    // clocked.
    ASSERT_EQ(device.frames.size(), 1u);
    EXPECT_TRUE(device.frames[0].closed);
}

TEST_F(FtdiMPSSESpiTransfer, BaseTransfersNeedANonZeroFrequency) {
    using Base = spi::Slave<unsigned char, 8u, true>;
    try {
        // The qualified name calls the base version directly and so passes by the series code of
        // the MPSSE slave.
        slave->Base::transfers({{0x05, 0x00}}, 0.0);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong SPI transfers frequency, 0.000000");
    }
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    // Any other value, not a number included, sends one transfer per frame.
    const auto replies =
        slave->Base::transfers({{0x05, 0x00}, {0x05, 0x00}}, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(replies.size(), 2u);
    // The base version runs every frame as a transfer of its own, so two frames need two writes
    // and the rate adds no idle clocks to them.
    EXPECT_EQ(ftemu::writes().size(), 2u);
    EXPECT_EQ(device.frames.size(), 2u);
}

}  // namespace
