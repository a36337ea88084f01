#pragma once

// Model of the KQ4 BiSS master chip behind the KQ4U/KQ5U adapters: its
// register bank, its frame engine (single frames, INIT, automatic frames) and
// its register engine (slave register access and commands run in hardware).
//
// Time: operations take the time their frames need on the clock given at
// construction. While one runs, INSTR/INIT read back non-zero, EOT reads 0 and
// its results (SCDATA, status, RDATA, REGBYTES) are not visible yet; a driver
// that reads too early sees the old values, and starting another operation
// then counts as a misuse (busyMisuseCount).
//
// Where this chip differs from the KQ3 (kept explicit, see the tests):
// - the frame's CDS is in register 0xF8 bit 1 (CDS1), not in 0xF3;
// - a CRC the chip checks is stored right-aligned in the top ceil(w/8)
//   registers of the channel's 8-byte block (8k+8-c .. 8k+7, low byte first);
// - that CRC is stored as the slave sent it (inverted): the KQ4 driver reads
//   it as it is, where the KQ3 stores it with the inversion undone and its
//   driver inverts it back, so both report the CRC as sent;
// - CRC ok per channel is SVALIDk at 0xF1/0xF2 bit 2(k-1)+1; nSCDERR (0xF0
//   bit 4) drops when any checked CRC of the frame failed.
//
// With CFGCH1 = SSI the register engine writes without looking at the CDS (an
// SSI slave sends none): the CDMs of the write go out fixed, no acknowledge or
// echo is checked, and the access reports every byte written. Reads still need
// the answers and fail there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/kq4u/Kq4Line.h"
#include "sim/kq4u/Kq4Registers.h"

namespace sim::kq4u {

// The KQ4's choices where master chips differ (the KQ3 takes others: CDS in
// 0xF3 bit 6, CRC left-aligned with the slave's inversion undone).
struct Kq4Layout {
  std::uint8_t cdsRegister;
  std::uint8_t cdsMask;
  std::uint8_t lineLevelMask;    // SL1: a slave answered on the line
  bool crcRightAligned;          // low CRC bit at bit 0 of the lowest CRC register
  bool crcStoredAsSent;          // true: the slave's inversion is kept
};
inline constexpr Kq4Layout kq4Layout{reg::lineState, 0x02, 0x01, true, true};

// Monotonic time in nanoseconds.
using Kq4Clock = std::function<std::uint64_t()>;
std::uint64_t steadyNanoseconds();

// Chip revisions the driver tells apart: up to 3 it drives a hold-CDM write
// frame by frame, above 3 the register engine does it.
constexpr std::uint8_t kq4RevisionHoldCdmByDriver = 0x03;
constexpr std::uint8_t kq4RevisionHoldCdmInChip = 0x04;
constexpr std::uint8_t kq4Version = 0x40;

// CRC polynomials the chip knows by their width (SELCRCSk = 0).
std::uint32_t builtInCrcPolynomial(unsigned width);

class Kq4Chip {
 public:
  explicit Kq4Chip(std::uint8_t revision = kq4RevisionHoldCdmInChip,
                   Kq4Clock clock = steadyNanoseconds);

  // VERSION (0xEB) and REVISION (0xEA); kept over reset().
  void setIdentification(std::uint8_t version, std::uint8_t revision);
  // Fault: host writes to 0xE2 are lost, the register keeps its value.
  void setForgetRegisterE2(bool on) { forgetE2_ = on; }

  // The slave line the frames run on (borrowed; null: no slave answers).
  void attachLine(Kq4Line* line) { line_ = line; }

  // Host access through the adapter; both bring the chip up to date first.
  std::uint8_t read(std::uint8_t address);
  void write(std::uint8_t address, std::uint8_t value);

  // Power-on state (the adapter's reset packages).
  void reset();

  // What the host would read, without running due automatic frames.
  std::uint8_t peek(std::uint8_t address);

  // Automatic frames (AGS). runDueFrames runs the frames whose time has come
  // and calls onFrame after each; of more than maxFrames due frames only the
  // newest maxFrames run. Without a reporter only the newest due frame runs.
  bool automaticFramesRunning() const { return agsRunning_; }
  void runDueFrames(const std::function<void()>& onFrame, std::size_t maxFrames = SIZE_MAX);

  // Inspection and test controls.
  const Kq4RegisterImage& image() const { return regs_; }
  Kq4RegisterImage settledImage();
  std::uint32_t field(std::string_view label);
  std::uint8_t revision() const { return regs_[reg::revision]; }
  // Each stream package's long-header word: the number of the newest streamed
  // frame. Streamed frames are numbered from 0 on without gaps, over reset() too;
  // frames not streamed (single frames, INIT, frames before a stream) take none.
  std::uint32_t frameCounter() const { return frameCounter_; }
  // The number the next streamed frame carries.
  void setNextStreamFrame(std::uint32_t number) { nextStreamFrame_ = number; }
  // A frame lost on the way: after `frames` more streamed frames one number is left out.
  void loseStreamFrameAfter(std::uint32_t frames) { lossCountdown_ = frames; }
  // While a frame runs: the number it is streamed under; empty for other frames.
  const std::optional<std::uint32_t>& streamedFrame() const { return streamedFrame_; }
  std::uint32_t busyMisuseCount() const { return busyMisuse_; }
  const std::vector<std::pair<std::uint8_t, std::uint8_t>>& writeLog() const { return writeLog_; }
  void clearWriteLog() { writeLog_.clear(); }
  std::uint8_t lastCommandAnswer() const { return commandAnswer_; }
  std::uint16_t lastCommandAcknowledge() const { return commandAcknowledge_; }
  // Frames with HOLDCDM set that the register engine ran (revision above 3).
  std::uint32_t holdCdmAccesses() const { return holdCdmAccesses_; }
  // Fault: INSTR and INIT never finish (a hung chip).
  void setHung(bool hung) { hung_ = hung; }
  // Fault: no slave answers, whatever the line says; the slaves see no frame.
  void setNoAnswer(bool on) { noAnswer_ = on; }
  // Fault: every automatic frame reports nAGSERR 0.
  void forceAgsError(bool on) { forceAgsError_ = on; }
  // Seconds one frame takes with the current configuration.
  double frameSeconds() const;
  double masterClockHz() const;
  // Automatic-frame rate in Hz; 0 for none, infinity for as fast as possible.
  double frameRateHz() const;

 private:
  struct Pending {
    std::uint64_t doneNs = 0;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> results;  // applied when done
    std::uint8_t busyInstruction = 0;  // F4 bits that read back while running
    bool active = false;
  };

  void settle();
  void instruction(std::uint8_t value);
  void startSingleFrame(std::uint8_t instr);
  void startInit();
  void startControlCommunication();
  // CFGCH1 selects SSI for the line.
  bool ssiLine() const;
  void finishAfter(double seconds, std::uint8_t busyBits);

  // One frame on the line; fills `out` with the registers it changes.
  bool frame(CdmChoice cdm, std::vector<std::pair<std::uint8_t, std::uint8_t>>& out);
  std::size_t bitsPerFrame() const;
  double periodSeconds() const;
  void runAutomaticFrame();
  std::uint32_t takeStreamNumber();
  void applyResults(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& results);

  Kq4Clock clock_;
  Kq4Line* line_ = nullptr;
  Kq4RegisterImage regs_{};
  Pending pending_;
  bool agsRunning_ = false;
  bool agsError_ = false;
  std::uint64_t agsStartNs_ = 0;
  std::uint64_t agsFramesRun_ = 0;
  std::uint32_t frameCounter_ = 0;
  std::uint32_t nextStreamFrame_ = 0;
  std::optional<std::uint32_t> lossCountdown_;
  std::optional<std::uint32_t> streamedFrame_;
  bool noAnswer_ = false;
  std::uint32_t idleCdmFrames_ = 0;
  double lastLineDelay_ = 0.0;  // consecutive frames with CDM 0
  std::uint32_t busyMisuse_ = 0;
  std::uint32_t holdCdmAccesses_ = 0;
  std::uint8_t commandAnswer_ = 0;
  std::uint16_t commandAcknowledge_ = 0;
  bool hung_ = false;
  bool forceAgsError_ = false;
  bool forgetE2_ = false;
  std::uint8_t version_ = kq4Version;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> writeLog_;

};

}  // namespace sim::kq4u
