// The chip model behind the FTDI adapter emulator, reached with raw D2XX calls.

#include <gtest/gtest.h>

#include <memory>

#include "Kq3MpsseHost.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Scenario.h"

extern "C" {
uint32_t FT_OpenEx(void*, uint32_t, void**);
uint32_t FT_Close(void*);
uint32_t FT_Write(void*, void*, uint32_t, uint32_t*);
uint32_t FT_Read(void*, void*, uint32_t, uint32_t*);
uint32_t FT_GetQueueStatus(void*, uint32_t*);
uint32_t FT_SetBitMode(void*, unsigned char, unsigned char);
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr kq3test::D2xx linkedD2xx{&FT_OpenEx, &FT_Close, &FT_Write, &FT_Read, &FT_GetQueueStatus, &FT_SetBitMode};

class Kq3BehindAdapter : public testing::Test {
protected:
    Kq3BehindAdapter() {
        ftemu_reset();
        ftemu_set_usb_latency(0, 0);  // the cases count the frames' own virtual time
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        device.setHostTimeCoupling(false);
        sim::kq3::attachToAdapter(0, device);
        host = std::make_unique<kq3test::MpsseHost>(linkedD2xx);
    }
    ~Kq3BehindAdapter() override {
        host.reset();
        ftemu_reset();
    }
    void advance(double seconds) { ftemu_advance_time(0, static_cast<uint64_t>(seconds * 6e6)); }

    std::shared_ptr<biss_sim::SlaveChain> chain = std::make_shared<biss_sim::SlaveChain>(1);
    sim::kq3::Kq3Chip chip;
    sim::kq3::Kq3SpiDevice device{chip};
    std::unique_ptr<kq3test::MpsseHost> host;
};

TEST_F(Kq3BehindAdapter, StatusFrameOfTheSpiExampleGetsTwoReplyBytes) {
    // 0x80 0x10 0x1B, 0x35 0x01 0x00 0x05 0x00, 0x87, 0x80 0x18 0x1B
    // 0xF0 after power-up with bit 0 clear: no new data.
    EXPECT_EQ(host->frame({0x05, 0x00}), (Bytes{0xD8, 0xD8}));
    const Bytes stream = ftemu::written();
    const Bytes example{0x80, 0x10, 0x1B, 0x35, 0x01, 0x00, 0x05, 0x00, 0x87, 0x80, 0x18, 0x1B};
    ASSERT_GE(stream.size(), example.size());
    EXPECT_TRUE(std::equal(example.begin(), example.end(), stream.end() - example.size()));
    EXPECT_EQ(ftemu_protocol_error_count(), 0u);
}

TEST_F(Kq3BehindAdapter, WriteAndReadRunsReachTheBank) {
    EXPECT_EQ(host->frame({0x02, 0xC0, 0x59, 0xA1}), (Bytes{0xD8, 0x02, 0xC0, 0x59}));
    EXPECT_EQ(host->frame({0x03, 0xC0, 0x00, 0x00, 0x00}), (Bytes{0xD8, 0x03, 0x59, 0xA1, 0x00}));
    EXPECT_EQ(chip.peek(0xC0), 0x59);
    EXPECT_EQ(chip.peek(0xC1), 0xA1);
    host->frame({0x02, 0xEA, 0x00, 0x00});  // REVISION, VERSION: read-only
    EXPECT_EQ(host->read(0xEA, 2), (Bytes{0x01, 0x02}));
    EXPECT_EQ(chip.counters().readOnlyWrites, 2u);
}

TEST_F(Kq3BehindAdapter, FramesTakeVirtualTime) {
    chain->slave(0).setPosition(0x123456);
    host->write(0xC0, {0x59, 0xA1});
    host->write(0xE6, {0x04});
    host->write(0xF4, {0x04});
    EXPECT_EQ(host->read(0xF4), 0x04);  // a frame lasts 38.2 us; the read came a few us later
    advance(40e-6);
    EXPECT_EQ(host->read(0xF4), 0x00);
    EXPECT_EQ(host->read(0x00, 3), (Bytes{0x5B, 0xD1, 0x48}));
    // The frame started when the write frame's last byte was in.
    ftemu_bus_event select{};
    ftemu_bus_event deselect{};
    const uint32_t events = ftemu_bus_event_count(0);
    ASSERT_GE(events, 8u);
    ASSERT_EQ(ftemu_get_bus_event(0, 4, &select), 1);  // the GETSENS0 write: 5th frame
    ASSERT_EQ(ftemu_get_bus_event(0, 5, &deselect), 1);
    ASSERT_EQ(chip.frameLog().size(), 1u);
    const double start = static_cast<double>(chip.frameLog()[0].start) * 1e-9;
    EXPECT_GE(start, ftemu::ticksToSeconds(select.time) + 2.9 * 8 / 6e6);
    EXPECT_LE(start, ftemu::ticksToSeconds(deselect.time));
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(Kq3BehindAdapter, StartingBeforeTheFrameEndsIsCaught) {
    host->write(0xC0, {0x59, 0xA1});
    host->write(0xF4, {0x04});
    host->write(0xF4, {0x04});  // no wait for the first frame
    EXPECT_EQ(chip.counters().framesStartedWhileBusy, 1u);
}

TEST_F(Kq3BehindAdapter, OnlySpiModeZeroIsUnderstood) {
    // Clock idling high and opcode 0x30: mode 2.
    host->send({0x80, 0x11, 0x1B, 0x30, 0x01, 0x00, 0x05, 0x00, 0x87, 0x80, 0x19, 0x1B});
    host->receive(2);
    EXPECT_EQ(chip.counters().badSpiClocking, 2u);  // one per byte
}

// MPSSE bytes of one SPI frame (mode 0, reply clocked in) and of idle clocks with the chip
// deselected, the way a frame series with pauses reaches the adapter.
Bytes spiFrame(const Bytes& frame) {
    const Bytes select{0x80, 0x10, 0x1B, 0x35, static_cast<uint8_t>(frame.size() - 1), 0x00};
    const Bytes deselect{0x80, 0x18, 0x1B};
    Bytes s;
    s.reserve(select.size() + frame.size() + deselect.size());
    for (const Bytes* part : {&select, &frame, &deselect}) {
        s.insert(s.end(), part->begin(), part->end());
    }
    return s;
}

Bytes idleBytes(unsigned int n) {
    Bytes s{0x11, static_cast<uint8_t>(n - 1), static_cast<uint8_t>((n - 1) >> 8)};
    s.insert(s.end(), n, 0x00);
    return s;
}

// Three CDM frames of a burst, each: write 0xF4, pause, read 0xF3 and 0xF4; one FT_Write.
Bytes cdmBurst(const Bytes& instructions, unsigned int pauseBytes) {
    Bytes stream;
    for (const uint8_t instruction : instructions) {
        const Bytes write = spiFrame({0x02, 0xF4, instruction});
        const Bytes pause = idleBytes(pauseBytes);
        const Bytes read = spiFrame({0x03, 0xF3, 0x00, 0x00});
        stream.insert(stream.end(), write.begin(), write.end());
        stream.insert(stream.end(), pause.begin(), pause.end());
        stream.insert(stream.end(), read.begin(), read.end());
    }
    stream.push_back(0x87);
    return stream;
}

TEST_F(Kq3BehindAdapter, BurstWithPausesOfAFrameFindsEveryFrameDone) {
    host->write(0xC0, {0x59, 0xA1});
    host->write(0xE6, {0x04});
    // Estimated frame (24 + 6 + 1 + 5 bits at 2 MHz + 40 us) less 3 us: 55 us, 330 clocks.
    host->send(cdmBurst({0x04, 0x02, 0x04}, 330 / 8));
    const Bytes reply = host->receive(3 * (3 + 4));
    ASSERT_EQ(reply.size(), 21u);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const uint8_t f3 = reply[7 * step + 3 + 2];
        const uint8_t f4 = reply[7 * step + 3 + 3];
        EXPECT_EQ(f4 & 0x06, 0x00);
        EXPECT_EQ((f3 & 0x40) != 0, chip.frameLog().at(step).cds);
    }
    EXPECT_EQ(chip.counters().singleFrames, 3u);
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(Kq3BehindAdapter, BurstWithPausesTooShortIsCaught) {
    host->write(0xC0, {0x59, 0xA1});
    host->write(0xE6, {0x04});
    host->send(cdmBurst({0x04, 0x02, 0x04}, 2));
    const Bytes reply = host->receive(21);
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_EQ(reply[6] & 0x06, 0x04);  // GETSENS0 still set when read back
    EXPECT_EQ(chip.counters().framesStartedWhileBusy, 2u);
}

TEST(Kq3ScenarioWithChain, PutsATestsChainBehindAnAdapter) {
    ftemu_reset();
    auto chain = std::make_shared<biss_sim::SlaveChain>(2);
    const auto scenario = sim::kq3::Kq3Scenario::withChain(chain);
    EXPECT_EQ(&scenario->chain(), chain.get());
    sim::kq3::attachToAdapter(0, scenario->device());
    {
        kq3test::MpsseHost host(linkedD2xx);
        host.write(0xF4, {0x04});
        while ((host.read(0xF0) & 0x01) == 0) {
        }
    }
    EXPECT_EQ(chain->frameCount(), 1u);
    EXPECT_EQ(scenario->chip().counters().singleFrames, 1u);
    ftemu_reset();
    EXPECT_THROW(sim::kq3::Kq3Scenario::withChain(nullptr), std::invalid_argument);
}

void spinMicroseconds(int us) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < until) {
    }
}

TEST_F(Kq3BehindAdapter, HostWaitsAfterAWriteOnlyStreamLetTheFrameRun) {
    device.setHostTimeCoupling(true);
    host->write(0xC0, {0x59, 0xA1});
    advance(1e-3);  // the adapter's time runs ahead of the host's
    EXPECT_EQ(host->read(0xF4), 0x00);
    // GETSENS0 as a write-only frame (0x11): the host does not wait for the stream.
    host->send({0x80, 0x10, 0x1B, 0x11, 0x02, 0x00, 0x02, 0xF4, 0x04, 0x80, 0x18, 0x1B});
    spinMicroseconds(200);
    EXPECT_EQ(host->read(0xF4), 0x00);
    EXPECT_EQ(chip.counters().singleFrames, 1u);
}

TEST_F(Kq3BehindAdapter, WithoutHostTimeOnlyTheStreamCounts) {
    host->write(0xC0, {0x59, 0xA1});
    host->send({0x80, 0x10, 0x1B, 0x11, 0x02, 0x00, 0x02, 0xF4, 0x04, 0x80, 0x18, 0x1B});
    spinMicroseconds(200);
    EXPECT_EQ(host->read(0xF4), 0x04);
}

}  // namespace
