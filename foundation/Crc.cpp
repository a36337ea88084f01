/*
 * Computes CRC remainders with a left-shifting register that takes the data from its highest bit
 * down. Both public functions find the polynomial's degree, cut the operands to that width and
 * call divide, which keeps the register left-aligned in 64 bits; degrees above 64 go to divideWide
 * instead. divide takes short data bit by bit and longer data by bytes, through tables cached per
 * thread and so not shared between threads.
 */
#include "foundation/Crc.h"

#include <array>
#include <stdexcept>

namespace {

// A 64-bit value must not be shifted by 64, so that width is handled apart.
constexpr uint64_t lowMask(uint32_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// Index of the highest set bit, or -1 when none is set.
int64_t highestSetBit(const BitVector& v) {
    for (size_t k = v.words.size(); k-- > 0;) {
        const uint64_t w = v.words[k];
        // clzll is undefined for 0. With words {0, 1}, k = 1 gives 64 + 63 - 63 = 64.
        if (w != 0) {
            return static_cast<int64_t>(k * 64 + 63 - static_cast<size_t>(__builtin_clzll(w)));
        }
    }
    return -1;
}

bool anyBitSet(const BitVector& v) { return highestSetBit(v) >= 0; }

// One bit through the shift register, left-aligned: register bit 63 is x^(n-1).
inline uint64_t shiftBit(uint64_t reg, uint64_t alignedPolynomial, uint64_t bit) {
    const uint64_t feedback = (reg >> 63) ^ bit;
    // 0 - feedback is all ones for 1 and zero for 0, so it masks the polynomial without a branch.
    // The x^n term is the bit shifted out and is not stored.
    return (reg << 1) ^ (alignedPolynomial & (uint64_t{0} - feedback));
}

struct ByteTable {
    uint64_t alignedPolynomial = 0;
    std::array<uint64_t, 256> entries{};
};

// Entry i is what a register with i in its top byte becomes after eight zero bits.
void buildTable(ByteTable& table, uint64_t alignedPolynomial) {
    table.alignedPolynomial = alignedPolynomial;
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t reg = i << 56;
        for (int b = 0; b < 8; ++b) {
            reg = shiftBit(reg, alignedPolynomial, 0);
        }
        table.entries[i] = reg;
    }
}

// A few polynomials are in use at a time (frame CRCs, the control CRC); tables are kept per thread.
const ByteTable& tableFor(uint64_t alignedPolynomial) {
    constexpr size_t slots = 4;
    thread_local std::array<ByteTable, slots> tables{};
    thread_local std::array<bool, slots> used{};
    thread_local size_t next = 0;
    for (size_t i = 0; i < slots; ++i) {
        // The aligned value alone is the key: x^4+x+1 and x^8+x^5+x^4 both align to 0x3 in the top
        // four bits and share a table.
        if (used[i] && tables[i].alignedPolynomial == alignedPolynomial) {
            return tables[i];
        }
    }
    // Slots are refilled in turn, so a returned reference holds until the fourth later build on
    // this thread.
    const size_t slot = next;
    next = (next + 1) % slots;
    buildTable(tables[slot], alignedPolynomial);
    used[slot] = true;
    return tables[slot];
}

// Data this short is cheaper bit by bit than looking up a table.
constexpr uint32_t tableThresholdBits = 24;

// Remainder for a degree n of 1 to 64: polynomial and start hold their low n bits.
uint64_t divide(uint64_t polynomialLow, uint32_t n, const BitVector& data, uint64_t startLow) {
    const uint32_t length = data.size;
    if (length == 0) {
        return 0;
    }
    if (data.words.size() < BitVector::wordCount(length)) {
        throw std::out_of_range("BitVector: bit range outside the vector");
    }
    const uint32_t align = 64 - n;
    const uint64_t alignedPolynomial = polynomialLow << align;
    uint64_t reg = startLow << align;

    if (length < tableThresholdBits) {
        for (uint32_t i = length; i-- > 0;) {
            reg = shiftBit(reg, alignedPolynomial, (data.words[i / 64] >> (i % 64)) & 1u);
        }
        return reg >> align;
    }

    // The odd bits go first, so that no later byte spans two words: length 29 takes bits 28 to 24
    // singly, then the bytes at 16, 8 and 0.
    const uint32_t leading = length % 8;
    for (uint32_t i = length; i-- > length - leading;) {
        reg = shiftBit(reg, alignedPolynomial, (data.words[i / 64] >> (i % 64)) & 1u);
    }
    const ByteTable& table = tableFor(alignedPolynomial);
    for (uint32_t byte = (length - leading) / 8; byte-- > 0;) {
        const uint32_t bit = byte * 8;
        const uint64_t value = (data.words[bit / 64] >> (bit % 64)) & 0xFFu;
        reg = (reg << 8) ^ table.entries[static_cast<size_t>((reg >> 56) ^ value)];
    }
    return reg >> align;
}

// Degrees above 64: the same shift register held in a bit vector.
BitVector divideWide(const BitVector& polynomial, uint32_t n, const BitVector& data, const BitVector& start) {
    BitVector low = polynomial;
    low.resize(n);
    BitVector reg = start;
    reg.resize(n);
    for (uint32_t i = data.size; i-- > 0;) {
        const bool feedback = reg.getBit(n - 1) != data.getBit(i);
        reg <<= 1;
        reg.resize(n);
        if (feedback) {
            reg ^= low;
        }
    }
    return reg;
}

}  // namespace

BitVector calculateCRC(const BitVector& polynomial, const BitVector& data, const BitVector& start) {
    const int64_t degree = highestSetBit(polynomial);
    if (degree < 1) {
        throw std::runtime_error("polynomial < 2 bit");
    }
    const auto n = static_cast<uint32_t>(degree);
    // A zero register fed zeros stays zero. The polynomial is checked before this, so a bad one
    // raises even for empty data.
    if (data.size == 0 || (start.size == 0 && !anyBitSet(data))) {
        return BitVector(n);
    }
    if (n > 64) {
        return divideWide(polynomial, n, data, start);
    }
    const uint64_t polynomialLow = polynomial.get<uint64_t, 64>(0) & lowMask(n);
    const uint64_t startLow = start.get<uint64_t, 64>(0) & lowMask(n);
    return BitVector::fromValue(divide(polynomialLow, n, data, startLow), n);
}

namespace biss {

uint16_t calculateCRC(uint32_t polynomial, const BitVector& data, uint16_t start, uint16_t finalXor) {
    // 0x43 has its highest bit at position 7, so the width is 6 and the low part 0x03. Polynomials
    // 0 and 1 both give width 0.
    const uint32_t width = qarn::crc::mostSignificantSetBit<unsigned int, 32>(polynomial) - 1;
    if (width < 1) {
        throw std::runtime_error("polynomial < 2 bit");
    }
    const uint64_t mask = lowMask(width);
    const uint64_t remainder = divide(polynomial & mask, width, data, start & mask);
    return static_cast<uint16_t>((remainder ^ (finalXor & mask)) & 0xFFFFu);
}

}  // namespace biss
