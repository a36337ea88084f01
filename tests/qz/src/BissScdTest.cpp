// Single-cycle data through the master object: the chip's CRC check or the software one,
// the valid mask of a sensor error, and the named contents of a data word.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "tests/qz/src/CommRig.h"

namespace {

using qztest::CommRig;

// One slave with 18 position bits, nE and nW: a 20-bit data field.
struct OneSlave {
    // The sensor model is set up before the interface is opened; then the frame goes into the
    // configuration and from there to the chip. The polynomial and start value are given to both
    // sides, so they agree on the CRC until a test corrupts it.
    explicit OneSlave(uint32_t interface, uint32_t polynomial, uint16_t start) : c(1) {
        biss_sim::DataChannelConfig ch;
        ch.positionBits = 18;
        ch.crcPolynomial = polynomial;
        ch.crcStart = start;
        // The sensor sends its CRC inverted, which matches the inversion flag of 1 passed to
        // frame() below.
        ch.crcPostXor = 0xFF;
        c.slave(0).setDataChannel(ch);
        c.slave(0).setPosition(0x2B3C5);
        EXPECT_EQ(c.open(interface), eBISS_OK);
        // The length covers data and CRC: 20 + 6 = 26 for 0x43, 20 + 8 = 28 for 0x1D5.
        c.frame(0, 20 + ulCrcWidth(polynomial), polynomial, 1, start);
        EXPECT_EQ(c.master.eWriteMasterParams(true), eBISS_OK);
        c.clear();
    }
    BISS_ErrorEnum read() {
        // Odd starting values make an output that the read left alone stand out from a real 0 in
        // the high word.
        high = low = 0xDEAD;
        mask = 0;
        return c.master.eReadSCD(&high, &low, &mask, nullptr, nullptr);
    }
    CommRig c;
    uint32_t high = 0;
    uint32_t low = 0;
    uint32_t mask = 0;
};

// 0x2B3C5 << 2 is 0xACF14, and with the two flag bits the word is 0xACF17.
constexpr uint32_t kData = (0x2B3C5u << 2) | 3;  // nE and nW inactive

TEST(SingleCycle, CrcCheckedByTheChipOrInSoftware) {
    // Each case builds a new OneSlave, so a corrupted CRC doesn't carry over into the next.
    for (uint32_t interface : {1u, 4u}) {
        SCOPED_TRACE(interface);
        {
            SCOPED_TRACE("0x43 start 0: the chip checks, 20 data bits");
            OneSlave s(interface, 0x43, 0);
            EXPECT_EQ(s.c.chip().peek(0xC0), 20 + 63);
            EXPECT_EQ(s.read(), eBISS_OK);
            EXPECT_EQ(s.low, kData);
            EXPECT_EQ(s.high, 0u);
            EXPECT_EQ(s.mask, 0xFFu);
            s.c.slave(0).faults().corruptDataCrc = true;
            EXPECT_EQ(s.read(), eBISS_FRAME_ERROR);  // the chip's verdict
        }
        {
            SCOPED_TRACE("0x43 start 1: 26 bits read, the lowest 6 the inverted CRC");
            OneSlave s(interface, 0x43, 1);
            EXPECT_EQ(s.c.chip().peek(0xC0), 26 + 63);
            // The polynomial field is 0, so the chip checks nothing, while the inversion flag
            // stays in bit 7.
            EXPECT_EQ(s.c.chip().peek(0xC1), 0x80);
            EXPECT_EQ(s.read(), eBISS_OK);
            // The six CRC bits are taken off the bottom of the 26-bit word before it is handed
            // over.
            EXPECT_EQ(s.low, kData);
            s.c.slave(0).faults().corruptDataCrc = true;
            EXPECT_EQ(s.read(), eBISS_FRAME_ERROR);
            EXPECT_EQ(s.low, kData);  // delivered all the same
            EXPECT_EQ(s.mask, 0xFFu);
        }
        {
            SCOPED_TRACE("0x1D5 start 0: 8 bits, checked by nobody");
            OneSlave s(interface, 0x1D5, 0);
            // Bit 7 is masked out because it is the inversion flag and not part of the polynomial.
            EXPECT_EQ(s.c.chip().peek(0xC1) & 0x7F, 0);
            s.c.slave(0).faults().corruptDataCrc = true;
            // The corrupted CRC goes unreported here, unlike in the two cases above: neither the
            // chip nor the host compares it.
            EXPECT_EQ(s.read(), eBISS_OK);
            EXPECT_EQ(s.low >> 8, kData);  // the CRC stays in the word
        }
    }
}

// Short channels: the frame of 8 slaves ends within the FTDI stream's polls. Slave s at
// position first + step x s.
void shortChannels(CommRig& c, int first, int step) {
    // Four position bits hold 0 to 15, which covers both uses: 1 to 8 counting up and 15 to 8
    // counting down. The sum is made in signed numbers because the step may be -1.
    for (unsigned s = 0; s < 8; ++s) {
        biss_sim::DataChannelConfig ch;
        ch.positionBits = 4;
        c.slave(s).setDataChannel(ch);
        c.slave(s).setPosition(static_cast<uint64_t>(first + step * static_cast<int>(s)));
    }
}

TEST(SingleCycle, SensorErrorGivesTheValidMaskOfTheEvenFlagBits) {
    for (uint32_t interface : {1u, 4u}) {
        SCOPED_TRACE(interface);
        CommRig c(8, 82, 0);
        shortChannels(c, 1, 1);
        for (unsigned s = 2; s <= 6; ++s) {
            c.slave(s).faults().corruptDataCrc = true;
        }
        ASSERT_EQ(c.open(interface), eBISS_OK);
        std::array<uint32_t, 8> high{};
        std::array<uint32_t, 8> low{};
        uint32_t mask = 0;
        EXPECT_EQ(c.master.eReadSCD(high.data(), low.data(), &mask, nullptr, nullptr), eBISS_FRAME_ERROR);
        // Two flag bits for each slave, four slaves to a register: 0x0F has 11 for slaves 0 and 1
        // and 00 for 2 and 3; 0xC0 has 11 for slave 7 alone.
        EXPECT_EQ(c.chip().peek(0xF1), 0x0F);
        EXPECT_EQ(c.chip().peek(0xF2), 0xC0);
        // One bit for each slave with its even flag set: bits 0, 1 and 7 give 0x80 + 0x02 + 0x01.
        EXPECT_EQ(mask, 0x83u);
        EXPECT_EQ(low[0], (1u << 2) | 3);
        EXPECT_EQ(low[7], (8u << 2) | 3);
        // A slave outside the mask delivers 0, while the valid ones next to it keep their data.
        EXPECT_EQ(low[3], 0u);
    }
}

// Eight channels: channel k in master registers 8k .. 8k + 7, the last at 0x38 .. 0x3F.
TEST(SingleCycle, EightChannelsFromTheDataRegistersUpTo0x3F) {
    for (uint32_t interface : {1u, 4u}) {
        SCOPED_TRACE(interface);
        CommRig c(8, 82, 0);
        shortChannels(c, 15, -1);
        ASSERT_EQ(c.open(interface), eBISS_OK);
        std::array<uint32_t, 8> high{};
        std::array<uint32_t, 8> low{};
        uint32_t mask = 0;
        ASSERT_EQ(c.master.eReadSCD(high.data(), low.data(), &mask, nullptr, nullptr), eBISS_OK);
        for (unsigned s = 0; s < 8; ++s) {
            // Each channel has its own value, from 15 << 2 | 3 = 63 down to 8 << 2 | 3 = 35, so
            // swapped channels would show.
            EXPECT_EQ(low[s], ((15u - s) << 2) | 3) << s;
        }
        std::vector<uint8_t> data;
        for (const qztest::Access& a : qztest::accesses()) {
            // Keeps the reads below 0x80, which leaves out the status and configuration registers
            // above it.
            if (!a.write && a.address < 0x80) {
                data.push_back(a.address);
            }
        }
        std::vector<uint8_t> expected(64);
        std::iota(expected.begin(), expected.end(), 0);
        // Each of the 64 data registers is read once and in ascending order; a repeat or a gap
        // makes the lists differ.
        EXPECT_EQ(data, expected);
    }
}

TEST(SingleCycle, NoSlaveConfiguredOrNoInterface) {
    BissClass idle;
    EXPECT_EQ(idle.eReadSCD(nullptr, nullptr, nullptr, nullptr, nullptr), eBISS_INVALID_INTERFACE);
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.master.vSetSlaveCount(0);
    uint32_t status = 7;
    // With no slaves the call fails before it starts a frame, as the empty log shows, yet it still
    // sets the status from 7 to 0.
    EXPECT_EQ(c.master.eReadSCD(nullptr, nullptr, nullptr, nullptr, &status), eBISS_FRAME_ERROR);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(c.chip().frameLog().empty());
}

TEST(SingleCycle, UnpackNeverReadsPastAChannelsEightRegisters) {
    CommRig c(2, 132, 0);
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.frame(0, 80, 0x43, 0, 1);  // a long-data slave: its CRC in channel 1
    // Slave 1 is emptied so that its channel is free for the CRC of slave 0.
    c.frame(1, 0, 0, 0, 0);
    ASSERT_EQ(c.master.eWriteMasterParams(true), eBISS_OK);
    ASSERT_EQ(c.master.lGetLongDataChannel(), 1);
    std::array<uint8_t, 64> bytes{};
    for (uint32_t k = 0; k < 8; ++k) {
        // Bytes 0x11 to 0x88, the lowest first in the word. 80 - 6 leaves 74 data bits, more than
        // the 64 that eight registers hold, so a length taken literally would run on into
        // bytes[8].
        bytes[k] = static_cast<uint8_t>(0x11 * (k + 1));
    }
    bytes[8] = 0xFF;  // the next channel's, not this one's
    c.master.vUnpackScdRegisters(bytes.data(), 0xFF);
    EXPECT_EQ(c.master.channelData(0).ulGetValueL(), 0x44332211u);
    EXPECT_EQ(c.master.channelData(0).ulGetValueH(), 0x88776655u);
    // 0xFF cut to 6 bits is 0x3F: the marker byte shows up in its own channel and not in channel
    // 0.
    EXPECT_EQ(c.master.channelData(1).ulGetValueL(), 0x3Fu);  // the 6 CRC bits of channel 1
}

TEST(SingleCycle, ContentsAndLabels) {
    BissClass master;
    master.contents().vCreateScdContentList(0, 3, 0);
    // The first content takes the highest bits: 12 + 4 + 8 = 24, so 0xABCDEF falls into 0xABC, 0xD
    // and 0xEF.
    const uint32_t lengths[] = {12, 4, 8};
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t params[4] = {0, lengths[j], 0, 0};
        ASSERT_EQ(master.eSetScdContentParams(0, j, params), eBISS_OK);
    }
    master.channelData(0) = UL64Class(0, 0xABCDEF);
    uint32_t values[3] = {};
    ASSERT_EQ(master.eGetScdContent(0, values), eBISS_OK);
    EXPECT_EQ(values[0], 0xABCu);
    EXPECT_EQ(values[1], 0xDu);
    EXPECT_EQ(values[2], 0xEFu);
    EXPECT_EQ(master.eGetScdContent(8, values), eBISS_INVALID_INDEX);

    uint32_t params[4] = {};
    ASSERT_EQ(master.eGetScdContentParams(0, 1, params), eBISS_OK);
    // Content 1 has length 4 and was given range 0, so 2 to the power of 4 comes back.
    EXPECT_EQ(params[2], 16u);  // a range not given: 2 to the power of the length
    EXPECT_EQ(master.eSetScdContentLabels(0, 3, "x", "y"), eBISS_INVALID_INDEX);
    ASSERT_EQ(master.eSetScdContentLabels(0, 2, "Turns", "rev"), eBISS_OK);
    // Filled to the end, so a label copied without its closing zero would fail the comparison.
    char label[16] = "zzzzzzzzzzzzzzz";
    char unit[16] = "zzzzzzzzzzzzzzz";
    ASSERT_EQ(master.eGetScdContentLabels(0, 2, label, unit), eBISS_OK);
    EXPECT_STREQ(label, "Turns");
    EXPECT_STREQ(unit, "rev");

    master.vSetSlaveLabel(1, 0, "Maker", "Dev,X", "Device: Dev,X!");
    char m[32];
    char d[32];
    char s[32];
    ASSERT_EQ(master.eGetSlaveLabel(1, m, d, s), eBISS_OK);
    EXPECT_STREQ(m, "Maker");
    // The device name ends at the comma, while the third text keeps its own.
    EXPECT_STREQ(d, "Dev");
    EXPECT_STREQ(s, "Device: Dev,X!");
    master.vSetSlaveLabel(1, 0, "Maker", "Plain", "");
    ASSERT_EQ(master.eGetSlaveLabel(1, m, d, s), eBISS_OK);
    EXPECT_STREQ(d, "Plain");
    EXPECT_EQ(master.eGetSlaveLabel(8, m, d, s), eBISS_INVALID_INDEX);
}

TEST(SingleCycle, DetectedContentsBecomeActiveWithOrWithoutTheLead) {
    BissClass master;
    ScdContentLists& lists = master.contents();
    // The last argument picks the list: 1 is the detected one that is filled here, 0 the active
    // one that is read below.
    lists.vCreateScdContentList(2, 2, 1);
    lists.vCreateScdContentList(3, 1, 1);
    ScdContentClass a;
    a.strLabel = "ST";
    ScdContentClass b;
    b.strLabel = "MT";
    ScdContentClass zero;
    zero.strLabel = "0";
    zero.bZero = true;
    lists.vSetScdContent(2, 0, a, 1);
    lists.vSetScdContent(2, 1, b, 1);
    lists.vSetScdContent(3, 0, zero, 1);
    // Takes the contents of slave 2 over to slave 0 without the lead.
    master.vAddScdContents(2, 0, false);
    uint32_t n = 0;
    master.config().eGetSlaveValue(0, 3, &n, 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(lists.clGetScdContent(0, 1, 0), b);
    // With the lead, the zero content detected for the following slave, 3, goes in front. The
    // active list is replaced and not extended: 1 + 2 = 3 contents, not 5.
    master.vAddScdContents(2, 0, true);
    master.config().eGetSlaveValue(0, 3, &n, 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(lists.clGetScdContent(0, 0, 0), zero);
    EXPECT_EQ(lists.clGetScdContent(0, 1, 0), a);
    EXPECT_EQ(lists.clGetScdContent(0, 2, 0), b);
}

}  // namespace
