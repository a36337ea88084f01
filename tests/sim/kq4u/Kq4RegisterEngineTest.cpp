/*
 * Checks the CRC of the BiSS control channel on worked values, then drives the register engine
 * against a simulated chain of three slaves. For each frame the engine hands over the CDM to send
 * for either CDS value, the chain runs the frame, the bit that went out is logged and the slave's
 * CDS goes back to the engine. The tests look at the result returned, the registers left in the
 * slaves and the logged CDM sequence. Each access gets its own engine, while slave registers and
 * log belong to the line and carry over between accesses.
 */
#include "sim/kq4u/Kq4RegisterEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kq4SimTestSupport.h"
#include "sim/biss/SlaveChain.h"

namespace {

using sim::kq4u::CdmChoice;
using sim::kq4u::controlCrc;
using sim::kq4u::Kq4RegisterEngine;

// Most significant bit first, the order the control frame uses for these fields: bitsOf(2, 3)
// gives 0, 1, 0. The loop tests i before lowering it, so bit 0 is still taken and a count of 0
// gives an empty vector.
std::vector<bool> bitsOf(unsigned value, unsigned count) {
  std::vector<bool> bits;
  for (unsigned i = count; i-- > 0;) bits.push_back(((value >> i) & 1u) != 0);
  return bits;
}

struct CrcCase {
  const char* what;
  std::vector<bool> bits;
  unsigned crc;
};

TEST(Kq4SimControlCrc, WorkedExamples) {
  // The leading 1 is the CTS bit and counts in the CRC. Slave 0, address 0x42 gives 1 000 1000010,
  // whose remainder for x^4 + x + 1 is 0x8; inverted, that is the expected 0x7.
  auto header = [](unsigned slave, unsigned address) {
    std::vector<bool> b{true};
    for (bool x : bitsOf(slave, 3)) b.push_back(x);
    for (bool x : bitsOf(address, 7)) b.push_back(x);
    return b;
  };
  // The mask goes in with bit 0 first, unlike the other fields. Mask 1 with cmd 0 pins this down:
  // this order gives CRC 0x2, the reverse order would give 0x3.
  auto command = [](unsigned mask, unsigned cmd) {
    std::vector<bool> b{false};
    for (unsigned k = 0; k < 8; ++k) b.push_back(((mask >> k) & 1u) != 0);
    for (bool x : bitsOf(cmd, 2)) b.push_back(x);
    return b;
  };
  const CrcCase cases[] = {
      {"header slave 0 address 0x42", header(0, 0x42), 0x7},
      {"header slave 0 address 0x7F", header(0, 0x7F), 0xC},
      {"header slave 2 address 0x00", header(2, 0x00), 0x9},
      {"data 0x00", bitsOf(0x00, 8), 0xF},
      {"data 0x01", bitsOf(0x01, 8), 0xC},
      {"data 0xA5", bitsOf(0xA5, 8), 0x4},
      {"data 0xFF", bitsOf(0xFF, 8), 0xB},
      {"command mask 0 cmd 0", command(0x00, 0), 0xF},
      {"command mask 0 cmd 1", command(0x00, 1), 0xC},
      {"command mask 0 cmd 2", command(0x00, 2), 0x9},
      {"command mask 1 cmd 0", command(0x01, 0), 0x2},
      {"command mask 0xFF cmd 3", command(0xFF, 3), 0x9},
  };
  for (const CrcCase& c : cases) EXPECT_EQ(controlCrc(c.bits), c.crc) << c.what;
}

// Records the CDMs the engine sends (for plain CDMs) on top of a slave chain.
struct RecordedLine {
  biss_sim::SlaveChain chain{3};
  std::string cdms;
  // The callback keeps this object's address, so the RecordedLine must stay in place for as long
  // as the engine is used. A frame without an answer counts as CDS 0.
  Kq4RegisterEngine engine() {
    return Kq4RegisterEngine(
        [this](CdmChoice c) {
          const biss_sim::Frame f = chain.runFrame(c.ifCds0, c.ifCds1);
          cdms += f.cdm ? '1' : '0';
          return f.answered && f.cds;
        },
        0);
  }
};

TEST(Kq4SimRegisterEngine, ReadHeaderCdmsAfterIdleLeadIn) {
  RecordedLine line;
  auto engine = line.engine();
  line.chain.slave(0).setRegisterValue(0x42, 0x5A);
  const auto r = engine.read(0, 0x42, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, std::vector<std::uint8_t>{0x5A});
  // 14 idle frames, start, CTS, id 000, address 1000010, CRC 0111, R 1, W 0, start 1.
  EXPECT_EQ(line.cdms.substr(0, 33), std::string(14, '0') + "1" + "1" + "000" + "1000010" + "0111" + "101");
}

TEST(Kq4SimRegisterEngine, ReadsAndWritesEachSlaveOneTo64Bytes) {
  RecordedLine line;
  for (unsigned slave = 0; slave < 3; ++slave) {
    for (unsigned count : {1u, 2u, 17u, 64u}) {
      std::vector<std::uint8_t> data;
      // Steps of 7 give 64 different bytes in a block even where the value wraps past 255, so a
      // shifted or repeated byte shows up.
      for (unsigned i = 0; i < count; ++i) data.push_back(static_cast<std::uint8_t>(slave * 50 + i * 7 + 1));
      auto engine = line.engine();
      const auto w = engine.write(static_cast<std::uint8_t>(slave), 0, data);
      ASSERT_TRUE(w.ok) << slave << " " << count;
      EXPECT_EQ(w.bytes, data);
      for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(line.chain.slave(slave).registerValue(static_cast<std::uint8_t>(i)), data[i]);
      }
      auto reader = line.engine();
      const auto r = reader.read(static_cast<std::uint8_t>(slave), 0, count);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.bytes, data);
    }
  }
}

TEST(Kq4SimRegisterEngine, FailuresOfTheSlaveEndTheAccess) {
  struct Case {
    const char* what;
    void (*fault)(biss_sim::Faults&);
    bool write;
  };
  // The last member picks the access in which the fault can show: the echo belongs to a write, the
  // CRC of the data to a read.
  const Case cases[] = {
      {"no acknowledge", [](biss_sim::Faults& f) { f.noAcknowledge = true; }, false},
      {"refused", [](biss_sim::Faults& f) { f.refuseRegisterAccess = true; }, true},
      {"read CRC", [](biss_sim::Faults& f) { f.corruptRegisterCrc = true; }, false},
      {"write echo", [](biss_sim::Faults& f) { f.corruptDataEcho = true; }, true},
      {"busy too long", [](biss_sim::Faults& f) { f.busyFrames = 25; }, false},
  };
  for (const Case& c : cases) {
    RecordedLine line;
    c.fault(line.chain.slave(1).faults());
    auto engine = line.engine();
    const auto r = c.write ? engine.write(1, 3, {1, 2}) : engine.read(1, 3, 2);
    EXPECT_FALSE(r.ok) << c.what;
    // A failed access returns no bytes at all, so partial data can't be taken for a result.
    EXPECT_TRUE(r.bytes.empty()) << c.what;
  }
}

TEST(Kq4SimRegisterEngine, WriteWithoutAnswersReachesASlaveThatOnlyListens) {
  RecordedLine line;
  // This chip answers no control frame but stores what is written. The checked write therefore
  // fails with register 20 still 0, and the values found later can only come from the blind write.
  line.chain.slave(0).attachChip(std::make_shared<kq4sim_test::ListeningChip>());
  auto checked = line.engine();
  EXPECT_FALSE(checked.write(0, 20, {0x04, 0xA5}).ok);
  EXPECT_EQ(line.chain.slave(0).registerValue(20), 0u);

  // The checked attempt has logged CDMs too, and the comparison below covers the whole log.
  line.cdms.clear();
  auto blind = line.engine();
  const auto r = blind.writeWithoutAnswers(0, 20, {0x04, 0xA5});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{0x04, 0xA5}));
  EXPECT_EQ(line.chain.slave(0).registerValue(20), 0x04u);
  EXPECT_EQ(line.chain.slave(0).registerValue(21), 0xA5u);
  // The CDMs of a write whose CDS is ignored: 14 idle frames, start, CTS, id 000, address
  // 0010100, CRC 1111, R 0, W 1, then per byte 1, the data bits, CRC (0x04: 0011, 0xA5: 0100)
  // and the stop bit 0.
  EXPECT_EQ(line.cdms, std::string(14, '0') + "1" + "1" + "000" + "0010100" + "1111" + "01" + "1" + "00000100" +
                           "0011" + "0" + "1" + "10100101" + "0100" + "0");
}

TEST(Kq4SimRegisterEngine, CommandFrameCountsAndExecution) {
  RecordedLine line;
  auto engine = line.engine();
  // Mask bit k stands for slave k, so 0x02 reaches slave 1 and leaves slave 0 alone.
  const auto withMask = engine.command(0x02, 1);
  // 14 idle frames, the start bit and 25 frames after it.
  EXPECT_EQ(withMask.frames, 14u + 1u + 25u);
  EXPECT_EQ(line.chain.slave(1).executedCommands(), std::vector<std::uint8_t>{1});
  EXPECT_TRUE(line.chain.slave(0).executedCommands().empty());
  auto broadcast = line.engine();
  // Mask 0 is a broadcast: slave 0 runs command 2 without a mask bit of its own. It takes 33
  // frames against 40 with a mask, and the answer reads 0.
  const auto all = broadcast.command(0x00, 2);
  EXPECT_EQ(all.frames, 14u + 1u + 18u);
  EXPECT_EQ(all.answer, 0);
  EXPECT_EQ(line.chain.slave(0).executedCommands(), std::vector<std::uint8_t>{2});
}

}  // namespace
