// Register read and write flows, bit by bit, against literal CDM and CDS sequences.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "BitScript.h"
#include "biss/ReadSlaveRegisterCommunicationFlow.h"
#include "biss/RegisterCommunicationHeaderPart.h"
#include "biss/RegisterCommunicationPart.h"
#include "biss/WriteSlaveRegisterCommunicationFlow.h"
#include "foundation/CommunicationInterfaceException.h"
#include "tests/foundation/ExceptionMessage.h"

namespace {

using namespace bitscript;
using biss::ReadRegisterCommunicationPart;
using biss::ReadSlaveRegisterCommunicationFlow;
using biss::RegisterCommunicationHeaderPart;
using biss::WriteRegisterCommunicationPart;
using biss::WriteSlaveRegisterCommunicationFlow;
namespace exception = biss::exception;

using qzx_test::messageOf;

// ---- header part ----

TEST(RegisterHeaderPart, CdmSequenceOfSlave0Address0x42EndsWithItsCrc) {
    // The bits are a 1, three of slave ID, seven of address, four of CRC and a closing 0, 16 in
    // all. The CRC is x^4 + x + 1 over the leading 1, the ID and the address, sent inverted: 1 000
    // 1000010 leaves 1000, which goes out as 0111.
    const RegisterCommunicationHeaderPart header(0, 0x42);
    EXPECT_EQ(lookAhead(header, 0, false), bits("1 000 1000010 0111 0"));
    EXPECT_EQ(lookAhead(header, 0, true), bits("1 000 1000010 0111 0"));
    EXPECT_EQ(lookAhead(header, 5, false), bits("1 000 1"));
    EXPECT_EQ(header.nextCdsIndependentCdmBits(nullptr, 0), 16u);
}

TEST(RegisterHeaderPart, OnlyTheAddressedSlavesAcknowledgeIsRequired) {
    {
        // Slave k acknowledges in report k + 1, so for slave 3 the first three reports do not
        // matter and the fourth must be 1; a 0 there throws at once, with an empty message.
        RegisterCommunicationHeaderPart header(3, 0x10);
        for (int k = 0; k < 3; ++k) {
            header.lastReceivedCds(true);
        }
        EXPECT_EQ(messageOf<exception::RegisterCommunicationFailed>([&] { header.lastReceivedCds(false); }), "");
    }
    RegisterCommunicationHeaderPart header(3, 0x10);
    // The reverse case: slaves 0 to 2 stay silent without harm. The header is complete with the
    // 16th report, and bit k of the acknowledge mask belongs to slave k.
    for (int frame = 1; frame <= 16; ++frame) {
        EXPECT_FALSE(header.isComplete());
        header.lastReceivedCds(frame == 4);  // only the acknowledge of slave 3
    }
    EXPECT_TRUE(header.isComplete());
    EXPECT_EQ(header.getAcknowledge(), 1u << 3);
    EXPECT_EQ(messageOf<std::overflow_error>([&] { header.lastReceivedCds(true); }),
              "call lastReceivedCds on completed communication part");
    EXPECT_EQ(header.getAcknowledge(), 1u << 3);
    header.skipLastCds();  // nothing happens on a complete header
    EXPECT_THROW(header.ignoreLastCds(), std::overflow_error);
}

TEST(RegisterHeaderPart, SlaveIdAbove7IsSentButNeverChecked) {
    // ID 8 does not fit three bits: its low bits 000 go out, as for slave 0, but no acknowledge is
    // demanded, so sixteen zeros complete the header.
    RegisterCommunicationHeaderPart header(8, 0x00);
    EXPECT_EQ(lookAhead(header, 4, false), bits("1 000"));
    for (int frame = 1; frame <= 16; ++frame) {
        header.lastReceivedCds(false);
    }
    EXPECT_TRUE(header.isComplete());
}

TEST(RegisterHeaderPart, CdsRelevanceEndsWithTheAcknowledgeBits) {
    RegisterCommunicationHeaderPart checked(1, 0);
    RegisterCommunicationHeaderPart ignored(1, 0, true);
    // The first nine reports count as acknowledge bits; after them the CDS no longer matters to
    // the header. With the third constructor argument true it does not matter during those nine
    // either.
    for (int state = 0; state < 9; ++state) {
        EXPECT_TRUE(checked.isCdsRelevant());
        EXPECT_FALSE(ignored.isCdsRelevant());
        checked.lastReceivedCds(true);
        ignored.lastReceivedCds(true);
    }
    EXPECT_FALSE(checked.isCdsRelevant());
    EXPECT_FALSE(checked.isCdsFlowRelevant());
}

// ---- read part ----

TEST(ReadRegisterPart, StartBitInTheTwentiethWaitFrameIsAccepted) {
    ReadRegisterCommunicationPart part;
    // The pair holds the CDM bit to send if this frame's CDS is 0 and the one if it is 1: 1 while
    // the slave is busy, 0 once its start bit arrives. As the choice hangs on the CDS, no bit is
    // settled in advance and the count below is 0.
    EXPECT_EQ(part.nextCdsDependentCdm(), std::make_tuple(true, false));
    EXPECT_EQ(part.nextCdsIndependentCdmBits(nullptr, 0), 0u);
    // Nineteen busy frames and the start bit make 20, which is what getBusyFrames reports and the
    // longest wait accepted.
    for (int k = 0; k < 19; ++k) {
        part.lastReceivedCds(false);
    }
    part.lastReceivedCds(true);
    EXPECT_EQ(part.getBusyFrames(), 20u);
    EXPECT_EQ(lookAhead(part, 0, false), zeros(12));
    // Eight data bits, highest first, then four CRC bits. The CRC of 0xA5 by x^4 + x + 1 is 1011,
    // inverted 0100, so getCrc gives 0x4.
    for (const int b : bits("10100101 0100")) {
        part.lastReceivedCds(b != 0);
    }
    EXPECT_TRUE(part.isComplete());
    EXPECT_EQ(part.getData(), 0xA5);
    EXPECT_EQ(part.getCrc(), 0x4);
}

TEST(ReadRegisterPart, NoStartBitByTheTwentiethFrameFailsOnTheNextEvenIfItIsOne) {
    ReadRegisterCommunicationPart part;
    // Twenty zeros are taken without complaint. On the 21st report the limit goes before the value
    // of the bit, so even a 1 comes too late.
    for (int k = 0; k < 20; ++k) {
        part.lastReceivedCds(false);
    }
    EXPECT_EQ(messageOf<exception::RegisterAccessFailed>([&] { part.lastReceivedCds(true); }),
              "Wait for slave busy timeout. CDS S bit set not set to high");
}

TEST(ReadRegisterPart, IgnoredAndSkippedCdsAreRefusedWhereTheyMakeNoSense) {
    ReadRegisterCommunicationPart part;
    EXPECT_EQ(messageOf<exception::CommunicationFailed>([&] { part.skipLastCds(); }),
              "skipLastCds is not possible for the 'S' bit");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { part.ignoreLastCds(); }), "not implemented");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { part.nextCdsIgnoredCdm(); }), "not implemented");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { part.nextCdsIgnoredCdmBits(nullptr, 0); }), "not implemented");
}

// ---- write part ----

TEST(WriteRegisterPart, SendsDataAndCrcAndChecksEachEcho) {
    WriteRegisterCommunicationPart part(0xA5);
    EXPECT_EQ(part.nextCdsDependentCdm(), std::make_tuple(true, true));  // (1, D7)
    EXPECT_EQ(WriteRegisterCommunicationPart(0x25).nextCdsDependentCdm(), std::make_tuple(true, false));
    // With the CDS ignored the start bit is taken as given, so D7 is part of the sequence: 8 data
    // bits, 4 CRC bits and a closing 0. Otherwise D7 waits for the start bit and nothing is
    // settled yet.
    EXPECT_EQ(lookAhead(part, 0, true), bits("10100101 0100 0"));
    EXPECT_EQ(part.nextCdsIndependentCdmBits(nullptr, 0), 0u);
    part.lastReceivedCds(false);  // busy
    part.lastReceivedCds(true);   // start bit, D7 sent
    // D7 went out in the start-bit frame, so 12 bits remain. The slave's echo lags by one frame
    // and still begins with D7.
    EXPECT_EQ(lookAhead(part, 0, false), bits("0100101 0100 0"));
    for (const int echo : bits("10100101 0100")) {
        part.lastReceivedCds(echo != 0);
    }
    EXPECT_TRUE(part.isComplete());
}

TEST(WriteRegisterPart, EchoAndBusyFailuresAreRegisterCommunicationFailures) {
    struct Case {
        const char* script;  // CDS from the first wait frame on
        const char* message;
    };
    // 0xA5 starts with a 1, so the echo 0 fails on D7. Its CRC is 0100: an echo of 1 fails on the
    // first CRC bit, 0101 on the last. The 21 zeros exceed the 20 frames a slave may take.
    const Case cases[] = {
        {"1 0", "Register write fail: send DATA bit != received DATA bit"},
        {"1 10100101 1", "Register write fail: send CRC bit != received CRC bit"},
        {"1 10100101 0101", "Register write fail: send CRC bit != received CRC bit"},
        {"000000000000000000000", "Wait for slave busy timeout. CDS S bit set not set to high"},
    };
    for (const Case& c : cases) {
        WriteRegisterCommunicationPart part(0xA5);
        bool raised = false;
        try {
            for (const int b : bits(c.script)) {
                part.lastReceivedCds(b != 0);
            }
        } catch (const exception::RegisterAccessFailed&) {
            // RegisterAccessFailed derives from RegisterCommunicationFailed, so its handler has to
            // stand first to be entered at all. The busy timeout is the plain type here, unlike in
            // the read part.
            ADD_FAILURE() << "an access failure instead of a communication failure: " << c.script;
        } catch (const exception::RegisterCommunicationFailed& e) {
            raised = true;
            EXPECT_STREQ(e.what(), c.message) << c.script;
        }
        EXPECT_TRUE(raised) << c.script;
    }
}

TEST(WriteRegisterPart, StartBitWaitCanBeIgnoredButNotSkipped) {
    WriteRegisterCommunicationPart part(0xA5);
    EXPECT_EQ(messageOf<exception::CommunicationFailed>([&] { part.skipLastCds(); }),
              "skipLastCds is not possible for the 'S' bit");
    EXPECT_TRUE(part.isFirst());
    part.ignoreLastCds();  // the start bit is taken as come: D7 went out with it
    EXPECT_FALSE(part.isFirst());
    EXPECT_EQ(lookAhead(part, 0, false), bits("0100101 0100 0"));
}

// ---- read flow ----

TEST(ReadRegisterFlow, CdmSequenceOfOneByteFromSlave2Address0) {
    ReadSlaveRegisterCommunicationFlow flow(2, 0x00, 1, true);
    // One CDS bit per frame; runScripted returns the CDM bit of each. The first frame carries the
    // start bit 1, and slave 2 answers in the third acknowledge frame. CDM then sends R, W and
    // start as 1 0 1, and the CDS echoes R and W one frame later, hence 0 1 0.
    const std::vector<int> cds = bits("0  001 000000000000  0 1 0  1 10100101 0100  0 0");
    const std::vector<int> cdm = runScripted(flow, cds);
    EXPECT_EQ(cdm, bits("1  1 010 0000000 1001  1 0 1  0 000000000000  0 0"));
    EXPECT_TRUE(flow.isComplete());
    EXPECT_EQ(flow.getData(), std::vector<unsigned char>{0xA5});
    EXPECT_EQ(flow.getAcknowledge(), 1u << 2);
}

TEST(ReadRegisterFlow, BytesAfterTheFirstStartWithCdm1AndTheSlaveMayWait) {
    ReadSlaveRegisterCommunicationFlow flow(0, 0x10, 2, false);
    // A CDS 0 in the frame after a byte lets the read go on, and CDM is 1 there since a second
    // byte is wanted. The slave then stays busy for two frames, during which CDM holds 1, and CDM
    // drops to 0 with the start bit.
    const std::vector<int> cds = bits("0  100 000000000000  0 1 0") + bits("1 00000000 1111  0") +
                                 bits("0 0 1 00000001 1100  0 0");
    EXPECT_EQ(runScripted(flow, cds), bits("1  1 000 0010000 0011  1 0 1") + bits("0 000000000000  1") +
                                          bits("1 1 0 000000000000  0 0"));
    EXPECT_EQ(flow.getData(), (std::vector<unsigned char>{0x00, 0x01}));
}

TEST(ReadRegisterFlow, SlaveEndingAfterAByteGivesAShortResult) {
    ReadSlaveRegisterCommunicationFlow flow(0, 0x10, 3, false);
    // A CDS 1 in the frame after a byte ends the transfer. The flow completes after 33 frames with
    // one byte of three and no exception, so callers must look at the size of the data.
    const std::vector<int> cds = bits("0  100 000000000000  0 1 0") + bits("1 10100101 0100  1");
    const std::vector<int> cdm = runScripted(flow, cds);
    EXPECT_TRUE(flow.isComplete());
    EXPECT_EQ(cdm.size(), 33u);
    EXPECT_EQ(flow.getData(), std::vector<unsigned char>{0xA5});
    EXPECT_EQ(messageOf<std::overflow_error>([&] { flow.lastReceivedCds(false); }),
              "call lastReceivedCds on completed communication part");
    EXPECT_EQ(flow.getData(), std::vector<unsigned char>{0xA5});
}

TEST(ReadRegisterFlow, LookAheadOfANewFlowStopsBeforeTheStartBitWait) {
    const ReadSlaveRegisterCommunicationFlow flow(5, 0x13, 4, true);
    // 15 header bits plus R, W and start; R takes the place of the header's closing 0. The bit
    // after these depends on the slave's start bit.
    EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 18u);
    EXPECT_EQ(lookAhead(flow, 0, false), bits("1 101 0010011 0101  1 0 1"));
    EXPECT_TRUE(flow.isFirst());  // the look-ahead leaves the flow alone
}

TEST(ReadRegisterFlow, FailuresAndWhatTheyLeave) {
    struct Case {
        const char* name;
        std::vector<int> cds;
        bool accessFailure;  // RegisterAccessFailed rather than plain RegisterCommunicationFailed
        const char* message;
        // Bytes whose CRC had passed before the failure; these stay readable.
        size_t bytesRead;
    };
    // The start frame and the 15 after it, with the acknowledge of slave 0. A read must see R
    // echoed as 1 and W as 0, so 0 0 fails on R and 0 1 1 on W.
    const std::vector<int> header = bits("0  100 000000000000");
    const Case cases[] = {
        {"no acknowledge", bits("0  000 000000000000"), false, "", 0},
        {"R not echoed", header + bits("0 0"), true, "", 0},
        {"W not echoed", header + bits("0 1 1"), true, "", 0},
        {"data CRC", header + bits("0 1 0  1 10100101 0101"), false, "Data CRC fail", 0},
        {"second byte CRC", header + bits("0 1 0  1 10100101 0100 0  1 00000000 0000"), false, "Data CRC fail", 1},
        {"busy", header + bits("0 1 0") + zeros(21), true,
         "Wait for slave busy timeout. CDS S bit set not set to high", 0},
    };
    for (const Case& c : cases) {
        ReadSlaveRegisterCommunicationFlow flow(0, 0x10, 2, false);
        try {
            runScripted(flow, c.cds);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const exception::RegisterCommunicationFailed& e) {
            EXPECT_EQ(dynamic_cast<const exception::RegisterAccessFailed*>(&e) != nullptr, c.accessFailure)
                << c.name;
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_FALSE(flow.isComplete()) << c.name;
        EXPECT_EQ(flow.getData().size(), c.bytesRead) << c.name;
    }
}

TEST(ReadRegisterFlow, IgnoredCdsOperationsAndCountZeroAreRefused) {
    ReadSlaveRegisterCommunicationFlow flow(0, 0x10, 1, true);
    EXPECT_EQ(messageOf<std::runtime_error>([&] { flow.nextCdsIgnoredCdm(); }), "not implemented");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { flow.nextCdsIgnoredCdmBits(nullptr, 0); }), "not implemented");
    // Nineteen frames bring the flow to the start-bit wait. The check below pins that state, since
    // the expected message belongs to it.
    runScripted(flow, bits("0  100 000000000000  0 1 0"), 19);
    ASSERT_TRUE(flow.isCdsFlowRelevant());  // in the byte's start-bit wait
    EXPECT_EQ(messageOf<exception::NotSupported>([&] { flow.ignoreLastCds(); }),
              "ignoreLastCds makes no sense with read data");
    EXPECT_THROW(ReadSlaveRegisterCommunicationFlow(0, 0, 0, true), exception::NotSupported);
}

// ---- write flow ----

TEST(WriteRegisterFlow, CdmSequenceOfOneByteToSlave0Address0x42) {
    WriteSlaveRegisterCommunicationFlow flow(0, 0x42, {0xA5});
    // A write sends R, W and start as 0 1 1. D7 goes out in the frame of the slave's start bit,
    // and the flow ends with the last CRC echo after 32 frames, whereas a read has two more.
    const std::vector<int> cds = bits("0  100 000000000000  0 0 1  1 10100101 0100");
    const std::vector<int> cdm = runScripted(flow, cds);
    EXPECT_EQ(cdm, bits("1  1 000 1000010 0111  0 1 1  1 0100101 0100 0"));
    EXPECT_TRUE(flow.isComplete());  // nothing after the last echo
    EXPECT_EQ(flow.getWritten(), 1u);
    EXPECT_EQ(flow.getAcknowledge(), 1u);
}

TEST(WriteRegisterFlow, IgnoredCdmSequenceCoversEveryFrameAfterTheStartBit) {
    const WriteSlaveRegisterCommunicationFlow flow(0, 0x42, {0xA5, 0x00});
    // 45 bits: 15 of the header, R, W and start, then 13 for each byte and a 1 between the two. If
    // the CDS counts, just the first 18 are settled, up to the wait for the first byte.
    EXPECT_EQ(lookAhead(flow, 0, true),
              bits("1 000 1000010 0111  0 1 1  10100101 0100 0  1  00000000 1111 0"));
    EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 18u);
}

TEST(WriteRegisterFlow, BetweenBytesTheSlaveMayEndTheWrite) {
    WriteSlaveRegisterCommunicationFlow twoBytes(0, 0x10, {0x00, 0x01});
    const std::vector<int> echo = bits("0  100 000000000000  0 0 1  1 00000000 1111");
    EXPECT_EQ(runScripted(twoBytes, echo + bits("0  0 0 1 00000001 1100")),
              bits("1  1 000 0010000 0011  0 1 1  0 0000000 1111 0  1  1 1 0 0000001 1100 0"));
    EXPECT_EQ(twoBytes.getWritten(), 2u);

    // The same frames up to the end of the first byte, but then a CDS 1 instead of 0: the write
    // completes without an exception, and getWritten is the sign that the second byte is missing.
    WriteSlaveRegisterCommunicationFlow ended(0, 0x10, {0x00, 0x01});
    runScripted(ended, echo + bits("1"));
    EXPECT_TRUE(ended.isComplete());
    EXPECT_EQ(ended.getWritten(), 1u);
}

TEST(WriteRegisterFlow, FailureKeepsTheCountOfBytesCompleted) {
    WriteSlaveRegisterCommunicationFlow flow(0, 0x10, {0x00, 0x01, 0x02});
    // The second byte is 0x01 but comes back as 0x00, so its last data bit differs and the byte is
    // not counted.
    const std::vector<int> cds = bits("0  100 000000000000  0 0 1  1 00000000 1111  0  1 00000000");
    EXPECT_THROW(runScripted(flow, cds), exception::RegisterCommunicationFailed);
    EXPECT_EQ(flow.getWritten(), 1u);
    EXPECT_FALSE(flow.isComplete());
}

TEST(WriteRegisterFlow, EchoOfRAndWIsChecked) {
    // A write expects R echoed as 0 and W as 1; the first script breaks R, the second W.
    WriteSlaveRegisterCommunicationFlow readEcho(0, 0x10, {0x00});
    EXPECT_EQ(messageOf<exception::RegisterAccessFailed>(
                  [&] { runScripted(readEcho, bits("0  100 000000000000  0 1")); }),
              "");
    WriteSlaveRegisterCommunicationFlow writeEcho(0, 0x10, {0x00});
    EXPECT_EQ(messageOf<exception::RegisterAccessFailed>(
                  [&] { runScripted(writeEcho, bits("0  100 000000000000  0 0 0")); }),
              "");
}

TEST(WriteRegisterFlow, EmptyDataIsOutOfRange) {
    EXPECT_THROW(WriteSlaveRegisterCommunicationFlow(0, 0, {}), std::out_of_range);
}

TEST(WriteRegisterFlow, IgnoringEveryCdsWritesEveryByte) {
    WriteSlaveRegisterCommunicationFlow flow(1, 0x20, {1, 2, 3});
    unsigned int frames = 0;
    while (!flow.isComplete()) {
        flow.ignoreLastCds();
        ++frames;
    }
    // 16 header reports, two for the R and W echoes, 13 per byte and one between bytes: 16 + 2 +
    // 39 + 2 = 59.
    EXPECT_EQ(frames, 17u + 14u * 3u);
    // Ignored bytes count as written although nothing confirmed them, and the acknowledge mask
    // stays 0 without an error.
    EXPECT_EQ(flow.getWritten(), 3u);
    EXPECT_EQ(flow.getAcknowledge(), 0u);
    EXPECT_THROW(flow.ignoreLastCds(), std::overflow_error);
}

// ---- after completion ----

// A report after the last frame raises the overflow error everywhere; ignoreLastCds and
// skipLastCds differ per class. Nothing that was received or written changes.
std::string outcome(const std::function<void()>& step) {
    // std::overflow_error derives from std::runtime_error, so it must be caught first to get its
    // own prefix.
    try {
        step();
    } catch (const std::overflow_error& e) {
        return std::string("overflow: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error: ") + e.what();
    }
    return "nothing";
}

const std::string overflow = "overflow: call lastReceivedCds on completed communication part";
const std::string notImplemented = "runtime_error: not implemented";
const std::string nothing = "nothing";

template <typename Flow>
void expectCompletionIsFinal(Flow& flow, const std::string& ignored, const std::string& skipped) {
    // ASSERT_TRUE needs a void function and leaves just this helper, not the calling test.
    ASSERT_TRUE(flow.isComplete());
    EXPECT_EQ(outcome([&] { flow.lastReceivedCds(true); }), overflow);
    EXPECT_EQ(outcome([&] { flow.lastReceivedCds(false); }), overflow);
    EXPECT_EQ(outcome([&] { flow.ignoreLastCds(); }), ignored);
    EXPECT_EQ(outcome([&] { flow.skipLastCds(); }), skipped);
    EXPECT_TRUE(flow.isComplete());
    EXPECT_EQ(flow.nextCdsIndependentCdmBits(nullptr, 0), 0u);
}

TEST(CompletedFlows, RefuseFurtherFramesAndKeepTheirResults) {
    RegisterCommunicationHeaderPart header(0, 0x42);
    for (int frame = 1; frame <= 16; ++frame) {
        header.lastReceivedCds(true);
    }
    expectCompletionIsFinal(header, overflow, nothing);
    // Sixteen ones were reported, yet nine bits are set: the mask takes the first nine reports and
    // drops the other seven.
    EXPECT_EQ(header.getAcknowledge(), 0x1FF);

    ReadRegisterCommunicationPart readPart;
    for (const int b : bits("1 10100101 0100")) {
        readPart.lastReceivedCds(b != 0);
    }
    // The read part answers ignoreLastCds with "not implemented" even when complete, where the
    // other four classes give the overflow error.
    expectCompletionIsFinal(readPart, notImplemented, overflow);
    EXPECT_EQ(readPart.getData(), 0xA5);
    EXPECT_EQ(readPart.getCrc(), 0x4);

    WriteRegisterCommunicationPart writePart(0xA5);
    for (const int b : bits("1 10100101 0100")) {
        writePart.lastReceivedCds(b != 0);
    }
    expectCompletionIsFinal(writePart, overflow, overflow);

    ReadSlaveRegisterCommunicationFlow read(2, 0x00, 1, true);
    runScripted(read, bits("0  001 000000000000  0 1 0  1 10100101 0100  0 0"));
    expectCompletionIsFinal(read, overflow, nothing);
    EXPECT_EQ(read.getData(), std::vector<unsigned char>{0xA5});

    WriteSlaveRegisterCommunicationFlow write(0, 0x42, {0xA5});
    runScripted(write, bits("0  100 000000000000  0 0 1  1 10100101 0100"));
    expectCompletionIsFinal(write, overflow, overflow);
    EXPECT_EQ(write.getWritten(), 1u);
}

}  // namespace
