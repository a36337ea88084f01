/*
 * Plays the master's side of the BiSS-C control communication, one CDM bit per frame: each
 * operation spells out its bit sequence, sends it through the frame callback and judges the CDS
 * bits that come back. Register accesses run idle frames, start bit, header, R and W bits, then
 * the bytes; a command has its own bit row after the start bit. The idle, frame and lead-in
 * counters belong to the engine and run on between operations, so the totals in a result count
 * from construction.
 */
#include "sim/kq4u/Kq4RegisterEngine.h"

namespace sim::kq4u {

namespace {
constexpr std::uint32_t idleFramesNeeded = 14;
constexpr unsigned startBitWaitFrames = 20;

void appendBits(std::vector<bool>& bits, unsigned value, unsigned count) {
  for (unsigned i = count; i-- > 0;) bits.push_back(((value >> i) & 1u) != 0);
}
}  // namespace

// A single 1 bit leaves the remainder 0x3 and returns 0xC; an empty or all-zero sequence returns
// 0xF.
std::uint8_t controlCrc(const std::vector<bool>& bits) {
  unsigned r = 0;
  for (const bool b : bits) {
    const bool feedback = b != (((r >> 3) & 1u) != 0);
    r = (r << 1) & 0xFu;
    if (feedback) r ^= 0x3u;  // x + 1
  }
  return static_cast<std::uint8_t>(r ^ 0xFu);
}

Kq4RegisterEngine::Kq4RegisterEngine(std::function<bool(CdmChoice)> runFrame,
                                     std::uint32_t idleFrames)
    : runFrame_(std::move(runFrame)), idleFrames_(idleFrames) {}

bool Kq4RegisterEngine::send(CdmChoice cdm) {
  ++frames_;
  const bool cds = runFrame_(cdm);
  // The CDM that went out depends on the CDS of this same frame, so the run of zeros can be
  // updated only afterwards.
  idleFrames_ = cdm.select(cds) ? 0 : idleFrames_ + 1;
  return cds;
}

// Tops up the idle run instead of restarting it: after 10 frames with CDM 0 it sends 4 more, after
// 14 none.
void Kq4RegisterEngine::leadIn() {
  while (idleFrames_ < idleFramesNeeded) {
    send(false);
    ++leadIn_;
  }
}

// Start bit and the 15 header frames (CTS, ID, address, CRC); the slave with
// the addressed ID must acknowledge in its frame.
bool Kq4RegisterEngine::header(std::uint8_t slave, std::uint8_t address, ControlResult& result) {
  leadIn();
  send(true);
  std::vector<bool> bits{true};
  appendBits(bits, slave & 7u, 3);
  appendBits(bits, address & 0x7Fu, 7);
  appendBits(bits, controlCrc(bits), 4);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const bool cds = send(bits[i]);
    if (i < 9 && cds) result.acknowledge |= static_cast<std::uint16_t>(1u << i);
  }
  // Header frame i carries the acknowledge of slave ID i, so ID 3 is looked up in bit 3.
  return (result.acknowledge >> (slave & 7u) & 1u) != 0;
}

ControlResult Kq4RegisterEngine::read(std::uint8_t slave, std::uint8_t address, unsigned count) {
  ControlResult result;
  result.ok = header(slave, address, result);
  if (result.ok) {
    send(true);                                // R
    result.ok = send(false);                   // W; the R echo must be 1
    // Echoes trail by one frame, so the W echo arrives while CDM 1 already starts the first byte.
    // send() stands left of && so that this frame runs even after a wrong R echo.
    result.ok = !send(true) && result.ok;      // the W echo must be 0
  }
  while (result.ok && result.bytes.size() < count) {
    unsigned wait = 0;
    // CDM stays 1 until the slave's start bit arrives and drops to 0 within that same frame; the
    // 20th frame without it fails the read.
    while (!send(CdmChoice{true, false})) {
      if (++wait == startBitWaitFrames) {
        result.ok = false;
        break;
      }
    }
    if (!result.ok) break;
    unsigned data = 0;
    for (int i = 0; i < 8; ++i) data = (data << 1) | (send(false) ? 1u : 0u);
    unsigned crc = 0;
    for (int i = 0; i < 4; ++i) crc = (crc << 1) | (send(false) ? 1u : 0u);
    std::vector<bool> dataBits;
    appendBits(dataBits, data, 8);
    if (crc != controlCrc(dataBits)) {
      result.ok = false;
      break;
    }
    result.bytes.push_back(static_cast<std::uint8_t>(data));
    if (result.bytes.size() < count) {
      // Ending early leaves ok true, so a caller has to compare bytes.size() with count.
      if (send(true)) break;  // the slave ends the read early
    } else if (!send(false)) {
      send(false);
    }
  }
  result.frames = frames_;
  result.leadInFrames = leadIn_;
  return result;
}

ControlResult Kq4RegisterEngine::write(std::uint8_t slave, std::uint8_t address,
                                       const std::vector<std::uint8_t>& data) {
  ControlResult result;
  result.ok = header(slave, address, result);
  if (result.ok) {
    send(false);                               // R
    result.ok = !send(true);                   // W; the R echo must be 0
    result.ok = send(true) && result.ok;       // the W echo must be 1
  }
  for (std::size_t n = 0; result.ok && n < data.size(); ++n) {
    std::vector<bool> bits;
    appendBits(bits, data[n], 8);
    appendBits(bits, controlCrc(bits), 4);
    unsigned wait = 0;
    // The first data bit goes out in the very frame that brings the slave's start bit, which is
    // why the loop below begins at bit 1.
    while (!send(CdmChoice{true, bits[0]})) {
      if (++wait == startBitWaitFrames) {
        result.ok = false;
        break;
      }
    }
    // Each frame's CDS echoes the bit sent one frame before.
    for (std::size_t i = 1; result.ok && i <= bits.size(); ++i) {
      // The round past the last bit sends the stop bit 0 and collects the echo of the final CRC
      // bit.
      const bool cdm = i < bits.size() ? bits[i] : false;
      if (send(cdm) != bits[i - 1]) result.ok = false;
    }
    if (!result.ok) break;
    result.bytes.push_back(data[n]);
    if (n + 1 < data.size() && send(true)) break;  // the slave ends the write early
  }
  result.frames = frames_;
  result.leadInFrames = leadIn_;
  return result;
}

// ok stays true whatever the line returns. After the lead-in it takes 18 frames plus 14 per byte,
// so two bytes need 46.
ControlResult Kq4RegisterEngine::writeWithoutAnswers(std::uint8_t slave, std::uint8_t address,
                                                     const std::vector<std::uint8_t>& data) {
  ControlResult result;
  header(slave, address, result);  // no acknowledge to wait for
  send(false);                     // R
  send(true);                      // W
  for (std::size_t n = 0; n < data.size(); ++n) {
    send(true);  // start of the byte: the slave's start bit is not waited for
    std::vector<bool> bits;
    appendBits(bits, data[n], 8);
    appendBits(bits, controlCrc(bits), 4);
    for (const bool bit : bits) send(bit);
    send(false);  // stop
    result.bytes.push_back(data[n]);
  }
  result.frames = frames_;
  result.leadInFrames = leadIn_;
  return result;
}

// ok is not touched here; success has to be read from acknowledge and answer.
ControlResult Kq4RegisterEngine::command(std::uint8_t mask, std::uint8_t command) {
  ControlResult result;
  leadIn();
  send(true);
  std::vector<bool> bits{false};  // CTS 0: command
  for (unsigned k = 0; k < 8; ++k) bits.push_back(((mask >> k) & 1u) != 0);
  appendBits(bits, command & 3u, 2);
  appendBits(bits, controlCrc(bits), 4);
  bits.push_back(true);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const bool cds = send(bits[i]);
    if (i < 9 && cds) result.acknowledge |= static_cast<std::uint16_t>(1u << i);
  }
  // Mask 0 names no slave, so one frame with CDM 1 replaces the eight answer frames, the last of
  // which carries that 1 otherwise.
  if (mask != 0) {
    for (unsigned k = 0; k < 8; ++k) {
      if (send(k == 7)) result.answer |= static_cast<std::uint8_t>(1u << k);
    }
  } else {
    send(true);
  }
  send(false);
  result.frames = frames_;
  result.leadInFrames = leadIn_;
  return result;
}

}  // namespace sim::kq4u
