#pragma once
// CRC as the remainder of most-significant-first polynomial division over bit vectors.
//
// The data's highest bit is divided first. For a polynomial P of degree n, data D
// of L bits and start value S the CRC is ((D * x^n) + (S mod x^n) * x^L) mod P,
// n bits wide; empty data gives n zero bits.

#include <cstdint>

#include "foundation/BitVector.h"

// Raises std::runtime_error "polynomial < 2 bit" when the polynomial has no set bit above bit 0.
BitVector calculateCRC(const BitVector& polynomial, const BitVector& data, const BitVector& start);

namespace biss {

using ::calculateCRC;

// CRC in the form of the BiSS frame parameters: width = degree of polynomial; start value and
// final exclusive-or cut to that width; the low 16 bits of the result.
uint16_t calculateCRC(uint32_t polynomial, const BitVector& data, uint16_t start, uint16_t finalXor);

}  // namespace biss

namespace qarn::crc {

// 1-based position of the highest set bit; 1 for 0 and 1.
template <typename T = unsigned int, unsigned int W = 32u>
constexpr unsigned int mostSignificantSetBit(T x) {
    unsigned int bits = 0;
    for (unsigned int i = 0; i < W; ++i) {
        if (((x >> i) & 1u) != 0) {
            bits = i + 1;
        }
    }
    return bits == 0 ? 1u : bits;
}

}  // namespace qarn::crc
