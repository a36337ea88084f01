// Frames run by the chip: instruction bits, timing, the data they leave, AGS, INIT, MA by hand.

#include <gtest/gtest.h>

#include "Kq3TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sim::kq3::FrameKind;

constexpr kq3test::Nanoseconds afterFrame = 50000;  // longer than any frame of these tests

// One slave of the line model's default channel, read with the chip checking its CRC.
class Kq3OneSlave : public testing::Test {
protected:
    void SetUp() override {
        rig.chain->slave(0).setPosition(0x123456);
        host.write(0xC0, {kq3test::channelSdlen26, kq3test::channelCrc6Inverted});
        host.write(0xE6, {kq3test::clock2MHz});
    }
    void frame(uint8_t instruction) {
        host.write(0xF4, {instruction});
        host.wait(afterFrame);
    }

    kq3test::ChipWithChain rig;
    kq3test::SpiHost& host = rig.host;
    sim::kq3::Kq3Chip& chip = rig.chip;
};

TEST_F(Kq3OneSlave, FrameLastsItsBitsAtTheMasterClockPlusLineDelayAndTimeout) {
    // 4 + 26 + 6 clocks at 2 MHz, 0.2 us line delay, 20 us slave timeout.
    EXPECT_EQ(chip.frameDuration(), 38200);
    host.write(0xF4, {0x04});
    const kq3test::Nanoseconds started = host.t - kq3test::frameGap;
    EXPECT_EQ(host.read(0xF4), 0x04);
    EXPECT_EQ(host.read(0xF0) & 0x01, 0x00);
    host.wait(started + 38200 - host.t - 1);
    EXPECT_EQ(chip.peek(0xF4), 0x04);
    host.wait(1);
    EXPECT_EQ(chip.peek(0xF4), 0x00);
    EXPECT_EQ(chip.peek(0xF0) & 0x01, 0x01);
}

struct CdmCase {
    uint8_t instruction;
    int cdm;  // 0, 1, or -1: the inverse of the frame's CDS
};

TEST_F(Kq3OneSlave, GetsensBitsChooseTheCdm) {
    constexpr CdmCase cases[] = {{0x04, 0}, {0x02, 1}, {0x06, -1}};
    for (const CdmCase& c : cases) {
        SCOPED_TRACE(int(c.instruction));
        chip.clearFrameLog();
        bool sawCds1 = false;
        for (int i = 0; i < 40; ++i) {
            frame(c.instruction);
            ASSERT_EQ(chip.frameLog().size(), size_t(i + 1));
            const sim::kq3::FrameRecord& r = chip.frameLog().back();
            EXPECT_EQ(r.kind, FrameKind::Single);
            EXPECT_EQ(r.cdm, c.cdm < 0 ? !r.cds : c.cdm == 1);
            EXPECT_EQ(host.read(0xF3) & 0x40, r.cds ? 0x40 : 0x00);  // REG is the CDS
            sawCds1 = sawCds1 || r.cds;
        }
        if (c.cdm < 0) {
            EXPECT_TRUE(sawCds1);  // the CDM-1 frames opened a control frame the slave answered
        }
        for (int i = 0; i < 20; ++i) {
            frame(0x04);  // back to idle
        }
    }
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(Kq3OneSlave, ChipCheckedChannelFillsScdataWithDataAndCrcAsSent) {
    frame(0x04);
    // Position 0x123456, nE 1, nW 1: data 0x48D15B. The slave sends CRC-6 0x0A inverted,
    // 0x35; the chip keeps 0x0A at the top of byte 7.
    EXPECT_EQ(host.read(0x00, 8), (Bytes{0x5B, 0xD1, 0x48, 0x00, 0x00, 0x00, 0x00, 0x28}));
    EXPECT_EQ(host.read(0xF1), 0x02);
    EXPECT_EQ(host.read(0xF0), 0xD9);

    rig.chain->slave(0).faults().corruptDataCrc = true;
    frame(0x04);
    EXPECT_EQ(host.read(0x07), 0xD4);  // 0x0A came, 0x35 kept
    EXPECT_EQ(host.read(0xF1), 0x00);
    EXPECT_EQ(host.read(0xF0), 0x49);  // nERR 0, nSENSERR 0

    rig.chain->slave(0).faults().corruptDataCrc = false;
    rig.chain->slave(0).setError(true);
    frame(0x04);
    EXPECT_EQ(host.read(0x00), 0x59);  // nE low
    EXPECT_EQ(host.read(0xF1), 0x02);
    EXPECT_EQ(chip.misuseCount(), 0u);
}

struct InversionCase {
    uint16_t slavePostXor;
    uint8_t channelCrcRegister;  // INVCRCS1 and SENSCRCPOLY1
    uint8_t svalid;
    uint8_t crcByte;             // register 0x07
};

TEST_F(Kq3OneSlave, CrcInversionMustMatchTheSlaves) {
    constexpr InversionCase cases[] = {
        {0x00, 0x21, 0x02, 0x28},  // plain CRC 0x0A, plain check
        {0x00, 0xA1, 0x00, 0xD4},  // plain CRC, the chip expects it inverted
        {0x3F, 0x21, 0x00, 0xD4},  // inverted CRC 0x35, plain check
        {0x3F, 0xA1, 0x02, 0x28},
    };
    for (const InversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slavePostXor << " " << int(c.channelCrcRegister));
        biss_sim::DataChannelConfig channel;
        channel.crcPostXor = c.slavePostXor;
        rig.chain->slave(0).setDataChannel(channel);
        rig.chain->slave(0).setPosition(0x123456);
        host.write(0xC1, {c.channelCrcRegister});
        frame(0x04);
        EXPECT_EQ(host.read(0xF1), c.svalid);
        EXPECT_EQ(host.read(0x07), c.crcByte);
    }
}

// The single-cycle read of one 24-bit channel with a chip-checked CRC, register by register
// as a host does it: the instruction, the two polls, the read list.
TEST(Kq3Frames, SingleCycleReadOfA24BitChannel) {
    kq3test::ChipWithChain rig;
    biss_sim::DataChannelConfig channel;
    channel.positionBits = 22;  // with nE and nW: 24 bits
    rig.chain->slave(0).setDataChannel(channel);
    rig.chain->slave(0).setPosition(0x2ABCDE);
    auto& host = rig.host;
    host.write(0xC0, {0x40 | 23, 0x80 | 0x21});
    host.write(0xE6, {kq3test::clock2MHz});
    host.write(0xF4, {0x04});
    EXPECT_GT(host.pollUntil(0xF4, 0x04, 0x00), 1);
    EXPECT_EQ(host.pollUntil(0xF0, 0x01, 0x01), 1);
    const Bytes data = host.read(0x00, 3);
    const uint8_t crcRegister = host.read(0x07);
    const Bytes status = host.read(0xF0, 2);
    const uint32_t value = data[0] | (data[1] << 8) | (data[2] << 16);
    EXPECT_EQ(value, (0x2ABCDEu << 2) | 3u);
    // Shifted down by 8 - 6 and inverted: the CRC the slave sent.
    EXPECT_EQ(((crcRegister >> 2) ^ 0x3F) & 0x3F, rig.chain->slave(0).singleCycleData().crc);
    EXPECT_EQ(status, (Bytes{0xD9, 0x02}));
    EXPECT_EQ(rig.chip.misuseCount(), 0u);
}

TEST_F(Kq3OneSlave, SoftwareCheckedChannelReadsDataAndCrcAsOneField) {
    host.write(0xC0, {0x40 | 31, 0x00});
    frame(0x04);
    EXPECT_EQ(host.read(0x00, 4), (Bytes{0xF5, 0x56, 0x34, 0x12}));  // 0x48D15B << 6 | 0x35
    EXPECT_EQ(host.read(0xF1), 0x02);
}

TEST(Kq3Frames, ThreeSlavesFillThreeChannels) {
    kq3test::ChipWithChain rig(3);
    const uint32_t positions[] = {0x111111, 0x222222, 0x333333};
    for (unsigned i = 0; i < 3; ++i) {
        rig.chain->slave(i).setPosition(positions[i]);
        rig.host.write(static_cast<uint8_t>(0xC0 + 4 * i), {kq3test::channelSdlen26, kq3test::channelCrc6Inverted});
    }
    rig.host.write(0xE6, {kq3test::clock2MHz});
    EXPECT_EQ(rig.chip.frameDuration(), 70200);  // 4 + 3 x 32 clocks at 2 MHz + 20.2 us
    rig.host.write(0xF4, {0x04});
    rig.host.wait(100000);
    for (unsigned i = 0; i < 3; ++i) {
        const Bytes d = rig.host.read(static_cast<uint8_t>(8 * i), 3);
        const uint32_t data = d[0] | (d[1] << 8) | (d[2] << 16);
        EXPECT_EQ(data, (positions[i] << 2) | 3u);
    }
    EXPECT_EQ(rig.host.read(0xF1), 0x2A);
    rig.chain->slave(1).faults().corruptDataCrc = true;
    rig.host.write(0xF4, {0x04});
    rig.host.wait(100000);
    EXPECT_EQ(rig.host.read(0xF1), 0x22);
    EXPECT_EQ(rig.host.read(0xF0) & 0x10, 0x00);
}

TEST_F(Kq3OneSlave, FrameWithoutAnswerWaitsUntilBreak) {
    rig.chain->slave(0).faults().silent = true;
    frame(0x04);
    host.wait(10000000);
    EXPECT_EQ(host.read(0xF4), 0x04);
    EXPECT_EQ(host.read(0xF0) & 0x01, 0x00);
    EXPECT_EQ(host.read(0xF8) & 0x01, 0x00);  // nobody holds SL high
    host.write(0xF4, {0x80});
    EXPECT_EQ(host.read(0xF4), 0x00);
    EXPECT_EQ(host.read(0xF0) & 0x01, 0x01);
    rig.chain->slave(0).faults().silent = false;
    chip.setNoAnswer(true);  // the same fault from the chip's side
    frame(0x02);
    EXPECT_EQ(host.read(0xF4), 0x02);
    EXPECT_EQ(chip.counters().singleFrames, 0u);
}

TEST_F(Kq3OneSlave, StartingWhileAFrameRunsIsCountedAndIgnored) {
    host.write(0xF4, {0x04});
    host.write(0xF4, {0x02});
    host.wait(afterFrame);
    EXPECT_EQ(chip.counters().framesStartedWhileBusy, 1u);
    EXPECT_EQ(chip.counters().singleFrames, 1u);
    EXPECT_FALSE(chip.frameLog().back().cdm);
    host.write(0xF4, {0x14});  // INIT and GETSENS0 at once
    host.wait(afterFrame);
    EXPECT_EQ(chip.counters().conflictingStarts, 1u);
    EXPECT_EQ(chip.counters().initFrames, 1u);
}

TEST_F(Kq3OneSlave, SettingsChangedMidFrameAreCounted) {
    host.write(0xF4, {0x04});
    host.write(0xC0, {0x40 | 31});
    host.write(0xE8, {0x00});  // FREQAGS rewritten with the value it has: harmless
    host.wait(afterFrame);
    EXPECT_EQ(chip.counters().configWritesWhileBusy, 1u);
}

TEST_F(Kq3OneSlave, MaForcedAroundAFrameIsCounted) {
    host.write(0xF5, {0x30});  // MA forced high, then a frame asked for
    frame(0x04);
    EXPECT_EQ(chip.counters().maForcedWhileBusy, 1u);
    host.write(0xF5, {0x00});
    host.write(0xF4, {0x04});
    host.write(0xF5, {0x10});  // forced low in the middle of the frame
    host.wait(afterFrame);
    EXPECT_EQ(chip.counters().maForcedWhileBusy, 2u);
}

TEST_F(Kq3OneSlave, ScdataDuringAFrameNeedsTheBankSwitch) {
    frame(0x04);
    host.write(0xF4, {0x04});
    EXPECT_EQ(host.read(0x00), 0x00);
    EXPECT_EQ(chip.counters().scdataReadsWhileBusy, 1u);
    host.wait(afterFrame);
    host.write(0xF4, {0x24});  // SWRAMBANK with GETSENS0
    EXPECT_EQ(host.read(0xF4), 0x24);
    EXPECT_EQ(host.read(0x00), 0x5B);  // the last completed frame
    EXPECT_EQ(chip.counters().scdataReadsWhileBusy, 1u);
    host.wait(afterFrame);
    EXPECT_EQ(host.read(0xF4), 0x20);
}

// The 8-bit bus port of the parallel-port adapters: one register per access, the same
// side effects as in an SPI frame.
TEST_F(Kq3OneSlave, DirectRegisterPortActsAsTheSpiFrames) {
    kq3test::Nanoseconds t = host.t;
    chip.busWrite(0xF4, 0x04, t);  // GETSENS0
    EXPECT_EQ(chip.busRead(0xF0, t += 1000) & 0x01, 0x00);
    EXPECT_EQ(chip.busRead(0x00, t += 1000), 0x00);
    EXPECT_EQ(chip.counters().scdataReadsWhileBusy, 1u);
    EXPECT_EQ(chip.busRead(0xF0, t += afterFrame) & 0x01, 0x01);
    EXPECT_EQ(chip.counters().singleFrames, 1u);
    EXPECT_EQ(chip.busRead(0x00, t += 1000), 0x5B);
    chip.busWrite(0xEB, 0x00, t += 1000);
    EXPECT_EQ(chip.counters().readOnlyWrites, 1u);
}

TEST_F(Kq3OneSlave, InitMeasuresTheLineDelayInQuarterClocks) {
    chip.setLineDelay(1e-6);
    host.write(0xF4, {0x10});
    EXPECT_EQ(host.read(0xF4), 0x10);
    EXPECT_EQ(host.read(0x00), 8);  // 1 us x 4 x 2 MHz, ready before the frame ends
    host.wait(afterFrame);
    EXPECT_EQ(host.read(0xF4), 0x00);
    EXPECT_EQ(host.read(0xF0) & 0x01, 0x01);
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST(Kq3Frames, AutomaticFramesRunAtTheFrameRateWithOneStatusReportEach) {
    auto chain = std::make_shared<biss_sim::SlaveChain>(1);
    sim::kq3::Kq3Chip chip;
    // The position counts the milliseconds of chip time.
    chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(
        chain, [](biss_sim::SlaveChain& c, double s) { c.slave(0).setPosition(static_cast<uint64_t>(s * 1000.0 + 0.5)); }));
    kq3test::SpiHost host(chip);
    host.write(0xC0, {kq3test::channelSdlen26, kq3test::channelCrc6Inverted});
    host.write(0xE6, {kq3test::clock2MHz});
    host.write(0xE8, {159});      // 32 kHz / 32 = 1 kHz
    host.write(0xF4, {0x21});     // AGS with SWRAMBANK
    EXPECT_EQ(host.read(0xF4), 0x21);
    std::vector<uint32_t> positions;
    for (int cycle = 0; cycle < 5; ++cycle) {
        int polls = 0;
        while ((host.status() & 0x01) == 0 && polls < 100000) {
            ++polls;
        }
        const Bytes d = host.read(0x00, 3);
        positions.push_back((d[0] | (d[1] << 8) | (d[2] << 16)) >> 2);
    }
    host.write(0xF4, {0x00});
    host.wait(afterFrame);
    const uint32_t frames = chip.counters().agsFrames;
    host.wait(5000000);
    EXPECT_EQ(chip.counters().agsFrames, frames);  // stopped
    EXPECT_EQ(frames, 5u);
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i], positions[i - 1] + 1);
    }
    EXPECT_EQ(chip.counters().agsOverruns, 0u);
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(Kq3OneSlave, AutomaticFramesNotReportedCountAsOverruns) {
    host.write(0xE8, {159});
    host.write(0xF4, {0x21});
    host.wait(10500000);
    host.write(0xF4, {0x00});
    EXPECT_EQ(chip.counters().agsFrames, 11u);
    EXPECT_EQ(chip.counters().agsOverruns, 10u);
}

TEST_F(Kq3OneSlave, MaClockedByHandGivesReducedFrames) {
    const uint64_t before = rig.chain->frameCount();
    for (const uint8_t v : {0x10, 0x30, 0x10, 0x30, 0x10}) {
        host.write(0xF5, {v});
    }
    EXPECT_EQ(host.read(0xF8) & 0x01, 0x00);
    host.wait(25000);  // MA low for the slave timeout: CDM 1
    host.write(0xF5, {0x30});
    for (const uint8_t v : {0x10, 0x30, 0x10, 0x30, 0x30}) {
        host.write(0xF5, {v});
    }
    host.wait(25000);  // MA high for the timeout: CDM 0
    host.write(0xF5, {0x00});
    EXPECT_EQ(chip.reducedFrameCdms(), (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.chain->frameCount(), before + 2);
    EXPECT_EQ(host.read(0xF8) & 0x01, 0x01);
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(Kq3OneSlave, MaHeldLowTooShortIsOnlyAnotherClock) {
    for (const uint8_t v : {0x10, 0x30, 0x10, 0x30, 0x10}) {
        host.write(0xF5, {v});
    }
    host.wait(5000);  // shorter than the slave timeout
    host.write(0xF5, {0x30});
    host.wait(25000);
    EXPECT_EQ(chip.reducedFrameCdms(), (std::vector<bool>{false}));
}

// A register read of slave 0, address 0x42, driven bit by bit through single frames; the
// CDS comes back in REG.
TEST_F(Kq3OneSlave, RegisterReadByHandThroughRegBit) {
    rig.chain->slave(0).setRegisterValue(0x42, 0xA5);
    for (int i = 0; i < 14; ++i) {
        frame(0x04);
    }
    const int header[] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1};
    std::vector<int> cds;
    for (const int cdm : header) {
        frame(cdm != 0 ? 0x02 : 0x04);
        cds.push_back((host.read(0xF3) & 0x40) != 0);
    }
    EXPECT_EQ(cds[1], 1);   // slave 0 acknowledges at state 0
    EXPECT_EQ(cds[17], 1);  // R echoed
    EXPECT_EQ(cds[18], 0);  // W echoed
    int waits = 0;
    do {
        frame(0x06);  // CDM 1 while busy, 0 with the start bit
        ++waits;
    } while ((host.read(0xF3) & 0x40) == 0 && waits < 21);
    ASSERT_LE(waits, 20);
    unsigned int bits = 0;
    for (int i = 0; i < 12; ++i) {
        frame(0x04);
        bits = (bits << 1) | ((host.read(0xF3) & 0x40) != 0 ? 1u : 0u);
    }
    EXPECT_EQ(bits, 0xA54u);  // 0xA5 and its control CRC 0x4
    frame(0x04);
    frame(0x04);
    EXPECT_FALSE(rig.chain->slave(0).isInControlCommunication());
    EXPECT_EQ(chip.misuseCount(), 0u);
}

}  // namespace
