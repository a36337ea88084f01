#pragma once

// Shared pieces of the KQ4 model tests: a hand-driven clock and the channel
// set-up of a typical BiSS-C sensor.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/biss/ChipModel.h"
#include "sim/biss/SlaveChain.h"
#include "sim/kq4u/BissLine.h"
#include "sim/kq4u/Kq4Chip.h"

namespace kq4sim_test {

struct ManualClock {
  std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1'000'000);
  sim::kq4u::Kq4Clock clock() const {
    auto n = now;
    return [n] { return *n; };
  }
  void advanceMs(double ms) { *now += static_cast<std::uint64_t>(ms * 1e6); }
};

// A chip on a chain of `slaves` sensors, each 24 position bits with nE, nW
// and CRC 0x43 inverted, configured on physical channels 1..slaves.
struct ChipOnLine {
  explicit ChipOnLine(unsigned slaves = 1, std::uint8_t revision = sim::kq4u::kq4RevisionHoldCdmInChip)
      : chain(slaves), line(chain), chip(revision, clock.clock()) {
    chip.attachLine(&line);
    for (unsigned k = 0; k < slaves; ++k) {
      const std::uint8_t base = static_cast<std::uint8_t>(0xC0 + 4 * k);
      chip.write(base, 0x40 | 25);            // ENSCD, SCDLEN 25: 26 bits
      chip.write(base + 1, 0x80 | (0x43 >> 1));  // SELCRCS, SCRCPOLY 0x43
    }
  }
  // Runs a single frame with the given INSTR value and lets it finish.
  void frame(std::uint8_t instr = 2) {
    chip.write(0xF4, static_cast<std::uint8_t>(instr << 1));
    clock.advanceMs(1);
  }

  ManualClock clock;
  biss_sim::SlaveChain chain;
  sim::kq4u::BissLine line;
  sim::kq4u::Kq4Chip chip;
};

// A slave in SSI mode: it sends no CDS but decodes the CDM and keeps what is written.
class ListeningChip : public biss_sim::ChipModel {
 public:
  std::vector<biss_sim::ChannelFrame> frameChannels(const biss_sim::Slave&) const override { return {}; }
  bool answersControl(const biss_sim::Slave&) const override { return false; }
  std::uint8_t readRegister(biss_sim::Slave& s, std::uint8_t address) override { return s.registerValue(address); }
  void writeRegister(biss_sim::Slave& s, std::uint8_t address, std::uint8_t value) override {
    s.setRegisterValue(address, value);
  }
  void command(biss_sim::Slave&, std::uint8_t) override {}
};

}  // namespace kq4sim_test
