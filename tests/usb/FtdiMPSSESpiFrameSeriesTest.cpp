// Frame series of the MPSSE SPI slave: the MPSSE stream of gaps, pauses,
// chip-select changes and transfer steps, and what a failure leaves behind.

#include "FtdiSpiLinkTestSupport.h"
#include "foundation/CommunicationInterfaceException.h"
#include "sim/ftdi/RegisterFileSpiDevice.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/FtdiMPSSESpiMode.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace {

using ftdi_test::Bytes;
using ftdi_test::concat;
using ftdi_test::CountingDevice;
using ftdi_test::SpiLinkTest;
using ftdi_test::writeSizes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Chip select on pin 3, active low, pin 4 high: GPIO low byte 0x10 selected, 0x18 not.
const Bytes kSelect = {0x80, 0x10, 0x1B};
// Direction 0x1B makes bits 0, 1, 3 and 4 outputs: clock, data out, chip select and pin 4. Only
// bit 3 differs from the selected level.
const Bytes kDeselect = {0x80, 0x18, 0x1B};

// Builds one transfer command: opcode, length minus one with the low byte first, then the data.
// Two bytes give 01 00 and 65536 bytes give FF FF. The data must not be empty, since a size of 0
// would wrap to the same FF FF.
Bytes frameCommand(uint8_t opcode, const Bytes& data) {
    const auto last = static_cast<uint16_t>(data.size() - 1);
    return concat({{opcode, static_cast<uint8_t>(last & 0xFF), static_cast<uint8_t>(last >> 8)}, data});
}

class FtdiMPSSESpiSeries : public SpiLinkTest {
protected:
    // Releases chip select without choosing a mode, so the tests that don't call useModeTwo run
    // with the slave's initial one, whose opcodes are 0x35 and 0x11.
    void prepareSlave() override { slave->deselectSlave(); }
    // Mode 2 with the clock already idling high.
    void useModeTwo() {
        // Changing the mode writes the new clock level at once, so the records are cleared
        // afterwards to keep that write out of the expected streams.
        slave->setSpiMode(spi::Mode::Mode2);
        ftemu_clear_records();
    }
    // Returns the moment of each chip-select assertion and leaves out the releases. Times count in
    // bus clocks, so the difference of two entries is frame length plus gap.
    std::vector<uint64_t> selectTimes() const {
        std::vector<uint64_t> times;
        for (const auto& e : ftemu::busEvents()) {
            if (e.selected != 0) {
                times.push_back(e.time);
            }
        }
        return times;
    }
};

TEST_F(FtdiMPSSESpiSeries, FramesAtAFrameRateAreSpacedByIdleClocks) {
    device.status = 0x21;
    const auto replies = slave->transfers({{0x05, 0x00}, {0x05, 0x00}, {0x05, 0x00}}, 7000.0);
    EXPECT_THAT(replies, ElementsAre(Bytes{0x00, 0x21}, Bytes{0x00, 0x21}, Bytes{0x00, 0x21}));

    // 6 MHz * (1/7000 s - 16 clocks - 6 us) = 805 clocks: 100 idle bytes and 5 bits.
    const Bytes frame = concat({kSelect, frameCommand(0x35, {0x05, 0x00}), {0x87}, kDeselect});
    // The bytes cover 800 clocks and the bits the other 5. Both length fields hold the count minus
    // one, hence 99 and 0x04.
    const Bytes gap = concat({{0x11, 99, 0x00}, Bytes(100, 0x00), {0x13, 0x04, 0x00}});
    // Gaps stand only between frames; none follows the last one.
    EXPECT_EQ(ftemu::written(), concat({frame, gap, frame, gap, frame}));
    // A frame takes 3 + 5 + 1 + 3 = 12 bytes and a gap 3 + 100 + 3 = 106, so each of the first two
    // writes holds a frame with its gap, 118 bytes, and the last a bare frame.
    EXPECT_THAT(writeSizes(), ElementsAre(118u, 118u, 12u));

    const auto starts = selectTimes();
    ASSERT_EQ(starts.size(), 3u);
    // The 6 us taken off the gap don't show here, because the emulated bus counts just the 16
    // clocks of the frame and the 805 idle ones.
    EXPECT_EQ(starts[1] - starts[0], 16u + 805u);
    EXPECT_EQ(starts[2] - starts[1], 16u + 805u);

    const auto timeouts = ftemu::calls("FT_SetTimeouts");
    // The arguments are read timeout, then write timeout. The series starts with a read timeout of
    // 0 and raises it to 100 ms, which stays in force afterwards.
    ASSERT_EQ(timeouts.size(), 2u);
    EXPECT_EQ(timeouts[0].args, (std::vector<uint64_t>{0, 100}));
    EXPECT_EQ(timeouts[1].args, (std::vector<uint64_t>{100, 100}));
    EXPECT_EQ(ftemu::state().read_timeout_ms, 100u);
}

TEST_F(FtdiMPSSESpiSeries, NegativeFrameRateSendsFramesBackToBack) {
    device.registers = {};
    device.registers[0x10] = 0xAB;
    device.registers[0x11] = 0xCD;
    const auto replies = slave->transfers({{0x03, 0x10, 0x00, 0x00}, {0x02, 0x40, 0x99}}, -1.0);
    // The first two reply bytes are clocked in while command and address go out, so register data
    // starts at the third; the second data byte comes from the next register, 0x11.
    EXPECT_THAT(replies, ElementsAre(Bytes{0x00, 0x00, 0xAB, 0xCD}, Bytes{0x00, 0x00, 0x00}));
    EXPECT_EQ(ftemu::written(),
              concat({kSelect, frameCommand(0x35, {0x03, 0x10, 0x00, 0x00}), {0x87}, kDeselect,
                      kSelect, frameCommand(0x35, {0x02, 0x40, 0x99}), {0x87}, kDeselect}));
    EXPECT_EQ(device.registers[0x40], 0x99);
    const auto starts = selectTimes();
    ASSERT_EQ(starts.size(), 2u);
    // The first frame has 4 bytes, so 32 clocks between the selects leave no idle clock at all.
    EXPECT_EQ(starts[1] - starts[0], 32u);
}

TEST_F(FtdiMPSSESpiSeries, WriteOnlyFramesUseOutOnlyOpcodesAndLeaveReadTimeoutAtZero) {
    slave->writeOnlyTransfers({{0x02, 0x01, 0x11}, {0x02, 0x02, 0x22}});
    // No 0x87 appears, as there is no reply that the chip would have to send early.
    EXPECT_EQ(ftemu::written(), concat({kSelect, frameCommand(0x11, {0x02, 0x01, 0x11}), kDeselect,
                                        kSelect, frameCommand(0x11, {0x02, 0x02, 0x22}), kDeselect}));
    EXPECT_EQ(device.registers[1], 0x11);
    EXPECT_EQ(device.registers[2], 0x22);
    EXPECT_THAT(ftemu::calls("FT_Read"), IsEmpty());
    const auto timeouts = ftemu::calls("FT_SetTimeouts");
    // Without replies to wait for, the second timeout call that raises the read timeout is left
    // out.
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].args, (std::vector<uint64_t>{0, 100}));
    EXPECT_EQ(ftemu::state().read_timeout_ms, 0u);
}

TEST_F(FtdiMPSSESpiSeries, WriteOnlyGapsInModeTwoUseRisingEdgeOpcodes) {
    useModeTwo();
    // A period of 6 us + 36.5 clocks leaves 12.5 idle clocks after the 24 of a frame: 12.
    slave->writeOnlyTransfers({{0x02, 0x01, 0x11}, {0x02, 0x02, 0x22}}, 1.0 / (6.0e-6 + 36.5 / 6e6));
    // Mode 2 idles the clock high, which adds bit 0 to both levels: 0x10 becomes 0x11 and 0x18
    // becomes 0x19.
    const Bytes select = {0x80, 0x11, 0x1B};
    const Bytes deselect = {0x80, 0x19, 0x1B};
    // The 12 idle clocks split into one byte, sent as length 0, and 4 bits, sent as 0x03. Both gap
    // opcodes follow the mode here, 0x10 and 0x12, unlike the gaps of a series that reads.
    EXPECT_EQ(ftemu::written(),
              concat({select, frameCommand(0x10, {0x02, 0x01, 0x11}), deselect,
                      {0x10, 0x00, 0x00, 0x00, 0x12, 0x03, 0x00},
                      select, frameCommand(0x10, {0x02, 0x02, 0x22}), deselect}));
    ASSERT_EQ(device.frames.size(), 2u);
    // The device must see mode 2 after the gap as well, so the idle clocks may not leave the clock
    // line at the wrong level.
    EXPECT_THAT(device.frames[1].modes, ElementsAre(2, 2, 2));
    EXPECT_EQ(device.registers[2], 0x22);
}

TEST_F(FtdiMPSSESpiSeries, GapsOfAReadSeriesInModeTwoKeepTheirOpcodes) {
    useModeTwo();
    device.status = 0x21;
    // 12.5 idle clocks after the 16 of a frame and the 6 us: 12, sent with 0x11 and 0x13 as in mode 0.
    const auto replies = slave->transfers({{0x05, 0x00}, {0x05, 0x00}}, 1.0 / (6.0e-6 + 28.5 / 6e6));
    EXPECT_THAT(replies, ElementsAre(Bytes{0x00, 0x21}, Bytes{0x00, 0x21}));
    // The frame opcode does change with the mode, from 0x35 to 0x30; just the gap between the
    // frames doesn't.
    const Bytes frame =
        concat({{0x80, 0x11, 0x1B}, frameCommand(0x30, {0x05, 0x00}), {0x87}, {0x80, 0x19, 0x1B}});
    EXPECT_EQ(ftemu::written(), concat({frame, {0x11, 0x00, 0x00, 0x00, 0x13, 0x03, 0x00}, frame}));
}

TEST_F(FtdiMPSSESpiSeries, PauseSitsBetweenTheTwoGroups) {
    // 1/1024 s at 6 MHz = 5859.375 clocks: 732 idle bytes and 3 bits.
    const Bytes pause = concat({{0x11, 0xDB, 0x02}, Bytes(732, 0x00), {0x13, 0x02, 0x00}});
    const Bytes status = concat({kSelect, frameCommand(0x35, {0x05, 0x00}), {0x87}, kDeselect});

    // The pause belongs between the groups alone, so the two frames of the second group follow
    // each other without a gap.
    auto replies = slave->transfersWithPause({{0x05, 0x00}}, 1.0 / 1024, {{0x05, 0x00}, {0x05, 0x00}});
    EXPECT_EQ(replies.size(), 3u);
    EXPECT_EQ(ftemu::written(), concat({status, pause, status, status}));
    const auto starts = selectTimes();
    ASSERT_EQ(starts.size(), 3u);
    // The fraction .375 is dropped, and nothing is taken off for the frame or the 6 us, as a frame
    // rate would do: the pause counts in full from the release of chip select.
    EXPECT_EQ(starts[1] - starts[0], 16u + 5859u);

    ftemu_clear_records();
    // An empty first group is allowed, and the pause then leads the stream.
    replies = slave->transfersWithPause({}, 1.0 / 1024, {{0x05, 0x00}});
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(ftemu::written(), concat({pause, status}));
    EXPECT_EQ(ftemu::state().read_timeout_ms, 100u);
}

TEST_F(FtdiMPSSESpiSeries, RepliesComeBackInFrameOrder) {
    CountingDevice counter;
    // The counter takes the place of the register device on the same pin, so that each reply byte
    // tells its position in the whole series.
    ftemu_detach_spi_device(0, 3);
    ftemu_attach_spi_device(0, 3, 1, &counter);
    const auto replies = slave->transfers({{1, 2, 3}, {4}, {5, 6}}, -1.0);
    // The counter isn't reset by a new selection, so replies cut at the frame lengths 3, 1 and 2
    // must continue each other's numbers.
    EXPECT_THAT(replies, ElementsAre(Bytes{0, 1, 2}, Bytes{3}, Bytes{4, 5}));
    EXPECT_THAT(counter.received, ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(counter.selections, 3);
    // The counter is a local object attached by address, so it has to be detached before it goes
    // out of scope.
    ftemu_detach_spi_device(0, 3);
}

TEST_F(FtdiMPSSESpiSeries, BadFramesAreRejectedBeforeAnythingIsQueued) {
    const Bytes good = {0x05, 0x00};
    try {
        // The valid frame comes first on purpose: if frames were queued while they are checked, it
        // would stay behind in the queue when the second one throws.
        slave->transfers({good, Bytes(65537, 0x00)}, -1.0);
        ADD_FAILURE() << "accepted";
    } catch (const usb::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "SPI frame to large");
    }
    EXPECT_THROW(slave->transfers({good, {}}, -1.0), std::invalid_argument);
    EXPECT_THROW(slave->writeOnlyTransfers({good, {}}), std::invalid_argument);
    EXPECT_THROW(slave->transfersWithPause({good}, 0.0, {{}}), std::invalid_argument);
    // A frame rate of 0 or one that asks for more idle clocks than one command holds.
    for (const double rate : {0.0, 10.0}) {
        try {
            // A rate of 0 asks for an endless period. At 10 frames per second the period is 600000
            // clocks, while one byte command holds at most 65536 * 8 = 524288.
            slave->transfers({good, good}, rate);
            ADD_FAILURE() << rate;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "SPI idle gap too long");
        }
    }
    // One second is 6000000 clocks, so a pause is bound by the same limit as a gap.
    EXPECT_THROW(slave->transfersWithPause({good}, 1.0, {good}), std::invalid_argument);
    EXPECT_EQ(engine->queuedCommands(), 0u);
    EXPECT_THAT(ftemu::calls(), IsEmpty());

    // The longest frame a command carries, 65536 bytes, goes through.
    Bytes longest(65536, 0x00);
    longest[0] = 0x02;
    slave->writeOnlyTransfers({longest});
    // Indexes 0 to 2 hold the select command and 3 the opcode, so 4 and 5 are the length field:
    // 65536 - 1 = 0xFFFF.
    EXPECT_EQ(ftemu::written()[4], 0xFF);
    EXPECT_EQ(ftemu::written()[5], 0xFF);
    // Not a number of frames per second makes no gap.
    ftemu_clear_records();
    slave->writeOnlyTransfers({good, good}, std::numeric_limits<double>::quiet_NaN());
    // Each frame takes 3 bytes to select, 3 + 2 for the transfer and 3 to deselect; any gap would
    // make the stream longer than 22 bytes.
    EXPECT_EQ(ftemu::written().size(), 2 * (3 + 5 + 3u));
}

TEST_F(FtdiMPSSESpiSeries, TransferMessageQueuesEveryStepInOneStream) {
    device.registers[0x20] = 0x5A;
    device.registers[0x21] = 0xA5;
    const unsigned char write[] = {0x02, 0x30, 0x77};
    const unsigned char readRequest[] = {0x03, 0x20};
    unsigned char readReply[2] = {};
    unsigned char both[3] = {};
    const unsigned char status[] = {0x05, 0x00};
    spi::Transfer steps[5];
    steps[0].txBuffer = write;
    steps[0].length = 3;
    steps[0].changeChipSelect = true;
    steps[0].delayAfter = 12.5 / 6e6;  // 12 idle clocks
    steps[1].length = 9;               // neither data nor reply: skipped
    steps[2].txBuffer = readRequest;
    steps[2].length = 2;
    // Chip select was released after step 0 and isn't asserted for this step or the next, so the
    // device takes no part in them.
    steps[2].changeChipSelect = false;
    steps[3].rxBuffer = readReply;
    steps[3].length = 2;
    steps[4].txBuffer = status;
    steps[4].rxBuffer = both;
    steps[4].length = 2;
    steps[4].changeChipSelect = true;
    device.status = 0x44;

    // The skipped step doesn't count, so five steps give 4.
    EXPECT_EQ(slave->transferMessage(steps, 5), 4u);

    // The delay of step 0 follows the release of its chip select. A step with just a reply buffer
    // becomes 0x25 with a length and no data, and a single 0x87 closes the whole stream.
    EXPECT_EQ(ftemu::written(),
              concat({kSelect, frameCommand(0x15, {0x02, 0x30, 0x77}), kDeselect,
                      {0x15, 0x00, 0x00, 0x00, 0x17, 0x03, 0x00},
                      frameCommand(0x15, {0x03, 0x20}), {0x25, 0x01, 0x00},
                      kSelect, frameCommand(0x35, {0x05, 0x00}), kDeselect, {0x87}}));
    EXPECT_THAT(ftemu::callNames(),
                ElementsAre("FT_SetTimeouts", "FT_Write", "FT_Read", "FT_SetTimeouts"));
    // One read collects the replies of all steps: 2 bytes for step 3 and 2 for step 4. The
    // send-only opcode 0x15 returns nothing.
    EXPECT_EQ(ftemu::calls("FT_Read")[0].args, std::vector<uint64_t>{4});
    EXPECT_EQ(device.registers[0x30], 0x77);
    // Steps 2 and 3 ran outside a chip-select frame of their own.
    EXPECT_THAT(readReply, ElementsAre(0xFF, 0xFF));
    // The buffer is one byte longer than the step, and that last byte must stay untouched.
    EXPECT_THAT(both, ElementsAre(0x00, 0x44, 0x00));
}

TEST_F(FtdiMPSSESpiSeries, TransferMessageRepliesLandInTheirBuffers) {
    device.registers[0x20] = 0x5A;
    device.registers[0x21] = 0xA5;
    const unsigned char request[] = {0x03, 0x20, 0x00, 0x00};
    unsigned char reply[4] = {};
    unsigned char statusReply[2] = {};
    const unsigned char status[] = {0x05, 0x00};
    spi::Transfer steps[2];
    steps[0].txBuffer = request;
    steps[0].rxBuffer = reply;
    steps[0].length = 4;
    steps[0].changeChipSelect = true;
    steps[1].txBuffer = status;
    steps[1].rxBuffer = statusReply;
    steps[1].length = 2;
    steps[1].changeChipSelect = true;
    device.status = 0x01;
    // Six reply bytes arrive in one run and are dealt out by step length, 4 to the first buffer
    // and 2 to the second.
    EXPECT_EQ(slave->transferMessage(steps, 2), 2u);
    EXPECT_THAT(reply, ElementsAre(0x00, 0x00, 0x5A, 0xA5));
    EXPECT_THAT(statusReply, ElementsAre(0x00, 0x01));

    ftemu_clear_records();
    // Zero steps are valid: the timeouts are still set before and after, but nothing is written or
    // read.
    EXPECT_EQ(slave->transferMessage(steps, 0), 0u);
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_SetTimeouts", "FT_SetTimeouts"));
}

TEST_F(FtdiMPSSESpiSeries, RejectedStepsLeaveTheQueueEmpty) {
    const unsigned char data[] = {0x02, 0x00, 0x01};
    unsigned char reply[3];
    struct Case {
        const char* message;
        void (*spoil)(spi::Transfer&);
    };
    const Case cases[] = {
        {"SPI word length not supported", [](spi::Transfer& t) { t.bitsPerWord = 16; }},
        {"SPI word size not supported", [](spi::Transfer& t) { t.txWidth = 2; }},
        {"SPI word size not supported", [](spi::Transfer& t) { t.rxWidth = 4; }},
        {"SPI frame to large", [](spi::Transfer& t) { t.length = 65537; }},
    };
    // Step 0 is valid in every case and only step 1 is spoiled, so an empty queue proves that all
    // steps are checked before the first is queued.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        spi::Transfer steps[2];
        steps[0].txBuffer = data;
        steps[0].length = 3;
        steps[0].changeChipSelect = true;
        steps[1].txBuffer = data;
        // The reply buffer is needed for the rxWidth case, which would pass without it.
        steps[1].rxBuffer = reply;
        steps[1].length = 3;
        c.spoil(steps[1]);
        try {
            slave->transferMessage(steps, 2);
            ADD_FAILURE() << "accepted";
        } catch (const usb::exception::CommunicationFailed& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(engine->queuedCommands(), 0u);
    }
    spi::Transfer empty;
    empty.txBuffer = data;
    // A step with a buffer but no length is an error, while one with a length and no buffers is
    // skipped.
    empty.length = 0;
    EXPECT_THROW(slave->transferMessage(&empty, 1), std::invalid_argument);
    EXPECT_THROW(slave->transferMessage(nullptr, 1), std::invalid_argument);
    EXPECT_THAT(ftemu::calls(), IsEmpty());

    // A receive width is only checked for a step with a reply buffer.
    spi::Transfer sendOnly;
    sendOnly.txBuffer = data;
    sendOnly.length = 3;
    sendOnly.rxWidth = 4;
    EXPECT_EQ(slave->transferMessage(&sendOnly, 1), 1u);
}

TEST_F(FtdiMPSSESpiSeries, DelayCommandsFromTime) {
    struct Case {
        double clocks;
        unsigned int size;
        Bytes modeZero;
    };
    // Size is 3 header bytes plus the idle bytes, and 3 more if bits remain. So 17 clocks are 2
    // bytes and 1 bit, 3 + 2 + 3 = 8, with the bit count sent as 0x00. The half clocks keep
    // floating-point error from tipping a value over to the next whole number; below one clock,
    // negative times included, nothing is generated.
    const Case cases[] = {
        {12.5, 7, {0x15, 0x00, 0x00, 0x00, 0x17, 0x03, 0x00}},
        {8.5, 4, {0x15, 0x00, 0x00, 0x00}},
        {5.5, 3, {0x17, 0x04, 0x00}},
        {0.5, 0, {}},
        {-3.0, 0, {}},
        {17.5, 8, {0x15, 0x01, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clocks);
        const double seconds = c.clocks / 6e6;
        EXPECT_EQ(slave->calculateMinimumBufferSizeForDelayClocksCommandsFromTime(seconds), c.size);
        // The fill value marks bytes not yet written, so the check at index n catches a command
        // that runs past its reported length; the longest case needs 8 of the 16 bytes.
        Bytes buffer(16, 0xEE);
        const auto n = slave->generateDelayClocksCommandsFromTime(buffer.data(), 16, seconds);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), c.modeZero);
        EXPECT_EQ(buffer[n], 0xEE);
        // Size 0 has no shorter buffer to try, and c.size - 1 would wrap round.
        if (c.size > 0) {
            try {
                slave->generateDelayClocksCommandsFromTime(buffer.data(), c.size - 1, seconds);
                ADD_FAILURE() << "wrote into a short buffer";
            } catch (const std::overflow_error& e) {
                EXPECT_STREQ(e.what(), "Buffer size to small");
            }
        }
    }
    useModeTwo();
    Bytes buffer(7);
    // A buffer of exactly the needed size is accepted.
    EXPECT_EQ(slave->generateDelayClocksCommandsFromTime(buffer.data(), 7, 12.5 / 6e6), 7u);
    EXPECT_EQ(buffer, (Bytes{0x10, 0x00, 0x00, 0x00, 0x12, 0x03, 0x00}));
    // The size query applies the one-command limit too, so a caller learns of a delay that is too
    // long before it allocates.
    EXPECT_THROW(slave->calculateMinimumBufferSizeForDelayClocksCommandsFromTime(1.0),
                 std::invalid_argument);
    EXPECT_THROW(slave->generateDelayClocksCommandsFromTime(nullptr, 7, 12.5 / 6e6),
                 std::invalid_argument);
}

// 64 register reads of 4 bytes, as the register link sends them.
TEST_F(FtdiMPSSESpiSeries, SixtyFourFramesGoOutInTheChunksOfTheQueueRules) {
    std::vector<Bytes> frames;
    for (int i = 0; i < 64; ++i) {
        frames.push_back({0x03, static_cast<uint8_t>(i), 0x00, 0x00});
        // Each register holds its own value, so a reply that ends up at the wrong frame shows.
        // Frame 63 reads 0xFF and then register 64, which the loop leaves alone.
        device.registers[i] = static_cast<uint8_t>(0xC0 + i);
    }
    const auto replies = slave->transfers(frames, -1.0);
    ASSERT_EQ(replies.size(), 64u);
    EXPECT_EQ(replies[63], (Bytes{0x00, 0x00, 0xFF, 0x00}));
    // Frames of 3 + 7 + 1 + 3 bytes: a chunk closes past 64 bytes, on a frame command, which reads.
    EXPECT_THAT(writeSizes(), ElementsAre(67u, 70u, 70u, 70u, 70u, 70u, 70u, 70u, 70u, 70u, 70u,
                                          70u, 59u));
    // Every chunk, the last one too, is followed by its own read. Four frames of 14 bytes and the
    // next up to its 0x87 make 56 + 3 + 7 + 1 = 67; later chunks start with the pending deselect,
    // which gives 70.
    EXPECT_EQ(ftemu::calls("FT_Read").size(), 13u);

    // The steps keep raw pointers into these buffers, so both vectors get their full size first
    // and must not grow afterwards.
    std::vector<std::array<unsigned char, 4>> buffers(64);
    std::vector<spi::Transfer> steps(64);
    for (std::size_t i = 0; i < 64; ++i) {
        steps[i].txBuffer = frames[i].data();
        steps[i].rxBuffer = buffers[i].data();
        steps[i].length = 4;
        steps[i].changeChipSelect = true;
    }
    ftemu_clear_records();
    EXPECT_EQ(slave->transferMessage(steps.data(), 64), 64u);
    // Chunks within 128 bytes, 256 reply bytes stay under one group: one read at the end.
    EXPECT_THAT(writeSizes(), ElementsAre(127u, 123u, 127u, 127u, 123u, 127u, 79u));
    EXPECT_EQ(ftemu::calls("FT_Read").size(), 1u);
    EXPECT_THAT(buffers[5], ElementsAre(0x00, 0x00, 0xC5, 0xC6));
}

// Long read frames make every chunk end with a read point, so reply bytes sit
// in the engine's read buffer when the cable drops.
TEST_F(FtdiMPSSESpiSeries, UnplugInASeriesLeavesTheEngineUsable) {
    for (int i = 0; i < 256; ++i) {
        // The pattern differs in every register, so reply data shifted by even one byte can't
        // match.
        device.registers[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    // Two bytes of command and address leave 68 for register data.
    Bytes read(70, 0x00);
    read[0] = 0x03;
    std::vector<Bytes> frames;
    for (uint8_t start = 0; start < 8; ++start) {
        read[1] = static_cast<uint8_t>(start * 16);
        frames.push_back(read);
    }
    // Builds the reply to the frame that starts at register start * 16: two zero bytes for command
    // and address, then 68 registers in ascending order.
    const auto expected = [&](uint8_t start) {
        Bytes reply = {0x00, 0x00};
        for (int k = 0; k < 68; ++k) {
            reply.push_back(device.registers[(start * 16 + k) & 0xFF]);
        }
        return reply;
    };

    ftemu_unplug_after(0, 8);
    EXPECT_THROW(slave->transfers(frames, -1.0), communication_interface::Exception);
    // Replies already fetched must be dropped with the failed series. Left in the buffer, they
    // would be handed to the next series as its first bytes and shift all that follow.
    EXPECT_EQ(engine->bufferedReplyBytes(), 0u);
    EXPECT_EQ(engine->queuedCommands(), 0u);
    ftemu_replug(0);
    // The chip-select release of the cut frame went down with the cable; the
    // caller brings the chip back to idle before it goes on.
    slave->deselectSlave();

    // The same engine and slave repeat the whole series; neither is built anew after the cable is
    // back.
    const auto replies = slave->transfers(frames, -1.0);
    ASSERT_EQ(replies.size(), 8u);
    for (uint8_t start = 0; start < 8; ++start) {
        EXPECT_EQ(replies[start], expected(start)) << int(start);
    }

    // The same through the one-stream flush of a transfer message.
    std::vector<std::array<unsigned char, 70>> buffers(8);
    std::vector<spi::Transfer> steps(8);
    for (std::size_t i = 0; i < 8; ++i) {
        steps[i].txBuffer = frames[i].data();
        steps[i].rxBuffer = buffers[i].data();
        steps[i].length = 70;
        steps[i].changeChipSelect = true;
    }
    // The ninth call is the write after the first group's read.
    ftemu_unplug_after(0, 8);
    EXPECT_THROW(slave->transferMessage(steps.data(), 8), communication_interface::Exception);
    EXPECT_EQ(engine->bufferedReplyBytes(), 0u);
    ftemu_replug(0);
    slave->deselectSlave();
    // The buffers may hold bytes from the broken attempt, so each one is compared in full with
    // what its frame should bring.
    EXPECT_EQ(slave->transferMessage(steps.data(), 8), 8u);
    for (uint8_t start = 0; start < 8; ++start) {
        EXPECT_EQ(Bytes(buffers[start].begin(), buffers[start].end()), expected(start));
    }
}

}  // namespace
