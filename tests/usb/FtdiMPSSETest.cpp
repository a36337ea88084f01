// The MPSSE engine: opening, the command queue and its chunks, read points,
// reply polling, time-outs and version texts.

#include "FtdiEmulatorTestSupport.h"
#include "foundation/CommunicationInterfaceException.h"

#include <algorithm>
#include <stdexcept>

namespace {

using ftdi_test::Bytes;
using ftdi_test::EmulatorTest;
using ftdi_test::EngineTest;
using ftdi_test::repeat;
using ftdi_test::writeSizes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A command without reply: ten GPIO low-byte settings, 30 bytes.
const Bytes kThirtyByteCommand = repeat({0x80, 0x00, 0x00}, 10);

// Sets the low byte to `value` as outputs, then reads it back: one reply byte.
Bytes echo(uint8_t value) { return {0x80, value, 0xFF, 0x81}; }

// The reply count is passed on as given and is not derived from the command. A test must therefore
// state how many bytes the adapter will answer, for example 1 for echo().
void queue(usb::FtdiMPSSE& engine, const Bytes& command, unsigned int reply, bool immediate) {
    engine.writeToBuffer(command.data(), static_cast<unsigned int>(command.size()), reply, immediate);
}

// The failures are non-fatal, so the rest of the calling test still runs. CommunicationFailed is
// caught first, so it counts as the wrong class even if it could also be caught as a
// communication_interface::Exception. An exception of another type leaves the helper uncaught.
template <typename F>
void expectFtdiError(F&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const usb::exception::CommunicationFailed&) {
        ADD_FAILURE() << "wrong class";
    } catch (const communication_interface::Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

using FtdiMPSSEOpen = EmulatorTest;

TEST_F(FtdiMPSSEOpen, ConstructorRunsTheOpenSequence) {
    {
        // The engine lives in an inner scope so that its destructor has run before the two checks
        // at the end of the test.
        usb::FtdiMPSSE engine;
        const auto calls = ftemu::calls();
        std::vector<std::pair<std::string, std::vector<uint64_t>>> seen;
        for (const auto& c : calls) {
            seen.emplace_back(c.function, c.args);
        }
        using Call = std::pair<std::string, std::vector<uint64_t>>;
        // Only function names and numeric arguments are compared here. The name passed to
        // FT_OpenEx (index 0) and the byte sent by FT_Write (index 8) are checked separately
        // below. Order matters: mode 0 resets the chip before mode 2 selects MPSSE, and the first
        // command byte can only follow that.
        EXPECT_THAT(seen, ElementsAre(Call{"FT_OpenEx", {2}}, Call{"FT_SetUSBParameters", {64, 64}},
                                      Call{"FT_GetDeviceInfo", {}}, Call{"FT_Purge", {1}},
                                      Call{"FT_Purge", {2}}, Call{"FT_SetLatencyTimer", {16}},
                                      Call{"FT_SetBitMode", {0, 0}}, Call{"FT_SetBitMode", {0, 2}},
                                      Call{"FT_Write", {1}}, Call{"FT_SetTimeouts", {100, 100}},
                                      Call{"FT_Read", {64}}, Call{"FT_SetTimeouts", {100, 100}}));
        EXPECT_EQ(calls[0].text, "KQ3U A");
        EXPECT_EQ(calls[8].data, Bytes{0x87});
        const auto state = ftemu::state();
        EXPECT_EQ(state.bit_mode, 2);
        EXPECT_EQ(state.latency_ms, 16);
        EXPECT_EQ(engine.readTimeout(), 100u);
        EXPECT_EQ(engine.writeTimeout(), 100u);
        // With the constructor's calls removed, whatever is recorded after the scope comes from
        // the destructor, so the list must hold FT_Close alone.
        ftemu_clear_records();
    }
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Close"));
    EXPECT_EQ(ftemu::state().open, 0);
}

TEST_F(FtdiMPSSEOpen, ASecondOpenFollowsAFirstFailure) {
    ftemu_set_presence(0, FTEMU_FAIL_FIRST_OPEN);
    usb::FtdiMPSSE engine;
    const auto opens = ftemu::calls("FT_OpenEx");
    // Fatal on purpose, because both elements are indexed next.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[0].status, 0u);
    EXPECT_EQ(opens[1].status, 0u);
    // The retry must run the rest of the open sequence too, not merely obtain a handle.
    EXPECT_EQ(ftemu::state().bit_mode, 2);
}

TEST_F(FtdiMPSSEOpen, TwoFailedOpensAreAConnectionFailure) {
    ftemu_set_presence(0, FTEMU_ABSENT);
    try {
        usb::FtdiMPSSE engine;
        FAIL() << "opened an absent adapter";
    } catch (const usb::exception::OpenFail& e) {
        EXPECT_STREQ(e.what(), "KQ3U connection fail");
    }
    // Exactly two attempts are made. No FT_Close follows, since neither attempt opened anything.
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_OpenEx", "FT_OpenEx"));
}

TEST_F(FtdiMPSSEOpen, DeviceInfoFailureClosesTheAdapterAgain) {
    // The fault strikes after FT_OpenEx has succeeded. C++ runs no destructor for an object whose
    // constructor throws, so the adapter would stay open unless it is closed on the way out. The
    // driver status appears as a number in the message.
    ftemu_fail_calls("FT_GetDeviceInfo", 0, 1, FTEMU_IO_ERROR);
    expectFtdiError([] { usb::FtdiMPSSE engine; }, "Ftdi error: 4");
    EXPECT_EQ(ftemu::state().open, 0);
    EXPECT_EQ(ftemu::calls().back().function, "FT_Close");
}

using FtdiMPSSEQueue = EngineTest;

TEST_F(FtdiMPSSEQueue, EmptyQueueSendsNothing) {
    engine->flushWriteBuffer();
    engine->flushWriteBufferInOneStream();
    EXPECT_THAT(ftemu::calls(), IsEmpty());
}

TEST_F(FtdiMPSSEQueue, CommandsGoOutInChunksOfMoreThan64Bytes) {
    // A chunk is closed by the command that takes it past 64 bytes, and commands are not split.
    // The sizes run 30, 60, 90, so three commands still go out in one write.
    for (int i = 0; i < 3; ++i) {
        queue(*engine, kThirtyByteCommand, 0, false);
    }
    engine->flushWriteBuffer();
    EXPECT_THAT(writeSizes(), ElementsAre(90u));

    ftemu_clear_records();
    // The fourth command finds the first chunk already closed at 90 bytes and starts a second one
    // of 30.
    for (int i = 0; i < 4; ++i) {
        queue(*engine, kThirtyByteCommand, 0, false);
    }
    engine->flushWriteBuffer();
    EXPECT_THAT(writeSizes(), ElementsAre(90u, 30u));
    // The joined writes equal the queued commands byte for byte, so no 0x87 is added when no reply
    // is awaited.
    EXPECT_EQ(ftemu::written(), repeat(kThirtyByteCommand, 4));
    EXPECT_EQ(engine->queuedCommands(), 0u);
}

TEST_F(FtdiMPSSEQueue, SendImmediateCommandIsFollowedBy0x87AndARead) {
    queue(*engine, echo(0x5A), 1, true);
    engine->flushWriteBuffer();
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x5A, 0xFF, 0x81, 0x87}));
    // This command is the last of its chunk, so the flush itself polls and reads. The reply then
    // lies in the engine's own buffer before readNextResponse asks for it.
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Write", "FT_GetQueueStatus", "FT_Read"));
    EXPECT_EQ(engine->bufferedReplyBytes(), 1u);
    EXPECT_THAT(engine->readNextResponse(1), ElementsAre(0x5A));
}

TEST_F(FtdiMPSSEQueue, OnlyTheCommandClosingAChunkSetsTheReadPoint) {
    // The immediate command takes 5 bytes with its 0x87 and the next one 3, so both share one
    // 8-byte chunk. The 0x87 stays directly behind its own command, but the chunk ends with a
    // command that is not immediate, and the flush does no read.
    queue(*engine, echo(0x11), 1, true);
    queue(*engine, {0x80, 0x00, 0x00}, 0, false);
    engine->flushWriteBuffer();
    EXPECT_THAT(ftemu::writes(), ElementsAre(Bytes{0x80, 0x11, 0xFF, 0x81, 0x87, 0x80, 0x00, 0x00}));
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Write"));
    // The reply was left in the adapter, so this call has to fetch it from there.
    EXPECT_THAT(engine->readNextResponse(1), ElementsAre(0x11));
}

TEST_F(FtdiMPSSEQueue, RepliesWithoutSendImmediateAreReadOnceMoreThan383AreCounted) {
    for (int i = 0; i < 384; ++i) {
        queue(*engine, {0x81}, 1, false);
    }
    engine->flushWriteBuffer();
    // One-byte commands close a chunk at 65, the first size above 64. Five such chunks hold 325
    // bytes and leave 59 for the last.
    EXPECT_THAT(writeSizes(), ElementsAre(65u, 65u, 65u, 65u, 65u, 59u));
    const auto reads = ftemu::calls("FT_Read");
    ASSERT_EQ(reads.size(), 1u);
    // The count reaches 384 only in the last chunk, so a single read after the final write
    // collects every reply.
    EXPECT_EQ(reads[0].args, std::vector<uint64_t>{384});
    EXPECT_EQ(ftemu::callNames().back(), "FT_Read");
    EXPECT_EQ(engine->readNextResponse(384).size(), 384u);

    // 383 counted replies set no read point, and the count carries over to the next flush.
    ftemu_clear_records();
    // One reply fewer than before, so the flush must end without polling.
    for (int i = 0; i < 383; ++i) {
        queue(*engine, {0x81}, 1, false);
    }
    engine->flushWriteBuffer();
    EXPECT_THAT(ftemu::calls("FT_GetQueueStatus"), IsEmpty());
    EXPECT_EQ(engine->readNextResponse(383).size(), 383u);
    ftemu_clear_records();
    // One more reply brings the carried count from 383 to 384, and the flush reads although just
    // one byte is waiting. Taking the 383 bytes with readNextResponse did not reset the count.
    queue(*engine, {0x81}, 1, false);
    engine->flushWriteBuffer();
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Write", "FT_GetQueueStatus", "FT_Read"));
    EXPECT_EQ(engine->readNextResponse(1).size(), 1u);
}

TEST_F(FtdiMPSSEQueue, FailedOrShortWriteEmptiesTheQueue) {
    for (const bool shortWrite : {false, true}) {
        SCOPED_TRACE(shortWrite ? "short write" : "failed write");
        expectCleanProtocol = !shortWrite;  // a cut write leaves a cut command
        if (shortWrite) {
            // Ten bytes are not a whole number of three-byte commands, so the cut falls inside
            // one.
            ftemu_short_write(0, 10);
        } else {
            ftemu_fail_calls("FT_Write", 0, 1, FTEMU_IO_ERROR);
        }
        // Four commands make chunks of 90 and 30 bytes. The fault hits the first write, so the
        // second chunk is still unsent when the exception is raised and has to be dropped with it.
        for (int i = 0; i < 4; ++i) {
            queue(*engine, kThirtyByteCommand, 0, false);
        }
        try {
            engine->flushWriteBuffer();
            ADD_FAILURE() << "no exception";
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), "");
        }
        EXPECT_EQ(engine->queuedCommands(), 0u);
        ftemu_clear_records();
        // A second flush would send any leftover chunk, so the absence of a write confirms the
        // empty queue from outside the engine.
        engine->flushWriteBuffer();
        EXPECT_THAT(ftemu::calls("FT_Write"), IsEmpty());
    }
}

TEST_F(FtdiMPSSEQueue, BadCommandsAreRejectedBeforeQueuing) {
    // Each call has one defect: a null pointer with a length, a valid pointer with length zero,
    // and an empty vector through the other overload.
    EXPECT_THROW(engine->writeToBuffer(nullptr, 3, 0, false), std::invalid_argument);
    const unsigned char byte = 0x87;
    EXPECT_THROW(engine->writeToBuffer(&byte, 0, 0, false), std::invalid_argument);
    EXPECT_THROW(engine->writeToBuffer(std::vector<unsigned char>{}, 0), std::invalid_argument);
    EXPECT_EQ(engine->queuedCommands(), 0u);
}

using FtdiMPSSEStream = EngineTest;

TEST_F(FtdiMPSSEStream, ChunksStayWithin128BytesAndEndWith0x87) {
    const Bytes fifty = repeat({0x80, 0x00, 0x00}, 16);  // 48 bytes
    // Two commands fill 96 bytes and a third would make 144, above 128, so it opens a new chunk of
    // 48 plus the closing 0x87. The immediate flag adds no 0x87 per command here, unlike in
    // flushWriteBuffer, or the first chunk would be longer than 96.
    for (int i = 0; i < 3; ++i) {
        queue(*engine, fifty, 0, true);
    }
    engine->flushWriteBufferInOneStream();
    EXPECT_THAT(writeSizes(), ElementsAre(96u, 49u));
    EXPECT_EQ(ftemu::writes().back().back(), 0x87);
    EXPECT_THAT(ftemu::calls("FT_Read"), IsEmpty());
}

TEST_F(FtdiMPSSEStream, ASingleCommandWithMoreThan384RepliesEndsWithTwo0x87) {
    // A single command is sent whole even when it is longer than 128 bytes. The write is its 400
    // bytes plus two 0x87.
    queue(*engine, Bytes(400, 0x81), 400, false);
    engine->flushWriteBufferInOneStream();
    const auto writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].size(), 402u);
    EXPECT_EQ(writes[0][399], 0x81);
    EXPECT_EQ(writes[0][400], 0x87);
    EXPECT_EQ(writes[0][401], 0x87);
    // This path asks for the expected 400 bytes directly, without polling FT_GetQueueStatus first.
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Write", "FT_Read"));
    EXPECT_EQ(ftemu::calls("FT_Read")[0].args, std::vector<uint64_t>{400});
    EXPECT_EQ(engine->readNextResponse(400).size(), 400u);
}

TEST_F(FtdiMPSSEStream, RepliesAreReadEachTimeAGroupPasses384Bytes) {
    // Two commands of 100 bytes exceed 128, so each gets its own chunk. The expected replies add
    // up to 100, 200, 300 and 400. Only the fourth passes 384, so that chunk carries the two extra
    // bytes and one read collects all 400.
    for (int i = 0; i < 4; ++i) {
        queue(*engine, Bytes(100, 0x81), 100, true);
    }
    engine->flushWriteBufferInOneStream();
    EXPECT_THAT(writeSizes(), ElementsAre(100u, 100u, 100u, 102u));
    EXPECT_THAT(ftemu::callNames(),
                ElementsAre("FT_Write", "FT_Write", "FT_Write", "FT_Write", "FT_Read"));
    EXPECT_EQ(ftemu::calls("FT_Read")[0].args, std::vector<uint64_t>{400});

    // The pending count of a group that stays under the limit is read after the last chunk.
    ftemu_clear_records();
    // These bytes are already in the engine's buffer. Since the records were cleared just before,
    // the call list checked below also shows that taking them needs no driver call.
    EXPECT_EQ(engine->readNextResponse(400).size(), 400u);
    queue(*engine, Bytes(10, 0x81), 10, false);
    engine->flushWriteBufferInOneStream();
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_Write", "FT_Read"));
    EXPECT_EQ(ftemu::writes()[0].back(), 0x87);
    EXPECT_EQ(engine->readNextResponse(10).size(), 10u);
}

using FtdiMPSSEReply = EngineTest;

// Puts `values` in the adapter's receive queue without reading them.
void produce(usb::FtdiMPSSE& engine, const Bytes& values) {
    // Not immediate, so the flush sets no read point and the replies stay in the adapter. This
    // holds only while fewer than 384 replies have been counted since the last read point, because
    // the count carries over between flushes.
    for (const auto v : values) {
        queue(engine, echo(v), 1, false);
    }
    engine.flushWriteBuffer();
}

TEST_F(FtdiMPSSEReply, BufferedBytesAreServedFirst) {
    produce(*engine, {1, 2, 3, 4, 5, 6});
    engine->readInBuffer();
    ASSERT_EQ(engine->bufferedReplyBytes(), 6u);
    ftemu_clear_records();
    // Four of the six buffered bytes are enough for the request, so the driver is not called at
    // all.
    EXPECT_THAT(engine->readNextResponse(4), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(engine->bufferedReplyBytes(), 2u);
    EXPECT_THAT(ftemu::calls(), IsEmpty());

    produce(*engine, {7, 8, 9, 10, 11});
    ftemu_clear_records();
    // Two bytes are left over and two more are needed, yet the read takes all 5 waiting bytes.
    // That leaves 2 + 5 - 4 = 3 in the buffer, and the older bytes come out first.
    EXPECT_THAT(engine->readNextResponse(4), ElementsAre(5, 6, 7, 8));
    EXPECT_EQ(engine->bufferedReplyBytes(), 3u);
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_GetQueueStatus", "FT_Read"));
    EXPECT_EQ(ftemu::calls("FT_Read")[0].args, std::vector<uint64_t>{5});
    EXPECT_THAT(engine->readNextResponse(3), ElementsAre(9, 10, 11));
    EXPECT_THAT(engine->readNextResponse(0), IsEmpty());
}

TEST_F(FtdiMPSSEReply, LastResponseTakesBufferedAndWaitingBytes) {
    produce(*engine, {1, 2});
    // The argument limits the transfer: byte 1 moves to the engine's buffer while 2 stays in the
    // adapter and 3 joins it. readLastResponse must join both places in order.
    engine->readInBuffer(1);
    produce(*engine, {3});
    EXPECT_THAT(engine->readLastResponse(), ElementsAre(1, 2, 3));
    EXPECT_EQ(engine->bufferedReplyBytes(), 0u);
    EXPECT_THAT(engine->readLastResponse(), IsEmpty());  // 500 empty polls, no error
}

TEST_F(FtdiMPSSEReply, DelayedRepliesArePolledFor) {
    ftemu_set_reply_timing(0, FTEMU_REPLY_DELAYED, 5);
    produce(*engine, {0x42});
    ftemu_clear_records();
    EXPECT_THAT(engine->readNextResponse(1), ElementsAre(0x42));
    // The reply becomes visible at the fifth poll, and polling stops there instead of using up its
    // 500 attempts.
    EXPECT_EQ(ftemu::calls("FT_GetQueueStatus").size(), 5u);
}

TEST_F(FtdiMPSSEReply, NoReplyIn500PollsIsATimeout) {
    ftemu_set_reply_timing(0, FTEMU_REPLY_WITHHELD, 0);
    produce(*engine, {0x42, 0x43});
    engine->readInBuffer();  // finds nothing in 500 polls: no error
    EXPECT_EQ(ftemu::calls("FT_GetQueueStatus").size(), 500u);
    ftemu_clear_records();
    // The same silence is an error here because the caller asked for a definite number of bytes.
    expectFtdiError([&] { engine->readNextResponse(2); }, "Ftdi wait for response data timeout");
    const auto names = ftemu::callNames();
    // The 500 polls are followed by exactly three calls, which query the status, drain what may
    // have arrived and purge the rest.
    ASSERT_EQ(names.size(), 503u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "FT_GetQueueStatus"), 500);
    EXPECT_THAT(std::vector<std::string>(names.end() - 3, names.end()),
                ElementsAre("FT_GetStatus", "FT_Read", "FT_Purge"));
    EXPECT_EQ(ftemu::calls("FT_Read").back().args, std::vector<uint64_t>{64});  // up to 64 bytes drained
    EXPECT_EQ(engine->bufferedReplyBytes(), 0u);
    // The late replies of the failed read are gone, the next one is fresh.
    ftemu_set_reply_timing(0, FTEMU_REPLY_IMMEDIATE, 0);
    // If the time-out had left 0x42 and 0x43 in the adapter, releasing them now would put them
    // ahead of 0x44 and the next check would fail.
    ftemu_release_replies(0);
    produce(*engine, {0x44});
    EXPECT_THAT(engine->readNextResponse(1), ElementsAre(0x44));
}

TEST_F(FtdiMPSSEReply, ReadFailuresLeaveNoStaleBytes) {
    struct Case {
        const char* what;
        void (*inject)();
        std::string message;
        // Tells which of the two catch clauses below is the right one. A driver status becomes a
        // numbered error, while a read that succeeds with too few bytes is a CommunicationFailed.
        bool communicationFailed;
    };
    const Case cases[] = {
        {"queue status fails", [] { ftemu_fail_calls("FT_GetQueueStatus", 0, 1, FTEMU_IO_ERROR); },
         "Ftdi error: 4", false},
        {"read fails", [] { ftemu_fail_calls("FT_Read", 0, 1, FTEMU_IO_ERROR); }, "Ftdi error: 4",
         false},
        {"read short", [] { ftemu_short_read(0, 1); }, "Ftdi read fail", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        produce(*engine, {1, 2, 3});
        // One byte is buffered and two are waiting. Asking for 3 therefore has to go to the
        // driver, where the injected fault strikes with data held in both places.
        engine->readInBuffer(1);
        c.inject();
        try {
            engine->readNextResponse(3);
            ADD_FAILURE() << "no exception";
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_TRUE(c.communicationFailed);
            EXPECT_EQ(e.what(), c.message);
        } catch (const communication_interface::Exception& e) {
            EXPECT_FALSE(c.communicationFailed);
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(engine->bufferedReplyBytes(), 0u);
        // A leftover 2 or 3 in the adapter would be returned here instead of 9.
        produce(*engine, {9});
        EXPECT_THAT(engine->readNextResponse(1), ElementsAre(9));
    }
}

TEST_F(FtdiMPSSEReply, ReadInBufferFailuresAreFtdiErrors) {
    ftemu_fail_calls("FT_GetQueueStatus", 0, 1, 7);
    expectFtdiError([&] { engine->readInBuffer(); }, "Ftdi error: 7");
    produce(*engine, {1});
    // Two failures are armed, one for the call without a length and one for the call with it.
    ftemu_fail_calls("FT_Read", 0, 2, 8);
    expectFtdiError([&] { engine->readInBuffer(); }, "Ftdi error: 8");
    expectFtdiError([&] { engine->readInBuffer(1); }, "Ftdi error: 8");
    // The reply is still in the adapter after both failures. Unlike readNextResponse, readInBuffer
    // discards nothing when it fails, so a caller can simply try again.
    engine->readInBuffer(1);
    EXPECT_EQ(engine->bufferedReplyBytes(), 1u);
    EXPECT_THAT(engine->readNextResponse(1), ElementsAre(1));
}

TEST_F(FtdiMPSSEReply, PurgeEmptiesBothBuffers) {
    produce(*engine, {1, 2, 3});
    // Splits the replies, two in the engine's buffer and one in the adapter, so that the purge has
    // something to remove on each side.
    engine->readInBuffer(2);
    ftemu_clear_records();
    engine->purgeReadBuffer();
    EXPECT_EQ(engine->bufferedReplyBytes(), 0u);
    const auto calls = ftemu::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "FT_Purge");
    EXPECT_EQ(calls[0].args, std::vector<uint64_t>{1});
    EXPECT_EQ(ftemu::state().queued_reply_bytes, 0u);
}

using FtdiMPSSEInfo = EngineTest;

TEST_F(FtdiMPSSEInfo, DriverVersionIsThreeHexParts) {
    // Each part is printed as two hex digits with a leading zero.
    EXPECT_EQ(engine->getCurrentDriverVersionString(), "02.12.28");
    ftemu_set_driver_version(0, 0xFFF20A0B);  // the high nibble of bits 16-23 is dropped
    // Bits 16-23 hold 0xF2 and give 02, the lower bytes give 0A and 0B, and the top byte 0xFF does
    // not appear.
    EXPECT_EQ(engine->getCurrentDriverVersionString(), "02.0A.0B");
    ftemu_fail_calls("FT_GetDriverVersion", 0, 1, FTEMU_IO_ERROR);
    // A failed query gives a placeholder instead of an exception, unlike getSerialString.
    EXPECT_EQ(engine->getCurrentDriverVersionString(), "-");
}

TEST_F(FtdiMPSSEInfo, LibraryVersionIsThreeDecimalParts) {
    ftemu_set_library_version(0x00031228);
    // The parts are decimal and unpadded: 0x12 becomes 18 and 0x28 becomes 40. The call is static
    // and needs no open engine.
    EXPECT_EQ(usb::FtdiMPSSE::getDriverVersionString(), "3.18.40");
    ftemu_fail_calls("FT_GetLibraryVersion", 0, 1, FTEMU_IO_ERROR);
    EXPECT_EQ(usb::FtdiMPSSE::getDriverVersionString(), "-");
}

TEST_F(FtdiMPSSEInfo, SerialStringStopsAtItsZero) {
    EXPECT_EQ(engine->getSerialString(), "KQ000001");
    ftemu_fail_calls("FT_GetDeviceInfo", 0, 1, 5);
    expectFtdiError([&] { engine->getSerialString(); }, "Ftdi error: 5");
}

TEST_F(FtdiMPSSEInfo, ALongSerialNumberStaysInsideItsBuffer) {
    // The fixture's engine must close its adapter before the emulator is reset beneath it.
    engine.reset();
    ftemu_reset();
    // The engine opens by name, so adapter 0 is taken away to let the newly added one answer.
    ftemu_set_presence(0, FTEMU_ABSENT);
    ftemu_add_adapter("KQ3U A", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    engine = std::make_unique<usb::FtdiMPSSE>();
    // Of the 26 letters 15 remain, which together with the ending zero fill the driver's 16-byte
    // serial number field.
    EXPECT_EQ(engine->getSerialString(), "ABCDEFGHIJKLMNO");
}

}  // namespace
