// The card path over an in-memory card: master registers as byte lanes of 32-bit words.

#include <gtest/gtest.h>

#include <map>

#include "qz/src/PcieCardPath.h"

namespace {

// Records the arguments of each call and returns the status the test has set. A failing call still
// does its work first: it fills its outputs or stores the word, so tests can tell a reported
// failure from missing data.
class MemoryCard : public PcieCardAccess {
public:
    Status initialise() override { return failInit; }
    Status listCards(uint8_t* count, std::array<uint8_t, kMaxCards>& slots) override {
        *count = cards;
        slots[0] = 4;
        return failList;
    }
    Status openCard(uint32_t index, uint32_t* handle) override {
        openedIndex = index;
        *handle = 0x51;
        return failOpen;
    }
    Status closeCard(uint32_t handle) override {
        closedHandle = handle;
        return 0;
    }
    Status readWord(uint32_t handle, uint32_t region, uint32_t offset, uint32_t* word) override {
        lastHandle = handle;
        lastRegion = region;
        lastReadOffset = offset;
        *word = words[offset];
        return failRead;
    }
    Status writeWord(uint32_t handle, uint32_t region, uint32_t offset, uint32_t word) override {
        lastHandle = handle;
        lastRegion = region;
        lastWriteOffset = offset;
        words[offset] = word;
        return failWrite;
    }

    // Keyed by offset alone, without handle or region. Reading an offset that was not set creates
    // it with the value 0.
    std::map<uint32_t, uint32_t> words;
    uint8_t cards = 1;
    Status failInit = 0, failList = 0, failOpen = 0, failRead = 0, failWrite = 0;
    // The starting index 99 and the offsets 0xFFFF below differ from the values the tests expect,
    // so a call that was not made cannot pass for one with index 0.
    uint32_t openedIndex = 99, closedHandle = 0, lastHandle = 0, lastRegion = 0;
    uint32_t lastReadOffset = 0xFFFF, lastWriteOffset = 0xFFFF;
};

TEST(PcieCardPath, TheMasterObjectsCheckRefusesTheCard) {
    // Evaluated at compile time, so a changed result breaks the build and not the test run.
    static_assert(PcieCardPath::bCheckPCIe() == eBISS_INVALID_INTERFACE);
}

TEST(PcieCardPath, OpensCardZeroAndUsesItsHandle) {
    MemoryCard card;
    PcieCardPath path(card);
    EXPECT_FALSE(path.bOpenPcie());
    // The card list holds 4 in its first place, yet 0 is expected: the open call gets the index
    // into the list, not the entry. The bool results are true on failure.
    EXPECT_EQ(card.openedIndex, 0u);
    EXPECT_EQ(path.handle(), 0x51u);
    uint32_t v = 0;
    path.bReadPcieRegister(0x10, &v);
    EXPECT_EQ(card.lastHandle, 0x51u);
    EXPECT_EQ(card.lastRegion, 3u);
    EXPECT_FALSE(path.bClosePcie());
    EXPECT_EQ(card.closedHandle, 0x51u);
}

TEST(PcieCardPath, OpenFailsOnAnyStepOrNoCard) {
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        MemoryCard card;
        // One step fails per round: initialise, list, open, and last a list that succeeds with
        // zero cards. The statuses 3, -1 and 7 show that any nonzero value counts, negative ones
        // too.
        card.failInit = step == 0 ? 3 : 0;
        card.failList = step == 1 ? -1 : 0;
        card.failOpen = step == 2 ? 7 : 0;
        card.cards = step == 3 ? 0 : 1;
        PcieCardPath path(card);
        EXPECT_TRUE(path.bOpenPcie());
    }
}

TEST(PcieCardPath, RegisterIsAByteLaneOfItsWord) {
    MemoryCard card;
    card.words[0xE0] = 0x44332211;
    PcieCardPath path(card);
    uint32_t v = 0;
    // 0xE2 is byte 2 of the word at 0xE0, so the word is read at the aligned offset and shifted
    // right by 2 * 8 bits.
    EXPECT_FALSE(path.bReadPcieRegister(0xE2, &v));
    EXPECT_EQ(card.lastReadOffset, 0xE0u);
    EXPECT_EQ(v, 0x33u);  // shift 16
    EXPECT_FALSE(path.bReadPcieRegister(0xE0, &v));
    EXPECT_EQ(v, 0x11u);
}

TEST(PcieCardPath, WriteReplacesOnlyItsLane) {
    MemoryCard card;
    card.words[0xE0] = 0x44332211;
    PcieCardPath path(card);
    EXPECT_FALSE(path.bWritePcieRegister(0xE3, 0x5A));
    EXPECT_EQ(card.lastWriteOffset, 0xE0u);
    // The word is read, one lane replaced and the whole written back: lane 3 turns 0x44 into 0x5A
    // and the lower three bytes stay.
    EXPECT_EQ(card.words[0xE0], 0x5A332211u);
    EXPECT_FALSE(path.bWritePcieRegister(0xE1, 0x1FF));  // a byte, never a neighbour's lane
    EXPECT_EQ(card.words[0xE0], 0x5A33FF11u);
}

TEST(PcieCardPath, FailedWordAccessesReportTrue) {
    MemoryCard card;
    card.words[0xE0] = 0x00AB0000;
    card.failRead = 1;
    PcieCardPath path(card);
    uint32_t v = 0;
    EXPECT_TRUE(path.bReadPcieRegister(0xE2, &v));
    EXPECT_EQ(v, 0xABu);  // written in any case
    EXPECT_FALSE(path.bWritePcieRegister(0xE2, 1));  // the read's status is not looked at
    // failRead is still 1, and the same write has just succeeded with it, so the true below comes
    // from the write's status.
    card.failWrite = 2;
    EXPECT_TRUE(path.bWritePcieRegister(0xE2, 1));
}

}  // namespace
