#pragma once
// Request packets of the USBIO adapter protocol, built for the tests.

#include <cstdint>
#include <utility>
#include <vector>

namespace usbiotest {

using Bytes = std::vector<std::uint8_t>;

// The line model's default slave on chip channel 0: ENSENS with SDLEN 25, CRC-6 0x43 inverted.
constexpr std::uint8_t kChannelSdlen26 = 0x40 | 25;
constexpr std::uint8_t kChannelCrc6Inverted = 0x80 | (0x43 >> 1);
constexpr std::uint8_t kClock2MHz = 0x04;

// 2n, 0x00, command, 0x1F, the pairs, FF FF FF FF.
inline Bytes request(std::uint8_t command, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& pairs) {
    Bytes bytes{static_cast<std::uint8_t>(2 * pairs.size()), 0x00, command, 0x1F};
    for (const auto& [address, value] : pairs) {
        bytes.push_back(address);
        bytes.push_back(value);
    }
    bytes.insert(bytes.end(), 4, 0xFF);
    return bytes;
}

}  // namespace usbiotest
