/*
 * Models the chip as a register image plus at most one pending operation. An instruction runs its
 * line frames at once, but their register results wait in pending_ until the clock reaches the end
 * time; settle(), called on each access, then publishes them. Automatic frames work the other way:
 * nothing runs in the background, and runDueFrames() makes up the frames that have fallen due.
 * Both kinds go through frame(), which decodes the line bits into the registers, so operations
 * must snapshot and restore the image around it.
 */
#include "sim/kq4u/Kq4Chip.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "sim/kq4u/BoundedLog.h"
#include "sim/kq4u/Kq4RegisterEngine.h"

namespace sim::kq4u {

namespace {

// An end time that the clock does not reach in practice, used to keep a hung operation pending.
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
constexpr double slaveTimeoutSeconds = 20e-6;  // the line's rest after the data
constexpr std::size_t initFrames = 14;
constexpr std::uint64_t catchUpFrames = 16;

struct BuiltInCrc {
  unsigned width;
  std::uint32_t polynomial;
};
constexpr BuiltInCrc builtInCrcs[] = {
    {3, 0xB}, {4, 0x13}, {5, 0x25}, {6, 0x43}, {7, 0x89}, {8, 0x12F}, {16, 0x190D9},
};

// Gives the position of the highest set bit, which is the CRC width: 0x43 gives 6. Both 0 and 1
// give 0.
unsigned polynomialWidth(std::uint32_t polynomial) {
  unsigned w = 0;
  while (polynomial >> (w + 1)) ++w;
  return w;
}

// Data CRC in shift-register form, bits in transmission order.
std::uint32_t dataCrc(std::uint32_t polynomial, const std::vector<bool>& bits, std::size_t from,
                      std::size_t count, std::uint32_t start) {
  const unsigned w = polynomialWidth(polynomial);
  const std::uint32_t mask = (1u << w) - 1u;
  std::uint32_t r = start & mask;
  for (std::size_t i = from; i < from + count; ++i) {
    const bool feedback = bits[i] != (((r >> (w - 1)) & 1u) != 0);
    r = (r << 1) & mask;
    // The polynomial's top bit is masked off because the shift has already dropped it. With 0xB
    // and a start of 0, a first bit of 1 leaves 3, and a following 0 leaves 6.
    if (feedback) r ^= polynomial & mask;
  }
  return r;
}

std::uint64_t bitsValue(const std::vector<bool>& bits, std::size_t from, std::size_t count) {
  std::uint64_t v = 0;
  // The first bit on the line becomes the most significant: 1, 1, 0 gives 6. With more than 64
  // bits the earliest ones are shifted out.
  for (std::size_t i = from; i < from + count; ++i) v = (v << 1) | (bits[i] ? 1u : 0u);
  return v;
}

std::uint64_t grayToBinary(std::uint64_t g) {
  // Each bit becomes the XOR of itself and all higher Gray bits: 110 ^ 011 ^ 001 = 100, so Gray 6
  // is 4.
  for (std::uint64_t shift = g >> 1; shift != 0; shift >>= 1) g ^= shift;
  return g;
}

// Width and polynomial of the CRC the chip checks on a channel (width 0: none).
struct ChannelCrc {
  unsigned width = 0;
  std::uint32_t polynomial = 0;  // 0: width known, polynomial not
};
ChannelCrc channelCrc(const Kq4Channel& c) {
  if (c.crcCode == 0) return {};
  if (c.crcByPolynomial) {
    // In this mode the code leaves out the constant term, which is added back: 0x21 becomes 0x43,
    // width 6. Otherwise the code is the width itself, and 6 leads to the same polynomial through
    // the table.
    const std::uint32_t p = (static_cast<std::uint32_t>(c.crcCode) << 1) | 1u;
    return {polynomialWidth(p), p};
  }
  return {c.crcCode, builtInCrcPolynomial(c.crcCode)};
}

bool isActuator(const Kq4RegisterImage& image, int k) {
  return ((image[reg::actuators] >> (k - 1)) & 1u) != 0;
}

// Registers the frame and register engines own; committed when an operation ends.
constexpr bool chipOwned(int a) {
  return a < 0x40 || (a >= 0xF0 && a <= 0xF3) || a == reg::lineState;
}

}  // namespace

std::uint64_t steadyNanoseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::uint32_t builtInCrcPolynomial(unsigned width) {
  for (const BuiltInCrc& c : builtInCrcs) {
    if (c.width == width) return c.polynomial;
  }
  return 0;
}

Kq4Chip::Kq4Chip(std::uint8_t revision, Kq4Clock clock) : clock_(std::move(clock)) {
  reset();
  regs_[reg::revision] = revision;
}

void Kq4Chip::setIdentification(std::uint8_t version, std::uint8_t revision) {
  version_ = version;
  regs_[reg::version] = version;
  regs_[reg::revision] = revision;
}

// Restores the register defaults and drops a pending operation together with its unpublished
// results. Version and revision survive the fill; the attached line and the stream numbering are
// not touched.
void Kq4Chip::reset() {
  const std::uint8_t rev = regs_[reg::revision];
  regs_.fill(0);
  regs_[reg::revision] = rev;
  regs_[reg::version] = version_;
  regs_[reg::status] = status::nERR | status::nAGSERR | status::nDELAYERR | status::nSCDERR |
                       status::nREGERR | status::EOT;
  regs_[reg::channelProtocol] = 0x01;  // BiSS-C on channel 1
  regs_[reg::frameRate] = 124;         // frames as fast as possible
  regs_[reg::clocks] = 4;              // 2 MHz
  pending_ = Pending{};
  agsRunning_ = false;
  agsError_ = false;
  idleCdmFrames_ = 0;
}

double Kq4Chip::masterClockHz() const {
  const unsigned r = regs_[reg::clocks] & 0x1Fu;
  // The three ranges give, for example, 2 MHz for 4, 500 kHz for 16 and 200 kHz for 20.
  if (r <= 15) return 10e6 / (r + 1);
  if (r <= 17) return 500e3;
  return 1e6 / (r - 15);
}

double Kq4Chip::frameRateHz() const {
  const unsigned r = regs_[reg::frameRate];
  if (r <= 123) return 1e6 / (r + 1);
  // Infinity means no pause between frames and 0.0 means no automatic frames. Callers test for
  // both before dividing by the rate. The last range runs from 32 kHz at 128 down to 250 Hz at
  // 255.
  if (r == 124) return std::numeric_limits<double>::infinity();
  if (r <= 127) return 0.0;
  return 32000.0 / (r - 127);
}

std::size_t Kq4Chip::bitsPerFrame() const {
  std::size_t bits = 0;
  for (int k = 1; k <= 8; ++k) {
    const Kq4Channel c = channelConfig(regs_, k);
    // frame() skips channels by the same test. The two must agree, because this sum sizes the bit
    // vector that frame() walks through.
    if (!c.enabled || isActuator(regs_, k)) continue;
    // The length field holds the number of bits minus one: 23 with a 6-bit CRC adds 24 + 6 = 30.
    bits += c.length + 1u + channelCrc(c).width;
  }
  return bits;
}

double Kq4Chip::frameSeconds() const {
  // With 30 bits at 2 MHz this is 35 / 2e6 + 20e-6 = 37.5 microseconds.
  return static_cast<double>(bitsPerFrame() + 5) / masterClockHz() + slaveTimeoutSeconds;
}

double Kq4Chip::periodSeconds() const {
  const double f = frameRateHz();
  if (f == 0.0 || std::isinf(f)) return frameSeconds();
  // A rate faster than the line can carry is stretched to the frame time, so the period is never
  // shorter than a frame.
  return std::max(1.0 / f, frameSeconds());
}

void Kq4Chip::applyResults(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& results) {
  for (const auto& [a, v] : results) regs_[a] = v;
}

void Kq4Chip::settle() {
  if (!pending_.active || clock_() < pending_.doneNs) return;
  applyResults(pending_.results);
  // Automatic frames pause during an operation. Their schedule restarts at its end time, not at
  // the time of this call, so frames due since then are still made up but those during the
  // operation are not.
  if (agsRunning_) {
    agsStartNs_ = pending_.doneNs;
    agsFramesRun_ = 0;
  }
  pending_ = Pending{};
}

Kq4RegisterImage Kq4Chip::settledImage() {
  settle();
  Kq4RegisterImage copy = regs_;
  // EOT and the instruction bits depend on the pending state and are worked out by peek(), so the
  // raw copy would show them wrongly.
  copy[reg::status] = peek(reg::status);
  copy[reg::instruction] = peek(reg::instruction);
  return copy;
}

std::uint32_t Kq4Chip::field(std::string_view label) {
  const Kq4Field& f = kq4Field(label);
  return fieldValue(f, read(f.address));
}

std::uint8_t Kq4Chip::read(std::uint8_t address) {
  settle();
  // Due frames run before the value is fetched, so a host that polls sees fresh sensor data.
  // peek() leaves this out and so causes no line traffic.
  if (agsRunning_ && !pending_.active) runDueFrames(nullptr);
  return peek(address);
}

std::uint8_t Kq4Chip::peek(std::uint8_t address) {
  settle();
  if (address == reg::instruction) {
    return static_cast<std::uint8_t>((pending_.active ? pending_.busyInstruction : 0) |
                                     (agsRunning_ ? instr::AGS : 0));
  }
  if (address == reg::status && pending_.active) {
    return static_cast<std::uint8_t>(regs_[reg::status] & ~status::EOT);
  }
  return regs_[address];
}

void Kq4Chip::write(std::uint8_t address, std::uint8_t value) {
  // Logged before any filtering, so the log also holds writes that are ignored or masked below.
  appendToLog(writeLog_, std::make_pair(address, value));
  settle();
  if (address == reg::instruction) {
    instruction(value);
    return;
  }
  if (forgetE2_ && address == reg::regAddress) return;
  const std::uint8_t mask = hostWritableMask[address];
  // Only bits set in the mask change: with mask 0xF0, writing 0x5C over 0x3A leaves 0x5A.
  regs_[address] = static_cast<std::uint8_t>((regs_[address] & ~mask) | (value & mask));
}

void Kq4Chip::instruction(std::uint8_t value) {
  // BREAK wins over all other bits in the value. The pending results are discarded, and EOT is set
  // so that the host sees the chip idle again.
  if (value & instr::BREAK) {
    pending_ = Pending{};
    agsRunning_ = false;
    regs_[reg::status] |= status::EOT;
    return;
  }
  const unsigned code = (value & instr::INSTR_MASK) >> 1;
  const bool starts = (value & instr::INIT) != 0 || code != 0;
  // The whole value is dropped here, including its AGS bit. A value that starts nothing goes on
  // and can still switch AGS during an operation.
  if (starts && pending_.active) {
    ++busyMisuse_;  // the chip ignores a start while it is busy
    return;
  }
  const bool ags = (value & instr::AGS) != 0;
  // Only the change from off to on starts the schedule; writing AGS again while it runs keeps the
  // start time and the frame count.
  if (ags && !agsRunning_) {
    agsRunning_ = true;
    agsStartNs_ = clock_();
    agsFramesRun_ = 0;
    const double f = frameRateHz();
    // Decided once, at the start: a 10 microsecond period with a 37.5 microsecond frame is an
    // error, a 100 microsecond period is not. frame() reports it in the status register.
    agsError_ = f > 0.0 && !std::isinf(f) && 1.0 / f < frameSeconds();
    regs_[reg::status] = static_cast<std::uint8_t>(regs_[reg::status] | status::nAGSERR);
  } else if (!ags) {
    agsRunning_ = false;
  }
  if (value & instr::INIT) {
    startInit();
  } else if (code >= 1 && code <= 3) {
    startSingleFrame(static_cast<std::uint8_t>(code));
  } else if (code == instr::controlCommunication) {
    startControlCommunication();
  }
}

// Runs one frame and stores its results both in regs_ and, in order, in out. Operations roll regs_
// back and publish out later; automatic frames discard out and let regs_ stand. Returns the CDS,
// which is false when nothing answered.
bool Kq4Chip::frame(CdmChoice cdm, std::vector<std::pair<std::uint8_t, std::uint8_t>>& out) {
  const std::size_t wanted = bitsPerFrame();
  LineFrame lf = line_ != nullptr && !noAnswer_ ? line_->runFrame(cdm, wanted) : LineFrame{};
  if (!lf.answered) lf.cds = false;
  // Missing bits read as 0, so the channel walk below cannot run past the end of the vector.
  lf.bits.resize(std::max(lf.bits.size(), wanted), false);
  lastLineDelay_ = lf.lineDelaySeconds;
  // Counts the frames since a CDM of 1 was last sent. The register engine receives it when a
  // control communication starts.
  idleCdmFrames_ = cdm.select(lf.cds) ? 0 : idleCdmFrames_ + 1;

  auto put = [&](int a, std::uint8_t v) {
    regs_[a] = v;
    out.emplace_back(static_cast<std::uint8_t>(a), v);
  };
  bool crcFailed = false;
  std::uint16_t svalid = 0;
  if (lf.answered) {
    std::size_t pos = 0;
    for (int k = 1; k <= 8; ++k) {
      const Kq4Channel c = channelConfig(regs_, k);
      if (!c.enabled || isActuator(regs_, k)) continue;
      const std::size_t length = c.length + 1u;
      const ChannelCrc crc = channelCrc(c);
      std::uint64_t data = bitsValue(lf.bits, pos, length);
      if (c.grayOrStop) data = grayToBinary(data);
      const int base = reg::scdataBase + 8 * (k - 1);
      for (int i = 0; i < 8; ++i) {
        // Low byte first: 24 bits fill the first three bytes, and the other five are cleared so
        // that no older data remains.
        put(base + i, i * 8 < static_cast<int>(length) ? static_cast<std::uint8_t>(data >> (8 * i)) : 0);
      }
      bool ok = true;
      if (crc.width > 0) {
        // The slave sends its CRC inverted; the chip checks it against the
        // inverted bits and keeps them as sent. A width without a known
        // polynomial is read but never valid.
        const unsigned w = std::min(crc.width, 64u);
        const std::uint64_t mask = w == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << w) - 1u;
        const std::uint64_t sent = bitsValue(lf.bits, pos + length, w);
        const std::uint64_t checked = sent ^ mask;
        static_assert(kq4Layout.crcRightAligned, "CRC bytes below are written right-aligned");
        const std::uint64_t stored = kq4Layout.crcStoredAsSent ? sent : checked;
        ok = crc.polynomial != 0 &&
             dataCrc(crc.polynomial, lf.bits, pos, length, c.crcStart) == checked;
        const int bytes = static_cast<int>((w + 7) / 8);
        for (int i = 0; i < bytes; ++i) {
          // The CRC sits at the end of the channel's eight bytes, low byte first: 6 bits take only
          // base + 7, 16 bits take base + 6 and base + 7. It is written after the data, so it wins
          // where they meet.
          put(base + 8 - bytes + i, static_cast<std::uint8_t>(stored >> (8 * i)));
        }
      }
      crcFailed = crcFailed || !ok;
      // Each channel uses the upper bit of its pair: channel 1 sets bit 1, channel 8 sets bit 15.
      // A channel without a CRC counts as valid.
      if (ok) svalid = static_cast<std::uint16_t>(svalid | (1u << (2 * (k - 1) + 1)));
      // The position moves on even after a CRC failure, so the following channels are still
      // decoded from their own bits.
      pos += length + crc.width;
    }
  }
  std::uint8_t st = regs_[reg::status];
  // The error flags are active low: clearing a bit reports the error. nREGERR is not changed in
  // this function, but it takes part in the summary below.
  st = static_cast<std::uint8_t>(lf.answered ? st | status::nDELAYERR : st & ~status::nDELAYERR);
  st = static_cast<std::uint8_t>(crcFailed ? st & ~status::nSCDERR : st | status::nSCDERR);
  const bool agsErr = agsRunning_ && (agsError_ || forceAgsError_);
  st = static_cast<std::uint8_t>(agsErr ? st & ~status::nAGSERR : st | status::nAGSERR);
  const std::uint8_t errors = status::nAGSERR | status::nDELAYERR | status::nSCDERR | status::nREGERR;
  // nERR stays high only while all four single flags are high.
  st = static_cast<std::uint8_t>((st & errors) == errors ? st | status::nERR : st & ~status::nERR);
  put(reg::status, static_cast<std::uint8_t>(st | status::EOT));
  put(reg::svalidLow, static_cast<std::uint8_t>(svalid & 0xFF));
  put(reg::svalidHigh, static_cast<std::uint8_t>(svalid >> 8));
  put(kq4Layout.cdsRegister, static_cast<std::uint8_t>((lf.cds ? kq4Layout.cdsMask : 0) |
                                                      (lf.answered ? kq4Layout.lineLevelMask : 0)));
  return lf.cds;
}

// Frames of an operation run at once but their results stay hidden, and the
// visible registers as they were, until the operation's time has passed.
void Kq4Chip::finishAfter(double seconds, std::uint8_t busyBits) {
  pending_.active = true;
  pending_.busyInstruction = busyBits;
  pending_.doneNs = hung_ ? never : clock_() + static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

void Kq4Chip::startSingleFrame(std::uint8_t code) {
  // frame() overwrites the registers, so the image is saved here and its chip-owned part put back
  // below. Until the end time the host goes on reading the old values.
  const Kq4RegisterImage before = regs_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> results;
  // The pair gives the CDM for a CDS of 0 and of 1; the last case therefore sends the inverse of
  // the received CDS.
  const CdmChoice cdm = code == instr::cdmOne    ? CdmChoice{true, true}
                        : code == instr::cdmZero ? CdmChoice{false, false}
                                                 : CdmChoice{true, false};
  frame(cdm, results);
  for (int a = 0; a < 256; ++a) {
    if (chipOwned(a)) regs_[a] = before[a];
  }
  pending_.results = std::move(results);
  finishAfter(frameSeconds(), static_cast<std::uint8_t>(code << 1));
}

void Kq4Chip::startInit() {
  const Kq4RegisterImage before = regs_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> results;
  const std::uint8_t cleared = status::nERR | status::nAGSERR | status::nDELAYERR |
                               status::nSCDERR | status::nREGERR | status::EOT;
  regs_[reg::status] = cleared;
  // The results of all these frames collect in one list. It is applied in order, so the last frame
  // decides each register.
  for (std::size_t i = 0; i < initFrames; ++i) frame(CdmChoice{false, false}, results);
  const double delay = lastLineDelay_;
  for (int a = 0; a < 256; ++a) {
    if (chipOwned(a)) regs_[a] = before[a];
  }
  regs_[reg::status] = static_cast<std::uint8_t>(regs_[reg::status] & ~status::REGEND);
  results.emplace_back(reg::regStatus, static_cast<std::uint8_t>(regs_[reg::regStatus] & 0x40));
  // The line delay is measured first, in quarter master-clock periods.
  const long quarters = std::lround(delay * masterClockHz() * 4.0);
  // A delay of 1 microsecond at 2 MHz gives 8 quarters; the clamp keeps longer delays at 255. The
  // value is visible at once, while the operation is still pending.
  regs_[reg::scdataBase] = static_cast<std::uint8_t>(std::clamp(quarters, 0L, 255L));
  // Appended after the frame results so that the delay, not a data byte, remains in this register
  // at the end.
  results.emplace_back(reg::scdataBase, regs_[reg::scdataBase]);
  pending_.results = std::move(results);
  finishAfter(static_cast<double>(initFrames) * periodSeconds(), instr::INIT);
}

void Kq4Chip::startControlCommunication() {
  const Kq4RegisterImage before = regs_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> results;
  const std::uint8_t control = regs_[reg::regControl];
  const bool registerAccess = (control & 0x80) != 0;
  const bool bissC = (control & 0x40) != 0;  // REGVERS
  regs_[reg::status] = static_cast<std::uint8_t>(regs_[reg::status] & ~status::REGEND);
  const std::uint8_t statusNow = regs_[reg::status];

  ControlResult r;
  std::size_t frames = 1;
  std::size_t leadIn = 0;
  unsigned count = 0;
  bool write = false;
  if (!bissC) {
    // BiSS-B register communication: the slaves on this line do not take part.
    r.ok = false;
  } else {
    // The engine drives the line through this callback, so each of its frames also updates regs_
    // and the idle count.
    Kq4RegisterEngine engine([&](CdmChoice cdm) { return frame(cdm, results); }, idleCdmFrames_);
    if (registerAccess) {
      const std::uint8_t slave = (control >> 3) & 7u;
      const std::uint8_t address = regs_[reg::regAddress] & 0x7Fu;
      write = (regs_[reg::regAddress] & 0x80) != 0;
      // The field holds the count minus one, so 0 to 63 means 1 to 64 bytes.
      count = (regs_[reg::regCount] & 0x3Fu) + 1u;
      if (write) {
        if (control & 0x01) ++holdCdmAccesses_;
        const std::vector<std::uint8_t> data(regs_.begin() + reg::rdataBase,
                                             regs_.begin() + reg::rdataBase + count);
        // An SSI line returns no CDS: the write goes out blind, as reduced frames would carry it.
        r = ssiLine() ? engine.writeWithoutAnswers(slave, address, data) : engine.write(slave, address, data);
      } else {
        r = engine.read(slave, address, count);
      }
    } else {
      const bool useMask = (control & 0x08) != 0;
      std::uint8_t mask = 0;
      for (unsigned k = 0; k < 8; ++k) {
        // The bit order is reversed: bit 7 of the register becomes bit 0 of the mask, so 0x80
        // gives 0x01. Without useMask the mask stays 0.
        if (useMask && ((regs_[reg::ids] >> (7 - k)) & 1u)) mask = static_cast<std::uint8_t>(mask | (1u << k));
      }
      r = engine.command(mask, (control >> 4) & 3u);
      commandAnswer_ = r.answer;
      commandAcknowledge_ = r.acknowledge;
    }
    // Lead-in frames are timed separately, and at least one frame is charged even when the engine
    // never ran.
    frames = std::max<std::size_t>(r.frames - r.leadInFrames, 1);
    leadIn = r.leadInFrames;
  }
  const Kq4RegisterImage after = regs_;
  for (int a = 0; a < 256; ++a) {
    if (chipOwned(a)) regs_[a] = before[a];
  }
  regs_[reg::status] = statusNow;
  // The list made frame by frame is replaced by the final value of each chip-owned register.
  results.clear();
  for (int a = 0; a < 256; ++a) {
    if (chipOwned(a)) results.emplace_back(static_cast<std::uint8_t>(a), after[a]);
  }
  if (registerAccess && !write) {
    for (std::size_t i = 0; i < r.bytes.size(); ++i) {
      results.emplace_back(static_cast<std::uint8_t>(reg::rdataBase + i), r.bytes[i]);
    }
  }
  std::uint8_t st = static_cast<std::uint8_t>(after[reg::status] | status::REGEND);
  // Only a failed register access reports nREGERR; a failed command leaves the flag high.
  st = static_cast<std::uint8_t>(r.ok || !registerAccess ? st | status::nREGERR : st & ~status::nREGERR);
  if (!(st & status::nREGERR)) st = static_cast<std::uint8_t>(st & ~status::nERR);
  // Entries added here come after the copied registers, so they override the status values
  // collected above.
  results.emplace_back(reg::status, st);
  // REGBYTES is six bits wide: a full 64-byte access reads back as 0.
  results.emplace_back(reg::regStatus, static_cast<std::uint8_t>((after[reg::regStatus] & 0x40) |
                                                                 (r.bytes.size() & 0x3F)));
  pending_.results = std::move(results);
  // Idle lead-in frames run back to back, the communication at the frame rate.
  finishAfter(static_cast<double>(leadIn) * frameSeconds() + static_cast<double>(frames) * periodSeconds(),
              static_cast<std::uint8_t>(instr::controlCommunication << 1));
}

bool Kq4Chip::ssiLine() const {
  constexpr std::uint32_t ssi = 2;
  static const Kq4Field& cfgch1 = kq4Field("CFGCH1");
  return fieldValue(cfgch1, regs_[cfgch1.address]) == ssi;
}

void Kq4Chip::runAutomaticFrame() {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> ignored;
  frame(CdmChoice{false, false}, ignored);
}

std::uint32_t Kq4Chip::takeStreamNumber() {
  // With a countdown of 2 and a next number of 10, the calls return 10, 11 and 13: one number is
  // skipped once, which looks like a lost frame.
  if (lossCountdown_ && *lossCountdown_ == 0) {
    ++nextStreamFrame_;
    lossCountdown_.reset();
  }
  if (lossCountdown_) --*lossCountdown_;
  return nextStreamFrame_++;
}

void Kq4Chip::runDueFrames(const std::function<void()>& onFrame, std::size_t maxFrames) {
  settle();
  if (!agsRunning_ || pending_.active) return;
  const double f = frameRateHz();
  if (f == 0.0) return;
  const double period = periodSeconds();
  const std::uint64_t now = clock_();
  // The first frame is due at the start itself, hence the + 1: with a 100 microsecond period, 250
  // microseconds after the start 3 frames are due.
  const auto due = static_cast<std::uint64_t>(static_cast<double>(now - agsStartNs_) / (period * 1e9)) + 1;
  if (due <= agsFramesRun_) return;
  if (onFrame) {
    // Only the newest maxFrames are delivered: with 50 due, 10 run and a limit of 8, the count
    // jumps to 42. The skipped frames take no stream number.
    if (due - agsFramesRun_ > maxFrames) agsFramesRun_ = due - maxFrames;
    while (agsFramesRun_ < due) {
      streamedFrame_ = takeStreamNumber();
      runAutomaticFrame();
      frameCounter_ = *streamedFrame_;
      // Cleared before the callback, which finds the finished frame's number in frameCounter_.
      streamedFrame_.reset();
      ++agsFramesRun_;
      onFrame();
    }
  } else {
    // Catching up: enough frames on the line for the slaves to see the idle
    // control channel; the rest are skipped.
    const std::uint64_t behind = due - agsFramesRun_;
    const std::uint64_t run = std::min<std::uint64_t>(behind, catchUpFrames);
    for (std::uint64_t i = 0; i < run; ++i) runAutomaticFrame();
    // Skipped frames count as run, so the next call does not try to make them up.
    agsFramesRun_ = due;
  }
}

}  // namespace sim::kq4u
