#pragma once

// The KQ4U/KQ5U adapter's package protocol in front of the KQ4 chip model:
// OUT bytes in, 64-byte IN packets out. Knows nothing of USB beyond packet
// sizes, so it is tested without the emulator; Kq4uDevice plugs it in.
//
// Replies (read, write) are cut into 64-byte packets with a short last one, so
// each reply ends an IN transfer. A multi-cycle request while automatic frames
// run starts the stream: first the adapter's two stale 512-byte blocks (1024
// zero bytes), then one long-header package per automatic frame, packed into
// full packets, until the automatic frames stop. The long header's word is
// the chip's frame counter: the number of the streamed frame.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "sim/kq4u/Kq4Chip.h"
#include "sim/kq4u/Kq4uPackage.h"

namespace sim::kq4u {

// The adapter flags the host sends with every package.
struct Kq4uControlFlags {
  bool byte2Bit0 = false;
  bool byte3Bit3 = false;
  bool byte3Bit4 = false;
  bool ttl = false;
};

class Kq4uAdapter {
 public:
  explicit Kq4uAdapter(Kq4Chip& chip);

  // One OUT transfer; returns the bytes taken (fewer under the short-OUT fault).
  std::size_t receiveOut(const std::uint8_t* data, std::size_t length);
  // The next IN packet (at most 64 bytes), if one is ready.
  std::optional<std::vector<std::uint8_t>> takeInPacket();
  bool streaming() const { return streaming_; }

  // What the host sent and what it was answered, whole packages.
  const std::vector<OutPackage>& outPackages() const { return outLog_; }
  const std::vector<std::vector<std::uint8_t>>& replies() const { return replyLog_; }
  void clearLogs();
  Kq4uControlFlags lastFlags() const { return flags_; }
  std::uint32_t streamPackages() const { return streamPackages_; }
  std::uint32_t rejectedOutBytes() const { return rejectedOutBytes_; }

  // Faults, each for the next replies (read and write answers).
  void dropReplies(unsigned count) { dropReplies_ = count; }
  // Cut the next reply into short packets at these offsets (each ends a transfer).
  void splitNextReply(std::vector<std::size_t> offsets) { splitOffsets_ = std::move(offsets); }
  // Bytes sent, as packets of their own, right before the next reply.
  void injectBeforeNextReply(std::vector<std::uint8_t> bytes);
  void corruptNextEndMarker() { corruptEndMarker_ = true; }
  // After this many more IN bytes the device is gone (mid-package if it falls
  // there); onUnplug is called at that moment.
  void unplugAfterInBytes(std::size_t bytes, std::function<void()> onUnplug);
  // The next OUT transfer takes only this many bytes.
  void shortenNextOut(std::size_t accepted) { shortOut_ = accepted; }

 private:
  void handle(const OutPackage& p);
  void reply(std::vector<std::uint8_t> package);
  void queuePackets(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> cuts);
  void pumpStream(std::size_t maxFrames);
  void flushStream();
  void stopStreamIfIdle();
  void streamFrame();
  std::size_t streamPackageSize() const;
  RegisterPairs readPairs(const RegisterPairs& request);

  Kq4Chip& chip_;
  std::vector<std::uint8_t> outBuffer_;
  bool lastOutChunkFull_ = false;
  std::deque<std::vector<std::uint8_t>> inPackets_;
  std::vector<std::uint8_t> streamBytes_;
  RegisterPairs streamRequest_;
  std::uint8_t streamByte2_ = 0;
  std::uint8_t streamByte3_ = 0;
  bool streaming_ = false;

  std::vector<OutPackage> outLog_;
  std::vector<std::vector<std::uint8_t>> replyLog_;
  Kq4uControlFlags flags_;
  std::uint32_t streamPackages_ = 0;
  std::uint32_t rejectedOutBytes_ = 0;

  unsigned dropReplies_ = 0;
  std::vector<std::size_t> splitOffsets_;
  std::vector<std::uint8_t> inject_;
  bool corruptEndMarker_ = false;
  std::optional<std::size_t> unplugBudget_;
  std::function<void()> onUnplug_;
  std::optional<std::size_t> shortOut_;
};

}  // namespace sim::kq4u
