#pragma once
// CRCs as a BiSS-C slave computes them on its own side of the line: a shift register
// fed most significant bit first. Kept apart from the master's code on purpose, so the
// model checks the master instead of agreeing with it by construction.

#include <cstdint>

namespace biss_sim {

// 4-bit control CRC (x^4 + x + 1, start 0, sent inverted) of the low `count` bits of
// `bits`, the highest of them sent first.
uint8_t controlCrc(uint32_t bits, unsigned count);

// CRC of the low `count` bits of `bits` (highest first) with a polynomial that includes
// its top bit (0x43 is CRC-6), the register loaded with the start value, the result
// XORed with `postXor`; both cut to the CRC width. A polynomial below 2 gives 0.
uint16_t dataCrc(uint32_t polynomial, uint64_t bits, unsigned count, uint16_t start, uint16_t postXor);

// Index of the top set bit of a polynomial: its CRC width (0 for 0 and 1).
unsigned crcWidth(uint32_t polynomial);

}  // namespace biss_sim
