// A KQ3 single-cycle read in one flush: request, the frame's time in idle clocks and the
// read of status and data in one USB round trip, and the polling that takes over when
// the frame outlasts the pause.

#include "Kq3DriverFixture.h"
#include "SpiFrameProbe.h"

#include "foundation/CommunicationInterfaceException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kq3test::Bytes;

// The line model's default slave: 24-bit position, nE, nW, CRC-6 sent inverted.
biss::DataChannel slaveChannel() {
    biss::DataChannel c;
    c.setDataLength(26).setCrcPolynomial(0x43).setCrcStartValue(0).setCrcPostXor(0x3F);
    return c;
}

uint64_t valueOf(const BitVector& bits) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits.size && i < 64; ++i) {
        value |= static_cast<uint64_t>(bits.getBit(i)) << i;
    }
    return value;
}

constexpr uint64_t kPosition = 0x123456;
constexpr uint64_t kFrameValue = (kPosition << 2) | 0x3;  // nE and nW inactive (high)

// The chip seen through a probe that records every SPI frame on its way.
class Kq3SingleCycleFlush : public kq3test::Kq3DriverTest {
protected:
    void SetUp() override {
        Kq3DriverTest::SetUp();
        chain->slave(0).setPosition(kPosition);
        kq3->getDataChannels() = {slaveChannel()};
        kq3->initPhysicalDataChannel();
        kq3->initCommunication();
        probe.forward = device.get();
        ftemu_attach_spi_device(kq3test::kAdapter, sim::kq3::Kq3SpiDevice::chipSelectPin, 1, &probe);
        ftemu_clear_records();
    }

    // The frames after the first `from`.
    std::vector<Bytes> framesFrom(std::size_t from) const {
        const std::vector<Bytes> all = probe.mosiFrames();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    uint64_t gap(std::size_t a, std::size_t b) const {
        return probe.frames.at(b).selectTime - probe.frames.at(a).deselectTime;
    }

    // The flush read SCDATA of a frame still running: its status, read first, showed
    // that, and the values were dropped. The chip model cannot tell and counts them.
    void forgiveDroppedDataRead() {
        EXPECT_EQ(chip.counters().scdataReadsWhileBusy, 5u);  // registers 0x00..0x03, 0x07
        chip.resetCounters();
    }

    kq3test::SpiFrameProbe probe;
};

TEST_F(Kq3SingleCycleFlush, OneRoundTripCarriesRequestPauseAndRead) {
    struct Case {
        uint32_t latencyUs;
        bool flowQueued;
        std::vector<Bytes> frames;
    };
    const Bytes request{0x02, 0xF4, 0x04};
    const Bytes data{0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes crc{0x03, 0x07, 0x00};
    const Bytes status{0x03, 0xF0, 0x00, 0x00};
    const Case cases[] = {
        {125, false, {request, status, {0x03, 0xF4, 0x00}, data, crc}},
        {1000, false, {request, status, {0x03, 0xF4, 0x00}, data, crc}},
        {0, false, {request, status, {0x03, 0xF4, 0x00}, data, crc}},
        // REG, for the queued flow's CDS, joins the status
        {125, true, {request, status, {0x03, 0xF3, 0x00, 0x00}, data, crc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.latencyUs << " us, flow queued " << c.flowQueued);
        ftemu_set_usb_latency(kq3test::kAdapter, c.latencyUs);
        if (c.flowQueued) {
            kq3->startAsynchronousReadSlaveRegisters(0, 0x20, 1, [](std::vector<unsigned char>) {});
        }
        probe.frames.clear();
        ftemu_clear_records();

        const biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();

        ASSERT_EQ(frame.dataChannels.size(), 1u);
        EXPECT_EQ(valueOf(frame.dataChannels[0].data), kFrameValue);
        EXPECT_TRUE(frame.dataChannels[0].crcOk);
        EXPECT_EQ(probe.mosiFrames(), c.frames);
        // 59 us estimated for 38 bits at 2 MHz, less 3 us: 336 idle clocks of 6 MHz
        EXPECT_EQ(gap(0, 1), 336u);
        EXPECT_EQ(ftemu::writes().size(), 1u);
        EXPECT_EQ(ftemu::roundTrips(), 1u);
        EXPECT_EQ(kq3->queuedControlCommunications(), c.flowQueued ? 1u : 0u);
    }
}

TEST_F(Kq3SingleCycleFlush, LateSlaveIsPolledForAndGivesItsFrame) {
    // Only the stream's and the round trips' virtual time counts: the frame's end
    // falls after the flush for sure.
    device->setHostTimeCoupling(false);
    chip.setSlaveTimeout(1e-3);
    probe.frames.clear();

    const biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();

    ASSERT_EQ(frame.dataChannels.size(), 1u);
    EXPECT_EQ(valueOf(frame.dataChannels[0].data), kFrameValue);
    EXPECT_TRUE(frame.dataChannels[0].crcOk);
    // After the flush: GETSENS0 polls, EOT polls, then the data as before, no second request.
    const std::vector<Bytes> after = framesFrom(5);
    ASSERT_GE(after.size(), 3u);
    const std::vector<Bytes> read{{0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x03, 0x07, 0x00}, {0x03, 0xF0, 0x00, 0x00}};
    EXPECT_EQ(std::vector<Bytes>(after.end() - 3, after.end()), read);
    for (auto f = after.begin(); f != after.end() - 3; ++f) {
        EXPECT_TRUE(*f == (Bytes{0x03, 0xF4, 0x00}) || *f == (Bytes{0x03, 0xF0, 0x00})) << f - after.begin();
    }
    EXPECT_GT(ftemu::roundTrips(), 2u);
    EXPECT_EQ(chip.counters().framesStartedWhileBusy, 0u);
    forgiveDroppedDataRead();
}

TEST_F(Kq3SingleCycleFlush, StuckEotTimesOutWithBreak) {
    chain->slave(0).faults().silent = true;
    probe.frames.clear();
    try {
        kq3->readSingleCycleDataFrame();
        ADD_FAILURE() << "no time-out";
    } catch (const biss::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
    }
    const std::vector<Bytes> after = framesFrom(5);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.back(), (Bytes{0x02, 0xF4, 0x80}));  // BREAK
    for (auto f = after.begin(); f != after.end() - 1; ++f) {
        EXPECT_EQ(*f, (Bytes{0x03, 0xF4, 0x00})) << f - after.begin();  // GETSENS0 stays 1
    }
    EXPECT_EQ(reg(0xF4) & 0x06, 0);
    forgiveDroppedDataRead();
}

}  // namespace
