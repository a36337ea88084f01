#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "foundation/BitVector.h"

namespace {

BitVector fromWords(std::vector<uint64_t> words, uint32_t size) {
    BitVector v;
    v.words = std::move(words);
    v.size = size;
    return v;
}

// Both invariants: ceil(size / 64) words, nothing set at or above size.
::testing::AssertionResult keepsInvariants(const BitVector& v) {
    if (v.words.size() != (v.size + 63u) / 64u) {
        return ::testing::AssertionFailure() << v.words.size() << " words for size " << v.size;
    }
    if (v.size % 64 != 0 && (v.words.back() >> (v.size % 64)) != 0) {
        return ::testing::AssertionFailure() << "bits above size " << v.size << " are set";
    }
    return ::testing::AssertionSuccess();
}

TEST(BitVectorResize, GrowEmptyToElevenGivesOneZeroWord) {
    BitVector v;
    EXPECT_TRUE(v.words.empty());
    v.resize(11, false);
    EXPECT_EQ(v.size, 11u);
    EXPECT_EQ(v.words, std::vector<uint64_t>{0});
}

TEST(BitVectorResize, GrowWithFillSetsExactlyTheNewBits) {
    BitVector v = fromWords({0x5}, 3);
    v.resize(64, true);  // a multiple of 64: last word whole, not masked away
    EXPECT_EQ(v.words, std::vector<uint64_t>{0xFFFFFFFFFFFFFFFDull});
    v = fromWords({0x5}, 3);
    v.resize(130, true);
    EXPECT_EQ(v.words, (std::vector<uint64_t>{0xFFFFFFFFFFFFFFFDull, ~0ull, 0x3}));
    EXPECT_TRUE(keepsInvariants(v));
    v.resize(140, false);
    EXPECT_EQ(v.words.back(), 0x3u);
    EXPECT_TRUE(keepsInvariants(v));
}

TEST(BitVectorResize, ShrinkDropsWordsAndClearsBitsAtTheNewEnd) {
    BitVector v = fromWords({~0ull, 0x3F}, 70);
    v.resize(64);
    EXPECT_EQ(v.words, std::vector<uint64_t>{~0ull});
    v.resize(11);
    EXPECT_EQ(v.words, std::vector<uint64_t>{0x7FF});
    v.resize(0);
    EXPECT_TRUE(v.words.empty());
    EXPECT_EQ(v.size, 0u);
    v.resize(0);  // same size: nothing happens
    EXPECT_EQ(v, BitVector());
}

TEST(BitVectorGet, SixteenBitsFromAnyPosition) {
    // bits 60..63 = 1010, bits 64..69 = 101011
    const BitVector v = fromWords({0xA00000000000BEEFull, 0x2B}, 70);
    EXPECT_EQ(v.get(0), 0xBEEF);
    EXPECT_EQ(v.get(60), 0x2BA);  // only the 10 remaining bits, upper bits 0
    EXPECT_EQ(v.get(69), 0x1);
    EXPECT_EQ(v.get(70), 0);
    EXPECT_EQ(v.get(1000), 0);
    EXPECT_EQ(v.get(56), 0x2BA0);  // across the word boundary
    EXPECT_EQ((v.get<uint64_t, 64>(0)), 0xA00000000000BEEFull);
    EXPECT_EQ((v.get<uint64_t, 64>(6)), 0xAE800000000002FBull);
    EXPECT_EQ((BitVector().get<uint64_t, 64>(0)), 0u);
}

TEST(BitVectorSetBits, ThirtyTwoBitsAtFiftySpanTwoWords) {
    BitVector v(128);
    v._setBits<uint32_t, 32>(50, 0x89ABCDEFu, 32);
    // low 14 bits (0x0DEF) at 50..63, the upper 18 bits (0x226AF) at 64..81
    EXPECT_EQ(v.words, (std::vector<uint64_t>{0x37BC000000000000ull, 0x226AFull}));
    EXPECT_EQ((v.get<uint32_t, 32>(50)), 0x89ABCDEFu);
}

TEST(BitVectorSetBits, KeepsNeighbouringBitsAtWordEdges) {
    BitVector v(128);
    v.resize(0);
    v.resize(128, true);
    v._setBits<uint8_t, 8>(0, 0x00, 8);
    v._setBits<uint8_t, 8>(60, 0x00, 8);
    v._setBits<uint8_t, 8>(127, 0x00, 1);
    EXPECT_EQ(v.words, (std::vector<uint64_t>{0x0FFFFFFFFFFFFF00ull, 0x7FFFFFFFFFFFFFF0ull}));
    v._setBits<uint8_t, 8>(63, 0xFF, 1);  // bit 63 only: the value's upper bits are not written
    EXPECT_EQ(v.words[0], 0x8FFFFFFFFFFFFF00ull);
    EXPECT_EQ(v.words[1], 0x7FFFFFFFFFFFFFF0ull);
    v._setBits<uint32_t, 32>(4, 0xFFFFFFFFu, 0);  // count 0 writes nothing
    EXPECT_EQ(v.words[0], 0x8FFFFFFFFFFFFF00ull);
}

TEST(BitVectorSetBits, OutsideTheVectorRaisesAndWritesNothing) {
    BitVector v(70);
    EXPECT_THROW((v._setBits<uint32_t, 32>(60, 0xFFFFFFFFu, 32)), std::out_of_range);  // 60 + 32 > 70
    EXPECT_THROW((v._setBits<uint8_t, 8>(70, 0xFF, 1)), std::out_of_range);
    EXPECT_THROW((v._setBits<uint8_t, 8>(0, 0xFF, 9)), std::out_of_range);  // wider than the value type
    EXPECT_EQ(v, BitVector(70));
    EXPECT_THROW(v.setBit(70, true), std::out_of_range);
    EXPECT_THROW(static_cast<void>(v.getBit(70)), std::out_of_range);
    EXPECT_EQ(v, BitVector(70));
}

TEST(BitVectorSetBits, AppendGrowsThenWrites) {
    BitVector v;
    for (const uint8_t byte : {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11}) {
        v.appendBits<uint8_t>(byte, 8);  // the drivers' register-by-register assembly
    }
    EXPECT_EQ(v.size, 72u);
    EXPECT_EQ(v.words, (std::vector<uint64_t>{0xF0DEBC9A78563412ull, 0x11}));
    EXPECT_THROW(v.appendBits<uint8_t>(1, 9), std::out_of_range);
    EXPECT_EQ(v.size, 72u);
}

TEST(BitVectorShift, RightByTheSizeOrMoreClearsAndKeepsTheSize) {
    for (const uint32_t n : {70u, 71u, 500u}) {
        BitVector v = fromWords({~0ull, 0x3F}, 70);
        v >>= n;
        EXPECT_EQ(v, BitVector(70)) << n;
    }
    BitVector v = fromWords({0x1, 0x20}, 70);  // bits 0 and 69
    v >>= 69;
    EXPECT_EQ(v, fromWords({0x1}, 1));
}

TEST(BitVectorShift, RightMovesBitsDownWordWise) {
    BitVector v = fromWords({0xFEDCBA9876543210ull, 0x0123456789ABCDEFull, 0x5}, 131);
    BitVector zero = v;
    zero >>= 0;
    EXPECT_EQ(zero, v);
    BitVector one = v;
    one >>= 1;
    EXPECT_EQ(one, fromWords({0xFF6E5D4C3B2A1908ull, 0x8091A2B3C4D5E6F7ull, 0x2}, 130));
    BitVector word = v;
    word >>= 64;
    EXPECT_EQ(word, fromWords({0x0123456789ABCDEFull, 0x5}, 67));
    BitVector more = v;
    more >>= 68;
    EXPECT_EQ(more, fromWords({0x50123456789ABCDEull}, 63));
}

TEST(BitVectorShift, LeftGrowsAndLosesNothing) {
    BitVector v = fromWords({0x2AB}, 10);
    v <<= 64;
    EXPECT_EQ(v, fromWords({0, 0x2AB}, 74));

    BitVector empty;
    empty <<= 5;
    EXPECT_EQ(empty, BitVector(5));

    BitVector same = fromWords({0x2AB}, 10);
    same <<= 0;
    EXPECT_EQ(same, fromWords({0x2AB}, 10));

    BitVector edge = fromWords({0x8000000000000001ull}, 64);
    edge <<= 1;
    EXPECT_EQ(edge, fromWords({0x2, 0x1}, 65));

    BitVector far = fromWords({0xF000000000000003ull}, 64);
    far <<= 130;
    EXPECT_EQ(far, fromWords({0, 0, 0xC00000000000000Cull, 0x3}, 194));
}

TEST(BitVectorXor, LongerOperandGrowsWithZerosFirst) {
    BitVector v = fromWords({0xFF}, 8);
    v ^= fromWords({0x0F, 0x1}, 65);
    EXPECT_EQ(v, fromWords({0xF0, 0x1}, 65));
}

TEST(BitVectorXor, ShorterOperandChangesOnlyTheLowWords) {
    BitVector v = fromWords({0xFF, 0xABCD}, 80);
    v ^= fromWords({0x0F}, 4);
    EXPECT_EQ(v, fromWords({0xF0, 0xABCD}, 80));
    BitVector self = v;
    self ^= self;
    EXPECT_EQ(self, BitVector(80));
}

TEST(BitVectorRange, SetAndResetExactlyTheRange) {
    BitVector v(128);
    v.operateRange(3, 8, BitVector::rangeOperationSetBlockPartial, BitVector::rangeOperationSetBlockFull);
    EXPECT_EQ(v.words, (std::vector<uint64_t>{0x7F8, 0}));  // bits 3..10, bit 10 included

    BitVector w(128);
    w.operateRange(60, 10, BitVector::rangeOperationSetBlockPartial, BitVector::rangeOperationSetBlockFull);
    EXPECT_EQ(w.words, (std::vector<uint64_t>{0xF000000000000000ull, 0x3F}));

    BitVector x(200);
    x.operateRange(60, 140, BitVector::rangeOperationSetBlockPartial, BitVector::rangeOperationSetBlockFull);
    EXPECT_EQ(x.words, (std::vector<uint64_t>{0xF000000000000000ull, ~0ull, ~0ull, 0xFF}));
    x.operateRange(64, 128, BitVector::rangeOperationResetBlockPartial, BitVector::rangeOperationResetBlockFull);
    EXPECT_EQ(x.words, (std::vector<uint64_t>{0xF000000000000000ull, 0, 0, 0xFF}));

    int partialCalls = 0;
    int fullCalls = 0;
    BitVector y(128);
    y.operateRange(
        0, 128, [&](uint64_t word, uint32_t, uint32_t) { ++partialCalls; return word; },
        [&](uint64_t word) { ++fullCalls; return ~word; });
    EXPECT_EQ(partialCalls, 0);  // word-aligned range: whole words only
    EXPECT_EQ(fullCalls, 2);
    y.operateRange(5, 0, BitVector::rangeOperationResetBlockPartial, BitVector::rangeOperationResetBlockFull);
    EXPECT_EQ(y.words, (std::vector<uint64_t>{~0ull, ~0ull}));
}

TEST(BitVectorRange, OutsideTheVectorRaisesAndChangesNothing) {
    BitVector v(70);
    EXPECT_THROW(
        v.operateRange(60, 11, BitVector::rangeOperationSetBlockPartial, BitVector::rangeOperationSetBlockFull),
        std::out_of_range);
    EXPECT_THROW(v.operateRange(0xFFFFFFFFu, 2, BitVector::rangeOperationSetBlockPartial,
                                BitVector::rangeOperationSetBlockFull),
                 std::out_of_range);
    EXPECT_EQ(v, BitVector(70));
}

// Random operations against a plain bit model.
class BitModel {
public:
    explicit BitModel(const BitVector& v) {
        for (uint32_t i = 0; i < v.size; ++i) {
            bits.push_back(v.getBit(i));
        }
    }
    std::vector<bool> bits;
};

TEST(BitVectorModel, RandomOperationsMatchABitByBitModel) {
    std::mt19937 random(20240611u);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    BitVector v;
    std::vector<bool> model;
    for (int step = 0; step < 4000; ++step) {
        switch (below(6)) {
            case 0: {
                const uint32_t n = below(260);
                const bool fill = below(2) != 0;
                v.resize(n, fill);
                model.resize(n, fill);
                break;
            }
            case 1: {
                if (v.size == 0) break;
                const uint32_t p = below(v.size);
                const uint32_t c = std::min<uint32_t>(below(33), v.size - p);
                const auto value = static_cast<uint32_t>(random());
                v._setBits<uint32_t, 32>(p, value, c);
                for (uint32_t i = 0; i < c; ++i) model[p + i] = ((value >> i) & 1u) != 0;
                break;
            }
            case 2: {
                const uint32_t n = below(140);
                v <<= n;
                model.insert(model.begin(), n, false);
                break;
            }
            case 3: {
                const uint32_t n = below(v.size + 20);
                v >>= n;
                if (n >= model.size()) {
                    std::fill(model.begin(), model.end(), false);
                } else if (n > 0) {
                    model.erase(model.begin(), model.begin() + n);
                }
                break;
            }
            case 4: {
                BitVector other(below(200));
                std::vector<bool> otherModel(other.size);
                for (uint32_t i = 0; i < other.size; ++i) {
                    otherModel[i] = below(2) != 0;
                    other.setBit(i, otherModel[i]);
                }
                v ^= other;
                if (otherModel.size() > model.size()) model.resize(otherModel.size(), false);
                for (size_t i = 0; i < otherModel.size(); ++i) model[i] = model[i] != otherModel[i];
                break;
            }
            default: {
                const uint32_t p = below(v.size + 20);
                uint16_t expected = 0;
                for (uint32_t i = 0; i < 16 && p + i < model.size(); ++i) {
                    expected = static_cast<uint16_t>(expected | (model[p + i] ? 1u << i : 0u));
                }
                ASSERT_EQ(v.get(p), expected) << "step " << step;
                break;
            }
        }
        if (v.size > 2000) {
            v.resize(100);
            model.resize(100);
        }
        ASSERT_TRUE(keepsInvariants(v)) << "step " << step;
        ASSERT_EQ(BitModel(v).bits, model) << "step " << step;
    }
}

}  // namespace
