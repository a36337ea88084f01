// The device object on its own: the code mapping, the digit-text helpers and what a failed
// renewal of the BiSS connection leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qz/QZClass.h"
#include "qz/src/BissHandles.h"

namespace {

TEST(QZClassCodes, BissCodesPassOrBecomeThirteen) {
    for (uint32_t code = 0; code < 30; ++code) {
        const bool passes = code == 0 || code == 2 || code == 3 || code == 4 || code == 8 || code == 12;
        EXPECT_EQ(QZClass::eConvertBissError(code), passes ? static_cast<QZ_ErrorEnum>(code) : eQZ_BISS_FAILED)
            << code;
    }
}

TEST(QZClassDigits, BitsAreAddedLowestFirstAtEitherEnd) {
    std::string text = "11";
    QZClass::vAddBits(text, 0x6, 4, false);
    EXPECT_EQ(text, "110110");
    QZClass::vAddBits(text, 0x1, 3, true);
    EXPECT_EQ(text, "100110110");
}

TEST(QZClassDigits, CrcOfDigitTextsAndRejectedTexts) {
    std::string crc;
    // x^4 + x + 1, digit k the coefficient of x^k; the data's last digit goes in first.
    ASSERT_TRUE(QZClass::bCrcOfBits("1", "11001", "", &crc));
    EXPECT_EQ(crc, "1100");
    ASSERT_TRUE(QZClass::bCrcOfBits("0000", "11001", "1000", &crc));
    EXPECT_EQ(crc.size(), 4u);
    crc = "kept";
    EXPECT_FALSE(QZClass::bCrcOfBits("10201", "11001", "", &crc));
    EXPECT_FALSE(QZClass::bCrcOfBits("101", "11x01", "", &crc));
    EXPECT_FALSE(QZClass::bCrcOfBits("101", "11001", "10", &crc));
    EXPECT_EQ(crc, "kept");
}

// After the old connection is closed the device forgets its number: a reopen that fails
// leaves 0, so closing the device later never closes a connection that is not its own.
TEST(QZClassConnection, FailedRenewalLeavesNoHandle) {
    QZClass device;
    ASSERT_EQ(device.eOpen(), eQZ_OK);
    const uint32_t own = device.bissHandle();
    ASSERT_NE(own, 0u);
    std::vector<uint32_t> others;
    for (uint32_t h = 0; BISSM_Open(&h) == eBISS_OK;) {
        others.push_back(h);
    }
    device.vCloseBiss();
    EXPECT_EQ(device.bissHandle(), 0u);
    EXPECT_EQ(device.eOpen(), eQZ_BISS_FAILED);
    EXPECT_EQ(device.bissHandle(), 0u);
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        EXPECT_EQ(BISSM_Close(*it), eBISS_OK);
    }
}

}  // namespace
