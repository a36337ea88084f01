#pragma once
// The single-cycle data channel of one modelled slave: what it puts on the line in every
// frame after the start bit and the CDS bit.

#include <cstdint>
#include <vector>

namespace biss_sim {

// Layout on the line, first bit first: position (positionBits, MSB first, Gray coded when
// grayEncoding), then the error bit nE and the warning bit nW when present (both active
// low), then the CRC (MSB first). The CRC covers position and nE/nW, so a master
// configures its data length as dataLength() and its CRC with the same polynomial, start
// value and post-XOR.
struct DataChannelConfig {
    unsigned positionBits = 24;
    bool errorBit = true;
    bool warningBit = true;
    uint32_t crcPolynomial = 0x43;  // top bit included; 0: no CRC
    uint16_t crcStart = 0;
    uint16_t crcPostXor = 0x3F;     // only the low CRC-width bits count
    bool grayEncoding = false;

    unsigned dataLength() const {
        return positionBits + (errorBit ? 1u : 0u) + (warningBit ? 1u : 0u);
    }
};

// One slave's channel in one frame, as the master receives it.
struct ChannelFrame {
    uint64_t data = 0;     // the data field, its last bit on the line at bit 0
    unsigned dataLength = 0;
    uint16_t crc = 0;      // the CRC as sent (post-XOR applied), its last bit at bit 0
    unsigned crcWidth = 0;

    // The channel's bits in line order: data MSB first, then CRC MSB first.
    std::vector<bool> bits() const;
};

}  // namespace biss_sim
