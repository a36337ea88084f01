// The three port sequences, literal, through the emulated driver with no adapter behind it.

#include <gtest/gtest.h>

#include "LptTestSupport.h"
#include "qz/src/LptClass.h"

namespace {

using lpttest::accesses;
using lpttest::PortAccess;
using lpttest::R;
using lpttest::W;
using Log = std::vector<PortAccess>;

// The lpt member is built before SetUp runs, so the reset comes after its construction and before
// a test's first access. Data, status and control ports are the base plus 0, 1 and 2, here 0x378,
// 0x379 and 0x37A.
struct LptSequences : testing::Test {
    void SetUp() override { lptemu_reset(); }
    void TearDown() override { lptemu_reset(); }
    LptClass lpt{0x378};
};

TEST_F(LptSequences, KeepsItsBaseAndBindsTheDriver) {
    EXPECT_EQ(lpt.ulGetPortAddress(), 0x378u);
    EXPECT_TRUE(lpt.bDriverBound());
    EXPECT_TRUE(DlPortIo::driverPresent());
}

// Control bit 1 goes low and high again (0x06, 0x04, 0x06) while the data port holds the address.
// Bit 0 then goes high and low (0x07, 0x06) while it holds the value. The second 0x06 in a row is
// part of the expected sequence, because the log is compared access by access.
TEST_F(LptSequences, InterfaceOneWrite) {
    lpt.vWriteRegister1(0xE2, 0x5A);
    EXPECT_EQ(accesses(), (Log{W(0x37A, 0x06), W(0x378, 0xE2), W(0x37A, 0x04), W(0x37A, 0x06), W(0x37A, 0x06),
                               W(0x378, 0x5A), W(0x37A, 0x07), W(0x37A, 0x06)}));
}

// The address phase is that of the write. After it 0xFF goes to the data port, and 0x22 sets
// control bit 5, which turns a bidirectional port's data lines to input, so the read must come
// before the closing 0x06 clears that bit.
TEST_F(LptSequences, InterfaceOneRead) {
    EXPECT_EQ(lpt.ucReadRegister1(0xC1), 0xFF);  // nothing drives the lines
    EXPECT_EQ(accesses(), (Log{W(0x37A, 0x06), W(0x378, 0xC1), W(0x37A, 0x04), W(0x37A, 0x06), W(0x378, 0xFF),
                               W(0x37A, 0x22), R(0x378), W(0x37A, 0x06)}));
}

TEST_F(LptSequences, InterfaceTwoWriteAndRead) {
    lpt.vWriteRegister2(0xE8, 0x7C);
    EXPECT_EQ(accesses(), (Log{W(0x37A, 0x03), W(0x378, 0xE8), W(0x37A, 0x01), W(0x37A, 0x03), W(0x378, 0x7C),
                               W(0x37A, 0x02), W(0x37A, 0x03)}));
    // Without this the second comparison would also see the seven accesses of the write. In the
    // read that follows, bit 5 is set from 0x27 on and bit 0 is low (0x26) just around the data
    // read.
    lptemu_clear_records();
    lpt.ucReadRegister2(0xEB);
    EXPECT_EQ(accesses(), (Log{W(0x37A, 0x03), W(0x378, 0xEB), W(0x37A, 0x01), W(0x37A, 0x03), W(0x378, 0xFF),
                               W(0x37A, 0x27), W(0x37A, 0x26), R(0x378), W(0x37A, 0x27), W(0x37A, 0x03)}));
}

TEST_F(LptSequences, InterfaceThreeInstructionWriteHasNoAddressByte) {
    lpt.vWriteRegister3(0xF4, 0x01);
    Log expected{W(0x37A, 0x07)};
    // One serial bit is two control writes: bit 1 carries the inverted data and bit 0 falls from 1
    // to 0 as the clock. A one is 0x01, 0x00 and a zero is 0x03, 0x02.
    auto bit = [&](bool one) {
        expected.push_back(W(0x37A, one ? 0x01 : 0x03));
        expected.push_back(W(0x37A, one ? 0x00 : 0x02));
    };
    for (const bool b : {false, false, false, false, false, true, true, true}) {  // 0x07
        bit(b);
    }
    for (const bool b : {false, false, false, false, false, false, false, true}) {  // 0x01
        bit(b);
    }
    expected.push_back(W(0x37A, 0x07));
    EXPECT_EQ(accesses(), expected);
    EXPECT_EQ(lpttest::serialClocks(accesses(), 0x37A), 16u);
}

TEST_F(LptSequences, InterfaceThreeWriteOfAnyOtherRegister) {
    lpt.vWriteRegister3(0xE2, 0xA5);
    const Log log = accesses();
    // Command, address and value make 24 bits of two control writes each, and the opening and
    // closing 0x07 add two. An access more or less fails here, before the iterators below reach
    // into the log.
    ASSERT_EQ(log.size(), 2u + 48u);
    EXPECT_EQ(lpttest::serialClocks(log, 0x37A), 24u);
    // Command 0x02: six 0 bits, a 1, a 0; then 0xE2 from bit 7.
    const Log head{W(0x37A, 0x07), W(0x37A, 0x03), W(0x37A, 0x02), W(0x37A, 0x03), W(0x37A, 0x02),
                   W(0x37A, 0x03), W(0x37A, 0x02), W(0x37A, 0x03), W(0x37A, 0x02), W(0x37A, 0x03),
                   W(0x37A, 0x02), W(0x37A, 0x03), W(0x37A, 0x02), W(0x37A, 0x01), W(0x37A, 0x00),
                   W(0x37A, 0x03), W(0x37A, 0x02), W(0x37A, 0x01), W(0x37A, 0x00)};
    // The head covers the opening write, the eight command bits and the top bit of the address, 1
    // + 16 + 2 = 19 accesses. The remaining bits are checked by number, not by value.
    EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(log.back(), W(0x37A, 0x07));
}

TEST_F(LptSequences, InterfaceThreeStatusReadHasNoAddressByte) {
    lpt.ucReadRegister3(0xF0);
    const Log log = accesses();
    // 0x27; command 0x05 in 8 clocks; 8 read clocks with a status read each; 0x27, 0x26.
    Log expected{W(0x37A, 0x27)};
    // Five zero bits here and 1, 0, 1 from the list below give 00000101, the command 0x05. Control
    // bit 5 stays set throughout, so the values are those of a write plus 0x20.
    for (int i = 0; i < 5; ++i) {
        expected.push_back(W(0x37A, 0x23));
        expected.push_back(W(0x37A, 0x22));
    }
    for (const uint8_t v : {0x21, 0x20, 0x23, 0x22, 0x21, 0x20}) {
        expected.push_back(W(0x37A, v));
    }
    for (int i = 0; i < 8; ++i) {
        expected.push_back(W(0x37A, 0x21));
        expected.push_back(W(0x37A, 0x20));
        // The status port is sampled after the clock has fallen, once for each result bit.
        expected.push_back(R(0x379));
    }
    expected.push_back(W(0x37A, 0x27));
    expected.push_back(W(0x37A, 0x26));
    EXPECT_EQ(log, expected);
}

TEST_F(LptSequences, InterfaceThreeReadOfAnyOtherRegister) {
    lpt.ucReadRegister3(0x81);
    const Log log = accesses();
    EXPECT_EQ(lpttest::serialClocks(log, 0x37A), 24u);  // 16 header clocks, 8 read clocks
    uint32_t statusReads = 0;
    for (const PortAccess& a : log) {
        statusReads += !a.write && a.port == 0x379 ? 1 : 0;
    }
    EXPECT_EQ(statusReads, 8u);
    // Command 0x03: six 0 bits, two 1 bits, then 0x81.
    const Log head{W(0x37A, 0x27), W(0x37A, 0x23), W(0x37A, 0x22), W(0x37A, 0x23), W(0x37A, 0x22),
                   W(0x37A, 0x23), W(0x37A, 0x22), W(0x37A, 0x23), W(0x37A, 0x22), W(0x37A, 0x23),
                   W(0x37A, 0x22), W(0x37A, 0x23), W(0x37A, 0x22), W(0x37A, 0x21), W(0x37A, 0x20),
                   W(0x37A, 0x21), W(0x37A, 0x20), W(0x37A, 0x21), W(0x37A, 0x20), W(0x37A, 0x23)};
    // Twenty accesses: the opening, sixteen for the command, two for the address's leading 1 and
    // the first half of its next bit, a 0.
    EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<long>(head.size())), head);
}

TEST_F(LptSequences, InterfaceThreeReadsTheInvertedStatusBitSeven) {
    struct Case {
        uint8_t status;
        uint8_t result;
    };
    // Status bit 7 alone decides each result bit, inverted: 0x80 and 0xFF both read as 0x00, while
    // 0x7F and 0x00 read as 0xFF. Both registers are tried because 0xF0 goes out with a shorter
    // header than 0xE2.
    for (const Case c : {Case{0x80, 0x00}, Case{0xFF, 0x00}, Case{0x7F, 0xFF}, Case{0x00, 0xFF}}) {
        lptemu_set_open_status(c.status);
        EXPECT_EQ(lpt.ucReadRegister3(0xE2), c.result) << int(c.status);
        EXPECT_EQ(lpt.ucReadRegister3(0xF0), c.result) << int(c.status);
    }
}

TEST_F(LptSequences, EndOfTransmissionIsStatusBitFive) {
    // 0x20 sets just bit 5 and 0xDF sets all the others, so a test of any wrong bit would fail one
    // of the two. The log shows a single status read per call and no control write.
    lptemu_set_open_status(0x20);
    EXPECT_TRUE(lpt.bReadEot());
    lptemu_set_open_status(0xDF);
    EXPECT_FALSE(lpt.bReadEot());
    EXPECT_EQ(accesses(), (Log{R(0x379), R(0x379)}));
}

TEST_F(LptSequences, PortsFollowTheBase) {
    // The emulator has to move to the new base before the second object touches its ports. The
    // fixture's own lpt at 0x378 is not used for any access here.
    lptemu_set_base(0x278);
    LptClass other(0x278);
    other.vWriteRegister2(0x01, 0x02);
    other.bReadEot();
    const Log log = accesses();
    EXPECT_EQ(log.front(), W(0x27A, 0x03));
    EXPECT_EQ(log[1], W(0x278, 0x01));
    EXPECT_EQ(log.back(), R(0x279));
    EXPECT_EQ(lpttest::misuse().size(), 0u);
}

}  // namespace
