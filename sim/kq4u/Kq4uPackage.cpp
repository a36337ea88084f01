/*
 * Translates between raw bytes and packages framed by a four-byte header and four 0xFF bytes. The
 * parser keeps no state and looks only at the front of the buffer, so its caller keeps incomplete
 * bytes, calls again with more, and otherwise removes the reported size. The builders differ in
 * the length byte and in the optional word.
 */
#include "sim/kq4u/Kq4uPackage.h"

#include <algorithm>

namespace sim::kq4u {

namespace {
constexpr std::uint8_t endMarkerByte = 0xFF;
constexpr std::size_t headerSize = 4;
constexpr std::size_t markerSize = 4;

struct ModeKind {
  unsigned mode;
  PackageKind kind;
};
constexpr ModeKind modeKinds[] = {
    {1, PackageKind::read}, {2, PackageKind::write}, {9, PackageKind::multiCycle}};

// The control bits outrank the mode: byte 3 of 0x61 is a first reset whatever byte 2 says. Without
// them, the high nibble decides, so 0x95 gives mode 9.
PackageKind kindOf(std::uint8_t byte2, std::uint8_t byte3) {
  const bool bit6 = (byte3 & 0x40) != 0;
  const bool bit5 = (byte3 & 0x20) != 0;
  if (bit6) return bit5 ? PackageKind::firstReset : PackageKind::secondReset;
  if (bit5) return PackageKind::reconnect;
  for (const ModeKind& m : modeKinds) {
    if (m.mode == (byte2 >> 4u)) return m.kind;
  }
  return PackageKind::unknownMode;
}
}  // namespace

OutParse parseOutPackage(const std::uint8_t* d, std::size_t m) {
  OutParse p;
  if (m < headerSize) return p;
  const std::size_t size = headerSize + d[0] + markerSize;
  // Byte 1 is 0, byte 2 has bit 2 and byte 3 bit 0 set, and the pairs are whole.
  if ((d[0] & 1u) != 0 || d[1] != 0 || (d[2] & 0x04) == 0 || (d[3] & 0x01) == 0 ||
      size > maxOutPackage) {
    // A bad header leaves no length to rely on, so all buffered bytes count as garbage. A bad end
    // marker further down costs only that package's size.
    p.result = OutParse::Result::garbage;
    p.size = m;
    return p;
  }
  if (m < size) return p;
  p.size = size;
  if (!std::all_of(d + size - markerSize, d + size, [](std::uint8_t b) { return b == endMarkerByte; })) {
    p.result = OutParse::Result::garbage;
    return p;
  }
  p.result = OutParse::Result::package;
  p.package.bytes.assign(d, d + size);
  p.package.byte2 = d[2];
  p.package.byte3 = d[3];
  p.package.kind = kindOf(d[2], d[3]);
  for (std::size_t i = headerSize; i + 1 < headerSize + d[0]; i += 2) {
    p.package.pairs.emplace_back(d[i], d[i + 1]);
  }
  return p;
}

std::vector<std::uint8_t> buildInPackage(std::uint8_t byte2, std::uint8_t byte3,
                                         const RegisterPairs& pairs,
                                         std::optional<std::uint32_t> word) {
  std::vector<std::uint8_t> out;
  out.reserve(8 + 2 * pairs.size() + markerSize);
  // One pair gives 1 and three give 5; the word is not counted. At least one pair is expected, as
  // none would wrap to 255.
  out.push_back(static_cast<std::uint8_t>(2 * pairs.size() - 1));
  out.push_back(0);
  // Bit 1 follows the presence of the word, whatever the caller passed in byte2.
  out.push_back(static_cast<std::uint8_t>(word ? byte2 | 0x02 : byte2 & ~0x02));
  out.push_back(byte3);
  if (word) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(*word >> shift));
  }
  for (const auto& [a, v] : pairs) {
    out.push_back(a);
    out.push_back(v);
  }
  out.insert(out.end(), markerSize, endMarkerByte);
  return out;
}

std::vector<std::uint8_t> buildOutPackage(std::uint8_t byte2, std::uint8_t byte3,
                                          const RegisterPairs& pairs) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 * pairs.size()), 0, byte2, byte3};
  for (const auto& [a, v] : pairs) {
    out.push_back(a);
    out.push_back(v);
  }
  out.insert(out.end(), markerSize, endMarkerByte);
  return out;
}

}  // namespace sim::kq4u
