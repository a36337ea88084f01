#pragma once

// The KQ4U package format as the adapter sees it: OUT packages from the host
// are parsed, IN packages to the host are built.
//
//   OUT: [2 x pairs] [0] [mode<<4 | 0x04 | multi<<1 | flag] [control] pairs... FF FF FF FF
//   IN:  [2 x pairs - 1] [0] [mode<<4 | 0x04 | long<<1 | flag] [control] ([32-bit word])
//        pairs... FF FF FF FF

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sim::kq4u {

using RegisterPairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

enum class PackageKind {
  read,          // mode 1
  write,         // mode 2
  multiCycle,    // mode 9, long-header replies
  firstReset,    // control byte bits 6 and 5
  secondReset,   // control byte bit 6
  reconnect,     // control byte bit 5
  unknownMode,
};

constexpr std::size_t maxOutPackage = 196;
constexpr std::size_t usbPacketSize = 64;

struct OutPackage {
  std::vector<std::uint8_t> bytes;  // the package as received
  PackageKind kind = PackageKind::unknownMode;
  std::uint8_t byte2 = 0;
  std::uint8_t byte3 = 0;
  RegisterPairs pairs;

  bool ttl() const { return (byte3 & 0x80) != 0; }
};

// Looks at the front of the OUT byte stream.
struct OutParse {
  enum class Result { incomplete, package, garbage } result = Result::incomplete;
  std::size_t size = 0;  // bytes the package (or the garbage) takes
  OutPackage package;
};
OutParse parseOutPackage(const std::uint8_t* data, std::size_t length);

// An IN package: byte 0 = 2 x pairs - 1, the long header carries `word`
// most significant byte first.
std::vector<std::uint8_t> buildInPackage(std::uint8_t byte2, std::uint8_t byte3,
                                         const RegisterPairs& pairs,
                                         std::optional<std::uint32_t> word = std::nullopt);

// An OUT package as the host would send it (for tests and fault injection).
std::vector<std::uint8_t> buildOutPackage(std::uint8_t byte2, std::uint8_t byte3,
                                          const RegisterPairs& pairs);

}  // namespace sim::kq4u
