// Interface 4 with a driver library that lacks FT_Close, or with none at all: the driver
// counts as missing and nothing is called.

#include <gtest/gtest.h>

#include "qz/src/UsbClass.h"

#ifdef USB_DRIVER_PARTIAL
#include "sim/ftdi/FtdiEmulator.h"
#endif

TEST(UsbDriverMissing, OpenGivesTheMissingDriverCode) {
    EXPECT_FALSE(MpsseClass::bCheckDriver());
    UsbClass usb;
    EXPECT_EQ(usb.eOpen("KQ3U A"), MpsseClass::kDriverMissing);
    EXPECT_FALSE(usb.bOpen("KQ3U A"));
    EXPECT_FALSE(usb.bIsOpen());
    uint32_t value = 0;
    EXPECT_EQ(usb.eReadMasterRegister(0xEB, &value), UsbClass::kTransferFailed);
    EXPECT_EQ(usb.eClose(), 0u);
#ifdef USB_DRIVER_PARTIAL
    EXPECT_EQ(ftemu_call_count(), 0u);
#endif
}
