/*
 * Drives the per-slave frame parameters through BISS_SetFrameParam and BISS_GetFrameParam, then
 * looks into the record behind the handle to see what the calls left there. The fixture opens a
 * connection before each test, so channels and words made by one test don't reach the next. Sets
 * go through the C calls, while results are read both with the getter and straight from the data
 * channels, because the two can differ. The refusal tests compare a snapshot from before the call
 * with one from after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ConnectionFixture.h"

namespace {

using namespace connection_test;

class FrameParams : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        handle = openConnection();
    }

    uint32_t get(uint32_t slave, uint32_t type) {
        // No test expects this value, so a get that returns 0 without writing its output fails in
        // the caller's comparison.
        uint32_t value = 0xDEADBEEFu;
        EXPECT_EQ(BISS_GetFrameParam(handle, slave, type, &value), 0) << "slave " << slave << " type " << type;
        return value;
    }
    uint32_t comParam(uint32_t id) {
        uint32_t value = 0xDEADBEEFu;
        EXPECT_EQ(BISS_GetComParam(handle, id, &value), 0);
        return value;
    }
    // The reference points into the record's own list, and at() throws if the slave has no channel
    // yet. Fetch it again after a set that can grow the list.
    const biss::DataChannel& channel(size_t slave) { return handleOf(handle).getDataChannels().at(slave); }

    uint32_t handle = 0;
};

TEST_F(FrameParams, TotalLengthCreatesChannelsUpToTheSlaveAndCountsSlaves) {
    // Channels are indexed by slave, so slave 3 needs entries 0 to 3. That makes four channels,
    // but only slave 3 has a nonzero length, so the slave count is 1.
    ASSERT_EQ(BISS_SetFrameParam(handle, 3, eBISS_FRAME_TOTAL_LENGTH, 24), 0);
    EXPECT_EQ(handleOf(handle).getDataChannels().size(), 4u);
    EXPECT_EQ(comParam(eBISS_SLAVE_COUNT), 1u);
    EXPECT_EQ(get(3, eBISS_FRAME_TOTAL_LENGTH), 24u);
    // A length of 0 takes the slave out of the count but leaves its channel in the list.
    ASSERT_EQ(BISS_SetFrameParam(handle, 3, eBISS_FRAME_TOTAL_LENGTH, 0), 0);
    EXPECT_EQ(comParam(eBISS_SLAVE_COUNT), 0u);
    EXPECT_EQ(handleOf(handle).getDataChannels().size(), 4u);

    // A count, not the highest slave number.
    ASSERT_EQ(BISS_SetFrameParam(handle, 5, eBISS_FRAME_TOTAL_LENGTH, 10), 0);
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_TOTAL_LENGTH, 1), 0);
    // Slaves 0 and 5 now have a length, which makes two. Slave 5 grew the list from four to six,
    // and slave 0 reused its entry.
    EXPECT_EQ(comParam(eBISS_SLAVE_COUNT), 2u);
    EXPECT_EQ(handleOf(handle).getDataChannels().size(), 6u);
}

TEST_F(FrameParams, NewChannelsHaveTheDefaultFieldsAndAnInvertedCrc) {
    EXPECT_EQ(get(2, eBISS_FRAME_CRC_INVERTED), 0u);  // no channel yet: the null channel answers
    // Setting a parameter other than the length creates the channels up to the slave as well.
    ASSERT_EQ(BISS_SetFrameParam(handle, 2, eBISS_FRAME_OPTION6, 5), 0);
    EXPECT_EQ(get(2, eBISS_FRAME_CRC_INVERTED), 1u);
    for (size_t slave = 0; slave <= 2; ++slave) {
        SCOPED_TRACE(slave);
        const biss::DataChannel& c = channel(slave);
        EXPECT_EQ(c.dataLength, 0u);
        EXPECT_EQ(c.crcPolynomial, 0u);
        EXPECT_EQ(c.crcStartValue, 0u);
        // This nonzero post-XOR goes with the inverted flag reading 1 above; the polynomial is
        // still 0, so there is no width to derive a narrower mask from.
        EXPECT_EQ(c.crcPostXor, 0xFFFFu);
        EXPECT_FALSE(c.actuator);
        EXPECT_TRUE(c.sensor);
        EXPECT_FALSE(c.scdActuatorStopBit);
        EXPECT_FALSE(c.grayEncoding);
        EXPECT_TRUE(c.contents.empty());
        EXPECT_EQ(c.slaveNumber, 0u);
    }
}

// Post-XOR is re-derived from the polynomial's width on an inverted channel only.
TEST_F(FrameParams, PolynomialAndInversionDeriveThePostXor) {
    // The mask has as many ones as the position of the polynomial's top bit: 0x13 has bit 4 on top
    // and gives 0xF, 0x43 has bit 6 and gives 0x3F. Polynomials 0 and 1 have no width and fall
    // back to 0xFFFF, which is also the limit for wide ones, as the field has 16 bits.
    const struct {
        uint32_t postXorBefore;  // 0: CRC not inverted
        uint32_t polynomial;
        uint16_t postXorAfter;
    } cases[] = {
        {1, 0x13, 0xF},
        {1, 0x43, 0x3F},
        {1, 0x1, 0xFFFF},
        {1, 0x0, 0xFFFF},
        {1, 0x10000, 0xFFFF},
        {1, 0x1FFFF, 0xFFFF},
        {1, 0x80000000u, 0xFFFF},  // width 31: no shift by a negative count
        {1, 0xFFFFFFFFu, 0xFFFF},
        {0, 0x13, 0},
        {0, 0x80000000u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.polynomial));
        // Each row first goes back to polynomial 0 with inversion on, so no mask from the row
        // before carries over. The row's inversion state must be set ahead of its polynomial,
        // because the polynomial set is the step under test.
        ASSERT_EQ(BISS_SetFrameParam(handle, 1, eBISS_FRAME_CRC_POLYNOMIAL, 0), 0);
        ASSERT_EQ(BISS_SetFrameParam(handle, 1, eBISS_FRAME_CRC_INVERTED, 1), 0);
        ASSERT_EQ(BISS_SetFrameParam(handle, 1, eBISS_FRAME_CRC_INVERTED, c.postXorBefore), 0);
        ASSERT_EQ(BISS_SetFrameParam(handle, 1, eBISS_FRAME_CRC_POLYNOMIAL, c.polynomial), 0);
        EXPECT_EQ(channel(1).crcPostXor, c.postXorAfter);
        // The polynomial itself is kept in full, even where the mask is capped at 16 bits.
        EXPECT_EQ(get(1, eBISS_FRAME_CRC_POLYNOMIAL), c.polynomial);
    }
}

TEST_F(FrameParams, InversionOnFollowsThePolynomialWidth) {
    const struct {
        uint32_t polynomial;
        uint16_t postXor;
    } cases[] = {{0x43, 0x3F}, {0x13, 0xF}, {0x1, 0xFFFF}, {0x0, 0xFFFF}, {0x1FFFF, 0xFFFF}, {0xFFFFFFFFu, 0xFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.polynomial));
        // The opposite order to the test above: the polynomial arrives while inversion is off, so
        // switching it on has to derive the mask from the stored polynomial.
        ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CRC_INVERTED, 0), 0);
        ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CRC_POLYNOMIAL, c.polynomial), 0);
        EXPECT_EQ(get(0, eBISS_FRAME_CRC_INVERTED), 0u);
        ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CRC_INVERTED, 1), 0);
        EXPECT_EQ(channel(0).crcPostXor, c.postXor);
        EXPECT_EQ(get(0, eBISS_FRAME_CRC_INVERTED), 1u);
    }
}

TEST_F(FrameParams, ContentCountCutsAndExtendsTheContentList) {
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CONTENT_COUNT, 2), 0);
    ASSERT_EQ(channel(0).contents.size(), 2u);
    // The labels are written straight into the record as marks, to show which entries survive the
    // cut.
    const_cast<biss::DataChannel&>(channel(0)).contents[0].label = "first";
    const_cast<biss::DataChannel&>(channel(0)).contents[1].label = "second";
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CONTENT_COUNT, 1), 0);
    ASSERT_EQ(channel(0).contents.size(), 1u);
    EXPECT_EQ(channel(0).contents[0].label, "first");
    EXPECT_EQ(get(0, eBISS_FRAME_CONTENT_COUNT), 1u);
    // 65536 is the highest count accepted; RefusedSetsChangeNothing has 65537 refused.
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CONTENT_COUNT, 65536), 0);
    EXPECT_EQ(get(0, eBISS_FRAME_CONTENT_COUNT), 65536u);
    EXPECT_EQ(channel(0).contents[0].label, "first");
    // Growing again adds a blank entry; the label "second" went with the cut.
    EXPECT_EQ(channel(0).contents[1].label, "");
}

TEST_F(FrameParams, WordsAndFieldsReadBackAsTheGetColumnSays) {
    const struct {
        uint32_t type;
        uint32_t value;
        // What the getter returns, which need not be the value set. A CRC start of 0x12345 reads
        // 0x2345 because the field keeps 16 bits, and option 6 reads 1 whether 0 or 77 was set.
        uint32_t reads;
    } cases[] = {
        {eBISS_FRAME_TOTAL_LENGTH, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {eBISS_FRAME_OPTION6, 0, 1},
        {eBISS_FRAME_OPTION6, 77, 1},
        {eBISS_FRAME_OPTION11, 77, 0},
        {eBISS_FRAME_CRC_START, 0x12345, 0x2345},
        {eBISS_FRAME_GRAY, 1, 1},
        {eBISS_FRAME_GRAY, 0, 0},
        {eBISS_FRAME_GRAY_UPPER_BIT, 23, 23},
        {eBISS_FRAME_GRAY_LOWER_BIT, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {eBISS_FRAME_CRC_INVERTED, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " := " + std::to_string(c.value));
        ASSERT_EQ(BISS_SetFrameParam(handle, 6, c.type, c.value), 0);
        EXPECT_EQ(get(6, c.type), c.reads);
        // The table of raw words keeps the value as it was set, also where the getter answers
        // something else.
        EXPECT_EQ(handleOf(handle).getFrameParams()[6][c.type], c.value);
    }
    // The number doesn't follow the index: slave 6 reads 0 here, and a set of this type is
    // refused.
    EXPECT_EQ(get(6, eBISS_FRAME_SLAVE_NUMBER), 0u);
    EXPECT_EQ(handleOf(handle).getGrayUpperBit()[6], 23u);
    EXPECT_EQ(handleOf(handle).getGrayLowerBit()[6], 0xFFFFFFFFu);
}

// A slave without a channel answers from the null channel; its words are still its own.
TEST_F(FrameParams, ASlaveWithoutAChannelReadsTheNullChannel) {
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_CRC_START, 9), 0);
    EXPECT_EQ(get(5, eBISS_FRAME_CRC_INVERTED), 0u);
    EXPECT_EQ(get(5, eBISS_FRAME_CRC_POLYNOMIAL), 0u);
    EXPECT_EQ(get(5, eBISS_FRAME_CRC_START), 0u);
    EXPECT_EQ(get(5, eBISS_FRAME_CONTENT_COUNT), 0u);
    EXPECT_EQ(get(5, eBISS_FRAME_OPTION6), 1u);
    EXPECT_EQ(get(5, eBISS_FRAME_TOTAL_LENGTH), 0u);
    // Gets don't create channels, so only the one from the set on slave 0 is there.
    EXPECT_EQ(handleOf(handle).getDataChannels().size(), 1u);
}

// A set that must fail with the given result: 5 when the slave or the type is refused, 7 when a
// valid type gets a value out of its range.
struct RefusedSet {
    uint32_t slave;
    uint32_t type;
    uint32_t value;
    int result;
};

TEST_F(FrameParams, RefusedSetsChangeNothing) {
    // Gives slave 1 three contents to lose. Slave 3 has no channel, so a refused count that still
    // grew the list would show up in the snapshot.
    ASSERT_EQ(BISS_SetFrameParam(handle, 1, eBISS_FRAME_CONTENT_COUNT, 3), 0);
    const RefusedSet cases[] = {
        {8, eBISS_FRAME_TOTAL_LENGTH, 1, 5},
        {0xFFFFFFFFu, eBISS_FRAME_TOTAL_LENGTH, 1, 5},
        {0, 12, 1, 5},
        {0, eBISS_FRAME_RESERVED4, 0, 5},
        {0, eBISS_FRAME_SLAVE_NUMBER, 0, 5},
        {0, eBISS_FRAME_CRC_INVERTED, 2, 7},
        {0, eBISS_FRAME_GRAY, 2, 7},
        {3, eBISS_FRAME_CONTENT_COUNT, 65537, 7},
        {1, eBISS_FRAME_CONTENT_COUNT, 0x80000000u, 7},
        {8, eBISS_FRAME_RESERVED4, 2, 5},  // slave is checked first
        {0, eBISS_FRAME_RESERVED4, 2, 5},  // type before value
    };
    for (const RefusedSet& c : cases) {
        SCOPED_TRACE(std::to_string(c.slave) + "/" + std::to_string(c.type) + " := " + std::to_string(c.value));
        const Snapshot before = Snapshot::of(handle);
        EXPECT_EQ(BISS_SetFrameParam(handle, c.slave, c.type, c.value), c.result);
        EXPECT_EQ(status().details, "");
        EXPECT_TRUE(Snapshot::of(handle) == before);
    }
    // Each refusal adds one entry to the connection's log, and the accepted set before the loop
    // adds none.
    EXPECT_EQ(connectionOf(handle).errorLog.entries.size(), std::size(cases));
}

TEST_F(FrameParams, RefusedGetsLeaveTheCallersWord) {
    const struct {
        uint32_t slave;
        uint32_t type;
    } cases[] = {{8, 0}, {0, 12}, {0, eBISS_FRAME_RESERVED4}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        uint32_t value = 0x5A5A5A5Au;
        EXPECT_EQ(BISS_GetFrameParam(handle, c.slave, c.type, &value), 5);
        EXPECT_EQ(value, 0x5A5A5A5Au);
    }
    // Slave and type are valid here, so the null output pointer alone causes the 5.
    EXPECT_EQ(BISS_GetFrameParam(handle, 0, 0, nullptr), 5);
}

}  // namespace
