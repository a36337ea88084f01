// Interface 5 of the master object: the USBIO adapter's packets as the emulated adapter
// received them, the open rules, single-cycle, slave register and frame stream reads, the
// faults of a failing adapter, and the master configuration over it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdint>
#include <vector>

#include "qz/src/BissClass.h"
#include "tests/qz/src/UsbioRig.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A packet starts with the number of payload bytes, here 0, and ends with four 0xFF. The third
// byte is 0x15 for a read and 0x25 for a write in the requests below.
const Bytes kShortStatusRead{0x00, 0x00, 0x15, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF};
// Two payload bytes form one pair of address and value: 0x10 into the instruction register 0xF4.
const Bytes kBissStart{0x02, 0x00, 0x25, 0x1F, 0xF4, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};

sim::usbio::UsbioAdapterOptions fullSpeed() {
    sim::usbio::UsbioAdapterOptions options;
    options.speed = sim::usb::Speed::Full;
    return options;
}

// The position 0x123456 and the slave's two low status bits, both set.
constexpr uint32_t kSlave0Data = 0x123456 << 2 | 3;

// Slave 0: 26 data bits and a 6-bit inverted CRC, as the line model's default slave sends them.
void configureSlave0(BissClass& master) {
    // 32 counts data and CRC together: 26 + 6.
    master.config().eSetSlaveValue(0, 0, 32, BissConfigClass::kFrameParameterTable);
    // 0x43 is the 6-bit CRC polynomial x^6 + x + 1 with its top bit written out.
    master.config().eSetSlaveValue(0, 1, 0x43, BissConfigClass::kFrameParameterTable);
    master.config().eSetSlaveValue(0, 2, 1, BissConfigClass::kFrameParameterTable);
    master.config().eSetSetting(4, 4);  // master clock 2 MHz
    master.config().eSetSetting(6, 99);
    master.vSetSlaveCount(1);
}

// Selects the adapter before each test and afterwards demands that it was left settled with no
// request rejected. The rig is declared before the master, so the master is destroyed first, while
// the emulated adapter it may still refer to exists.
class Usbio : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.select(master), eBISS_OK); }
    void TearDown() override {
        // Closing comes before the checks, since an open interface is not yet a settled one.
        master.eSetInterface(0, "");
        EXPECT_EQ(rig.adapter.checkSettled(), "");
        EXPECT_EQ(rig.adapter.rejectedRequests(), 0u);
    }
    // Measures wall time in milliseconds on a steady clock, which a change of the system time
    // cannot disturb. The tests use it to tell a short wait from a long one.
    int64_t timed(const std::function<void()>& f) {
        const auto start = Clock::now();
        f();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }

    qztest::UsbioRig rig;
    BissClass master;
};

TEST_F(Usbio, StatusRegisterAloneGoesInTheShortForm) {
    const uint32_t address = 0xF0;
    uint32_t value = 0;
    uint32_t status = 0;
    ASSERT_EQ(master.eUsbioReadPacket(&address, &value, 1, &status), eBISS_OK);
    EXPECT_EQ(rig.adapter.requests(), std::vector<Bytes>{kShortStatusRead});
    // The adapter puts the status register in byte 5 of its reply. When 0xF0 itself is what was
    // asked for, value and status are therefore the same byte.
    EXPECT_EQ(value, rig.adapter.replies().back()[5]);
    EXPECT_EQ(status, value);
    EXPECT_EQ(value & 1, 1u);
}

TEST_F(Usbio, RegisterReadAndWriteRequests) {
    uint32_t value = 0;
    ASSERT_EQ(master.eWriteMasterRegister(0xE2, 0x5A, 0xFFFFFFFF), eBISS_OK);
    ASSERT_EQ(master.eReadMasterRegister(0xE2, &value), eBISS_OK);
    EXPECT_EQ(value, 0x5Au);
    // The complete log is compared: a write with a full mask goes out without a read before it,
    // and a read sends 0x00 in the place of the value.
    const std::vector<Bytes> expected{{0x02, 0x00, 0x25, 0x1F, 0xE2, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF},
                                      {0x02, 0x00, 0x15, 0x1F, 0xE2, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}};
    EXPECT_EQ(rig.adapter.requests(), expected);
}

TEST_F(Usbio, SecondReplyOfAnInstruction) {
    const uint32_t f4 = 0xF4;
    // 0x80 never waits: one OUT, one IN.
    const std::size_t before = rig.urbs();
    const uint32_t brk = 0x80;
    ASSERT_EQ(master.eUsbioWrite(&f4, &brk, 1), eBISS_OK);
    // Two transfers are the request and its first reply; a wait for a second reply would add a
    // third.
    EXPECT_EQ(rig.urbs() - before, 2u);

    // 0x10 waits 1 ms and takes no missing second reply amiss.
    rig.poke(0xF0, 0x00);
    rig.adapter.clearLogs();
    // The first reply passes and the second is dropped, as the single logged reply below confirms.
    rig.adapter.dropReplies(1, 1);
    const uint32_t init = 0x10;
    // 0xAA stands out from the reply, so the check below also catches an output left unwritten.
    uint32_t initReadBack = 0xAA;
    uint32_t initStatus = 0;
    int64_t ms = timed(
        [&] { EXPECT_EQ(master.eUsbioWritePacket(&f4, &init, &initReadBack, 1, &initStatus), eBISS_OK); });
    // The bound is loose around the 1 ms wait for slow machines, yet well below the 200 ms an
    // instruction such as 0x01 may take.
    EXPECT_LT(ms, 100);
    ASSERT_EQ(rig.adapter.replies().size(), 1u);
    EXPECT_EQ(initReadBack, rig.adapter.replies()[0][7]) << "the first reply's, not a stale byte";
    EXPECT_EQ(initStatus, rig.adapter.replies()[0][5]);

    // 0x01 with its first reply's bit 0 clear waits up to 200 ms for the second reply.
    master.eUsbioInstruction(false, true);
    rig.adapter.clearLogs();
    rig.adapter.dropReplies(1, 1);
    const uint32_t ags = 0x01;
    uint32_t status = 0;
    uint32_t readBack = 0;
    ms = timed([&] { EXPECT_EQ(master.eUsbioWritePacket(&f4, &ags, &readBack, 1, &status), eBISS_TIMEOUT); });
    ASSERT_EQ(rig.adapter.replies().size(), 1u);
    // This is the precondition of the long wait: with bit 0 already set the frame would be over
    // and the time measured below would prove nothing.
    EXPECT_EQ(rig.adapter.replies()[0][5] & 1, 0);
    // The lower bound leaves 20 ms below the nominal 200 for timer inaccuracy; the upper one
    // catches a wait that is repeated or has no end.
    EXPECT_GE(ms, 180);
    EXPECT_LT(ms, 1000);
    master.eUsbioInstruction(true, true);
}

TEST_F(Usbio, BissStartLiteralAnd15WithoutTheNoErrorBit) {
    EXPECT_EQ(master.eUsbioInitBiss(), eBISS_OK);
    EXPECT_EQ(rig.adapter.requests().front(), kBissStart);
    // A slave that did not react clears bit 7 of the status.
    rig.poke(0xF0, 0x18);
    // 0x18 and 0x58 both have bit 7 clear and differ in bit 6. With bit 6 clear the start reports
    // a frame error; with it set, as in 0x58, the silent slave alone is not counted as one.
    EXPECT_EQ(master.eUsbioInitBiss(), eBISS_FRAME_ERROR);
    rig.poke(0xF0, 0x58);
    EXPECT_EQ(master.eUsbioInitBiss(), eBISS_OK);
    // A line nobody answers: the start never ends, the second reply never comes.
    rig.adapter.withChip([](sim::kq3::Kq3Chip& chip) { chip.setNoAnswer(true); });
    EXPECT_EQ(master.eUsbioInitBiss(), eBISS_TIMEOUT);
    rig.adapter.withChip([](sim::kq3::Kq3Chip& chip) { chip.setNoAnswer(false); });
    master.eUsbioInstruction(true, true);
}

TEST_F(Usbio, SingleCycleRequestAsksForTheBytesOfEachSlave) {
    master.config().eSetSlaveValue(0, 0, 13, BissConfigClass::kFrameParameterTable);
    uint8_t data[64] = {};
    uint32_t status = 0;
    uint32_t mask = 0;
    // The result is not checked, because the slaves are not configured to match; the test is about
    // the request alone.
    master.eUsbioReadScd(2, data, &status, &mask, 4);
    // Eight payload bytes are four pairs: the instruction 0x04 into 0xF4, then the data registers
    // to read. The 13 bits of slave 0 need two bytes, 0x00 and 0x01. Slave 1 starts at 0x08, eight
    // registers further, and is asked for one byte although no length was set for it.
    const Bytes expected{0x08, 0x00, 0x25, 0x1F, 0xF4, 0x04, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_FALSE(rig.adapter.requests().empty());
    EXPECT_EQ(rig.adapter.requests().front(), expected);
}

TEST_F(Usbio, SingleCycleReadGivesTheSlavesData) {
    configureSlave0(master);
    // The frame layout has to be in the chip before the read, which otherwise would cut the
    // slave's bits by another length.
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    rig.adapter.withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).setPosition(0x123456); });
    uint8_t data[64] = {};
    uint32_t status = 0;
    uint32_t mask = 0;
    ASSERT_EQ(master.eUsbioReadScd(1, data, &status, &mask, 4), eBISS_OK);
    EXPECT_EQ(mask, 0xFFu);
    EXPECT_NE(status & 0x80, 0u);
    // The bytes arrive lowest first. Position 0x123456 shifted by two with both status bits set is
    // 0x48D15B, so the buffer holds 0x5B, 0xD1, 0x48 and 0x00.
    const uint32_t value = data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24;
    EXPECT_EQ(value & 0x3FFFFFF, kSlave0Data);
    EXPECT_EQ(data[4], 0) << "four bytes asked for 26 bits";

    // A data CRC the chip finds wrong: 15, the channel's flag clear in the mask, the data given.
    rig.adapter.withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).faults().corruptDataCrc = true; });
    // The buffer is cleared so that the byte checked at the end must come from the failed read and
    // not from the good one before.
    std::fill(std::begin(data), std::end(data), 0);
    EXPECT_EQ(master.eUsbioReadScd(1, data, &status, &mask, 4), eBISS_FRAME_ERROR);
    EXPECT_EQ(status & 0x80, 0u);
    EXPECT_EQ(mask & 1, 0u);
    EXPECT_EQ(data[0], kSlave0Data & 0xFF);
}

// A frame whose end never comes: 13, and the master object's whole BiSS start, not the
// adapter's start alone.
TEST_F(Usbio, SingleCycleSecondReplyMissingRunsTheBissStart) {
    configureSlave0(master);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    rig.adapter.clearLogs();
    // The request is accepted and its first reply arrives; what is lost is the second, which
    // reports the end of the frame.
    rig.adapter.dropReplies(1, 1);
    uint8_t data[64] = {};
    uint32_t status = 0;
    uint32_t mask = 0;
    EXPECT_EQ(master.eUsbioReadScd(1, data, &status, &mask, 4), eBISS_TIMEOUT);
    const std::vector<Bytes> requests = rig.adapter.requests();
    const Bytes slaveIdForStart{0x02, 0x00, 0x25, 0x1F, 0xE5, 0x40, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_GE(requests.size(), 2u);
    // Right behind the read comes a write to 0xE5, the first step of the whole start. The
    // adapter's start alone would begin with kBissStart instead, as the literal test above shows.
    EXPECT_EQ(requests[1], slaveIdForStart);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), kBissStart), 15);
}

TEST_F(Usbio, SlaveRegisterReadSetsUpTheEngine) {
    master.config().eSetSetting(15, 1);
    master.config().eSetSetting(16, 0x33);
    uint32_t count = 4;
    uint32_t data[4] = {};
    // The result does not matter here, as no slave was configured; the requests sent are the
    // subject.
    master.eUsbioReadSlaveRegister(2, 0x40, &count, data);
    const auto requests = rig.adapter.requests();
    ASSERT_GE(requests.size(), 2u);
    // Ten payload bytes set five registers in one packet: the start address 0x40 in 0xE2, the
    // count less one (4 - 1 = 3) in 0xE3, then 0xE4, 0xE5 with the slave number 2 in its low bits,
    // and setting 16 (0x33) in 0xE8.
    EXPECT_EQ(requests[0], (Bytes{0x0A, 0x00, 0x25, 0x1F, 0xE2, 0x40, 0xE3, 0x03, 0xE4, 0x01, 0xE5, 0xD2, 0xE8, 0x33,
                                  0xFF, 0xFF, 0xFF, 0xFF}));
    // The instruction goes in a packet of its own after the setup, so the engine starts with all
    // five registers in place.
    EXPECT_EQ(requests[1], (Bytes{0x02, 0x00, 0x25, 0x1F, 0xF4, 0x09, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Usbio, SlaveRegisterWriteThenReadBack) {
    configureSlave0(master);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    master.config().eSetSetting(16, 99);
    // The count works both ways: the number asked for on entry, the number moved on return.
    uint32_t count = 2;
    const uint32_t written[2] = {0x12, 0x34};
    ASSERT_EQ(master.eUsbioWriteSlaveRegister(0, 0x10, &count, written), eBISS_OK);
    EXPECT_EQ(count, 2u);
    uint32_t read[2] = {};
    count = 2;
    ASSERT_EQ(master.eUsbioReadSlaveRegister(0, 0x10, &count, read), eBISS_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(read[0], 0x12u);
    EXPECT_EQ(read[1], 0x34u);
    // Counts above the master's maximum reach no adapter.
    rig.adapter.clearLogs();
    uint32_t maxRegisters = 0;
    master.vGetMasterInfo(nullptr, &maxRegisters, nullptr, nullptr);
    // The buffer has room for more than the refused count, so the refusal rests on the master's
    // limit and not on the size given here.
    uint32_t big[128] = {};
    count = maxRegisters + 1;
    EXPECT_EQ(master.eUsbioReadSlaveRegister(0, 0, &count, big), eBISS_INVALID_BYTE_COUNT);
    // The count is set again, because a refused call may change it; the write below returns it as
    // 0.
    count = maxRegisters + 1;
    EXPECT_EQ(master.eUsbioWriteSlaveRegister(0, 0, &count, big), eBISS_INVALID_BYTE_COUNT);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(rig.adapter.requests().empty());
}

// A register transfer whose third byte fails its CRC: 14, the two bytes moved before it.
TEST_F(Usbio, SlaveRegisterErrorGives14WithTheBytesMoved) {
    configureSlave0(master);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    rig.adapter.withSlaves([](biss_sim::SlaveChain& chain) {
        // The values before the faulty byte are distinct, so the two words returned show both
        // their number and their order.
        chain.slave(0).setRegisterValue(0x20, 0x11);
        chain.slave(0).setRegisterValue(0x21, 0x22);
        chain.slave(0).faults().corruptRegisterCrc = true;
        chain.slave(0).faults().registerFaultsFromByte = 3;
    });
    // A register request riding on single-cycle reads, one frame in.
    master.config().eSetSetting(8, 0x12);
    uint32_t control = 1;
    uint32_t status = 0;
    ASSERT_EQ(master.eReadSCD(nullptr, nullptr, nullptr, &control, &status), eBISS_OK);
    // Makes sure that a request really is under way; otherwise the 0 pending expected at the end
    // would hold without anything having been given up.
    ASSERT_EQ(master.controlFrameState().pending, 1u);
    std::vector<uint32_t> data(4);
    uint32_t count = 4;
    EXPECT_EQ(master.eUsbioReadSlaveRegister(0, 0x20, &count, data.data()), eBISS_REGISTER_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(data[0], 0x11u);
    EXPECT_EQ(data[1], 0x22u);
    // The engine is started again after the error, and the riding request is given up.
    EXPECT_EQ(rig.adapter.registerWrites().back(), (std::pair<uint8_t, uint8_t>{0xF4, 0x10}));
    EXPECT_EQ(master.controlFrameState().pending, 0u);
    EXPECT_EQ(master.controlFrameState().kind, ControlFrameState::kNoRequest);
}

// A byte count above the count asked, as the master may report it, fills no more words.
TEST_F(Usbio, SlaveRegisterCountOfTheMasterIsCutToTheCountAsked) {
    configureSlave0(master);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    rig.adapter.withSlaves([](biss_sim::SlaveChain& chain) {
        chain.slave(0).faults().corruptRegisterCrc = true;
        chain.slave(0).faults().registerFaultsFromByte = 1;
    });
    std::atomic<bool> done{false};
    // The thread keeps overwriting register 0xF3 with 0x3F while the transfer runs, so that the
    // read of the count is likely to meet a number far above the 2 asked for.
    std::thread inflate([&] {
        while (!done) {
            rig.poke(0xF3, 0x3F);
        }
    });
    std::vector<uint32_t> data(2);
    uint32_t count = 2;
    const BISS_ErrorEnum result = master.eUsbioReadSlaveRegister(0, 0x20, &count, data.data());
    // The thread is stopped and joined before the checks: it uses the rig and the flag by
    // reference, and a std::thread destroyed while still joinable ends the program.
    done = true;
    inflate.join();
    EXPECT_EQ(result, eBISS_REGISTER_ERROR);
    // How far the transfer came depends on the timing of the two threads, so any count up to the 2
    // requested is accepted.
    EXPECT_LE(count, 2u);
}

TEST_F(Usbio, SingleCycleReplyShorterThanItsDataGives12) {
    configureSlave0(master);
    rig.adapter.withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).setPosition(0x123456); });
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    uint8_t data[64];
    // The 0xEE pattern shows whether the failed read put anything into the caller's buffer.
    std::fill(std::begin(data), std::end(data), 0xEE);
    uint32_t status = 0;
    uint32_t mask = 0;
    // The second reply carries the data: cut before the last data byte.
    rig.adapter.shortenNextReply(14, 1);
    EXPECT_EQ(master.eUsbioReadScd(1, data, &status, &mask, 4), eBISS_COMM_FAILED);
    EXPECT_EQ(data[0], 0xEE) << "no byte of the buffer taken as data";
    // The next read succeeds with the right data, so the short reply left nothing behind that
    // could be mixed into it.
    ASSERT_EQ(master.eUsbioReadScd(1, data, &status, &mask, 4), eBISS_OK);
    EXPECT_EQ(data[0], kSlave0Data & 0xFF);
}

// Adds a configured slave 0 at a known position to the open adapter. The logs are cleared last, so
// the first request a test sees is that of its own stream.
class UsbioSeries : public Usbio {
protected:
    void SetUp() override {
        Usbio::SetUp();
        rig.adapter.withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).setPosition(0x123456); });
        configureSlave0(master);
        ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
        rig.adapter.clearLogs();
    }
    // The four arrays are filled side by side, one entry per frame. 1000 entries are far more than
    // the 50 frames or the block of 21 that the tests below read.
    std::vector<uint32_t> high = std::vector<uint32_t>(1000);
    std::vector<uint32_t> low = std::vector<uint32_t>(1000);
    std::vector<uint32_t> counter = std::vector<uint32_t>(1000);
    std::vector<uint32_t> status = std::vector<uint32_t>(1000);
};

TEST_F(UsbioSeries, FramesOfOneStreamIntoTheStore) {
    rig.adapter.setStreamCounterStart(10);
    ASSERT_EQ(master.eUsbioReadScdSeries(50, high.data(), low.data(), counter.data(), status.data()), eBISS_OK);
    // A stream request has 0xA7 as its third byte. Its five pairs are the instruction 0x01 and the
    // data registers 0x00 to 0x03, the four bytes that hold 26 bits.
    EXPECT_EQ(rig.adapter.requests().front(),
              (Bytes{0x0A, 0x00, 0xA7, 0x1F, 0xF4, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF,
                     0xFF, 0xFF}));
    EXPECT_FALSE(rig.adapter.streaming());
    EXPECT_EQ(master.ulGetSeriesFrameCount(), 50u);
    for (uint32_t m = 0; m < 50; ++m) {
        // The counter starts at 10 and the first two positions of the stream are passed over:
        // frame 0 has 10 + 2 = 12 and frame 49 has 61.
        EXPECT_EQ(counter[m], 12 + m) << "frame m at stream position m + 2";
        EXPECT_NE(status[m] & 0x80, 0u);
        // The 26 bits of the slave fit into the low word, so the high one must be written as 0.
        EXPECT_EQ(high[m], 0u);
        EXPECT_EQ(low[m], kSlave0Data);
    }
    uint32_t h[8] = {};
    uint32_t l[8] = {};
    uint32_t c = 0;
    uint32_t s = 0;
    ASSERT_EQ(master.eUsbioGetSeriesFrame(49, h, l, &c, &s), eBISS_OK);
    EXPECT_EQ(c, 61u);
    EXPECT_EQ(l[0], low[49]);
    // The stored frames have the indices 0 to 49, so 50 is the first one out of range.
    EXPECT_EQ(master.eUsbioGetSeriesFrame(50, h, l, &c, &s), eBISS_INVALID_INDEX);
}

// The stream's data registers are read while the next automatic frame already runs: the
// adapter adds the bank bit to the instruction, so they hold the last completed frame, whole.
TEST_F(UsbioSeries, DataOfTheLastCompletedFrameWhileTheNextRuns) {
    // The counters are reset so that the checks below see the stream alone and not the traffic of
    // the setup.
    rig.adapter.withChip([](sim::kq3::Kq3Chip& c) { c.resetCounters(); });
    ASSERT_EQ(master.eUsbioReadScdSeries(50, high.data(), low.data(), counter.data(), status.data()), eBISS_OK);
    EXPECT_EQ(std::count(low.begin(), low.begin() + 50, kSlave0Data), 50);
    rig.adapter.withChip([](sim::kq3::Kq3Chip& c) {
        // More frames than the 50 stored may run, because the stream passes over its first
        // positions and is delivered in whole blocks.
        EXPECT_GE(c.counters().agsFrames, 50u);
        EXPECT_EQ(c.counters().scdataReadsWhileBusy, 0u);
        EXPECT_EQ(c.misuseCount(), 0u);
        EXPECT_EQ(c.peek(0x40), 0);  // nothing of the frames beyond the 8 channels' registers
    });
}

TEST_F(UsbioSeries, CountersRunningFurtherThanTheFramesGive19) {
    rig.adapter.setStreamCounterStart(8);
    rig.adapter.loseStreamFrames(5, 1);
    EXPECT_EQ(master.eUsbioReadScdSeries(10, high.data(), low.data(), counter.data(), status.data()),
              eBISS_SHORT_TRANSFER);
    // Frame 0 is at 8 + 2 = 10. Without a loss frame 9 would have 19; the one lost frame makes it
    // 20. The counters then span 10 instead of 9, which gives the code, but the frames received
    // are still stored.
    EXPECT_EQ(counter[0], 10u);
    EXPECT_EQ(counter[9], 20u);
}

// 20 frames at 21 a block: frame 19 lies at position 21, in a second block.
TEST_F(UsbioSeries, LastFrameBeyondTheFirstBlockIsReceived) {
    ASSERT_EQ(master.eUsbioReadScdSeries(20, high.data(), low.data(), counter.data(), status.data()), eBISS_OK);
    EXPECT_EQ(counter[19], 21u);
    EXPECT_EQ(low[19], kSlave0Data);
    // With the two positions passed over, 20 frames need 22 positions, one more than a block
    // holds. Taking 20 to fit into a block of 21 would lose the last frame.
    EXPECT_EQ(rig.adapter.streamBlocks(), 2u);
}

TEST_F(UsbioSeries, FlaggedStreamFrames) {
    struct Case {
        uint32_t frame;
        uint8_t status;
        BISS_ErrorEnum result;
    };
    // In these cases bit 7 of the status is clear and bit 6 decides the code: set (0x40, 0x48) it
    // gives a frame error, clear (0x00, 0x08) a series error. It does so for an early frame as for
    // a later one.
    const Case cases[] = {{1, 0x40, eBISS_FRAME_ERROR}, {1, 0x00, eBISS_SERIES_ERROR}, {7, 0x48, eBISS_FRAME_ERROR},
                          {7, 0x08, eBISS_SERIES_ERROR}};
    for (const Case& c : cases) {
        // Frame and status are joined into one number for the failure text: frame 7 with 0x48 (72)
        // shows as 7072.
        SCOPED_TRACE(c.frame * 1000 + c.status);
        rig.adapter.flagStreamFrame(c.frame, c.status);
        EXPECT_EQ(master.eUsbioReadScdSeries(30, high.data(), low.data(), counter.data(), status.data()), c.result);
        // A series that fails must stop the stream as well, or the next request would meet frames
        // still arriving.
        EXPECT_FALSE(rig.adapter.streaming());
        // A status with bits 7 and 6 set replaces the flagged one, so a case does not carry over
        // into the next.
        rig.adapter.flagStreamFrame(c.frame, 0xC9);
    }
    // The stream still works afterwards.
    EXPECT_EQ(master.eUsbioReadScdSeries(30, high.data(), low.data(), counter.data(), status.data()), eBISS_OK);
}

TEST_F(UsbioSeries, StreamOfSlave0) {
    uint32_t perBlock = 0;
    ASSERT_EQ(master.eUsbioStartStream(&perBlock), eBISS_OK);
    EXPECT_EQ(perBlock, 21u);
    // With true as its first argument the call ends the stream along with this block, as the next
    // check shows.
    ASSERT_EQ(master.eUsbioReadStream(true, high.data(), low.data(), counter.data(), status.data()), eBISS_OK);
    EXPECT_FALSE(rig.adapter.streaming());
    // The start value of the counter is not what matters here: each frame must follow the one
    // before by exactly one, which shows that the block has no gap.
    for (uint32_t i = 1; i < perBlock; ++i) {
        EXPECT_EQ(counter[i], counter[i - 1] + 1);
    }
}

TEST_F(Usbio, ShortRepliesAndLongRequests) {
    uint32_t addresses[128];
    uint32_t values[128] = {};
    for (uint32_t i = 0; i < 128; ++i) {
        // The addresses repeat after 32 registers, 0xC0 to 0xDF, so a long request stays among
        // registers that exist.
        addresses[i] = 0xC0 + i % 32;
    }
    // A reply cut before its last value.
    rig.adapter.shortenNextReply(10);
    EXPECT_EQ(master.eUsbioRead(addresses, values, 2), eBISS_COMM_FAILED);
    // The first value read back lies in byte 7 and the second two bytes on, in byte 9. A reply of
    // nine bytes ends at byte 8 and just misses it.
    rig.adapter.shortenNextReply(9);
    uint32_t value = 0;
    EXPECT_EQ(master.eUsbioWritePacket(addresses, values, &value, 2, nullptr), eBISS_COMM_FAILED);
    // A request of 128 pairs would not fit its length byte.
    rig.adapter.clearLogs();
    // 128 pairs are 256 bytes, one more than a byte can count up to; 127 pairs are 254 and still
    // go out. The empty log shows that the refusal comes before anything is sent.
    EXPECT_EQ(master.eUsbioRead(addresses, values, 128), eBISS_INVALID_BYTE_COUNT);
    EXPECT_TRUE(rig.adapter.requests().empty());
    EXPECT_EQ(master.eUsbioRead(addresses, values, 127), eBISS_OK);
    // A reply echoing another first address is skipped.
    rig.adapter.echoOtherAddressFirst(0x11);
    ASSERT_EQ(master.eReadMasterRegister(0xEB, &value), eBISS_OK);
    EXPECT_EQ(value, rig.peek(0xEB));
    // No reply at all.
    rig.adapter.dropReplies(1);
    // A plain read has a single reply, so its loss is a communication failure. The start of the
    // line, which waits for a second reply, reports a timeout when both are lost.
    EXPECT_EQ(master.eReadMasterRegister(0xEB, &value), eBISS_COMM_FAILED);
    rig.adapter.dropReplies(2);
    EXPECT_EQ(master.eUsbioInitBiss(), eBISS_TIMEOUT);
}

TEST_F(Usbio, UnplugGives12AndSelectingAgainWorks) {
    rig.adapter.unplug();
    uint32_t value = 0;
    EXPECT_EQ(master.eReadMasterRegister(0xEB, &value), eBISS_COMM_FAILED);
    EXPECT_EQ(master.eWriteMasterRegister(0xE2, 1, 0xFFFFFFFF), eBISS_COMM_FAILED);
    rig.adapter.replug();
    // Plugging in again is not enough: the adapter has to be selected anew, which opens it afresh.
    ASSERT_EQ(rig.select(master), eBISS_OK);
    EXPECT_EQ(master.eReadMasterRegister(0xEB, &value), eBISS_OK);
    EXPECT_EQ(value, rig.peek(0xEB));
}

TEST_F(Usbio, IdentificationPresenceAndConfigurationReadBack) {
    uint32_t maxSlaves = 0;
    uint32_t maxRegisters = 0;
    uint32_t version = 0;
    master.vGetMasterInfo(&maxSlaves, &maxRegisters, &version, nullptr);
    // This is the identity of the adapter's own chip. Version 82 leads to the same limits of 8
    // slaves and 64 registers as over the other interfaces.
    EXPECT_EQ(version, 82u);
    EXPECT_EQ(maxSlaves, 8u);
    EXPECT_EQ(maxRegisters, 64u);
    uint32_t interface = 0;
    EXPECT_EQ(master.eGetInterface(&interface), eBISS_OK);
    EXPECT_EQ(interface, 5u);
    EXPECT_EQ(master.interfaceText(), "UB000001");

    configureSlave0(master);
    master.config().eSetSetting(5, 3);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    // 32 bits less the 6 of the CRC are 26 data bits. The register holds that number less one plus
    // 64: 25 + 64 = 89, the same as 26 + 63.
    EXPECT_EQ(rig.peek(0xC0), 32 - 6 + 63);
    // The polynomial is stored without its lowest bit, 0x43 >> 1 = 0x21, and bit 7 marks the
    // inverted CRC: 0x80 + 0x21 = 0xA1.
    EXPECT_EQ(rig.peek(0xC1), 0xA1);
    // Setting 5 fills the top three bits and setting 4 the lower ones: 3 * 32 + 4 = 100.
    EXPECT_EQ(rig.peek(0xE6), (3 << 5) + 4);
    EXPECT_EQ(rig.peek(0xE8), 99);
    // Unchanged with skip: nothing goes to the adapter.
    rig.adapter.clearLogs();
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    EXPECT_TRUE(rig.adapter.requests().empty());

    // A second master object on the adapter, once the first let it go.
    master.eSetInterface(0, "");
    BissClass other;
    ASSERT_EQ(rig.select(other), eBISS_OK);
    // The second object starts without this configuration, so the values checked below must have
    // come out of the chip.
    ASSERT_EQ(other.eReadMasterParams(), eBISS_OK);
    uint32_t value = 0;
    other.config().eGetSetting(4, &value);
    EXPECT_EQ(value, 4u);
    other.config().eGetSetting(5, &value);
    EXPECT_EQ(value, 3u);
    other.config().eGetSlaveValue(0, 1, &value, BissConfigClass::kFrameParameterTable);
    // The polynomial comes back in the form of the register, 0x21, and not as the 0x43 that was
    // set.
    EXPECT_EQ(value, 0x21u);
    // The second object gives the adapter back before the fixture's final check, which expects it
    // to be settled.
    other.eSetInterface(0, "");
}

TEST(UsbioOpen, FullSpeedGives18AndKeepsInterface5With28RegistersARequest) {
    qztest::UsbioRig rig(fullSpeed());
    BissClass master;
    // The code is a warning here and not a refusal: unlike the other non-zero codes of a USBIO
    // selection in these tests, it leaves an interface that can be used.
    ASSERT_EQ(rig.select(master), eBISS_USBIO_WARNING);
    EXPECT_EQ(master.interface(), 5u);
    EXPECT_EQ(rig.adapter.usbDevice().alternateSetting(), 0);
    uint32_t addresses[60];
    uint32_t values[60] = {};
    for (uint32_t i = 0; i < 60; ++i) {
        addresses[i] = 0xC0 + i % 32;
    }
    ASSERT_EQ(master.eUsbioRead(addresses, values, 60), eBISS_OK);
    const auto requests = rig.adapter.requests();
    ASSERT_EQ(requests.size(), 3u);
    // At 28 registers a request, 60 are split into 28 + 28 + 4. With two bytes for each register
    // the length bytes are 56, 56 and 8.
    EXPECT_EQ(requests[0][0], 56);
    EXPECT_EQ(requests[1][0], 56);
    EXPECT_EQ(requests[2][0], 8);
    // The last value comes from the third request, register 0xC0 + 27 = 0xDB. It shows that the
    // later parts are stored behind the earlier ones and not over them.
    EXPECT_EQ(values[59], rig.peek(0xC0 + 59 % 32));
    master.eSetInterface(0, "");
    EXPECT_EQ(rig.adapter.checkSettled(), "");
}

TEST(UsbioOpen, SerialSuffixChoosesAndNoMatchClosesEverything) {
    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapterOptions second;
    second.serial = "UB000777";
    // Both adapters hang on the same emulated bus, so the second one gets an address and a port of
    // its own besides its serial number.
    second.deviceAddress = 3;
    second.portNumber = 2;
    sim::usbio::UsbioAdapter a(testbed, {});
    sim::usbio::UsbioAdapter b(testbed, second);
    a.attachSlaves(1);
    b.attachSlaves(1);
    {
        BissClass master;
        // The text is compared with the end of the serial number: "777" fits UB000777 and not
        // UB000001. The adapter that was passed over must not stay claimed.
        ASSERT_EQ(master.eSetInterface(5, "777"), eBISS_OK);
        EXPECT_EQ(master.usbioSerial(), "UB000777");
        EXPECT_TRUE(b.usbDevice().interfaceClaimed());
        EXPECT_FALSE(a.usbDevice().interfaceClaimed());
        bool german = false;
        for (const auto& request : b.controlRequests()) {
            // The high byte 3 of the request value is the USB string descriptor type and the low
            // byte the string's index. Index 0 is left out, since it asks for the list of
            // languages and not for a text; 0x0407 is the language code for German.
            german = german || ((request.value >> 8) == 3 && (request.value & 0xFF) != 0 && request.index == 0x0407);
        }
        EXPECT_TRUE(german) << "serial string asked in German";
        ASSERT_EQ(master.eSetInterface(5, ""), eBISS_OK);
        // An empty text fits both adapters, and which of them is found first is left open.
        EXPECT_TRUE(master.usbioSerial() == "UB000001" || master.usbioSerial() == "UB000777");
        // A search without a match also lets go of the adapter selected before it, so both must be
        // settled while the master object still exists.
        EXPECT_EQ(master.eSetInterface(5, "778"), eBISS_ADAPTER_NOT_FOUND);
        EXPECT_EQ(master.interface(), 0u);
        EXPECT_EQ(a.checkSettled(), "");
        EXPECT_EQ(b.checkSettled(), "");
    }
}

TEST(UsbioOpen, NoAdapterGives3) {
    // The emulated bus is there but has no device on it, so the search itself comes up empty.
    sim::usb::UsbTestbed testbed;
    BissClass master;
    EXPECT_EQ(master.eSetInterface(5, ""), eBISS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(master.interface(), 0u);
}

}  // namespace
