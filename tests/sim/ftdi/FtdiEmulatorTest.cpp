// The adapter emulator itself: its strict MPSSE interpreter, reply timing,
// presence and fault plan, seen through the D2XX binding.

#include "sim/ftdi/FtdiEmulator.h"
#include "sim/ftdi/RegisterFileSpiDevice.h"
#include "usb/Ftdi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A driver handle in MPSSE mode, as the engine leaves it.
class FtdiEmulator : public ::testing::Test {
protected:
    // Mode 2 is MPSSE. The records are cleared last, so that the open and mode calls made here do
    // not show up in the call lists and counts that tests check.
    void SetUp() override {
        ftemu_reset();
        ftdi = std::make_unique<Ftdi>();
        ASSERT_EQ(ftdi->open("KQ3U A"), 0u);
        ASSERT_EQ(ftdi->setBitMode(0, 2), 0u);
        ftemu_clear_records();
    }
    // The handle is closed before the reset, because a reset makes open handles invalid.
    void TearDown() override {
        ftdi->close();
        ftdi.reset();
        ftemu_reset();
    }
    // Returns the number of bytes the adapter took, which can be below the size of the stream when
    // a short write is planned.
    unsigned int write(Bytes bytes) {
        unsigned int written = 0;
        EXPECT_EQ(ftdi->write(bytes.data(), static_cast<unsigned int>(bytes.size()), &written), 0u);
        return written;
    }
    // This is a real driver call, not a look at the emulator's state: it can cost a USB round trip
    // and counts towards reply delays and fault plans.
    unsigned int waiting() {
        unsigned int n = 0;
        EXPECT_EQ(ftdi->getQueueStatus(&n), 0u);
        return n;
    }
    // The result is cut to the bytes received, so a short read shows as a smaller size.
    Bytes read(unsigned int n) {
        Bytes bytes(n);
        unsigned int received = 0;
        EXPECT_EQ(ftdi->read(bytes.data(), n, &received), 0u);
        bytes.resize(received);
        return bytes;
    }
    std::unique_ptr<Ftdi> ftdi;
};

TEST_F(FtdiEmulator, EveryOpcodeOfTheCommandSetIsAccepted) {
    ftemu_set_usb_latency(0, 0);  // the clocked bits alone make the time
    ftemu::RegisterFileSpiDevice device;
    ftemu_attach_spi_device(0, 3, 1, &device);
    // Seven commands clock one byte each: 0x35, 0x30, 0x15, 0x10, 0x25, 0x20 and 0x11. Of these
    // 0x35, 0x30, 0x25 and 0x20 also read, which gives four replies. 0x13, 0x17 and 0x12 clock 8,
    // 1 and 3 bits. Length fields hold the count minus one. Pin 3 goes low once and high once, so
    // the device sees a single frame.
    write({0x80, 0x08, 0x0B, 0x82, 0x02, 0x02, 0x86, 0x01, 0x00, 0x85, 0x87,  // pins, clock, loopback
           0x80, 0x00, 0x0B,                                                // select
           0x35, 0x00, 0x00, 0x05, 0x30, 0x00, 0x00, 0x05, 0x15, 0x00, 0x00, 0x01,
           0x10, 0x00, 0x00, 0x01, 0x25, 0x00, 0x00, 0x20, 0x00, 0x00, 0x11, 0x00, 0x00, 0x01,
           0x13, 0x07, 0xFF, 0x17, 0x00, 0x80, 0x12, 0x02, 0xE0, 0x81, 0x83,
           0x80, 0x08, 0x0B});
    EXPECT_THAT(ftemu::protocolErrors(), IsEmpty());
    // Four byte replies of the clocking commands, then both GPIO bytes.
    EXPECT_EQ(waiting(), 6u);
    const auto reply = read(6);
    EXPECT_EQ(reply[4], 0x00);  // pin 3 low while the last command ran, outputs 0, 1, 3
    EXPECT_EQ(reply[5], 0x02);
    const auto state = ftemu::state();
    EXPECT_EQ(state.clock_divisor, 1);
    EXPECT_EQ(state.loopback, 0);
    EXPECT_EQ(state.send_immediates, 1u);
    // 7 bytes and 8 + 1 + 3 bits, each bit two base ticks at divisor 1.
    EXPECT_EQ(state.clocked_bits, 7u * 8 + 12);
    EXPECT_EQ(state.time, 2u * (7 * 8 + 12));
    ASSERT_EQ(device.frames.size(), 1u);
    // The 8-bit bit command counts as a byte for the device.
    EXPECT_EQ(device.frames[0].mosi.size(), 8u);
    // The 1-bit and 3-bit commands add up to these four bits.
    EXPECT_EQ(device.frames[0].partialBits, 4u);
}

struct Malformed {
    const char* what;
    Bytes stream;
    const char* message;
};

class FtdiEmulatorStrict : public FtdiEmulator, public ::testing::WithParamInterface<Malformed> {};

TEST_P(FtdiEmulatorStrict, RecordsAProtocolError) {
    // Without outputs on pins 0 and 1 the streams that clock data could record a second error and
    // break the count of one. The last case takes pin 0 back to an input itself.
    write({0x80, 0x00, 0x03});  // clock and data lines as outputs
    ftemu_clear_records();
    write(GetParam().stream);
    const auto errors = ftemu::protocolErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(GetParam().message));
}

// Byte positions in the messages count from 0, so 0x8A after 0x87 is at byte 1. Since lengths are
// sent minus one, 0x11 with length 2 asks for three data bytes and gets two, and 0x13 with 0x08
// asks for nine bits.
INSTANTIATE_TEST_SUITE_P(
    Streams, FtdiEmulatorStrict,
    ::testing::Values(
        Malformed{"unknown opcode", {0x87, 0x8A}, "unknown opcode 0x8A at byte 1"},
        Malformed{"cut GPIO command", {0x80, 0x00}, "truncated command 0x80"},
        Malformed{"cut length", {0x35, 0x01}, "truncated command 0x35"},
        Malformed{"cut data", {0x11, 0x02, 0x00, 0x00, 0x00}, "truncated command 0x11"},
        Malformed{"cut bit data", {0x13, 0x02}, "truncated command 0x13"},
        Malformed{"nine bits", {0x13, 0x08, 0x00}, "bit count 9 outside 1..8"},
        Malformed{"clock pin an input", {0x80, 0x00, 0x02, 0x11, 0x00, 0x00, 0x00},
                  "clocking with pin 0 not an output"}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest accepts just letters, digits and underscores in parameter names, so "cut GPIO
        // command" becomes cut_GPIO_command. The cast is needed because isalnum is undefined for
        // negative char values.
        for (auto& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(FtdiEmulator, UsbLatencyIsChargedPerRoundTripInVirtualTime) {
    struct Case {
        uint32_t latencyUs;  // UINT32_MAX: the default
        uint64_t ticks;
    };
    // Six ticks make a microsecond, so 1000 us cost 6000 ticks and the default of 750 ticks is 125
    // us. The default has to come first, since the later passes overwrite the latency.
    for (const Case c : {Case{UINT32_MAX, 750}, Case{1000, 6000}, Case{0, 0}}) {
        SCOPED_TRACE(c.latencyUs);
        ftemu_clear_records();
        if (c.latencyUs != UINT32_MAX) {
            ftemu_set_usb_latency(0, c.latencyUs);
        }
        const uint64_t start = ftemu::state().time;
        write({0x81, 0x83, 0x87});  // two reply bytes, no clocks
        EXPECT_EQ(ftemu::state().time, start);
        EXPECT_EQ(waiting(), 2u);  // the poll: one round trip
        EXPECT_EQ(ftemu::state().time, start + c.ticks);
        EXPECT_EQ(read(2).size(), 2u);  // the poll waited for these already
        EXPECT_EQ(ftemu::state().time, start + c.ticks);
        write({0x81, 0x87});
        EXPECT_EQ(read(1).size(), 1u);  // a read waiting for replies unpolled
        EXPECT_EQ(read(1).size(), 0u);  // nothing owed: no round trip
        EXPECT_EQ(ftemu::state().time, start + 2 * c.ticks);
        // Each pass makes six calls: write, poll, read, write, read, read. The two that wait for
        // outstanding replies are round trips, and they are counted as such even at latency 0.
        EXPECT_EQ(ftemu::roundTrips(), 2u);
        const std::vector<ftemu::Call> calls = ftemu::calls();
        ASSERT_EQ(calls.size(), 6u);
        EXPECT_THAT((std::vector<bool>{calls[0].roundTrip, calls[1].roundTrip, calls[2].roundTrip,
                                       calls[3].roundTrip, calls[4].roundTrip, calls[5].roundTrip}),
                    ElementsAre(false, true, false, false, true, false));
    }
}

// Neither error shows in a driver status: the write outside MPSSE mode still returns 0, and the
// unread bytes are noted when the handle is closed. That is why the test looks at the recorded
// errors, which keep this order.
TEST_F(FtdiEmulator, WritesOutsideMpsseModeAndUnreadRepliesAreErrors) {
    ASSERT_EQ(ftdi->setBitMode(0, 0), 0u);
    write({0x87});
    ASSERT_EQ(ftdi->setBitMode(0, 2), 0u);
    write({0x81, 0x83, 0x87});
    ftdi->close();
    const auto errors = ftemu::protocolErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("outside MPSSE mode"));
    EXPECT_THAT(errors[1], HasSubstr("2 reply bytes never read"));
}

TEST_F(FtdiEmulator, ReplyTimingDelaysOrWithholdsReplies) {
    // A delay of 3 makes the byte appear at the third poll. It is not read here, so the counts
    // below include it.
    ftemu_set_reply_timing(0, FTEMU_REPLY_DELAYED, 3);
    write({0x81});
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(waiting(), 1u);

    ftemu_set_reply_timing(0, FTEMU_REPLY_WITHHELD, 0);
    write({0x83});
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(waiting(), 1u);
    }
    EXPECT_EQ(ftemu::state().withheld_reply_bytes, 1u);
    // Later replies never overtake earlier ones.
    ftemu_set_reply_timing(0, FTEMU_REPLY_IMMEDIATE, 0);
    // This reply is ready at once but queues behind the withheld one, so the count stays at 1
    // until the release lets both through and makes it 3.
    write({0x81});
    EXPECT_EQ(waiting(), 1u);
    ftemu_release_replies(0);
    EXPECT_EQ(waiting(), 3u);
    EXPECT_EQ(read(3).size(), 3u);
}

TEST_F(FtdiEmulator, FaultPlanCountsCallsPerFunction) {
    // The first call passes, the next two fail with status 9, and the fourth passes again. A
    // failed write takes no bytes, so two of the four 0x87 arrive.
    ftemu_fail_calls("FT_Write", 1, 2, 9);
    unsigned char byte = 0x87;
    unsigned int written = 0;
    EXPECT_EQ(ftdi->write(&byte, 1, &written), 0u);
    EXPECT_EQ(ftdi->write(&byte, 1, &written), 9u);
    EXPECT_EQ(ftdi->write(&byte, 1, &written), 9u);
    EXPECT_EQ(ftdi->write(&byte, 1, &written), 0u);
    EXPECT_EQ(ftemu::written(), (Bytes{0x87, 0x87}));

    ftemu_short_write(0, 2);
    EXPECT_EQ(write({0x80, 0x00, 0x00, 0x87}), 2u);
    ftemu_clear_records();
    EXPECT_EQ(ftemu_protocol_error_count(), 1u);  // the cut 0x80

    write({0x81, 0x83});
    ftemu_short_read(0, 1);
    EXPECT_EQ(read(2).size(), 1u);
    // The byte left out by the short read is not lost; the next read delivers it.
    EXPECT_EQ(read(2).size(), 1u);
}

// One more call succeeds after the plan is set, then calls to the adapter fail. The library
// version does not depend on a device and can still be read. After the replug the same handle
// works again.
TEST_F(FtdiEmulator, UnpluggedAdapterFailsEveryCallUntilReplugged) {
    write({0x81});
    ftemu_unplug_after(0, 1);
    unsigned int n = 0;
    EXPECT_EQ(ftdi->getQueueStatus(&n), 0u);
    EXPECT_EQ(ftdi->getQueueStatus(&n), static_cast<Ftdi::Status>(FTEMU_IO_ERROR));
    EXPECT_EQ(ftdi->purge(1), static_cast<Ftdi::Status>(FTEMU_IO_ERROR));
    unsigned int version = 0;
    EXPECT_EQ(ftdi->getLibraryVersion(&version), 0u);
    ftemu_replug(0);
    EXPECT_EQ(waiting(), 0u);  // the reply in flight was lost
}

// A second open fails while the one matching adapter is in use. Once another with the same
// description exists, opening by that description picks the free one, as the adapter number of the
// last call shows.
TEST_F(FtdiEmulator, PresenceAndHandles) {
    Ftdi second;
    EXPECT_EQ(second.open("KQ3U A"), static_cast<Ftdi::Status>(FTEMU_DEVICE_NOT_OPENED));
    const uint32_t other = ftemu_add_adapter("KQ3U A", "KQ000002");
    EXPECT_EQ(second.open("KQ3U A"), 0u);
    EXPECT_EQ(ftemu::calls().back().adapter, other);
    EXPECT_EQ(second.close(), 0u);

    ftemu_set_presence(other, FTEMU_FAIL_FIRST_OPEN);
    EXPECT_EQ(second.open("KQ3U A"), static_cast<Ftdi::Status>(FTEMU_DEVICE_NOT_OPENED));
    EXPECT_EQ(second.open("KQ3U A"), 0u);
    EXPECT_EQ(second.close(), 0u);

    // A handle of a session before a reset reaches nothing afterwards.
    ftemu_reset();
    unsigned int n = 0;
    EXPECT_EQ(ftdi->getQueueStatus(&n), static_cast<Ftdi::Status>(FTEMU_INVALID_HANDLE));
    ASSERT_EQ(ftdi->open("KQ3U A"), 0u);
    EXPECT_EQ(ftdi->getQueueStatus(&n), 0u);
}

}  // namespace
