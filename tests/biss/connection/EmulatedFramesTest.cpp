// Frame series through the emulated KQ4U: the adapter's frame counters, lost frames, a bad CRC
// inside a burst, the stored frames and the contents cut from a slave's data.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "EmulatedAdapters.h"

namespace {

using namespace connection_test;

// The status expected with a good stored frame, also with the frame that follows a gap in the
// counters.
constexpr uint32_t storedFrameStatus = 251;

// What a slave of the models sends for a position: 24 bits, then nE and nW inactive.
constexpr uint32_t dataOfPosition(uint32_t position) { return ((position << 2) | 3u) & 0x3FFFFFFu; }

// Nine elements are more than the tests' longest burst of four, so elements past the count show
// whether a call wrote too far.
struct Burst {
    int code;
    std::array<uint32_t, 9> high;
    std::array<uint32_t, 9> low;
    std::array<uint32_t, 9> counters;
    std::array<uint32_t, 9> statuses;
};

// The canary goes in before the call, so an element that still holds it afterwards was not written
// by the library.
Burst readFrames(uint32_t handle, uint32_t count) {
    Burst b{};
    b.high.fill(canary);
    b.low.fill(canary);
    b.counters.fill(canary);
    b.statuses.fill(canary);
    b.code = BISS_ReadSCDFrames(handle, count, b.high.data(), b.low.data(), b.counters.data(), b.statuses.data());
    return b;
}

class FramesOnTheKq4u : public EmulatedAdapters {
protected:
    // The base SetUp runs first because the lines after it already use kq4u. A failed ASSERT here
    // ends SetUp, and googletest then skips the test body.
    void SetUp() override {
        EmulatedAdapters::SetUp();
        // Each streamed frame carries its own number as the position.
        kq4u->setBeforeFrame([](biss_sim::SlaveChain& c, std::optional<uint32_t> number) {
            // A frame without a stream number leaves the position as it was, so single reads see
            // the last value set.
            if (number) {
                // The counter has 32 bits and the position 24, so frame 0xFFFFFFFE would carry
                // position 0xFFFFFE.
                c.slave(0).setPosition(*number & 0xFFFFFF);
            }
        });
        handle = openConnection();
        ASSERT_EQ(BISS_SetInterface(handle, kq4uInterface, ""), 0);
        configureSlaves(handle, 1);
    }

    // The frames of the next burst carry first, first + 1, ...; the driver drops the stream's
    // first frame, which carries first - 1. With lostAfter, one number is left out after that
    // many frames of the burst.
    void countersFrom(uint32_t first, std::optional<uint32_t> lostAfter = std::nullopt) {
        // The dropped first frame counts in both numbers. For countersFrom(10, 3) the stream
        // starts at 9 and loses a number after four frames, 9 to 12. Number 13 is then missing and
        // the burst reads 10, 11, 12, 14.
        kq4u->withChip([&](sim::kq4u::Kq4Chip& chip) {
            chip.setNextStreamFrame(first - 1);
            if (lostAfter) {
                chip.loseStreamFrameAfter(*lostAfter + 1);
            }
        });
    }

    uint32_t handle = 0;
};

TEST_F(FramesOnTheKq4u, ConsecutiveCountersGiveTheBurst) {
    countersFrom(10);
    const Burst b = readFrames(handle, 4);
    ASSERT_EQ(b.code, 0) << status().details;
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.counters[i], 10 + i);
        // The 26 data bits fit the low word, so the high word is written as zero. For position 10
        // the low word is 10 * 4 + 3 = 43.
        EXPECT_EQ(b.high[i], 0u);
        EXPECT_EQ(b.low[i], dataOfPosition(10 + i));
        EXPECT_EQ(b.statuses[i], storedFrameStatus);
    }
    EXPECT_EQ(b.low[4], canary);
    EXPECT_EQ(b.counters[4], canary);
    // The store holds the four frames of the burst, without the stream's dropped first frame.
    EXPECT_EQ(handleOf(handle).getScdFrameStore().size(), 4u);
}

// A gap is reported by the code alone: the arrays and statuses are still filled, unlike after a
// CRC error. No placeholder marks the gap, so frame 14 moves up to index 3, and a caller finds the
// gap from the counters.
TEST_F(FramesOnTheKq4u, ALostFrameGivesNineteenWithTheArraysFilled) {
    countersFrom(10, 3);
    const Burst b = readFrames(handle, 4);
    EXPECT_EQ(b.code, 19);
    EXPECT_EQ(status().category, 4);
    EXPECT_EQ(status().details, "During the USB transfer 1 BiSS frames were lost");
    EXPECT_EQ((std::vector<uint32_t>(b.counters.begin(), b.counters.begin() + 5)),
              (std::vector<uint32_t>{10, 11, 12, 14, canary}));
    EXPECT_EQ(b.low[3], dataOfPosition(14));
    EXPECT_EQ(b.statuses[3], storedFrameStatus);
}

// The loss check has to compare counters modulo 2^32: 0xFFFFFFFF is followed by 0, which is a step
// of one.
TEST_F(FramesOnTheKq4u, CountersWrappingPastZeroAreNoLoss) {
    countersFrom(0xFFFFFFFE);
    const Burst b = readFrames(handle, 4);
    ASSERT_EQ(b.code, 0) << status().details;
    EXPECT_EQ((std::vector<uint32_t>(b.counters.begin(), b.counters.begin() + 4)),
              (std::vector<uint32_t>{0xFFFFFFFE, 0xFFFFFFFF, 0, 1}));
}

TEST_F(FramesOnTheKq4u, ABadCrcInFrameTwoLeavesTheArraysAndStoresTheBurst) {
    countersFrom(10);
    // This callback takes the place of the one from SetUp, so positions no longer follow the
    // counter. An empty number compares unequal to 12, so the fault is on for that one frame and
    // is cleared again before the next.
    kq4u->setBeforeFrame([](biss_sim::SlaveChain& c, std::optional<uint32_t> number) {
        c.slave(0).faults().corruptDataCrc = number == 12u;
    });
    const Burst b = readFrames(handle, 4);
    EXPECT_EQ(b.code, 15);
    EXPECT_EQ(status().details, "Invalid CRC");
    // One bad frame withholds the whole burst from the caller, including frames 10 and 11, which
    // came before it with a good CRC.
    for (size_t i = 0; i < b.low.size(); ++i) {
        EXPECT_EQ(b.high[i], canary) << i;
        EXPECT_EQ(b.low[i], canary) << i;
        EXPECT_EQ(b.counters[i], canary) << i;
        EXPECT_EQ(b.statuses[i], canary) << i;
    }
    const auto& store = handleOf(handle).getScdFrameStore();
    // The store takes what the arrays do not: all four frames, with the bad one marked at index 2.
    // The last keeps its counter 13 in extraWord, so storing does not stop at the error.
    ASSERT_EQ(store.size(), 4u);
    EXPECT_TRUE(store[1].dataChannels.at(0).crcOk);
    EXPECT_FALSE(store[2].dataChannels.at(0).crcOk);
    EXPECT_EQ(store[3].extraWord, 13u);
}

TEST_F(FramesOnTheKq4u, CountZeroAndNoSlaveAreRefusedWithoutAFrame) {
    // Taken before the refused calls; the same count afterwards proves that they put nothing on
    // the line.
    const uint64_t frames = framesOnTheLine(kq4uInterface);
    Burst b = readFrames(handle, 0);
    EXPECT_EQ(b.code, 5);
    EXPECT_EQ(b.low[0], canary);
    // Length 0 takes the single slave out of the setup, so the next burst has nothing to read.
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_TOTAL_LENGTH, 0), 0);
    b = readFrames(handle, 3);
    EXPECT_EQ(b.code, 5);
    EXPECT_EQ(framesOnTheLine(kq4uInterface), frames);
    uint32_t word = canary;
    EXPECT_EQ(BISS_ReadSCDFrames(handle, 1, &word, nullptr, nullptr, nullptr), 5);
    EXPECT_EQ(word, canary);
}

TEST_F(FramesOnTheKq4u, WithoutASlaveTheBurstTimesOutAndTheStoreStaysEmpty) {
    // This burst fills the store first, so the empty store below shows that a timed-out burst also
    // discards the frames of the one before.
    ASSERT_EQ(readFrames(handle, 2).code, 0);
    kq4u->setNoAnswer(true);
    EXPECT_EQ(readFrames(handle, 2).code, 13);
    EXPECT_TRUE(handleOf(handle).getScdFrameStore().empty());
    // The second way to get no answer is a chain without slaves. It ends in the same code 13 as
    // slaves that stay mute.
    kq4u->setNoAnswer(false);
    kq4u->detachSlaves();
    EXPECT_EQ(readFrames(handle, 2).code, 13);
    kq4u->attachSlaves(1);
    ASSERT_EQ(BISS_InitBissComm(handle), 0);
    EXPECT_EQ(readFrames(handle, 2).code, 0);
}

TEST_F(FramesOnTheKq4u, StoredFramesAreReadBackPerFrameAndPerSlave) {
    countersFrom(20);
    ASSERT_EQ(readFrames(handle, 4).code, 0);
    std::array<uint32_t, 9> high;
    std::array<uint32_t, 9> low;
    high.fill(canary);
    low.fill(canary);
    uint32_t counter = canary;
    uint32_t frameStatus = canary;
    // Frames are indexed from 0, so after a burst of four the last is 3. Index 4 is refused and
    // the counter keeps its canary.
    EXPECT_EQ(BISS_GetSCDFrame(handle, 4, high.data(), low.data(), &counter, &frameStatus), 5);
    EXPECT_EQ(counter, canary);
    ASSERT_EQ(BISS_GetSCDFrame(handle, 3, high.data(), low.data(), &counter, &frameStatus), 0);
    EXPECT_EQ(low[0], dataOfPosition(23));
    EXPECT_EQ(high[0], 0u);
    EXPECT_EQ(low[1], canary);
    EXPECT_EQ(counter, 23u);
    EXPECT_EQ(frameStatus, storedFrameStatus);
    // The counter and status pointers may be null here; the data words are still delivered.
    EXPECT_EQ(BISS_GetSCDFrame(handle, 0, high.data(), low.data(), nullptr, nullptr), 0);
    EXPECT_EQ(low[0], dataOfPosition(20));

    Burst b{};
    b.low.fill(canary);
    b.counters.fill(canary);
    // The second argument is the number of frames, and asking for five of four is refused rather
    // than shortened.
    EXPECT_EQ(BISS_GetSCDFrameEx(handle, 5, 0, b.high.data(), b.low.data(), b.counters.data(), nullptr), 5);
    EXPECT_EQ(status().details, "sample count > count of current available samples");
    EXPECT_EQ(BISS_GetSCDFrameEx(handle, 0, 0, b.high.data(), b.low.data(), nullptr, nullptr), 5);
    // A slave number that is not set up returns 0 but writes nothing, so the code alone does not
    // tell a caller that data arrived.
    EXPECT_EQ(BISS_GetSCDFrameEx(handle, 4, 9, b.high.data(), b.low.data(), b.counters.data(), nullptr), 0);
    EXPECT_EQ(b.low[0], canary);
    EXPECT_EQ(b.counters[0], canary);
    b.statuses.fill(canary);
    // A count below the stored number delivers the oldest frames, here 20 to 22 but not 23.
    ASSERT_EQ(BISS_GetSCDFrameEx(handle, 3, 0, b.high.data(), b.low.data(), b.counters.data(), b.statuses.data()),
              0);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.low[i], dataOfPosition(20 + i));
        EXPECT_EQ(b.counters[i], 20 + i);
        EXPECT_EQ(b.statuses[i], storedFrameStatus);
    }
    EXPECT_EQ(b.low[3], canary);
}

TEST_F(FramesOnTheKq4u, ContentsAreCutFromTheTopOfTheData) {
    // The empty callback keeps streamed frames from replacing the fixed position with their
    // number.
    kq4u->setBeforeFrame([](biss_sim::SlaveChain&, std::optional<uint32_t>) {});
    kq4u->withSlaves([](biss_sim::SlaveChain& c) {
        biss_sim::DataChannelConfig channel;
        channel.errorBit = false;
        channel.warningBit = false;
        c.slave(0).setDataChannel(channel);
        c.slave(0).setPosition(0xABCDEF);
    });
    uint32_t values[3] = {canary, canary, canary};
    EXPECT_EQ(BISS_GetScdContent(handle, 0, values), 5);
    EXPECT_EQ(status().details, "No single cycle data read - internal buffer empty");
    EXPECT_EQ(values[0], canary);

    // The second value is the length in bits. Contents follow one another from the top bit, so 16
    // and 8 bits cut 0xABCDEF into 0xABCD and 0xEF.
    const uint32_t first[4] = {0, 16, 0, 0};
    const uint32_t second[4] = {0, 8, 0, 0};
    ASSERT_EQ(BISS_SetScdContentParams(handle, 0, 0, first), 0);
    ASSERT_EQ(BISS_SetScdContentParams(handle, 0, 1, second), 0);
    // Without error and warning bits the slave sends 24 data bits, and a length of 30 gives just
    // that, as the next line checks.
    configureSlaves(handle, 1, 30);
    ASSERT_EQ(handleOf(handle).getDataChannels().at(0).dataLength, 24u);
    ASSERT_EQ(readScd(handle).code, 0);
    ASSERT_EQ(BISS_GetScdContent(handle, 0, values), 0);
    EXPECT_EQ(values[0], 0xABCDu);
    EXPECT_EQ(values[1], 0xEFu);
    EXPECT_EQ(values[2], canary);

    ASSERT_EQ(readFrames(handle, 3).code, 0);
    uint32_t perFrame[4] = {canary, canary, canary, canary};
    // One content of one slave is returned per stored frame: three frames fill three elements and
    // the fourth keeps its canary.
    ASSERT_EQ(BISS_GetScdFrameContent(handle, 3, 0, 0, perFrame), 0);
    EXPECT_EQ((std::vector<uint32_t>(perFrame, perFrame + 4)), (std::vector<uint32_t>{0xABCD, 0xABCD, 0xABCD, canary}));
    EXPECT_EQ(BISS_GetScdFrameContent(handle, 4, 0, 0, perFrame), 5);
    EXPECT_EQ(status().details, "sampleCount > count of current available samples");

    // Now 16 + 16 = 32 bits are asked of 24. The second content reads as 0, not as the remaining
    // 0xEF, and the call still succeeds. No frame is read in between, so new parameters apply to
    // data already held.
    const uint32_t wide[4] = {0, 16, 0, 0};
    ASSERT_EQ(BISS_SetScdContentParams(handle, 0, 1, wide), 0);
    ASSERT_EQ(BISS_GetScdContent(handle, 0, values), 0);
    EXPECT_EQ(values[0], 0xABCDu);
    EXPECT_EQ(values[1], 0u);
}

}  // namespace
