// A port driver library that is absent, or lacks a port function, counts as missing: every
// access stays harmless and reads like a port with nothing behind it.

#include <gtest/gtest.h>

#include <string>

#include "qz/src/LptClass.h"

#ifdef LPT_DRIVER_PARTIAL
#include "sim/lpt/LptEmulatorControl.h"
#endif

namespace {

TEST(LptMissingDriver, CountsAsMissingAndAccessesDoNothing) {
    SCOPED_TRACE(LPT_DRIVER_KIND);
    EXPECT_FALSE(DlPortIo::driverPresent());
    LptClass lpt(0x378);
    EXPECT_FALSE(lpt.bDriverBound());
    lpt.vWriteRegister1(0xE2, 0x5A);
    lpt.vWriteRegister3(0xF4, 0x01);
    EXPECT_EQ(lpt.ucReadRegister1(0xE2), 0xFF);
    EXPECT_EQ(lpt.ucReadRegister2(0xE2), 0xFF);
    EXPECT_EQ(lpt.ucReadRegister3(0xE2), 0x00);  // status bit 7 reads set
    EXPECT_TRUE(lpt.bReadEot());
#ifdef LPT_DRIVER_PARTIAL
    // The write function is there, but nothing is written through a half-bound driver.
    EXPECT_EQ(lptemu_access_count(), 0u);
#endif
}

}  // namespace
