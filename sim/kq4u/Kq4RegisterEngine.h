#pragma once

// The KQ4's own BiSS-C control communication (master side), written from the
// frame timelines of a register read, a register write and a command. It only
// produces CDMs and checks CDSs; the frames come from the chip.

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/kq4u/Kq4Line.h"

namespace sim::kq4u {

// 4-bit control CRC (x^4 + x + 1, start 0, final XOR 0xF) over bits in
// transmission order.
std::uint8_t controlCrc(const std::vector<bool>& bits);

struct ControlResult {
  bool ok = true;
  std::vector<std::uint8_t> bytes;  // bytes read, or the bytes written
  std::uint16_t acknowledge = 0;    // CDS of the nine acknowledge frames
  std::uint8_t answer = 0;          // command answer, bit 0 first
  std::size_t frames = 0;           // frames used, lead-in and start bit included
  std::size_t leadInFrames = 0;     // idle frames sent first so the slaves listen
};

class Kq4RegisterEngine {
 public:
  // runFrame sends one frame with the CDM choice and returns its CDS;
  // idleFrames tells how many frames with CDM 0 ran back to back before.
  Kq4RegisterEngine(std::function<bool(CdmChoice)> runFrame, std::uint32_t idleFrames);

  ControlResult read(std::uint8_t slave, std::uint8_t address, unsigned count);
  ControlResult write(std::uint8_t slave, std::uint8_t address, const std::vector<std::uint8_t>& data);
  // The same write on an SSI line, whose slaves send no CDS: every CDM is fixed in
  // advance (R, W, per byte the start, data, CRC and stop bits) and no echo is checked,
  // so a slave that only listens still takes the bytes.
  ControlResult writeWithoutAnswers(std::uint8_t slave, std::uint8_t address,
                                    const std::vector<std::uint8_t>& data);
  ControlResult command(std::uint8_t mask, std::uint8_t command);

 private:
  bool send(bool cdm) { return send(CdmChoice{cdm, cdm}); }
  bool send(CdmChoice cdm);
  void leadIn();
  bool header(std::uint8_t slave, std::uint8_t address, ControlResult& result);

  std::function<bool(CdmChoice)> runFrame_;
  std::uint32_t idleFrames_;
  std::size_t frames_ = 0;
  std::size_t leadIn_ = 0;
};

}  // namespace sim::kq4u
