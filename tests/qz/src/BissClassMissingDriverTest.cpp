// Interface selection without the driver libraries (or with one that lacks a function the
// transport calls): 2 and interface 0.

#include <gtest/gtest.h>

#include "qz/src/BissClass.h"

TEST(BissClassMissingDriver, SelectionGivesTheMissingDriverCode) {
    BissClass master;
#ifndef FTDI_DRIVER_PRESENT_BUT_PARTIAL
    EXPECT_FALSE(BissClass::bCheckLPT());
    EXPECT_EQ(master.eSetInterface(1, ""), eBISS_DRIVER_MISSING);
    EXPECT_EQ(master.interface(), 0u);
#endif
    EXPECT_FALSE(BissClass::bCheckUSB());
    EXPECT_EQ(master.eSetInterface(4, ""), eBISS_DRIVER_MISSING);
    EXPECT_EQ(master.interface(), 0u);
    EXPECT_EQ(master.eSetInterface(0, ""), eBISS_OK);
}
