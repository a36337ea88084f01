// The SPI frame protocol: opcodes, runs of addresses and the byte returned for every byte.

#include <gtest/gtest.h>

#include "Kq3TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Idle chip: status byte 0xF0 after power-up (nERR, nWDERR, nSENSERR, nREGERR) with bit 0
// clear: no new data.
constexpr uint8_t kIdle = 0xD8;

TEST(Kq3SpiProtocol, WriteRunThenReadRunReturnsTheValues) {
    sim::kq3::Kq3Chip chip;
    kq3test::SpiHost host(chip);
    // Write frame: the chip echoes each byte one position later.
    EXPECT_EQ(host.frame({0x02, 0x80, 0x11, 0x22, 0x33}), (Bytes{kIdle, 0x02, 0x80, 0x11, 0x22}));
    // Read frame: bytes 0 and 1 are status and echo, then the registers from the start address.
    EXPECT_EQ(host.frame({0x03, 0x80, 0x00, 0x00, 0x00}), (Bytes{kIdle, 0x03, 0x11, 0x22, 0x33}));
    EXPECT_EQ(host.frame({0x03, 0x81, 0x00}), (Bytes{kIdle, 0x03, 0x22}));
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST(Kq3SpiProtocol, TwoRunsInOneBatchEachTakeTheirOwnFrame) {
    sim::kq3::Kq3Chip chip;
    kq3test::SpiHost host(chip);
    host.frame({0x02, 0x9E, 0xA1, 0xA2});
    host.frame({0x02, 0xE8, 0x9F});
    EXPECT_EQ(host.read(0x9E, 2), (Bytes{0xA1, 0xA2}));
    EXPECT_EQ(host.read(0xE8), 0x9F);
    EXPECT_EQ(chip.peek(0x9D), 0x00);
    EXPECT_EQ(chip.peek(0xA0), 0x00);  // a run ends where its frame ends
}

TEST(Kq3SpiProtocol, RunsWrapAtTheTopAddress) {
    sim::kq3::Kq3Chip chip;
    kq3test::SpiHost host(chip);
    // 0xFE and 0xFF have no fields; the run goes on at 0x00 (SCDATA1, 0 after power-up).
    EXPECT_EQ(host.frame({0x03, 0xFE, 0x00, 0x00, 0x00}), (Bytes{kIdle, 0x03, 0x00, 0x00, 0x00}));
    host.write(0x9F, {0x5A, 0x00});  // 0xA0 has no field: the second byte is dropped
    EXPECT_EQ(host.read(0x9F), 0x5A);
    EXPECT_EQ(chip.counters().reservedBitWrites, 0u);
}

TEST(Kq3SpiProtocol, StatusFrameReportsNewDataOnce) {
    kq3test::ChipWithChain rig;
    auto& host = rig.host;
    host.write(0xF4, {0x04});  // GETSENS0: one frame
    host.wait(200000);
    // 0xF0 with bit 0 as new data; byte 0 peeks, byte 1 reports.
    EXPECT_EQ(host.frame({0x05, 0x00}), (Bytes{kIdle | 0x01, kIdle | 0x01}));
    EXPECT_EQ(host.frame({0x05, 0x00}), (Bytes{kIdle, kIdle}));
}

TEST(Kq3SpiProtocol, InstructionFrameWritesTheInstructionRegister) {
    sim::kq3::Kq3Chip chip;  // no slave: a frame waits for its start bit
    kq3test::SpiHost host(chip);
    host.write(0xF4, {0x04});
    host.wait(1000000);
    EXPECT_EQ(host.read(0xF4), 0x04);
    EXPECT_EQ(host.read(0xF0) & 0x01, 0x00);
    EXPECT_EQ(host.frame({0x07, 0x80}), (Bytes{kIdle, 0x07}));  // running: no new data
    EXPECT_EQ(host.read(0xF4), 0x00);
    EXPECT_EQ(host.read(0xF0) & 0x01, 0x01);
    EXPECT_EQ(chip.counters().breaks, 1u);
    EXPECT_EQ(chip.counters().abortedFrames, 1u);
}

struct FaultCase {
    const char* name;
    Bytes frame;
    uint32_t sim::kq3::Kq3Counters::*counter;
};

const FaultCase faultCases[] = {
    {"unknown opcode", {0x04, 0x80, 0x00}, &sim::kq3::Kq3Counters::unknownOpcodes},
    {"write without address", {0x02}, &sim::kq3::Kq3Counters::truncatedFrames},
    {"status without its byte", {0x05}, &sim::kq3::Kq3Counters::truncatedFrames},
    {"status with extra bytes", {0x05, 0x00, 0x00}, &sim::kq3::Kq3Counters::overlongFrames},
    {"instruction with extra bytes", {0x07, 0x00, 0x00}, &sim::kq3::Kq3Counters::overlongFrames},
    {"chip select pulse", {}, &sim::kq3::Kq3Counters::emptyFrames},
};

TEST(Kq3SpiProtocol, MalformedFramesAreCountedAndChangeNothing) {
    for (const FaultCase& c : faultCases) {
        SCOPED_TRACE(c.name);
        sim::kq3::Kq3Chip chip;
        kq3test::SpiHost host(chip);
        const auto before = chip.bank();
        host.frame(c.frame);
        EXPECT_EQ(chip.counters().*c.counter, 1u);
        EXPECT_EQ(chip.misuseCount(), 1u);
        EXPECT_EQ(chip.bank(), before);
    }
}

TEST(Kq3SpiProtocol, UnknownOpcodeRepliesZero) {
    sim::kq3::Kq3Chip chip;
    kq3test::SpiHost host(chip);
    host.write(0x80, {0x77});
    EXPECT_EQ(host.frame({0x01, 0x80, 0x00}), (Bytes{kIdle, 0x00, 0x00}));
}

}  // namespace
