#pragma once
// The value of a slave in a single-cycle frame as the layer reports it: the lowest 64 bits of
// its data, its Gray-coded bit range converted to binary.

#include <cstdint>

#include "biss/SingleCycleDataFrame.h"

namespace biss_2wq {

// Gray code to binary: each bit the exclusive-or of itself and every bit above it.
constexpr uint64_t binaryOfGray(uint64_t gray) {
    for (unsigned int shift = 1; shift < 64; shift <<= 1) {
        gray ^= gray >> shift;
    }
    return gray;
}

// The low count bits set; all 64 from 64 on.
constexpr uint64_t lowBits(uint64_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// value >> shift; a field placed above the 64 bits reported reads 0.
constexpr uint64_t shiftedDown(uint64_t value, uint64_t shift) { return shift >= 64 ? 0 : value >> shift; }

// Bits lower..upper of value converted from Gray code, for lower < upper. Bits above 63 are not
// in the value, so a range reaching past them ends at bit 63.
constexpr uint64_t withGrayRangeConverted(uint64_t value, uint32_t lower, uint32_t upper) {
    if (lower >= upper || lower > 63) {
        return value;
    }
    const unsigned int width = (upper > 63 ? 63u : upper) - lower + 1;
    const uint64_t mask = lowBits(width);
    const uint64_t gray = (value >> lower) & mask;
    return (value & ~(mask << lower)) | (binaryOfGray(gray) << lower);
}

static_assert(withGrayRangeConverted(0x6, 0, 3) == 0x4);
static_assert(withGrayRangeConverted(0x6, 3, 3) == 0x6);
static_assert(withGrayRangeConverted(0x8000000000000000u, 0, 63) == ~uint64_t{0});
static_assert(shiftedDown(~uint64_t{0}, 64) == 0 && shiftedDown(0xABCDEF, 8) == 0xABCD);

inline uint64_t valueOf(const biss::SingleCycleDataFrame::DataChannel& channel, uint32_t grayLower,
                        uint32_t grayUpper) {
    return withGrayRangeConverted(channel.data.get<uint64_t>(0), grayLower, grayUpper);
}

}  // namespace biss_2wq
