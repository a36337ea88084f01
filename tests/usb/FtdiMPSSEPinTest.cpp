// GPIO pins of the MPSSE engine: numbering, shadow, immediate and queued
// level changes, and reads of both GPIO bytes.

#include "FtdiEmulatorTestSupport.h"
#include "foundation/CommunicationInterfaceException.h"
#include "usb/FtdiMPSSEPin.h"

#include <stdexcept>

namespace {

using ftdi_test::Bytes;
using ftdi_test::EngineTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FtdiMPSSEPinTest = EngineTest;

TEST_F(FtdiMPSSEPinTest, PinNumbersRunFrom0To12) {
    EXPECT_NO_THROW(usb::FtdiMPSSEPin(*engine, 0));
    EXPECT_NO_THROW(usb::FtdiMPSSEPin(*engine, 12));
    // These are the nearest values outside either end of the range; a check of the upper bound
    // alone would let -1 through.
    for (const int bad : {13, -1}) {
        try {
            usb::FtdiMPSSEPin pin(*engine, bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid pinNr");
        }
    }
    EXPECT_THAT(ftemu::calls(), IsEmpty());
}

TEST_F(FtdiMPSSEPinTest, DirectionTravelsWithTheNextWriteOfItsByte) {
    usb::FtdiMPSSEPin pin3(*engine, 3);
    // Only the shadow changes here. The direction bit, 0x08 for pin 3, goes out with the write for
    // pin 0, which shares the low byte; pin 0 itself was never made an output, so its own bit
    // stays clear.
    pin3.configAsOutput(true);
    EXPECT_TRUE(pin3.isOutput());
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    usb::FtdiMPSSEPin(*engine, 0).set(false);
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x00, 0x08, 0x87}));
    pin3.configAsOutput(false);
    EXPECT_FALSE(pin3.isOutput());
    EXPECT_FALSE(usb::FtdiMPSSEPin(*engine, 11).isOutput());
}

TEST_F(FtdiMPSSEPinTest, HighBytePinsUse0x82) {
    usb::FtdiMPSSEPin pin9(*engine, 9);
    usb::FtdiMPSSEPin pin12(*engine, 12);
    pin9.configAsOutput(true);
    pin12.configAsOutput(true);
    // Bit positions count from pin 8: pin 12 gives 0x10 and pin 9 gives 0x02, so both directions
    // together are 0x12. The second write must repeat pin 12's level from the shadow, or setting
    // pin 9 would drop it.
    pin12.set(true);
    pin9.set(true);
    EXPECT_THAT(ftemu::writes(),
                ElementsAre(Bytes{0x82, 0x10, 0x12, 0x87}, Bytes{0x82, 0x12, 0x12, 0x87}));
    EXPECT_EQ(ftemu::state().high_value, 0x12);
    EXPECT_EQ(ftemu::state().low_direction, 0x00);
}

TEST_F(FtdiMPSSEPinTest, BufferedLevelsWaitForTheFlush) {
    usb::FtdiMPSSEPin pin5(*engine, 5);
    pin5.configAsOutput(true);
    pin5.set_buffered(true);
    usb::FtdiMPSSEPin(*engine, 8).set_buffered(false);
    EXPECT_THAT(ftemu::calls(), IsEmpty());
    // An immediate write goes past the queue.
    usb::FtdiMPSSEPin(*engine, 6).set(false);
    engine->flushWriteBuffer();
    // The write for pin 6 already carries pin 5's level 0x20, because set_buffered updates the
    // shadow at once and delays only the command. The flush then sends both queued commands in one
    // write, without the 0x87 that ends an immediate one.
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x20, 0x20, 0x87},
                                             Bytes{0x80, 0x20, 0x20, 0x82, 0x00, 0x00}));
}

TEST_F(FtdiMPSSEPinTest, ReadFetchesBothBytesAndGetUsesTheShadow) {
    ftemu_set_gpio_inputs(0, 0x01, 0x04);
    usb::FtdiMPSSEPin pin0(*engine, 0);
    usb::FtdiMPSSEPin pin10(*engine, 10);
    // The emulated input is already high, but no read has refreshed the shadow yet.
    EXPECT_FALSE(pin10.get());
    EXPECT_TRUE(pin0.read());
    EXPECT_THAT(ftemu::callNames(),
                ElementsAre("FT_Write", "FT_GetQueueStatus", "FT_GetQueueStatus", "FT_Read"));
    EXPECT_EQ(ftemu::writes()[0], (Bytes{0x81, 0x83, 0x87}));
    ftemu_clear_records();
    EXPECT_TRUE(pin10.get());
    EXPECT_TRUE(static_cast<bool>(pin10));
    EXPECT_FALSE(usb::FtdiMPSSEPin(*engine, 9).get());
    EXPECT_FALSE(static_cast<bool>(usb::FtdiMPSSEPin(*engine, 9)));
    EXPECT_EQ(engine->gpioShadow().lowInput, 0x01);
    EXPECT_EQ(engine->gpioShadow().highInput, 0x04);
    EXPECT_THAT(ftemu::calls(), IsEmpty());
}

TEST_F(FtdiMPSSEPinTest, FailedImmediateWriteKeepsTheNewShadowBit) {
    // The level flips between the rounds, true and then false, so the bit ends different from its
    // old value each time and a rollback would show.
    for (const bool shortWrite : {false, true}) {
        usb::FtdiMPSSEPin pin1(*engine, 1);
        pin1.configAsOutput(true);
        if (shortWrite) {
            // A short write is a provoked fault, so the check in TearDown is switched off; it
            // stays off for the rest of the test.
            expectCleanProtocol = false;
            ftemu_short_write(0, 3);
        } else {
            ftemu_fail_calls("FT_Write", 0, 1, FTEMU_IO_ERROR);
        }
        try {
            pin1.set(!shortWrite);
            ADD_FAILURE() << "no exception";
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), "");
        }
        EXPECT_EQ((engine->gpioShadow().lowValue & 0x02) != 0, !shortWrite);
    }
}

TEST_F(FtdiMPSSEPinTest, FailedReadKeepsTheOldInputsAndLeavesNoStaleReply) {
    ftemu_set_gpio_inputs(0, 0x80, 0x01);
    usb::FtdiMPSSEPin pin7(*engine, 7);
    ASSERT_TRUE(pin7.read());

    ftemu_set_gpio_inputs(0, 0x00, 0x00);
    const char* functions[] = {"FT_Write", "FT_GetQueueStatus"};
    for (const char* function : functions) {
        SCOPED_TRACE(function);
        ftemu_fail_calls(function, 0, 1, FTEMU_IO_ERROR);
        EXPECT_THROW(pin7.read(), usb::exception::CommunicationFailed);
        EXPECT_EQ(engine->gpioShadow().lowInput, 0x80);
        EXPECT_EQ(engine->gpioShadow().highInput, 0x01);
    }
    // When the status call fails, the request has already gone out and its reply of two zero bytes
    // can still arrive. Taken for the answer to this read, it would give 0x00 instead of 0x02.
    ftemu_set_gpio_inputs(0, 0x00, 0x02);
    EXPECT_FALSE(pin7.read());
    EXPECT_EQ(engine->gpioShadow().highInput, 0x02);
}

}  // namespace
