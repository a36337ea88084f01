#pragma once
// MPSSE command bytes shared by the SPI master and its frame series.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace usb::mpsse {

constexpr unsigned char kSetClockDivisor = 0x86;
constexpr unsigned char kLoopbackOff = 0x85;
// Opcode bases of the clocking commands; the mode adds 5 (mode 0) or 0 (mode 2).
constexpr unsigned char kBytesOutIn = 0x30;
constexpr unsigned char kBytesOut = 0x10;
constexpr unsigned char kBytesIn = 0x20;
constexpr unsigned char kBitsOut = 0x12;
// Idle clocks of gaps between frames, in both modes.
constexpr unsigned char kGapBytes = 0x11;
constexpr unsigned char kGapBits = 0x13;

constexpr uint32_t kMaxCommandBytes = 65536;
// One byte command and one bit command: the longest gap sent as one command.
constexpr uint32_t kMaxIdleClocks = kMaxCommandBytes * 8 + 7;

// floor(clocks) for an idle time; nothing for negative or undefined times.
// A gap longer than one command carries throws std::invalid_argument.
inline uint32_t idleClocks(double clocks) {
    const double whole = std::floor(clocks);
    if (!(whole > 0.0)) {
        return 0;
    }
    if (!(whole <= static_cast<double>(kMaxIdleClocks))) {
        throw std::invalid_argument("SPI idle gap too long");
    }
    return static_cast<uint32_t>(whole);
}

inline uint32_t idleCommandLength(uint32_t clocks) {
    return (clocks >= 8 ? clocks / 8 + 3 : 0) + (clocks % 8 != 0 ? 3 : 0);
}

// Byte command with clocks / 8 zero bytes, then a bit command for the rest.
inline void appendIdleClocks(std::vector<unsigned char>& out, uint32_t clocks,
                             unsigned char byteOpcode, unsigned char bitOpcode) {
    const uint32_t bytes = clocks / 8;
    const uint32_t bits = clocks % 8;
    if (bytes >= 1) {
        out.push_back(byteOpcode);
        out.push_back(static_cast<unsigned char>((bytes - 1) & 0xFF));
        out.push_back(static_cast<unsigned char>(((bytes - 1) >> 8) & 0xFF));
        out.insert(out.end(), bytes, 0x00);
    }
    if (bits >= 1) {
        out.push_back(bitOpcode);
        out.push_back(static_cast<unsigned char>(bits - 1));
        out.push_back(0x00);
    }
}

}  // namespace usb::mpsse
