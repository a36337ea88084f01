/*
 * Checks two CRC entry points against fixed results and against a slow reference division:
 * calculateCRC, which takes and returns BitVectors, and biss::calculateCRC, which takes plain
 * numbers plus a final XOR. The fixed cases come first and cover start values, zero or empty data
 * and refused polynomials. Further down, randomVector builds inputs, bitsOf turns BitVectors into
 * plain bit lists, and referenceCrc divides those lists one bit at a time. The random generators
 * have fixed seeds, so the order of the draws decides which inputs are tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/BitVector.h"
#include "foundation/Crc.h"
#include "tests/foundation/ExceptionMessage.h"

namespace {

using qzx_test::messageOf;

TEST(Crc, WorkedExampleOfPolynomial0x43) {
    const BitVector data = BitVector::fromValue(0xA5, 8);
    const BitVector crc = calculateCRC(BitVector::fromValue(0x43, 7), data, BitVector::fromValue(0, 6));
    EXPECT_EQ(crc, BitVector::fromValue(0x26, 6));  // 100110
    // The last argument is XORed onto the six-bit remainder: 100110 with 0x3F becomes 011001,
    // which is 0x19. With 0 the remainder comes back as it is.
    EXPECT_EQ(biss::calculateCRC(0x43, data, 0, 0x3F), 0x19);
    EXPECT_EQ(biss::calculateCRC(0x43, data, 0, 0), 0x26);
}

TEST(Crc, ControlFrameCrcOfCommandHeaders) {
    // 11-bit header: bit 10 = 0 (command), bits 9..2 the slave mask reversed, bits 1..0 the command;
    // CRC with 0x13 (5 bits), start 0 (4 bits), then XOR 0xF.
    struct Case {
        uint8_t mask;
        uint8_t command;
        uint8_t crc;
    };
    constexpr Case cases[] = {{0x00, 0, 0xF}, {0x00, 1, 0xC}, {0x00, 2, 0x9}, {0x01, 0, 0x2}, {0xFF, 3, 0x9}};
    const BitVector polynomial = BitVector::fromValue(0x13, 5);
    const BitVector start = BitVector::fromValue(0, 4);
    for (const Case& c : cases) {
        uint32_t header = c.command & 3u;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            // Mask bit 0 lands at header bit 9 and mask bit 7 at bit 2. Mask 0x01 with command 0
            // gives header 0x200, whose remainder is 0xD, and 0xD XOR 0xF is the 0x2 in the table.
            header |= ((c.mask >> bit) & 1u) << (9 - bit);
        }
        const BitVector data = BitVector::fromValue(header, 11);
        BitVector crc = calculateCRC(polynomial, data, start);
        crc ^= BitVector::fromValue(0xF, 4);
        EXPECT_EQ(crc.get(0), c.crc) << int(c.mask) << " " << int(c.command);
        EXPECT_EQ(biss::calculateCRC(0x13, data, 0, 0xF), c.crc);
    }
}

TEST(Crc, EmptyOrZeroDataAndStartValues) {
    const BitVector polynomial = BitVector::fromValue(0x43, 7);
    // Without data the start value is ignored: the result is six zero bits, not the 0x3F passed
    // in.
    EXPECT_EQ(calculateCRC(polynomial, BitVector(), BitVector::fromValue(0x3F, 6)), BitVector(6));
    EXPECT_EQ(calculateCRC(polynomial, BitVector(8), BitVector()), BitVector(6));
    // Zero data with a start value is divided normally: (1 * x^8) mod (x^6 + x + 1) = x^3 + x^2.
    EXPECT_EQ(calculateCRC(polynomial, BitVector(8), BitVector::fromValue(1, 6)), BitVector::fromValue(0xC, 6));
    EXPECT_EQ(biss::calculateCRC(0x43, BitVector(8), 1, 0), 0xC);
    EXPECT_EQ(biss::calculateCRC(0x43, BitVector(), 0x3F, 0x3F), 0x3F);  // n zero bits, then the final XOR
}

TEST(Crc, StartBitsAtOrAboveTheWidthHaveNoEffect) {
    const BitVector data = BitVector::fromValue(0xA5, 8);
    // The polynomial has degree 6, so the start value has six usable bits. 0x40 is bit 6: over 8
    // data bits it would sit at dividend bit 14, while the division begins at bit 8 + 6 - 1 = 13
    // and does not read it.
    EXPECT_EQ(biss::calculateCRC(0x43, data, 0x40, 0), biss::calculateCRC(0x43, data, 0, 0));
    EXPECT_EQ(biss::calculateCRC(0x43, data, 0xFFC0, 0x3F), 0x19);
    EXPECT_EQ(calculateCRC(BitVector::fromValue(0x43, 7), data, BitVector::fromValue(0xFFFFFFC0ull, 200)),
              BitVector::fromValue(0x26, 6));
    // Zero bits above the polynomial's top bit do not count.
    EXPECT_EQ(calculateCRC(BitVector::fromValue(0x43, 100), data, BitVector()), BitVector::fromValue(0x26, 6));
}

TEST(Crc, PolynomialBelowDegreeOneIsRefused) {
    const BitVector data = BitVector::fromValue(0xA5, 8);
    EXPECT_EQ(messageOf<std::runtime_error>([&] { calculateCRC(BitVector::fromValue(1, 1), data, BitVector()); }),
              "polynomial < 2 bit");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { calculateCRC(BitVector::fromValue(1, 40), data, BitVector()); }),
              "polynomial < 2 bit");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { calculateCRC(BitVector(), data, BitVector()); }), "polynomial < 2 bit");
    // The data is empty here too, yet the exception is expected, so the polynomial check has to
    // run before the shortcut that returns zeros for empty data.
    EXPECT_EQ(messageOf<std::runtime_error>([&] { calculateCRC(BitVector(9), BitVector(), BitVector()); }),
              "polynomial < 2 bit");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { biss::calculateCRC(1, data, 0, 0); }), "polynomial < 2 bit");
    EXPECT_EQ(messageOf<std::runtime_error>([&] { biss::calculateCRC(0, data, 0, 0); }), "polynomial < 2 bit");
    EXPECT_EQ(biss::calculateCRC(0x3, data, 0, 0), 0);  // x + 1: parity of 0xA5 (four ones)
    EXPECT_EQ(biss::calculateCRC(0x3, BitVector::fromValue(0x7, 3), 0, 0), 1);
}

TEST(Crc, WidePolynomialGivesOnlyTheLowSixteenBits) {
    // x^20 + x^3 + 1 over the 32 bits of 0xDEADBEEF with start 0xFFFF: remainder 0x371CB.
    const BitVector data = BitVector::fromValue(0xDEADBEEF, 32);
    // The number version returns 16 bits, so the top of the 20-bit remainder is lost: 0x371CB
    // becomes 0x71CB, and XOR 0xFFFF turns that into 0x8E34. The BitVector version keeps all 20
    // bits.
    EXPECT_EQ(biss::calculateCRC(0x100009, data, 0xFFFF, 0), 0x71CB);
    EXPECT_EQ(biss::calculateCRC(0x100009, data, 0xFFFF, 0xFFFF), 0x8E34);
    EXPECT_EQ(calculateCRC(BitVector::fromValue(0x100009, 21), data, BitVector::fromValue(0xFFFF, 16)),
              BitVector::fromValue(0x371CB, 20));
}

TEST(Crc, SixtyFourBitFrame) {
    const BitVector frame = BitVector::fromValue(0x0123456789ABCDEFull, 64);
    EXPECT_EQ(biss::calculateCRC(0x43, frame, 0, 0), 0x09);
}

TEST(Crc, MostSignificantSetBit) {
    using qarn::crc::mostSignificantSetBit;
    // Positions count from 1, so 0x43, whose highest set bit is bit 6, gives 7. Zero has no set
    // bit but yields 1 as well, so the result cannot tell 0 from 1.
    EXPECT_EQ(mostSignificantSetBit(0u), 1u);
    EXPECT_EQ(mostSignificantSetBit(1u), 1u);
    EXPECT_EQ(mostSignificantSetBit(2u), 2u);
    EXPECT_EQ(mostSignificantSetBit(3u), 2u);
    EXPECT_EQ(mostSignificantSetBit(0x43u), 7u);
    EXPECT_EQ(mostSignificantSetBit(0x80000000u), 32u);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_EQ((mostSignificantSetBit<unsigned int, 32>(0xFFFFFFFFu)), 32u);
}

// The definition, bit by bit: dividend E = (D << n) ^ (S << L), the divisor's top bit walking down
// from L + n - 1 to n, the low n bits of E left over.
std::vector<bool> referenceCrc(const std::vector<bool>& polynomial, const std::vector<bool>& data,
                               const std::vector<bool>& start) {
    // Index i of a list holds the bit of weight 2^i. n becomes the index of the highest set bit
    // and stays -1 for an empty or all-zero polynomial, so the test n < 1 below covers that case
    // together with degree 0.
    int n = -1;
    for (size_t i = polynomial.size(); i-- > 0;) {
        if (polynomial[i]) {
            n = static_cast<int>(i);
            break;
        }
    }
    if (n < 1) {
        throw std::runtime_error("polynomial < 2 bit");
    }
    const size_t width = static_cast<size_t>(n);
    const size_t length = data.size();
    bool anyData = false;
    for (const bool b : data) anyData = anyData || b;
    // With no data the division loop would not run and the start bits would come back as the
    // remainder, so this case must return zeros here. For zero data without a start value the
    // division would give zeros anyway.
    if (length == 0 || (!anyData && start.empty())) {
        return std::vector<bool>(width, false);
    }
    // A start value longer than the degree needs more room than length + width. Its upper bits are
    // stored so that the indexing stays in range, but the division starts below them.
    std::vector<bool> e(std::max(length + width, start.size() + length), false);
    for (size_t i = 0; i < length; ++i) e[i + width] = data[i];
    for (size_t i = 0; i < start.size(); ++i) e[i + length] = e[i + length] != start[i];
    // i stops at width, which is at least 1, so the unsigned index cannot wrap below 0.
    for (size_t i = length + width - 1; i >= width; --i) {
        if (e[i]) {
            // Step j = width meets the polynomial's top bit and clears e[i]; the other steps touch
            // lower bits, so a position already passed stays 0. Example: polynomial 0x3 over data
            // 111 gives the dividend 1110; i = 3 leaves 0010, i = 2 is skipped, i = 1 leaves 0001,
            // so the CRC is 1.
            for (size_t j = 0; j <= width; ++j) e[i - width + j] = e[i - width + j] != polynomial[j];
        }
    }
    e.resize(width);
    return e;
}

std::vector<bool> bitsOf(const BitVector& v) {
    std::vector<bool> bits;
    for (uint32_t i = 0; i < v.size; ++i) bits.push_back(v.getBit(i));
    return bits;
}

// Draws one number per bit, from bit 0 up. The generator comes in by reference so that successive
// calls continue one sequence; a copy would repeat the same bits.
BitVector randomVector(std::mt19937& random, uint32_t size) {
    BitVector v(size);
    for (uint32_t i = 0; i < size; ++i) v.setBit(i, (random() & 1u) != 0);
    return v;
}

TEST(Crc, MatchesTheBitByBitDefinitionOnRandomInput) {
    std::mt19937 random(0xC0FFEEu);
    for (uint32_t width = 1; width <= 32; ++width) {
        for (uint32_t length = 0; length <= 200; ++length) {
            BitVector polynomial = randomVector(random, width + 1 + static_cast<uint32_t>(random() % 3));
            // A set bit here fixes the degree at exactly width. The up to two bits above it are
            // cleared next, so the vector may be longer than its polynomial.
            polynomial.setBit(width, true);
            for (uint32_t i = width + 1; i < polynomial.size; ++i) polynomial.setBit(i, false);
            const BitVector data = randomVector(random, length);
            // empty start, one shorter than the width, the width, and longer than the width
            const uint32_t startSizes[] = {0, width - 1, width, width + 1 + static_cast<uint32_t>(random() % 70)};
            const BitVector start = randomVector(random, startSizes[random() % 4]);

            const BitVector crc = calculateCRC(polynomial, data, start);
            ASSERT_EQ(crc.size, width);
            ASSERT_EQ(bitsOf(crc), referenceCrc(bitsOf(polynomial), bitsOf(data), bitsOf(start)))
                << "width " << width << " length " << length << " start " << start.size;

            if (width > 31) {
                continue;  // a 32-bit polynomial number reaches degree 31 at most
            }
            const auto poly32 = static_cast<uint32_t>(polynomial.get<uint64_t, 64>(0));
            const auto start16 = static_cast<uint16_t>(random());
            const auto final16 = static_cast<uint16_t>(random());
            // Both 16-bit numbers are cut to the CRC's width: width 6 keeps their low six bits,
            // width 20 keeps all 16.
            const uint32_t cut = width < 16 ? width : 16;
            BitVector expected = calculateCRC(polynomial, data, BitVector::fromValue(start16, cut));
            expected ^= BitVector::fromValue(final16, cut);
            ASSERT_EQ(biss::calculateCRC(poly32, data, start16, final16), expected.get(0))
                << "width " << width << " length " << length;
        }
    }
}

// Degrees above 31 do not fit a 32-bit polynomial number, so just the BitVector version is
// compared here. The start value has 0 to 199 bits and can be shorter or longer than the width.
TEST(Crc, WidePolynomialsMatchTheDefinition) {
    std::mt19937 random(7u);
    for (const uint32_t width : {33u, 63u, 64u, 65u, 100u, 130u}) {
        for (const uint32_t length : {0u, 1u, 7u, 64u, 65u, 199u}) {
            BitVector polynomial = randomVector(random, width + 1);
            polynomial.setBit(width, true);
            const BitVector data = randomVector(random, length);
            const BitVector start = randomVector(random, static_cast<uint32_t>(random() % 200));
            ASSERT_EQ(bitsOf(calculateCRC(polynomial, data, start)),
                      referenceCrc(bitsOf(polynomial), bitsOf(data), bitsOf(start)))
                << "width " << width << " length " << length;
        }
    }
}

TEST(Crc, AlternatingPolynomialsGiveStableResults) {
    // Several polynomials in turn, more than are kept prepared at once.
    const BitVector frame = BitVector::fromValue(0x0123456789ABCDEFull, 64);
    // 0x43 stands at both ends, so its second result is computed after five other polynomials have
    // been used.
    const uint32_t polynomials[] = {0x43, 0x13, 0x25, 0x107, 0x11021, 0x3, 0x43};
    std::vector<uint16_t> first;
    for (const uint32_t p : polynomials) first.push_back(biss::calculateCRC(p, frame, 0, 0));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(polynomials); ++i) {
            EXPECT_EQ(biss::calculateCRC(polynomials[i], frame, 0, 0), first[i]);
        }
    }
    // The rounds above compare with whatever the first pass returned; these two checks tie that
    // pass to a known value.
    EXPECT_EQ(first.front(), 0x09);
    EXPECT_EQ(first.back(), 0x09);
}

}  // namespace
