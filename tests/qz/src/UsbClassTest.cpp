// Interface 4 over the FTDI emulator and the KQ3 chip model: the bytes of the open, of the
// register frames and of the single-cycle stream, the cached streams, pins and failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qz/src/UsbClass.h"
#include "tests/qz/src/Kq3UsbRig.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Opens the adapter for each test and then clears the recorded driver calls, so that a test sees
// only the calls it causes itself. The check in TearDown also fails a test whose own expectations
// held but whose bytes the emulator could not accept.
class UsbClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(usb.bOpen(UsbClass::kAdapterDescription));
        ftemu_clear_records();
    }
    void TearDown() override { EXPECT_THAT(ftemu::protocolErrors(), IsEmpty()); }

    // Declared before usb because members are destroyed in reverse order: the emulated adapter has
    // to outlive the object that uses it.
    qztest::Kq3UsbRig rig;
    UsbClass usb;
};

// A register write as sent to the chip, between the pin commands that select and release it. The
// length field holds the byte count minus one, so 0x02 0x00 announces the three bytes that follow.
// The register address is at index 7, which later tests rely on.
Bytes writeFrame(uint8_t address, uint8_t value) {
    return {0x80, 0x10, 0x1B, 0x11, 0x02, 0x00, 0x02, address, value, 0x80, 0x18, 0x1B};
}

// A register read has the same shape, but data is clocked in while the three bytes go out. Each
// read frame therefore yields three reply bytes, of which the last is the value.
Bytes readFrame(uint8_t address) { return {0x80, 0x10, 0x1B, 0x35, 0x02, 0x00, 0x03, address, 0x00, 0x80, 0x18, 0x1B}; }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(UsbClassOpen, DriverCallsAndBytesOfTheOpen) {
    // Uses its own rig instead of the fixture, whose SetUp would already have opened the adapter
    // and cleared the calls examined here.
    qztest::Kq3UsbRig rig;
    UsbClass usb;
    ASSERT_TRUE(usb.bOpen("KQ3U A"));
    const std::vector<ftemu::Call> calls = ftemu::calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].function, "FT_OpenEx");
    EXPECT_EQ(calls[0].text, "KQ3U A");
    EXPECT_THAT(calls[0].args, ElementsAre(2u));  // by description
    EXPECT_EQ(calls[1].function, "FT_SetLatencyTimer");
    EXPECT_THAT(calls[1].args, ElementsAre(16u));
    // The mode is reset to 0 before it is set to 2, the MPSSE mode; the commands written below are
    // understood only after that.
    EXPECT_EQ(calls[2].function, "FT_SetBitMode");
    EXPECT_THAT(calls[2].args, ElementsAre(0u, 0u));
    EXPECT_EQ(calls[3].function, "FT_SetBitMode");
    EXPECT_THAT(calls[3].args, ElementsAre(0u, 2u));
    EXPECT_EQ(calls[4].function, "FT_SetTimeouts");
    EXPECT_THAT(calls[4].args, ElementsAre(1000u, 1000u));
    EXPECT_EQ(calls[5].function, "FT_Write");
    // The first bytes set both groups of pins, then the clock divisor to 0, and end with loopback
    // switched off.
    EXPECT_EQ(calls[5].data, (Bytes{0x80, 0x18, 0x1B, 0x82, 0x00, 0x0A, 0x86, 0x00, 0x00, 0x85}));
    EXPECT_EQ(calls[6].function, "FT_Purge");
    // The value 1 selects the receive side, so stale input is dropped before the first reply is
    // expected.
    EXPECT_THAT(calls[6].args, ElementsAre(1u));
    EXPECT_TRUE(usb.bIsOpen());

    ftemu_clear_records();
    EXPECT_EQ(usb.eClose(), 0u);
    EXPECT_EQ(ftemu::callNames(), std::vector<std::string>{"FT_Close"});
    ftemu_clear_records();
    EXPECT_EQ(usb.eClose(), 0u);  // already closed: no driver call
    EXPECT_EQ(ftemu_call_count(), 0u);
}

TEST(UsbClassOpen, NoAdapterFailsTheOpen) {
    qztest::Kq3UsbRig rig;
    ftemu_set_presence(0, FTEMU_ABSENT);
    UsbClass usb;
    EXPECT_FALSE(usb.bOpen("KQ3U A"));
    EXPECT_FALSE(usb.bIsOpen());
    // Nothing follows the failed open, not even a close, since there is no handle to give back.
    EXPECT_EQ(ftemu::callNames(), std::vector<std::string>{"FT_OpenEx"});
}

TEST_F(UsbClassTest, RegisterFramesLiteral) {
    ASSERT_EQ(usb.eWriteMasterRegister(0xE2, 0x5A), 0u);
    EXPECT_EQ(ftemu::writes(), std::vector<Bytes>{writeFrame(0xE2, 0x5A)});
    EXPECT_EQ(rig.chip.peek(0xE2), 0x5A);

    ftemu_clear_records();
    uint32_t value = 0;
    ASSERT_EQ(usb.eReadMasterRegister(0xE2, &value), 0u);
    Bytes read = readFrame(0xE2);
    // This command makes the adapter return its reply at once instead of waiting for the latency
    // timer. It follows the last read frame of a stream.
    read.push_back(0x87);
    EXPECT_EQ(ftemu::writes(), std::vector<Bytes>{read});
    EXPECT_EQ(value, 0x5Au);
    const std::vector<ftemu::Call> reads = ftemu::calls("FT_Read");
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(reads[0].data.size(), 3u);
    EXPECT_EQ(reads[0].data[2], 0x5A);  // the value is reply byte 2
    EXPECT_EQ(ftemu::callCount("FT_GetQueueStatus"), 1u);

    rig.chip.poke(0xF0, 0x01);
    bool eot = false;
    ASSERT_EQ(usb.eReadEot(&eot), 0u);
    EXPECT_TRUE(eot);
}

TEST_F(UsbClassTest, SettingsAndPins) {
    // A start value other than 0 shows that asking for an unknown setting clears the output as
    // well as returning the error 6.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(usb.eGetSetting(9, &v), 6u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(usb.eSetSetting(9, 1), 6u);
    EXPECT_EQ(usb.eGetSetting(8, &v), 0u);
    EXPECT_EQ(v, 1000u);

    uint32_t versions[2] = {};
    vGetMpsseVersion(versions);
    EXPECT_THAT(versions, ElementsAre(2u, 1u));

    // With false the pins are only remembered and nothing is sent. The lower five bits belong to
    // the bus and keep their values: a level of 0xFF gives 0xE0 plus the existing 0x18, or 0xF8,
    // and the direction gives 0xE0 plus 0x1B, or 0xFB.
    ASSERT_EQ(usb.eSetPins(0xFF, 0xFF, false), 0u);
    EXPECT_EQ(ftemu_call_count(), 0u);
    uint32_t direction = 0;
    uint32_t level = 0;
    ASSERT_EQ(usb.eGetPins(&direction, &level, false), 0u);
    EXPECT_EQ(level, 0xF8u);  // only bits 5..7 changed
    EXPECT_EQ(direction, 0xFBu);
    EXPECT_EQ(ftemu_call_count(), 0u);

    // With true the merged values are sent at once: 0xA0 joined with 0x18 is the level 0xB8.
    ASSERT_EQ(usb.eSetPins(0xE0, 0xA0, true), 0u);
    EXPECT_EQ(ftemu::written(), (Bytes{0x80, 0xB8, 0xFB, 0x82, 0x00, 0x0A}));
    EXPECT_EQ(ftemu::state().low_value & 0xE0, 0xA0);
    ftemu_set_gpio_inputs(0, 0x00, 0x00);
    ftemu_clear_records();
    ASSERT_EQ(usb.eGetPins(&direction, &level, true), 0u);
    EXPECT_EQ(ftemu::written(), Bytes{0x81});
}

TEST_F(UsbClassTest, MaSequences) {
    usb.vSetF5Base(1);
    ASSERT_EQ(usb.eMaSequence(0, 0, 0), 0u);
    EXPECT_EQ(ftemu::written(), writeFrame(0xF5, 0x01));

    ftemu_clear_records();
    ASSERT_EQ(usb.eMaSequence(2, 2, 0), 0u);
    Bytes expected;
    // The base 1 stays in the low bits of each value. Bit 5 is the MA level, so the five frames
    // start low and give two high pulses.
    for (const uint8_t v : {0x11, 0x31, 0x11, 0x31, 0x11}) {
        append(expected, writeFrame(0xF5, v));
    }
    const std::vector<Bytes> writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], expected);
    EXPECT_EQ(writes[1], writeFrame(0xF5, 0x31));  // any mode but 0 ends with MA high
}

TEST_F(UsbClassTest, BlocksOfNoOrTooManyBytesAreRefusedBeforeQueueing) {
    // One byte more than the 16-bit length field can express: it holds the count minus one, so
    // 65536 bytes are the limit and a count of 0 has no encoding.
    std::vector<uint8_t> data(65537, 0);
    for (const uint32_t n : {0u, 65537u}) {
        EXPECT_EQ(usb.eWriteBlock(data.data(), n, true), MpsseClass::kInvalidByteCount);
        EXPECT_EQ(usb.eReadBlock(data.data(), n, true), MpsseClass::kInvalidByteCount);
    }
    // A refused block must leave nothing behind, or a partial frame would go out with the next
    // transfer.
    EXPECT_THAT(usb.queue(0), IsEmpty());
    EXPECT_EQ(ftemu_call_count(), 0u);

    usb.eSetSetting(MpsseClass::kWriteOpcode, 0x11);
    ASSERT_EQ(usb.eWriteBlock(data.data(), 2, true), 0u);
    EXPECT_EQ(ftemu::written(), (Bytes{0x80, 0x10, 0x1B, 0x82, 0x00, 0x0A, 0x11, 0x01, 0x00, 0x00, 0x00, 0x80, 0x18,
                                       0x1B, 0x82, 0x00, 0x0A}));
}

// Channels of the line model's default slave: 26 data bits, CRC 0x43 sent inverted.
void configureChannels(UsbClass& usb, uint32_t channels) {
    for (uint32_t n = 0; n < channels; ++n) {
        // The registers of channel n start at 0xC0 plus 4 times n. The length is stored minus one,
        // so 25 stands for 26 bits. A failing ASSERT only leaves this helper; the calling test
        // goes on.
        ASSERT_EQ(usb.eWriteMasterRegister(static_cast<uint8_t>(0xC0 + 4 * n), 0x40 + 25), 0u);
        ASSERT_EQ(usb.eWriteMasterRegister(static_cast<uint8_t>(0xC1 + 4 * n), 0xA1), 0u);
    }
    // The fastest master clock: the frame and the slaves' timeout end within the 16 polls
    // of clock setting 4.
    ASSERT_EQ(usb.eWriteMasterRegister(0xE6, 0x00), 0u);
}

// Builds the expected single-cycle stream: the instruction write, the polls of 0xF0, one read each
// of 0xF4, 0xF0 and 0xF3, then eight data registers per slave. The polls have a fixed number
// because the whole stream is sent in one piece and cannot react to a reply.
Bytes scdStream(uint8_t instruction, uint32_t polls, uint32_t slaves) {
    Bytes stream = writeFrame(0xF4, instruction);
    for (uint32_t i = 0; i < polls; ++i) {
        append(stream, readFrame(0xF0));
    }
    for (const uint8_t a : {0xF4, 0xF0, 0xF3}) {
        append(stream, readFrame(a));
    }
    for (uint32_t a = 0; a < 8 * slaves; ++a) {
        append(stream, readFrame(static_cast<uint8_t>(a)));
    }
    stream.push_back(0x87);
    return stream;
}

TEST_F(UsbClassTest, SingleCycleReadOfThreeSlaves) {
    configureChannels(usb, 3);
    for (unsigned s = 0; s < 3; ++s) {
        rig.chain->slave(s).setPosition(0x10101 * (s + 1));
    }
    ftemu_clear_records();
    Bytes data(24, 0xEE);
    uint32_t mask = 0;
    bool reg = true;
    const uint32_t result = usb.eReadScd(data.data(), &mask, 3, 4, 4, 0, 0, &reg);
    ASSERT_EQ(result, 0u);
    // On success the mask has all eight bits set, although only three slaves were read.
    EXPECT_EQ(mask, 0xFFu);
    const std::vector<Bytes> writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], scdStream(4, 16, 3));  // 16 polls, 43 reads
    const std::vector<ftemu::Call> reads = ftemu::calls("FT_Read");
    ASSERT_EQ(reads.size(), 1u);
    // 16 polls, 3 status registers and 24 data registers make 43 reads, and at three reply bytes
    // each that is 129.
    EXPECT_THAT(reads[0].args, ElementsAre(129u));
    const std::array<uint8_t, 256> bank = rig.chip.bank();
    EXPECT_EQ(data, Bytes(bank.begin(), bank.begin() + 24));
    // Without this check, a chip that never stored any data would pass the comparison above with
    // zeros on both sides.
    EXPECT_NE(data, Bytes(24, 0));
    EXPECT_EQ(rig.chip.counters().singleFrames, 1u);
    EXPECT_EQ(rig.chip.misuseCount(), 0u);
}

TEST_F(UsbClassTest, SensorErrorGivesTheMaskOfTheValidChannelsAndTheData) {
    rig.chip.setIdentification(131, 1);  // the version with a flag pair per channel
    configureChannels(usb, 3);
    rig.chain->slave(1).faults().corruptDataCrc = true;
    ftemu_clear_records();
    Bytes data(24, 0xEE);
    uint32_t mask = 0;
    EXPECT_EQ(usb.eReadScd(data.data(), &mask, 3, 4, 4, 0, 0, nullptr), UsbClass::kSensorError);
    // Bits 0 and 2 give 0x05. The data of the three slaves is still delivered, so the caller has
    // to use the mask to tell which part is valid.
    EXPECT_EQ(mask, 0x05u);  // channels 0 and 2
    const std::array<uint8_t, 256> bank = rig.chip.bank();
    EXPECT_EQ(data, Bytes(bank.begin(), bank.begin() + 24));
    // The stream, then 0xF1 and 0xF2 one by one.
    const std::vector<Bytes> writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1][7], 0xF1);
    EXPECT_EQ(writes[2][7], 0xF2);
}

TEST_F(UsbClassTest, CachedStreamIsSentUnchangedUntilTheQueuesAreReset) {
    configureChannels(usb, 3);
    ftemu_clear_records();
    Bytes data(24);
    ASSERT_EQ(usb.eReadScd(data.data(), nullptr, 3, 4, 4, 0, 0, nullptr), 0u);
    // Queue 2 holds the cached single-cycle stream; false means that the next read sends it as it
    // is.
    EXPECT_FALSE(usb.bGetRebuild(2));
    usb.eSetPins(0xE0, 0xE0, false);  // a rebuilt stream would carry the new pin levels
    ASSERT_EQ(usb.eReadScd(data.data(), nullptr, 3, 4, 4, 0, 0, nullptr), 0u);
    std::vector<Bytes> writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], writes[1]);

    // New pin levels reach the cached stream only after this reset, which marks it to be built
    // again.
    usb.vResetQueues();
    EXPECT_TRUE(usb.bGetRebuild(2));
    ftemu_clear_records();
    ASSERT_EQ(usb.eReadScd(data.data(), nullptr, 3, 4, 4, 0, 0, nullptr), 0u);
    writes = ftemu::writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0][1], 0xF0);  // select with the user lines high
    EXPECT_EQ(writes[0].size(), scdStream(4, 16, 3).size());
}

TEST_F(UsbClassTest, PollsFollowTheClockSetting) {
    configureChannels(usb, 1);
    ftemu_clear_records();
    Bytes data(8);
    // The fourth argument is the clock setting and the fifth the instruction. The setting 0x12
    // needs 80 polls where 4 needs 16.
    usb.eReadScd(data.data(), nullptr, 1, 0x12, 2, 0, 0, nullptr);
    const std::vector<Bytes> writes = ftemu::writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], scdStream(2, 80, 1));
}

TEST_F(UsbClassTest, SsiWriteSendsTheMaSequenceAndReadsNothing) {
    Bytes data(8, 0xEE);
    ASSERT_EQ(usb.eReadScd(data.data(), nullptr, 1, 4, 4, 1, 0, nullptr), 0u);
    EXPECT_EQ(ftemu::callCount("FT_Read"), 0u);
    // The call succeeds without touching the buffer, so a result of 0 does not mean fresh data in
    // this mode.
    EXPECT_EQ(data, Bytes(8, 0xEE));
}

TEST_F(UsbClassTest, UnplugInTheMiddleOfAStreamThenReplug) {
    configureChannels(usb, 3);
    Bytes data(24);
    ftemu_unplug_after(0, 1);  // the stream goes out, its read fails
    EXPECT_EQ(usb.eReadScd(data.data(), nullptr, 3, 4, 4, 0, 0, nullptr), UsbClass::kTransferFailed);
    uint32_t value = 0;
    EXPECT_EQ(usb.eReadMasterRegister(0xEB, &value), UsbClass::kTransferFailed);
    ftemu_replug(0);
    // The adapter works again after the replug without another call to bOpen.
    ASSERT_EQ(usb.eWriteMasterRegister(0xE2, 0x33), 0u);
    ASSERT_EQ(usb.eReadMasterRegister(0xE2, &value), 0u);
    EXPECT_EQ(value, 0x33u);
    // A reply left over from the broken stream would be taken for the answer to the next read and
    // shift the values after it.
    EXPECT_EQ(ftemu::state().queued_reply_bytes, 0u);
    ASSERT_EQ(usb.eReadScd(data.data(), nullptr, 3, 4, 4, 0, 0, nullptr), 0u);
    EXPECT_EQ(ftemu::state().queued_reply_bytes, 0u);
}

TEST_F(UsbClassTest, RegisterListsWithAndWithoutAnInstructionRegister) {
    rig.chip.poke(0xE8, 0x7C);
    rig.chip.poke(0xE6, 0x21);
    const uint8_t addresses[] = {0xE8, 0xE6};
    uint8_t values[2] = {};
    // Repeats: the first writes instruction 0, the later ones instruction 1; the values are
    // those of the first repeat.
    const uint8_t instructions[2] = {0x00, 0x20};
    ASSERT_EQ(usb.eReadRegisterList(addresses, 2, values, 1, 0xF4, instructions, 2), 0u);
    EXPECT_THAT(values, ElementsAre(0x7C, 0x21));
    Bytes stream = writeFrame(0xF4, 0x00);
    append(stream, readFrame(0xE8));
    append(stream, readFrame(0xE6));
    append(stream, writeFrame(0xF4, 0x20));
    append(stream, readFrame(0xE8));
    append(stream, readFrame(0xE6));
    stream.push_back(0x87);
    EXPECT_EQ(ftemu::writes(), std::vector<Bytes>{stream});
    // Two repeats of two reads at three bytes each make 12; the instruction writes return nothing.
    EXPECT_THAT(ftemu::calls("FT_Read")[0].args, ElementsAre(12u));

    // No instruction register: built afresh on queue 0 every time.
    ftemu_clear_records();
    ASSERT_EQ(usb.eReadRegisterList(addresses, 2, values, 0, -1, instructions, 1), 0u);
    ASSERT_EQ(usb.eReadRegisterList(addresses, 2, values, 0, -1, instructions, 1), 0u);
    EXPECT_THAT(values, ElementsAre(0x7C, 0x21));
    Bytes reads = readFrame(0xE8);
    append(reads, readFrame(0xE6));
    reads.push_back(0x87);
    EXPECT_EQ(ftemu::writes(), (std::vector<Bytes>{reads, reads}));
    // The queue stays marked for rebuilding and is left empty, so two equal calls send two equal
    // streams and not a growing one.
    EXPECT_TRUE(usb.bGetRebuild(0));
    EXPECT_THAT(usb.queue(0), IsEmpty());
}

TEST_F(UsbClassTest, TransferListMixesReadsAndWrites) {
    const uint8_t addresses[] = {0xE2, 0xE2, 0xE8};
    const uint8_t isRead[] = {0, 1, 1};
    // Values to write and values read are packed separately: one write and two reads need one and
    // two entries, whatever their places in the address list. The first value read back is 0x42,
    // which shows that the entries run in order.
    const uint8_t writeValues[] = {0x42};
    uint8_t readValues[2] = {};
    rig.chip.poke(0xE8, 0x7C);
    ASSERT_EQ(usb.eTransferList(addresses, 3, isRead, writeValues, readValues), 0u);
    EXPECT_THAT(readValues, ElementsAre(0x42, 0x7C));
}

}  // namespace
