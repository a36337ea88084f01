/*
 * Pins down a 64-bit value kept as two 32-bit words together with a bit count, covering
 * arithmetic, shifts, bit fields, comparisons and texts. The bit count normally is the position of
 * the highest set bit plus one, and 1 for zero, but a left shift and the binary-text setter leave
 * it as it was. It decides how many digits a text gets when no width is asked for, while
 * comparisons ignore it. Fields are named by their top bit and their width.
 */
#include "qzx/datalib/UL64Class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

// Expected state of a value. The bit count is listed separately because it cannot always be
// derived from the two words.
struct Word64 {
    uint32_t high;
    uint32_t low;
    uint32_t bitCount;
};

void expectValue(const UL64Class& value, const Word64& expected, const std::string& what) {
    EXPECT_EQ(value.ulGetValueH(), expected.high) << what;
    EXPECT_EQ(value.ulGetValueL(), expected.low) << what;
    EXPECT_EQ(value.ulGetBitCount(), expected.bitCount) << what;
}

// Builds a value whose bit count differs from what its words imply. bitCount has to be 1 to 64,
// since a larger one would shift by 32 or more.
UL64Class withBitCount(uint32_t high, uint32_t low, uint32_t bitCount) {
    // The binary-text setter keeps the bit count: set it through a value, then load the text.
    UL64Class value(0u, 0u);
    if (bitCount > 1) {
        // A single set bit at bitCount - 1 yields that count: 5 sets 0x10 in the low word, 33 sets
        // bit 0 of the high word. For 1 nothing is needed, as zero already counts as 1.
        value.vSetValue(bitCount > 32 ? 1u << (bitCount - 33) : 0u, bitCount > 32 ? 0u : 1u << (bitCount - 1));
    }
    // All 64 digits are passed, so the text replaces the marker bit entirely and just its count
    // remains.
    value.vSetValue(UL64Class::strBin2Str(high, low, 64, true));
    return value;
}

TEST(UL64Class, EdgeCasesOfArithmeticShiftsFieldsAndTexts) {
    struct Case {
        const char* what;
        std::function<UL64Class()> make;
        Word64 expected;
    };
    // Each case builds its value in a function, so changes made in several steps fit in one table.
    // Adding INT32_MIN is an edge case because its magnitude has no int32_t form: 2^32 - 2^31 must
    // leave 0x80000000. Shifting 0xF0000000:00000001 left by 4 gives 0x10 but keeps the count of
    // 64. In the text "1x1 2" the three characters that are not 1 still take up a digit each,
    // giving 10100, or 0x14.
    const Case cases[] = {
        {"0 has bit count 1", [] { return UL64Class(0u, 0u); }, {0, 0, 1}},
        {"(0, 0x80000000)", [] { return UL64Class(0u, 0x80000000u); }, {0, 0x80000000u, 32}},
        {"(1, 0)", [] { return UL64Class(1u, 0u); }, {1, 0, 33}},
        {"(0x80000000, 0)", [] { return UL64Class(0x80000000u, 0u); }, {0x80000000u, 0, 64}},
        {"high word replaced", [] { UL64Class v(5u, 6u); v.vSetValueH(0u); return v; }, {0, 6, 3}},
        {"low word replaced", [] { UL64Class v(5u, 6u); v.vSetValueL(0u); return v; }, {5, 0, 35}},
        {"carry into the high word", [] { return UL64Class(0u, 0xFFFFFFFFu) + 1; }, {1, 0, 33}},
        {"unsigned operand", [] { return UL64Class(0u, 0xFFFFFFFFu) + 1u; }, {1, 0, 33}},
        {"0 - 1 wraps", [] { return UL64Class(0u, 0u) - 1u; }, {0xFFFFFFFFu, 0xFFFFFFFFu, 64}},
        {"(1, 2) + -5", [] { return UL64Class(1u, 2u) + int32_t{-5}; }, {0, 0xFFFFFFFDu, 32}},
        {"+ -2^31 subtracts 2^31", [] { return UL64Class(1u, 0u) + INT32_MIN; }, {0, 0x80000000u, 32}},
        {"64-bit sum wraps", [] { return UL64Class(0xFFFFFFFFu, 0xFFFFFFFFu) + UL64Class(0u, 2u); }, {0, 1, 1}},
        {"64-bit difference borrows", [] { return UL64Class(1u, 0u) - UL64Class(0u, 1u); }, {0, 0xFFFFFFFFu, 32}},
        {">>= 32", [] { UL64Class v(0x12345678u, 0x9ABCDEF0u); v >>= 32; return v; }, {0, 0x12345678u, 29}},
        {">>= 40", [] { UL64Class v(0x12345678u, 0x9ABCDEF0u); v >>= 40; return v; }, {0, 0x00123456u, 21}},
        {">>= 64", [] { UL64Class v(0x12345678u, 0x9ABCDEF0u); v >>= 64; return v; }, {0, 0, 1}},
        {"<<= 32 keeps the count", [] { UL64Class v(0u, 0x9ABCDEF0u); v <<= 32; return v; }, {0x9ABCDEF0u, 0, 32}},
        {"<<= 4 drops bits past 63", [] { UL64Class v(0xF0000000u, 1u); v <<= 4; return v; }, {0, 0x10, 64}},
        {"ullExtractData(39, 8)", [] { return UL64Class(0x12345678u, 0u).ullExtractData(39, 8); }, {0, 0x78, 7}},
        {"insert (7, 4, 0xFF)", [] { UL64Class v(0u, 0u); v.vSetValue(7, 4, 0xFFu); return v; }, {0, 0xF0, 8}},
        {"insert (35, 8, 0) on all ones",
         [] { UL64Class v(0xFFFFFFFFu, 0xFFFFFFFFu); v.vSetValue(35, 8, 0u); return v; },
         {0xFFFFFFF0u, 0x0FFFFFFFu, 64}},
        {"insert of width 0 changes nothing",
         [] { UL64Class v(3u, 4u); v.vSetValue(40, 0, UL64Class(0xFFFFFFFFu, 0xFFFFFFFFu)); return v; },
         {3, 4, 34}},
        {"text 110 keeps the count", [] { UL64Class v(0x80000000u, 0u); v.vSetValue("110"); return v; }, {0, 6, 64}},
        {"1 and 32 zeros", [] { UL64Class v; v.vSetValue("1" + std::string(32, '0')); return v; }, {1, 0, 1}},
        {"other characters are 0", [] { UL64Class v; v.vSetValue("1x1 2"); return v; }, {0, 0x14, 1}},
        {"empty text", [] { UL64Class v(7u, 7u); v.vSetValue(""); return v; }, {0, 0, 35}},
    };
    for (const Case& c : cases) {
        expectValue(c.make(), c.expected, c.what);
    }

    // Top bit 35 and width 8 mean bits 35 to 28, four from each word, so the two parts have to be
    // joined.
    const UL64Class across(0x0000000Fu, 0xF0000000u);
    EXPECT_EQ(across.ulExtractData(35, 8), 0xFFu);
    EXPECT_EQ(UL64Class(0x12345678u, 0u).ulExtractData(39, 8), 0x78u);
    // A field wider than 32 bits keeps only its low word in the 32-bit form.
    EXPECT_EQ(UL64Class(0xABu, 0x12345678u).ulExtractData(63, 64), 0x12345678u);
    // Wider than msb + 1: bits 0..msb.
    expectValue(UL64Class(0xFFu, 0xFFFFFFFFu).ullExtractData(35, 60), {0xF, 0xFFFFFFFFu, 36}, "bits 0..35");

    uint32_t high = 0;
    uint32_t low = 0;
    UL64Class(0xCAFEu, 0xBEEFu).vGetValue(&high, &low);
    EXPECT_EQ(high, 0xCAFEu);
    EXPECT_EQ(low, 0xBEEFu);
}

TEST(UL64Class, ComparisonsAreUnsignedOverAllSixtyFourBits) {
    // The larger value has the smaller low word, so a comparison that looked at the low words
    // first would fail here.
    const UL64Class big(1u, 0u);
    const UL64Class small(0u, 0xFFFFFFFFu);
    EXPECT_TRUE(big > small);
    EXPECT_TRUE(small < big);
    EXPECT_FALSE(big < small);
    EXPECT_FALSE(big > big);
    EXPECT_TRUE(big == UL64Class(1u, 0u));
    EXPECT_TRUE(big != small);
    // A non-zero high word is never equal to a 32-bit operand.
    EXPECT_FALSE(big == 0u);
    EXPECT_TRUE(big != 0u);
    EXPECT_TRUE(small == 0xFFFFFFFFu);
    EXPECT_TRUE(UL64Class(0u, 0u) == 0u);
    // Values that differ only in the bit count are equal.
    UL64Class six(0x80000000u, 0u);
    six.vSetValue("110");
    EXPECT_TRUE(six == UL64Class(0u, 6u));
}

TEST(UL64Class, TextsInEachFormat) {
    // A width of 0 prints as many digits as the bit count needs: 33 bits give nine hexadecimal
    // digits. A width of 2 drops the high word yet prints the low word uncut, and 12 pads the high
    // part to four digits. Decimal text covers the low word alone, 0xABCD = 43981, and is not
    // padded to 12 here.
    const UL64Class value(1u, 0xABCDu);
    EXPECT_EQ(value.strGetValue(eFORMAT_HEX, 0, true), "10000ABCD");
    EXPECT_EQ(value.strGetValue(eFORMAT_HEX, 2, true), "ABCD");
    EXPECT_EQ(value.strGetValue(eFORMAT_HEX, 12, true), "00010000ABCD");
    EXPECT_EQ(value.strGetValue(eFORMAT_DEC, 12, true), "43981");
    EXPECT_EQ(value.strGetValue(static_cast<FormatEnum>(3), 0, true), "");
    EXPECT_EQ(value.strGetValue(eFORMAT_BIN, 0, true), "1" + std::string(16, '0') + "1010101111001101");

    const UL64Class six(0u, 6u);
    EXPECT_EQ(six.strGetValue(eFORMAT_BIN, 0, true), "110");
    // With the last argument false the lowest bit comes first, so 110 turns into 011.
    EXPECT_EQ(six.strGetValue(eFORMAT_BIN, 0, false), "011");
    EXPECT_EQ(six.strGetValue(eFORMAT_BIN, 5, true), "00110");
    EXPECT_EQ(six.strGetValue(eFORMAT_HEX, 0, true), "6");
    EXPECT_EQ(UL64Class(0u, 0u).strGetValue(eFORMAT_HEX, 0, true), "0");

    // This static form differs from strGetValue: an unknown format falls back to decimal instead
    // of giving an empty text, and decimal is padded. The width is a minimum, so longer numbers
    // are not cut.
    EXPECT_EQ(UL64Class::strValue2Str(255, eFORMAT_HEX, 4), "00FF");
    EXPECT_EQ(UL64Class::strValue2Str(255, static_cast<FormatEnum>(7), 0), "255");
    EXPECT_EQ(UL64Class::strValue2Str(255, eFORMAT_DEC, 5), "00255");
    EXPECT_EQ(UL64Class::strValue2Str(0xABCDEF, eFORMAT_HEX, 2), "ABCDEF");
    EXPECT_EQ(UL64Class::strBin2Str(0x80000000u, 1u, 64, true), "1" + std::string(62, '0') + "1");
    EXPECT_EQ(UL64Class::strBin2Str(0u, 0xFFu, 0, true), "");
    EXPECT_EQ(UL64Class::strBin2Str(0u, 0x1u, 4, false), "1000");
}

TEST(UL64Class, BinaryTextRoundTripOfASensorFrame) {
    // A 37-bit frame as the sensor reading converts it.
    UL64Class frame(0x1Fu, 0x2468ACE1u);
    const std::string text = frame.strGetValue(eFORMAT_BIN, 0, true);
    // 0x1F takes five bits above the low word, and 5 + 32 = 37.
    EXPECT_EQ(text.size(), 37u);
    UL64Class back;
    back.vSetValue(text);
    // The bit counts differ here, since loading a text leaves the count of the new object alone;
    // equality compares the two words.
    EXPECT_TRUE(back == frame);
}

TEST(UL64Class, ArgumentsOutsideTheInterfaceGiveDefinedResults) {
    // Run under UBSan in CI: none of these may shift a 32- or 64-bit word by its width or more.
    UL64Class v(0x12345678u, 0x9ABCDEF0u);
    v >>= 65;
    expectValue(v, {0, 0, 1}, ">>= 65");
    v = UL64Class(0x12345678u, 0x9ABCDEF0u);
    // A negative shift in either direction changes nothing. The value is used again below, where a
    // shift by 64 clears both words but the count of 61 stays.
    v >>= -3;
    expectValue(v, {0x12345678u, 0x9ABCDEF0u, 61}, ">>= -3");
    v <<= 64;
    expectValue(v, {0, 0, 61}, "<<= 64");
    v = UL64Class(1u, 1u);
    v <<= INT32_MAX;
    expectValue(v, {0, 0, 33}, "<<= INT32_MAX");
    v = UL64Class(1u, 1u);
    v <<= -1;
    expectValue(v, {1, 1, 33}, "<<= -1");

    // Fields reaching above bit 63 see zeros there.
    const UL64Class ones(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(ones.ulExtractData(200, 8), 0u);
    // The field is bits 67 to 60. Four of them exist and are set, and the four above bit 63 read
    // 0, which gives 0xF.
    EXPECT_EQ(ones.ulExtractData(67, 8), 0xFu);
    // Top bit 255 with width 255 starts at bit 1, so 63 ones remain; with top bit 254 the field
    // starts at bit 0 and keeps 64.
    expectValue(ones.ullExtractData(255, 255), {0x7FFFFFFFu, 0xFFFFFFFFu, 63}, "bits 1..255");
    expectValue(ones.ullExtractData(254, 255), {0xFFFFFFFFu, 0xFFFFFFFFu, 64}, "bits 0..254");
    UL64Class field(0u, 0u);
    field.vSetValue(254, 255, ones);
    expectValue(field, {0xFFFFFFFFu, 0xFFFFFFFFu, 64}, "insert above 63");
    // Bits 70 to 63 are addressed, so bit 63 is the one bit cleared. The next insert covers bits
    // 100 to 91 and must leave the value alone.
    field.vSetValue(70, 8, 0u);
    expectValue(field, {0x7FFFFFFFu, 0xFFFFFFFFu, 63}, "insert across bit 63");
    field.vSetValue(100, 10, 0u);
    expectValue(field, {0x7FFFFFFFu, 0xFFFFFFFFu, 63}, "insert wholly above 63");

    // Texts longer than 64 digits: only the last 64 count; binary output above bit 63 is 0.
    UL64Class text(0u, 0u);
    text.vSetValue(std::string(300, '1'));
    EXPECT_TRUE(text == ones);
    EXPECT_EQ(UL64Class::strBin2Str(0xFFFFFFFFu, 0xFFFFFFFFu, 70, true), "000000" + std::string(64, '1'));
    // A binary width of -1 acts as 255 digits, whereas the negative hexadecimal width on the next
    // line adds no padding.
    EXPECT_EQ(ones.strGetValue(eFORMAT_BIN, -1, true).size(), 255u);
    EXPECT_EQ(UL64Class(0u, 0xAu).strGetValue(eFORMAT_HEX, -4, true), "A");
    // The value 6 needs three digits, but the bit count of 5 sets the length.
    EXPECT_EQ(withBitCount(0u, 6u, 5).strGetValue(eFORMAT_BIN, 0, true), "00110");
}

}  // namespace
