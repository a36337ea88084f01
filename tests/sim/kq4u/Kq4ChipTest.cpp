#include "sim/kq4u/Kq4Chip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "Kq4SimTestSupport.h"

namespace {

using kq4sim_test::ChipOnLine;
using sim::kq4u::Kq4Chip;

constexpr std::uint8_t allStatusOk = 0xF9;  // nERR nAGSERR nDELAYERR nSCDERR nREGERR EOT

TEST(Kq4SimRegisterBank, IdentificationAndPowerOnValues) {
  for (const std::uint8_t revision : {sim::kq4u::kq4RevisionHoldCdmByDriver, sim::kq4u::kq4RevisionHoldCdmInChip}) {
    Kq4Chip chip(revision);
    EXPECT_EQ(chip.read(0xEA), revision);
    EXPECT_EQ(chip.read(0xEB), sim::kq4u::kq4Version);
    EXPECT_EQ(chip.read(0xF0), allStatusOk);
    EXPECT_EQ(chip.field("FREQS"), 4u);
    EXPECT_EQ(chip.field("FREQAGS"), 124u);
    EXPECT_EQ(chip.field("CFGCH1"), 1u);
  }
}

TEST(Kq4SimRegisterBank, IdentificationIsSettableAndSurvivesReset) {
  Kq4Chip chip;
  chip.setIdentification(0x47, 0x02);
  EXPECT_EQ(chip.read(0xEB), 0x47);
  EXPECT_EQ(chip.read(0xEA), 0x02);
  chip.write(0xEB, 0x00);
  chip.reset();
  EXPECT_EQ(chip.read(0xEB), 0x47);
  EXPECT_EQ(chip.read(0xEA), 0x02);
  EXPECT_EQ(chip.revision(), 0x02);
}

TEST(Kq4SimRegisterBank, ForgetfulRegisterE2KeepsItsValue) {
  Kq4Chip chip;
  chip.write(0xE2, 0x25);
  chip.setForgetRegisterE2(true);
  chip.write(0xE2, 0x11);
  EXPECT_EQ(chip.read(0xE2), 0x25);
  chip.write(0xE3, 0x11);
  EXPECT_EQ(chip.read(0xE3), 0x11);
  chip.setForgetRegisterE2(false);
  chip.write(0xE2, 0x11);
  EXPECT_EQ(chip.read(0xE2), 0x11);
}

TEST(Kq4SimRegisterBank, PlainRegistersReadBackAndReadOnlyBitsStay) {
  Kq4Chip chip;
  struct Case {
    std::uint8_t address;
    std::uint8_t written;
    std::uint8_t readBack;
  };
  const Case cases[] = {
      {0x80, 0xA5, 0xA5},  // RDATA1
      {0xBF, 0x3C, 0x3C},  // RDATA64
      {0xC2, 0x34, 0x34},  // SCRCSTART1 low byte
      {0xE3, 0xFF, 0x3F},  // REGNUM is six bits
      {0xE4, 0xFF, 0x03},  // CHSEL
      {0xE5, 0xFF, 0xFB},  // bit 2 has no field
      {0xE6, 0x24, 0x24},  // FREQR 1, FREQS 4
      {0xEA, 0x77, sim::kq4u::kq4RevisionHoldCdmInChip},  // REVISION is read-only
      {0xEB, 0x00, sim::kq4u::kq4Version},
      {0xF0, 0x00, allStatusOk},  // status belongs to the chip
      {0xF1, 0xFF, 0x00},
      {0xF3, 0xFF, 0x40},  // REGBYTES read-only, CDSSEL writable
      {0x00, 0x55, 0x00},  // SCDATA is read-only
      {0xFB, 0x01, 0x00},
  };
  for (const Case& c : cases) {
    chip.write(c.address, c.written);
    EXPECT_EQ(chip.read(c.address), c.readBack) << std::hex << int(c.address);
  }
  EXPECT_EQ(chip.writeLog().size(), std::size(cases));
  EXPECT_EQ(chip.writeLog().front(), (std::pair<std::uint8_t, std::uint8_t>{0x80, 0xA5}));
}

TEST(Kq4SimFrameEngine, SingleFrameFillsScdataWithCheckedCrcRightAligned) {
  ChipOnLine t;
  t.chain.slave(0).setPosition(0x123456);
  t.frame();
  // Position then nE = 1, nW = 1, lowest byte first.
  const std::uint32_t data = (0x123456u << 2) | 3u;
  EXPECT_EQ(t.chip.read(0x00), data & 0xFF);
  EXPECT_EQ(t.chip.read(0x01), (data >> 8) & 0xFF);
  EXPECT_EQ(t.chip.read(0x02), (data >> 16) & 0xFF);
  EXPECT_EQ(t.chip.read(0x03), (data >> 24) & 0xFF);
  // KQ4: the checked CRC in the top register, right-aligned and as the slave
  // sent it (inverted); the KQ3 keeps it left-aligned with the inversion undone.
  const auto sent = t.chain.slave(0).singleCycleData().crc;
  EXPECT_EQ(t.chip.read(0x07), sent);
  EXPECT_NE(sent & 0x3F, 0x3F);  // a CRC where inversion and alignment show
  EXPECT_EQ(t.chip.read(0xF1) & 0x02, 0x02);  // SVALID1
  EXPECT_EQ(t.chip.read(0xF0), allStatusOk);
}

// Where the KQ4 keeps a CRC it checked: right-aligned in the top ceil(w/8)
// registers of the channel's block, low byte first, as the slave sent it.
// (The KQ3 keeps it left-aligned with the inversion undone.)
TEST(Kq4SimFrameEngine, CheckedCrcPlacementByWidth) {
  struct Case {
    const char* what;
    std::uint32_t polynomial;
    std::uint8_t crcRegister;  // second channel byte: SELCRCS and SCRCPOLY / SCRCLEN
  };
  const Case cases[] = {
      {"polynomial 0x43", 0x43, 0x80 | (0x43 >> 1)},
      {"polynomial 0x0B", 0x0B, 0x80 | (0x0B >> 1)},
      {"3 bits by length", 0x0B, 3},
      {"8 bits by length", 0x12F, 8},
      {"16 bits by length", 0x190D9, 16},
  };
  for (const Case& c : cases) {
    ChipOnLine t;
    biss_sim::DataChannelConfig channel;
    channel.crcPolynomial = c.polynomial;
    channel.crcPostXor = 0xFFFF;
    t.chain.slave(0).setDataChannel(channel);
    t.chain.slave(0).setPosition(0x3A5C7E);
    t.chip.write(0xC1, c.crcRegister);
    t.frame();
    const auto sent = t.chain.slave(0).singleCycleData();
    const unsigned width = sent.crcWidth;
    const std::uint32_t asSent = sent.crc & ((1u << width) - 1u);
    if (width > 8) {
      EXPECT_EQ(t.chip.read(0x06), asSent & 0xFF) << c.what;
      EXPECT_EQ(t.chip.read(0x07), asSent >> 8) << c.what;
    } else {
      EXPECT_EQ(t.chip.read(0x07), asSent) << c.what;
      EXPECT_EQ(t.chip.read(0x06), 0) << c.what;
    }
    EXPECT_EQ(t.chip.read(0xF1) & 0x02, 0x02) << c.what;
    t.chain.slave(0).faults().corruptDataCrc = true;
    t.frame();
    EXPECT_EQ(t.chip.read(0xF1) & 0x02, 0) << c.what;
  }
}

TEST(Kq4SimFrameEngine, UncheckedCrcIsReadAsData) {
  ChipOnLine t;
  biss_sim::DataChannelConfig channel;
  channel.crcPostXor = 0;  // not inverted: the host checks it
  t.chain.slave(0).setDataChannel(channel);
  t.chain.slave(0).setPosition(0x0F0F0F);
  t.chip.write(0xC0, 0x40 | 31);  // 26 data bits and 6 CRC bits as one field
  t.chip.write(0xC1, 0x00);
  t.frame();
  const auto sent = t.chain.slave(0).singleCycleData();
  const std::uint64_t field = (sent.data << 6) | sent.crc;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.chip.read(static_cast<std::uint8_t>(i)), (field >> (8 * i)) & 0xFF);
  EXPECT_EQ(t.chip.read(0x07), 0);
  EXPECT_EQ(t.chip.read(0xF1) & 0x02, 0x02);
  EXPECT_EQ(t.chip.read(0xF0) & 0x10, 0x10);
}

TEST(Kq4SimFrameEngine, GrayDecodingAndActuatorChannels) {
  ChipOnLine t(2);
  biss_sim::DataChannelConfig gray;
  gray.errorBit = gray.warningBit = false;
  gray.crcPolynomial = 0;
  gray.grayEncoding = true;
  t.chain.slave(0).setDataChannel(gray);
  t.chain.slave(0).setPosition(0xABCDEF);
  t.chip.write(0xC0, 0x80 | 0x40 | 23);  // GRAYS1, 24 bits
  t.chip.write(0xC1, 0x00);
  t.chip.write(0xC8, 0x40 | 7);  // channel 3: an actuator, reads nothing
  t.chip.write(0xEF, 0x04);
  t.frame();
  EXPECT_EQ(t.chip.read(0x00), 0xEF);
  EXPECT_EQ(t.chip.read(0x01), 0xCD);
  EXPECT_EQ(t.chip.read(0x02), 0xAB);
  // Channel 2 follows channel 1 directly: slave 1's nE/nW-tagged position.
  t.chain.slave(1).setPosition(0x000001);
  t.frame();
  EXPECT_EQ(t.chip.read(0x08), (1 << 2 | 3));
  EXPECT_EQ(t.chip.read(0x10), 0);
  EXPECT_EQ(t.chip.read(0xF1) & 0x2A, 0x02 | 0x08);  // SVALID1, SVALID2; the actuator none
}

TEST(Kq4SimFrameEngine, EightPhysicalChannelsFromEightSlaves) {
  ChipOnLine t(8);
  for (unsigned k = 0; k < 8; ++k) t.chain.slave(k).setPosition(0x100000u * (k + 1) + k);
  t.frame();
  for (unsigned k = 0; k < 8; ++k) {
    const std::uint32_t data = ((0x100000u * (k + 1) + k) << 2) | 3u;
    const std::uint8_t base = static_cast<std::uint8_t>(8 * k);
    EXPECT_EQ(t.chip.read(base), data & 0xFF) << k;
    EXPECT_EQ(t.chip.read(base + 3), data >> 24) << k;
  }
  EXPECT_EQ(t.chip.read(0xF1), 0xAA);  // SVALID1..4
  EXPECT_EQ(t.chip.read(0xF2), 0xAA);  // SVALID5..8
  EXPECT_EQ(t.chip.read(0xF0), allStatusOk);
}

TEST(Kq4SimFrameEngine, CdsIsInCds1OfRegisterF8NotInF3) {
  ChipOnLine t;
  // A register read makes the slave answer CDS 1 in its acknowledge frame.
  bool sawCds = false;
  for (int i = 0; i < 14; ++i) t.frame(2);
  const char cdms[] = "1100000000000";  // start, CTS, id 0, address bits
  for (const char c : cdms) {
    t.frame(c == '1' ? 1 : 2);
    const std::uint8_t f8 = t.chip.read(0xF8);
    EXPECT_EQ(f8 & 0x01, 0x01);  // SL1: a slave is on the line
    sawCds = sawCds || (f8 & 0x02) != 0;
    EXPECT_EQ(t.chip.read(0xF3) & 0x80, 0);
  }
  EXPECT_TRUE(sawCds);
}

TEST(Kq4SimFrameEngine, ErrorsOfTheLineShowInStatusAndSvalid) {
  {
    ChipOnLine t(2);
    t.chain.slave(1).faults().corruptDataCrc = true;
    t.frame();
    EXPECT_EQ(t.chip.read(0xF1), 0x02);           // SVALID1 only
    EXPECT_EQ(t.chip.read(0xF0) & 0x10, 0);       // nSCDERR
    EXPECT_EQ(t.chip.read(0xF0) & 0x80, 0);       // nERR
  }
  {
    ChipOnLine t;
    t.chain.slave(0).faults().silent = true;
    t.frame();
    EXPECT_EQ(t.chip.read(0xF0) & 0x20, 0);       // nDELAYERR
    EXPECT_EQ(t.chip.read(0xF1), 0);
    EXPECT_EQ(t.chip.read(0xF8), 0);
  }
}

TEST(Kq4SimFrameEngine, ResultsStayHiddenWhileTheFrameRuns) {
  ChipOnLine t;
  t.chain.slave(0).setPosition(0x10);
  t.chip.write(0xF4, 0x04);  // INSTR 2
  EXPECT_EQ(t.chip.read(0xF4), 0x04);
  EXPECT_EQ(t.chip.read(0xF0) & 0x01, 0);  // EOT
  EXPECT_EQ(t.chip.read(0x00), 0);
  t.chip.write(0xF4, 0x04);  // started while busy
  EXPECT_EQ(t.chip.busyMisuseCount(), 1u);
  t.clock.advanceMs(1);
  EXPECT_EQ(t.chip.read(0xF4), 0);
  EXPECT_EQ(t.chip.read(0x00), (0x10 << 2 | 3) & 0xFF);
  EXPECT_EQ(t.chip.frameCounter(), 0u);  // only streamed frames are numbered
}

TEST(Kq4SimFrameEngine, InitRunsFourteenIdleFramesAndReportsLineDelay) {
  ChipOnLine t;
  t.line.setLineDelay(1e-6);  // 2 MHz: 8 quarter periods
  const auto before = t.chain.frameCount();
  t.chip.write(0xF4, 0x10);
  EXPECT_EQ(t.chip.read(0x00), 8);  // measured first, readable at once
  EXPECT_EQ(t.chip.read(0xF4), 0x10);
  t.clock.advanceMs(5);
  EXPECT_EQ(t.chip.read(0xF4), 0);
  EXPECT_EQ(t.chip.read(0xF0), allStatusOk);
  EXPECT_EQ(t.chain.frameCount() - before, 14u);
}

TEST(Kq4SimFrameEngine, BreakAbortsAndHungChipNeverFinishes) {
  ChipOnLine t;
  t.chip.setHung(true);
  t.chip.write(0xF4, 0x10);
  t.clock.advanceMs(500);
  EXPECT_EQ(t.chip.read(0xF4), 0x10);
  EXPECT_EQ(t.chip.read(0xF0) & 0x01, 0);
  t.chip.write(0xF4, 0x80);
  EXPECT_EQ(t.chip.read(0xF4), 0);
  EXPECT_EQ(t.chip.read(0xF0) & 0x01, 1);
}

TEST(Kq4SimFrameEngine, AutomaticFramesFollowTheFrameRate) {
  ChipOnLine t;
  t.chip.write(0xE8, 99);  // 10 kHz
  t.chip.write(0xF4, 0x01);
  unsigned frames = 0;
  t.clock.advanceMs(1.05);
  t.chip.runDueFrames([&] { ++frames; });
  EXPECT_EQ(frames, 11u);  // at 0, 0.1, ... 1.0 ms
  EXPECT_EQ(t.chip.read(0xF0) & 0x40, 0x40);
  t.chip.write(0xF4, 0x00);
  t.clock.advanceMs(1);
  t.chip.runDueFrames([&] { ++frames; });
  EXPECT_EQ(frames, 11u);
}

TEST(Kq4SimFrameEngine, FrameRateAboveWhatTheFrameTakesGivesAgsError) {
  ChipOnLine t;
  t.chip.write(0xE8, 24);  // 40 kHz: 25 us, the 26+6-bit frame at 2 MHz takes 36 us
  t.chip.write(0xF4, 0x01);
  t.clock.advanceMs(0.2);
  EXPECT_EQ(t.chip.read(0xF0) & 0x40, 0);  // nAGSERR
  t.chip.write(0xF4, 0x00);
}

// The request map of a hardware register access: WNR/REGADR, REGNUM, CTS,
// REGVERS and SLAVEID, FREQAGS; started with INSTR 4 and AGS.
void startAccess(Kq4Chip& chip, bool write, std::uint8_t slave, std::uint8_t address, unsigned count,
                 std::uint8_t freqags = 124) {
  chip.write(0xE2, static_cast<std::uint8_t>((write ? 0x80 : 0) | address));
  chip.write(0xE3, static_cast<std::uint8_t>(count - 1));
  chip.write(0xE5, static_cast<std::uint8_t>(0x80 | 0x40 | (slave << 3)));
  chip.write(0xE8, freqags);
  chip.write(0xF4, 0x09);
}

// The register engine's frames run at FREQAGS, its idle lead-in back to back,
// so an access fits the time a driver gives 14 x count + 19 frames.
TEST(Kq4SimRegisterEngine, AccessTakesItsFramesAtTheFrameRate) {
  ChipOnLine t;
  for (int access = 0; access < 2; ++access) {  // the second one needs a lead-in
    startAccess(t.chip, false, 0, 0, 1, 255);  // 250 Hz: 4 ms per frame
    t.clock.advanceMs(100);
    EXPECT_EQ(t.chip.read(0xF4) & 0x0E, 0x08) << access;
    t.clock.advanceMs(128);  // 228 ms in all: (14 + 19 - 1) / 250 Hz + 100 ms
    EXPECT_EQ(t.chip.read(0xF4) & 0x0E, 0) << access;
    t.chip.write(0xF4, 0x00);
    EXPECT_EQ(t.chip.field("REGBYTES"), 1u);
  }
}

TEST(Kq4SimRegisterEngine, HardwareReadAndWriteThroughRegisters) {
  for (const unsigned count : {1u, 5u, 63u, 64u}) {
    ChipOnLine t(2);
    for (unsigned i = 0; i < count; ++i) t.chain.slave(1).setRegisterValue(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0xC0 ^ i));
    startAccess(t.chip, false, 1, 0, count);
    EXPECT_EQ(t.chip.read(0xF4), 0x09);
    EXPECT_EQ(t.chip.read(0xF0) & 0x04, 0);  // REGEND not yet
    t.clock.advanceMs(200);
    EXPECT_EQ(t.chip.read(0xF4), 0x01);  // INSTR done, AGS still on
    t.chip.write(0xF4, 0x00);
    EXPECT_EQ(t.chip.read(0xF0), allStatusOk | 0x04);
    EXPECT_EQ(t.chip.field("REGBYTES"), count & 0x3F);  // 64 reads back as 0
    for (unsigned i = 0; i < count; ++i) EXPECT_EQ(t.chip.read(static_cast<std::uint8_t>(0x80 + i)), 0xC0 ^ i);

    for (unsigned i = 0; i < count; ++i) t.chip.write(static_cast<std::uint8_t>(0x80 + i), static_cast<std::uint8_t>(i + 1));
    startAccess(t.chip, true, 0, 0x00, count);
    t.clock.advanceMs(200);
    t.chip.write(0xF4, 0x00);
    EXPECT_EQ(t.chip.field("REGBYTES"), count & 0x3F);
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(t.chain.slave(0).registerValue(static_cast<std::uint8_t>(i)), i + 1) << count;
    }
    EXPECT_EQ(t.chip.busyMisuseCount(), 0u);
  }
}

TEST(Kq4SimRegisterEngine, SsiLineTakesWritesWithoutAnswersButNoReads) {
  ChipOnLine t;
  t.chain.slave(0).attachChip(std::make_shared<kq4sim_test::ListeningChip>());
  t.chip.write(0xED, 0x02);  // CFGCH1: SSI
  t.chip.write(0x80, 0x04);
  startAccess(t.chip, true, 0, 20, 1);
  t.clock.advanceMs(200);
  t.chip.write(0xF4, 0x00);
  EXPECT_EQ(t.chip.read(0xF0) & 0x0C, 0x0C);  // REGEND, nREGERR 1
  EXPECT_EQ(t.chip.field("REGBYTES"), 1u);
  EXPECT_EQ(t.chain.slave(0).registerValue(20), 0x04u);
  // A read needs the slave's answers.
  startAccess(t.chip, false, 0, 20, 1);
  t.clock.advanceMs(200);
  t.chip.write(0xF4, 0x00);
  EXPECT_EQ(t.chip.read(0xF0) & 0x0C, 0x04);
  EXPECT_EQ(t.chip.field("REGBYTES"), 0u);
  // Over BiSS-C the same write waits for an acknowledge that never comes.
  t.chip.write(0xED, 0x01);
  t.chip.write(0x80, 0x05);
  startAccess(t.chip, true, 0, 20, 1);
  t.clock.advanceMs(200);
  t.chip.write(0xF4, 0x00);
  EXPECT_EQ(t.chip.read(0xF0) & 0x0C, 0x04);
  EXPECT_EQ(t.chain.slave(0).registerValue(20), 0x04u);
}

// What the driver tells the two faults apart by: a refusal on answered frames clears only
// nREGERR (and nERR); a slave that does not answer clears nDELAYERR as well.
TEST(Kq4SimRegisterEngine, RefusalAndSilenceLeaveDifferentStatusBits) {
  struct Case {
    const char* what;
    bool biss_sim::Faults::*knob;
    std::uint8_t status;  // 0xF0 after the access, AGS off again
  };
  const Case cases[] = {
      {"refused", &biss_sim::Faults::refuseRegisterAccess, 0x75},  // nAGSERR nDELAYERR nSCDERR REGEND EOT
      {"silent", &biss_sim::Faults::silent, 0x55},                 // nAGSERR nSCDERR REGEND EOT
  };
  for (const Case& c : cases) {
    for (const bool write : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (write ? " write" : " read"));
      ChipOnLine t;
      t.chain.slave(0).faults().*c.knob = true;
      t.chip.write(0x80, 0x5A);
      startAccess(t.chip, write, 0, 0x10, 1);
      t.clock.advanceMs(200);
      t.chip.write(0xF4, 0x00);
      EXPECT_EQ(t.chip.read(0xF0), c.status);
      EXPECT_EQ(t.chip.field("REGBYTES"), 0u);
      EXPECT_EQ(t.chain.slave(0).registerValue(0x10), 0u);
    }
  }
}

TEST(Kq4SimRegisterEngine, FailedAccessClearsNregerrAndCountsBytes) {
  ChipOnLine t;
  t.chain.slave(0).faults().noAcknowledge = true;
  startAccess(t.chip, false, 0, 0, 4);
  t.clock.advanceMs(200);
  t.chip.write(0xF4, 0x00);
  EXPECT_EQ(t.chip.read(0xF0) & 0x0C, 0x04);  // REGEND, nREGERR 0
  EXPECT_EQ(t.chip.field("REGBYTES"), 0u);
  // BiSS-B (REGVERS 0) is not spoken by these slaves.
  ChipOnLine b;
  b.chip.write(0xE5, 0x80);
  b.chip.write(0xF4, 0x08);
  b.clock.advanceMs(10);
  EXPECT_EQ(b.chip.read(0xF0) & 0x0C, 0x04);
}

TEST(Kq4SimRegisterEngine, CommandToAMaskFromBitReversedIds) {
  ChipOnLine t(3);
  t.chip.write(0x80, 0x20);  // IDS: mask bit 2
  t.chip.write(0xE5, 0x40 | (3 << 4) | 0x08);  // REGVERS, CMD 3, IDA_TEST
  t.chip.write(0xF4, 0x09);
  t.clock.advanceMs(50);
  t.chip.write(0xF4, 0x00);
  EXPECT_EQ(t.chip.read(0xF0) & 0x0C, 0x0C);
  EXPECT_EQ(t.chain.slave(2).executedCommands(), std::vector<std::uint8_t>{3});
  EXPECT_TRUE(t.chain.slave(0).executedCommands().empty());
}

TEST(Kq4SimRegisterEngine, HoldCdmWriteCountedOnTheNewerRevision) {
  ChipOnLine t;
  t.chip.write(0x80, 0x42);
  t.chip.write(0xE2, 0x80 | 0x05);
  t.chip.write(0xE3, 0);
  t.chip.write(0xE5, 0x80 | 0x40 | 0x01);
  t.chip.write(0xF4, 0x09);
  t.clock.advanceMs(50);
  t.chip.write(0xF4, 0x00);
  EXPECT_EQ(t.chip.holdCdmAccesses(), 1u);
  EXPECT_EQ(t.chain.slave(0).registerValue(0x05), 0x42);
}

}  // namespace
