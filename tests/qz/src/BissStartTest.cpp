// BiSS start of the older library's master object on the KQ3 chip model.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/qz/src/CommRig.h"

namespace {

using qztest::CommRig;
using qztest::W;
using sim::kq3::FrameKind;

TEST(BissStart, IdleLineOnTheFtdiAdapterClocksFourteenFramesBetweenTwoConfigurations) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.frame(1, 20, 0x43, 1, 0);
    EXPECT_EQ(c.master.eInitBissComm(), eBISS_OK);
    EXPECT_EQ(qztest::writesOf(0xF4, 0x04), 14u);
    EXPECT_EQ(qztest::framesOf(c.chip(), FrameKind::Single), 14u);
    EXPECT_EQ(qztest::writesOf(0xF4, 0x80), 0u);
    // The 1-bit SSI frame, then the configuration as it was.
    const std::vector<qztest::Access> w = qztest::writes();
    const auto first04 = std::find(w.begin(), w.end(), W(0xF4, 0x04));
    const auto last04 = std::find(w.rbegin(), w.rend(), W(0xF4, 0x04)).base();
    EXPECT_NE(std::find(w.begin(), first04, W(0xC0, 64)), first04);  // 1 bit: 1 + 63
    EXPECT_NE(std::find(last04, w.end(), W(0xC0, 32 + 63 - 6)), w.end());
    EXPECT_EQ(c.chip().peek(0xC0), 32 + 63 - 6);
    EXPECT_EQ(c.chip().peek(0xED), 0x55);  // BiSS again
    uint32_t v = 0;
    c.master.config().eGetSlaveValue(1, 0, &v, 0);
    EXPECT_EQ(v, 20u);
    c.master.config().eGetSetting(2, &v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(c.chip().misuseCount(), 0u);
}

TEST(BissStart, WithoutInterfaceTheFirstFlagReadFails) {
    BissClass master;
    EXPECT_EQ(master.eInitBissComm(), eBISS_INVALID_INTERFACE);
}

TEST(BissStart, LowSlaveLine) {
    {
        SCOPED_TRACE("FTDI: the MA sequence brings the line back");
        CommRig c;
        ASSERT_EQ(c.open(4), eBISS_OK);
        c.chip().holdSlaveLineLow();
        // The slaves take MA left high for the end of the pulses within one register frame.
        c.chip().setSlaveTimeout(1e-6);
        EXPECT_EQ(c.master.eInitBissComm(), eBISS_OK);
        EXPECT_EQ(qztest::writesOf(0xF4, 0x04), 14u);
        // (2, 4, 1): two MA pulses with MAFS, then MA left high: the line came back.
        const std::vector<qztest::Access> w = qztest::writes();
        ASSERT_GE(w.size(), 6u);
        const std::vector<qztest::Access> pulses(w.begin(), w.begin() + 6);
        EXPECT_EQ(pulses, (std::vector<qztest::Access>{W(0xF5, 0x11), W(0xF5, 0x31), W(0xF5, 0x11), W(0xF5, 0x31),
                                                       W(0xF5, 0x31), W(0xF5, 0x01)}));
    }
    {
        SCOPED_TRACE("FTDI: a line that stays low");
        CommRig c;
        ASSERT_EQ(c.open(4), eBISS_OK);
        c.chip().setNoAnswer(true);
        EXPECT_EQ(c.master.eInitBissComm(), eBISS_FRAME_ERROR);
        EXPECT_EQ(qztest::writesOf(0xF4, 0x04), 0u);
    }
    for (uint32_t interface : {1u, 3u}) {
        SCOPED_TRACE(interface);
        CommRig c;
        ASSERT_EQ(c.open(interface), eBISS_OK);
        c.chip().holdSlaveLineLow();
        EXPECT_EQ(c.master.eInitBissComm(), eBISS_FRAME_ERROR);
        EXPECT_EQ(qztest::writesOf(0xF4, 0x04), 0u);
        EXPECT_TRUE(qztest::writes().empty());  // nothing changed
    }
}

// The adapter's own start: the reply of its first start request is its third. A start whose
// replies never come gives 13; the BiSS start breaks off and, in the first pass only, goes on.
TEST(BissStart, FailingAdapterStartGoesOnInThePassZeroAndEndsTheStartInPassOne) {
    // Write requests whose first pair is 0xF4 := value.
    const auto instructions = [](qztest::UsbioRig& usbio, uint8_t value) {
        const std::vector<std::vector<uint8_t>> requests = usbio.adapter.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const std::vector<uint8_t>& r) {
            return r.size() > 5 && r[2] == 0x25 && r[4] == 0xF4 && r[5] == value;
        });
    };
    {
        SCOPED_TRACE("pass 0");
        CommRig c(1);
        ASSERT_EQ(c.open(5), eBISS_OK);
        c.clear();
        c.usbio->adapter.dropReplies(2, 2);  // both replies of the first start
        EXPECT_EQ(c.master.eInitBissComm(), eBISS_OK);
        EXPECT_EQ(instructions(*c.usbio, 0x10), 15);
        EXPECT_EQ(instructions(*c.usbio, 0x80), 1);
    }
    {
        SCOPED_TRACE("pass 1");
        CommRig c(1);
        ASSERT_EQ(c.open(5), eBISS_OK);
        c.clear();
        c.usbio->adapter.dropReplies(2, 5);  // both replies of the second start
        EXPECT_EQ(c.master.eInitBissComm(), eBISS_TIMEOUT);
        EXPECT_EQ(instructions(*c.usbio, 0x10), 2);
        EXPECT_EQ(instructions(*c.usbio, 0x80), 1);
    }
}

// Each of these waits out a real second of the process clock.
TEST(BissStartTimeouts, FrameThatNeverEndsBreaksAfterOnePassAndRestores) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.chip().attachLine(std::make_shared<qztest::HangingLine>());
    EXPECT_EQ(c.master.eInitBissComm(), eBISS_TIMEOUT);
    EXPECT_EQ(qztest::writesOf(0xF4, 0x04), 1u);
    EXPECT_EQ(qztest::writesOf(0xF4, 0x80), 1u);
    EXPECT_EQ(c.chip().peek(0xC0), 32 + 63 - 6);
    EXPECT_EQ(c.chip().peek(0xED), 0x55);
    EXPECT_EQ(c.chip().counters().breaks, 1u);
}

}  // namespace
