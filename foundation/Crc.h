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
    static_assert(W >= 1 && W <= 64, "at most 64 bits");
    const uint64_t mask = W >= 64 ? ~uint64_t{0} : (uint64_t{1} << W) - 1;
    const uint64_t bits = static_cast<uint64_t>(x) & mask;
    return bits == 0 ? 1u : 64u - static_cast<unsigned int>(__builtin_clzll(bits));
}

}  // namespace qarn::crc
