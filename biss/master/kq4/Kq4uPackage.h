#pragma once
// The KQ4U adapter's package format: header bytes, end marker, framing of the
// IN stream and the layout of multi-cycle requests. Pure functions over bytes,
// so that the controller only moves packages and the format is testable alone.

#include "foundation/ChipRegister.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace biss::master::controller::kq4u_usb_controller {

// Package mode in the high nibble of header byte 2.
enum class BissControlMode : unsigned char { Read = 1, Write = 2, MultiCycleRead = 9 };

inline constexpr unsigned char OUT_ENDPOINT = 0x02;
inline constexpr unsigned char IN_ENDPOINT = 0x81;
inline constexpr int INTERFACE_NUMBER = 0;
inline constexpr int ALTERNATE_SETTING = 1;
inline constexpr unsigned int OUT_TIMEOUT_MS = 100;
inline constexpr unsigned int PACKAGE_WAIT_MS = 100;
inline constexpr std::size_t MAX_OUT_PACKAGE_SIZE = 196;
inline constexpr std::size_t RECEIVE_BUFFER_SIZE = 1024;
inline constexpr std::size_t MAX_REGISTERS_PER_PACKAGE = 24;
inline constexpr unsigned int MULTI_CYCLE_BLOCK = 512;
inline constexpr unsigned int MULTI_CYCLE_SKIPPED_BYTES = 1024;
inline constexpr unsigned char STATUS_REGISTER = 0xF0;
inline constexpr unsigned char END_MARKER_BYTE = 0xFF;
inline constexpr std::size_t END_MARKER_SIZE = 4;
inline constexpr std::size_t SHORT_HEADER_SIZE = 4;
inline constexpr std::size_t LONG_HEADER_SIZE = 8;

// The adapter flags that travel in every package header.
struct ControlFlags {
    bool ttlEnabled = false;
    bool byte2Bit0 = true;
    bool byte3Bit3 = true;
    bool byte3Bit4 = true;
};

enum class PackageKind { ReadRequest, WriteRequest, MultiCycleRequest, FirstReset, SecondReset, Reconnect };

unsigned char headerByte2(PackageKind kind, ControlFlags const& flags);
unsigned char headerByte3(PackageKind kind, ControlFlags const& flags);

using RegisterPair = std::pair<unsigned char, unsigned char>;

// A complete OUT package: 4-byte header, the pairs, FF FF FF FF.
std::vector<unsigned char> buildOutPackage(PackageKind kind, ControlFlags const& flags,
                                           std::vector<RegisterPair> const& pairs);

// Sizes of the IN package whose header starts at d; d must hold at least 3 bytes.
struct PackageLayout {
    std::size_t payloadLength;    // L = d[0] + 1
    std::size_t headerLength;     // 8 with the extended-header bit, else 4
    std::size_t endMarkerOffset;  // E = H + L
    std::size_t size;             // S = E + 4
};
PackageLayout layoutOf(unsigned char const* d);

unsigned char modeNibble(unsigned char const* d);  // d must hold at least 3 bytes
bool hasExtendedHeader(unsigned char const* d);     // d must hold at least 3 bytes

// True when d[offset..offset+3] lie inside the m bytes and are all 0xFF.
bool hasEndMarkerAt(unsigned char const* d, std::size_t m, std::size_t offset);

// The big-endian word of an 8-byte header; d must hold at least 8 bytes.
std::uint32_t extendedHeaderWord(unsigned char const* d);

// Takes the pairs of a complete package into the map (a repeated address keeps its
// first value) and, for an 8-byte header, its word as the map's extra word.
void decodePackage(unsigned char const* d, PackageLayout const& layout,
                   chip::RegisterMap<unsigned char, unsigned char>& registers);

// Size of a broken package at the front of d (0: intact or still arriving). Broken
// bytes are dropped up to the first FF FF FF FF run, but a whole package that ends
// at that run is kept.
std::size_t firstUncompletedPackageSize(unsigned char const* d, std::size_t m);

// The request pairs and reply size of a multi-cycle read (replies padded to
// 32..512 bytes so that whole replies fill the adapter's IN blocks).
struct MultiCycleRequest {
    std::vector<unsigned char> requestAddresses;  // in request order, fill included
    std::size_t replyPairs;                       // w
    std::size_t replySize;                        // P
};
MultiCycleRequest planMultiCycleRequest(std::vector<unsigned char> const& addresses);

// How a burst of `frames` replies of `replySize` bytes is fetched.
struct MultiCycleTransfers {
    std::size_t repliesPerBlock;   // q
    std::size_t reads;             // r
    std::size_t blockSize;         // B
    unsigned int transferTimeoutMs;
};
MultiCycleTransfers planMultiCycleTransfers(std::size_t replySize, unsigned int frames, double framePeriod,
                                            std::uint32_t timeoutMs);

// The replies of a burst in the received block: the adapter's first 1024 bytes and a
// broken package behind them are skipped, packages of another mode or size too; at
// most `frames` maps. A matching package cut short or without its end marker raises
// biss::exception::CommunicationFailed.
std::vector<chip::RegisterMap<unsigned char, unsigned char>> parseMultiCycleBlock(unsigned char const* d,
                                                                                  std::size_t received,
                                                                                  std::size_t replyPairs,
                                                                                  unsigned int frames);

}  // namespace biss::master::controller::kq4u_usb_controller
