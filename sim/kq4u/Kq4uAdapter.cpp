/*
 * Acts as the USB adapter in front of the chip: OUT bytes are cut into packages, each package is
 * carried out on the chip, and answers wait as IN packets until the host takes them. Automatic
 * frames travel the same way, but gather in a stream buffer that is filled when the host polls an
 * empty queue or sends a package. Replies flush that buffer first, so streamed frames stay ahead
 * of the answer that follows them. The one-shot test faults act on these same paths.
 */
#include "sim/kq4u/Kq4uAdapter.h"

#include <algorithm>

#include "sim/kq4u/BoundedLog.h"

namespace sim::kq4u {

namespace {
constexpr std::size_t staleBlocksBytes = 1024;  // two 512-byte blocks ahead of a stream
constexpr std::size_t streamFifoBytes = 4096;
constexpr std::size_t streamBacklogAtRequest = 1024;
constexpr std::uint8_t statusAddress = reg::status;

// Mode goes into the high nibble and bit 0 is copied from the request: mode 1 with request byte
// 0x01 gives 0x15.
std::uint8_t replyByte2(unsigned mode, std::uint8_t requestByte2) {
  return static_cast<std::uint8_t>((mode << 4) | 0x04 | (requestByte2 & 0x01));
}

bool lists(const RegisterPairs& pairs, std::uint8_t address) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == address; });
}
}  // namespace

Kq4uAdapter::Kq4uAdapter(Kq4Chip& chip) : chip_(chip) {}

void Kq4uAdapter::clearLogs() {
  outLog_.clear();
  replyLog_.clear();
}

// Repeated calls add up, and the bytes wait until a reply is really sent; a dropped reply does not
// use them up.
void Kq4uAdapter::injectBeforeNextReply(std::vector<std::uint8_t> bytes) {
  inject_.insert(inject_.end(), bytes.begin(), bytes.end());
}

// The count starts with the next packet taken, so packets already queued count too.
void Kq4uAdapter::unplugAfterInBytes(std::size_t bytes, std::function<void()> onUnplug) {
  unplugBudget_ = bytes;
  onUnplug_ = std::move(onUnplug);
}

std::size_t Kq4uAdapter::receiveOut(const std::uint8_t* data, std::size_t length) {
  // The short transfer applies once; the caller learns from the return value how much was
  // accepted.
  const std::size_t taken = shortOut_ ? std::min(*shortOut_, length) : length;
  shortOut_.reset();
  // A transfer that ended short ended its package: what is left of it is dropped.
  if (!outBuffer_.empty() && !lastOutChunkFull_) {
    rejectedOutBytes_ += static_cast<std::uint32_t>(outBuffer_.size());
    outBuffer_.clear();
  }
  outBuffer_.insert(outBuffer_.end(), data, data + taken);
  // A full packet may continue in the next transfer, so an incomplete package is kept over the
  // call only in that case.
  lastOutChunkFull_ = taken == usbPacketSize;
  for (;;) {
    const OutParse p = parseOutPackage(outBuffer_.data(), outBuffer_.size());
    if (p.result == OutParse::Result::incomplete) break;
    if (p.result == OutParse::Result::garbage) {
      rejectedOutBytes_ += static_cast<std::uint32_t>(p.size);
    }
    outBuffer_.erase(outBuffer_.begin(), outBuffer_.begin() + static_cast<std::ptrdiff_t>(p.size));
    if (p.result == OutParse::Result::package) handle(p.package);
  }
  return taken;
}

// Uses peek so that collecting the values runs no further automatic frame and the pairs all show
// the same moment. Status is added at the end unless the request already lists it.
RegisterPairs Kq4uAdapter::readPairs(const RegisterPairs& request) {
  RegisterPairs out;
  out.reserve(request.size() + 1);
  for (const auto& p : request) out.emplace_back(p.first, chip_.peek(p.first));
  if (!lists(request, statusAddress)) out.emplace_back(statusAddress, chip_.peek(statusAddress));
  return out;
}

void Kq4uAdapter::handle(const OutPackage& p) {
  appendToLog(outLog_, p);
  flags_ = Kq4uControlFlags{(p.byte2 & 0x01) != 0, (p.byte3 & 0x08) != 0, (p.byte3 & 0x10) != 0,
                            p.ttl()};
  // Frames already due are streamed before the package acts, so a write cannot change what they
  // report. With 22-byte stream packages at most 1024 / 22 = 46 of them run here.
  if (streaming_) pumpStream(std::max<std::size_t>(1, streamBacklogAtRequest / streamPackageSize()));
  switch (p.kind) {
    case PackageKind::read: {
      chip_.read(statusAddress);  // brings the chip up to date
      const RegisterPairs values = readPairs(p.pairs);
      stopStreamIfIdle();
      reply(buildInPackage(replyByte2(1, p.byte2), p.byte3, values));
      break;
    }
    case PackageKind::write: {
      RegisterPairs values;
      for (const auto& [a, v] : p.pairs) chip_.write(a, v);
      // Read back only after the whole package is written, so each value shows the effect of all
      // the writes.
      for (const auto& pair : p.pairs) values.emplace_back(pair.first, chip_.peek(pair.first));
      values.emplace_back(statusAddress, chip_.peek(statusAddress));
      // The write may have switched the automatic frames off; the stream then ends before the
      // reply is queued.
      stopStreamIfIdle();
      reply(buildInPackage(replyByte2(2, p.byte2), p.byte3, values));
      break;
    }
    case PackageKind::multiCycle:
      // What the old stream still holds goes out before its request is replaced. Without automatic
      // frames running no new stream starts, and the host gets no reply either way.
      flushStream();
      streaming_ = false;
      if (chip_.automaticFramesRunning()) {
        chip_.runDueFrames(nullptr);  // frames before the request are not reported
        streamRequest_ = p.pairs;
        streamByte2_ = replyByte2(9, p.byte2);
        streamByte3_ = p.byte3;
        streamBytes_.assign(staleBlocksBytes, 0);
        streaming_ = true;
      }
      break;
    // Drops everything queued for the host but leaves the chip alone; the second reset package is
    // the one that resets it.
    case PackageKind::firstReset:
      streaming_ = false;
      streamBytes_.clear();
      inPackets_.clear();
      break;
    case PackageKind::secondReset:
      chip_.reset();
      break;
    case PackageKind::reconnect:
      streaming_ = false;
      streamBytes_.clear();
      inPackets_.clear();
      break;
    case PackageKind::unknownMode:
      break;
  }
}

void Kq4uAdapter::reply(std::vector<std::uint8_t> package) {
  // Flushing comes before the drop check, so losing a reply does not lose streamed frames.
  flushStream();
  if (dropReplies_ > 0) {
    --dropReplies_;
    return;
  }
  if (corruptEndMarker_) {
    package.back() = 0xFE;
    corruptEndMarker_ = false;
  }
  // The log keeps the package as sent, with a changed last byte but without injected bytes.
  appendToLog(replyLog_, package);
  std::vector<std::uint8_t> bytes = std::move(inject_);
  inject_.clear();
  bytes.insert(bytes.end(), package.begin(), package.end());
  // Split offsets count from the first injected byte, not from the start of the package.
  queuePackets(bytes, std::move(splitOffsets_));
  splitOffsets_.clear();
}

// Each segment between two cut offsets goes out as its own transfer: full
// packets, then a short one (a zero-length one when the segment fills its last).
void Kq4uAdapter::queuePackets(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> cuts) {
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(bytes.size());
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    const std::size_t to = std::min(cut, bytes.size());
    // Skips cuts at 0, duplicates and cuts past the end: 700 bytes with cuts 300, 300 and 900
    // become segments of 300 and 400.
    if (to <= from) continue;
    for (std::size_t at = from; at < to; at += usbPacketSize) {
      inPackets_.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + usbPacketSize, to)));
    }
    if ((to - from) % usbPacketSize == 0) inPackets_.emplace_back();
    from = to;
  }
}

// Must match what streamFrame builds, including the status pair readPairs adds: four registers
// without status give 12 + 2 * 5 = 22 bytes.
std::size_t Kq4uAdapter::streamPackageSize() const {
  return 12 + 2 * (streamRequest_.size() + (lists(streamRequest_, statusAddress) ? 0 : 1));
}

// Runs right after each frame, while the chip's registers and frame counter still belong to it.
void Kq4uAdapter::streamFrame() {
  const std::vector<std::uint8_t> package =
      buildInPackage(streamByte2_, streamByte3_, readPairs(streamRequest_), chip_.frameCounter());
  streamBytes_.insert(streamBytes_.end(), package.begin(), package.end());
  ++streamPackages_;
}

void Kq4uAdapter::pumpStream(std::size_t maxFrames) {
  if (!streaming_) return;
  chip_.runDueFrames([this] { streamFrame(); }, maxFrames);
}

// Sends the tail as a transfer of its own, so a reply queued next starts in a fresh packet.
void Kq4uAdapter::flushStream() {
  if (streamBytes_.empty()) return;
  queuePackets(streamBytes_, {});
  streamBytes_.clear();
}

void Kq4uAdapter::stopStreamIfIdle() {
  if (streaming_ && !chip_.automaticFramesRunning()) {
    streaming_ = false;
    flushStream();
  }
}

std::optional<std::vector<std::uint8_t>> Kq4uAdapter::takeInPacket() {
  if (inPackets_.empty() && streaming_) {
    const std::size_t packageSize = streamPackageSize();
    const std::size_t room = streamFifoBytes > streamBytes_.size() ? streamFifoBytes - streamBytes_.size() : 0;
    // Fills the remaining FIFO room: behind the 1024 leading bytes, 3072 / 22 = 139 frames at
    // most. The minimum of 1 keeps the stream moving when no package fits.
    pumpStream(std::max<std::size_t>(1, room / packageSize));
    // While streaming only whole packets leave; the tail waits for more frames.
    std::size_t at = 0;
    for (; at + usbPacketSize <= streamBytes_.size(); at += usbPacketSize) {
      inPackets_.emplace_back(streamBytes_.begin() + static_cast<std::ptrdiff_t>(at),
                              streamBytes_.begin() + static_cast<std::ptrdiff_t>(at + usbPacketSize));
    }
    streamBytes_.erase(streamBytes_.begin(), streamBytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // No value means nothing to read, whereas an empty vector is a zero-length packet that ends a
  // transfer.
  if (inPackets_.empty()) return std::nullopt;
  std::vector<std::uint8_t> packet = std::move(inPackets_.front());
  inPackets_.pop_front();
  if (unplugBudget_) {
    // The packet that reaches the budget is cut to it and still delivered, unless nothing is left
    // of it. Budget, queue and streaming are cleared before the callback, so it already finds the
    // adapter unplugged.
    if (packet.size() >= *unplugBudget_) {
      packet.resize(*unplugBudget_);
      unplugBudget_.reset();
      inPackets_.clear();
      streaming_ = false;
      if (onUnplug_) onUnplug_();
      if (packet.empty()) return std::nullopt;
    } else {
      *unplugBudget_ -= packet.size();
    }
  }
  return packet;
}

}  // namespace sim::kq4u
