// The command flow, bit by bit.

#include <gtest/gtest.h>

#include <stdexcept>

#include "BitScript.h"
#include "biss/CommandCommunicationFlow.h"

namespace {

using namespace bitscript;
using biss::CommandCommunicationFlow;

TEST(CommandFlow, MaskZeroTakesEighteenFramesAfterTheStartBitAndGetsNoAnswer) {
    struct Case {
        unsigned char command;
        const char* cdms;
    };
    const Case cases[] = {
        {0, "0 00000000 00 1111  1  1 0"},
        {1, "0 00000000 01 1100  1  1 0"},
        {2, "0 00000000 10 1001  1  1 0"},
    };
    for (const Case& c : cases) {
        CommandCommunicationFlow flow(0, c.command);
        EXPECT_EQ(lookAhead(flow, 0, false), bits(c.cdms)) << int(c.command);
        EXPECT_EQ(runScripted(flow, std::vector<int>(40, 1)), bits("1") + bits(c.cdms));
        EXPECT_TRUE(flow.isComplete());
        EXPECT_EQ(flow.getAnswer(), 0);
        EXPECT_EQ(flow.getAcknowledge(), 0x1FF);
    }
}

TEST(CommandFlow, MaskedCommandSendsTheMaskLsbFirstAndCollectsTheAnswer) {
    CommandCommunicationFlow flow(0x01, 0);
    EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 25u);
    // Acknowledges in frames 1..9, nothing recorded in 10..16, answer bit 7 in frame 24.
    const std::vector<int> cds = bits("0  111111111  1111111  00000001  1");
    EXPECT_EQ(runScripted(flow, cds), bits("1  0 10000000 00 0010  1  0000000 1  0"));
    EXPECT_TRUE(flow.isComplete());
    EXPECT_EQ(flow.getAnswer(), 0x80);
    EXPECT_EQ(flow.getAcknowledge(), 0x1FF);
}

TEST(CommandFlow, AnswerBitsArriveLsbFirst) {
    CommandCommunicationFlow flow(0xFF, 3);
    runScripted(flow, zeros(17) + bits("1 0 1 0 0 1 0 1"));
    EXPECT_EQ(flow.getAnswer(), 0xA5);
    EXPECT_EQ(flow.getAcknowledge(), 0);
}

TEST(CommandFlow, LimitedLookAheadStopsAtTheLength) {
    const CommandCommunicationFlow flow(0x01, 0);
    EXPECT_EQ(lookAhead(flow, 3, false), bits("0 10"));
}

TEST(CommandFlow, IgnoredCdsIsNotImplementedAndCompletionIsFinal) {
    CommandCommunicationFlow flow(0, 1);
    try {
        flow.ignoreLastCds();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not implemented");
    }
    EXPECT_THROW(flow.nextCdsIgnoredCdm(), std::runtime_error);
    EXPECT_THROW(flow.nextCdsIgnoredCdmBits(nullptr, 0), std::runtime_error);
    runScripted(flow, {});
    EXPECT_EQ(flow.nextCdsIgnoredCdmBits(nullptr, 0), 0u);
    EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 0u);
    EXPECT_THROW(flow.lastReceivedCds(false), std::overflow_error);
    EXPECT_THROW(flow.skipLastCds(), std::overflow_error);
}

TEST(CommandFlow, CdsRelevantOnlyForAcknowledgeAndAnswerFrames) {
    CommandCommunicationFlow flow(0x02, 0);
    std::vector<int> relevant;
    while (!flow.isComplete()) {
        relevant.push_back(flow.isCdsRelevant() ? 1 : 0);
        EXPECT_FALSE(flow.isCdsFlowRelevant());
        flow.lastReceivedCds(false);
    }
    EXPECT_EQ(relevant, bits("111111111 0000000 11111111 0"));
}

}  // namespace
