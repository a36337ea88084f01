/*
 * Checks QZXDataClass against a second description of its register fields, kept as text in
 * kEarlyBits and kLateBits and evaluated by valueOfBits and expectedParam. The helper load fills
 * the registers through eSetRamValue; param and ram read values back and check the return code on
 * the way. eSetParam and eGetParam apply range checks, scaling and resolution, while vUpdateData
 * and ulExtractData work on raw bits, so the tests use one pair to verify the other. Objects are
 * local to each test, but within a test many expectations rest on what earlier statements stored,
 * so their order matters.
 */
#include "qzx/QZXdata/QZXDataClass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The parameters' register bits, most significant first, transcribed from the chip's table
// independently of the code's {register, msb, width, direction} records.
const char* const kEarlyBits[QZXDataClass::kParamCount] = {
    "0[7:0]", "1[7:0]", "2[7:0]", "3[7:0]",  // 0
    "4[7:0] 5[7:0] 6[7:0]", "7[7:0] 8[7:3]", "8[2:0] 9[7:0]", "10[7:0] 11[7:0] 12[7:0]",  // 4
    "13[7:0] 14[7:3]", "14[2:0] 15[7:0]", "16[7]", "16[6:3]",  // 8
    "16[2]", "16[1:0]", "17[7:6]", "17[5:0]",  // 12
    "18[7]", "18[6]", "18[5]", "18[4]",  // 16
    "18[3:2]", "18[1]", "18[0]", "19[7:6]",  // 20
    "19[5]", "19[4]", "19[3]", "19[2]",  // 24
    "19[1:0]", "20[7]", "20[6:3]", "20[2]",  // 28
    "20[1]", "20[0]", "21[7]", "21[6]",  // 32
    "21[3]", "21[2:0]", "22[7:0]", "23[7:0]",  // 36
    "24[7:0]", "25[7]", "25[6]", "25[5]",  // 40
    "25[4]", "25[3]", "25[2]", "25[1]",  // 44
    "25[0]", "26[7]", "26[6]", "26[5]",  // 48
    "26[4]", "26[3:0]", "27[5]", "27[4]",  // 52
    "27[3]", "27[2]", "27[0]", "27[1]",  // 56
    "28[7]", "28[6]", "28[5]", "28[4]",  // 60
    "28[3]", "28[2]", "28[1]", "28[0]",  // 64
    "29[7:0] 30[7:0]", "46[7:0]", "47[7:0]", "48[7]",  // 68
    "48[6]", "48[5]", "48[4]", "48[3]",  // 72
    "48[2]", "48[1]", "48[0]", "49[7]",  // 76
    "49[6]", "49[5]", "49[4]", "49[3]",  // 80
    "49[2]", "49[1]", "49[0]", "50[7:0] 51[7:0]",  // 84
    "64[4:0]", "96[7]", "96[6]", "96[5]",  // 88
    "96[4]", "96[3]", "96[2]", "96[1]",  // 92
    "96[0]", "97[7:0] 98[7:0] 99[7:0]", "100[7:0] 101[7:3]", "101[2:0] 102[7:3]",  // 96
    "104[7]", "104[6]", "104[5]", "104[4]",  // 100
    "104[3]", "104[2]", "104[1]", "104[0]",  // 104
    "105[7:0]", "107[7:0] 108[7:0]", "106[7:0]", "27[7:6]",  // 108
    "120[7:0]", "121[7:0]", "122[7:0]", "123[7:0]",  // 112
    "124[7:0]", "125[7:0]", "126[7:0]", "127[7:0]",  // 116
    "58[7:0] 59[7:0]", "21[5]", "65[7:0]", "66[7:0] 67[7:0]",  // 120
};
// Parameters 4 to 6 on late chips, indexed by p - 4. The fields have the same shapes as the early
// ones, 48 registers higher.
const char* const kLateBits[3] = {"52[7:0] 53[7:0] 54[7:0]", "55[7:0] 56[7:3]", "56[2:0] 57[7:0]"};

// The value that the bit list reads from the registers, e.g. "8[2:0] 9[7:0]".
uint32_t valueOfBits(const std::string& bits, const std::vector<uint8_t>& registers) {
    // Each part is shifted in below the previous ones. With register 8 = 0x05 and register 9 =
    // 0xA0, "8[2:0] 9[7:0]" gives 5, then 0x5A0.
    std::istringstream parts(bits);
    std::string part;
    uint32_t value = 0;
    while (parts >> part) {
        const auto open = part.find('[');
        const auto colon = part.find(':');
        const uint32_t reg = std::stoul(part.substr(0, open));
        // stoul stops at the first character that is no digit, so "7:3]" gives 7. A part without a
        // colon, such as "16[7]", is a single bit and low equals high.
        const uint32_t high = std::stoul(part.substr(open + 1));
        const uint32_t low = colon == std::string::npos ? high : std::stoul(part.substr(colon + 1));
        // Runs from high down to low inclusive. The decrement sits in the condition so that low =
        // 0 ends the loop without the unsigned counter wrapping inside it.
        for (uint32_t bit = high + 1; bit-- > low;) {
            value = (value << 1) | ((registers.at(reg) >> bit) & 1u);
        }
    }
    return value;
}

// Pattern k sets bit b of register r when bit k of r * 8 + b is set (complemented for k >= 10):
// across the patterns every register bit has a signature of its own, so a field that reads a
// wrong bit or reads its bits in a wrong order fails in at least one of them.
std::vector<uint8_t> signaturePattern(uint32_t k) {
    std::vector<uint8_t> registers(128);
    for (uint32_t r = 0; r < 128; ++r) {
        for (uint32_t b = 0; b < 8; ++b) {
            // 128 registers of 8 bits give bit numbers 0 to 1023, which ten patterns tell apart.
            // For k = 3, register 1 holds the numbers 8 to 15, all with bit 3 set, so it becomes
            // 0xFF; in pattern 13 it is 0.
            const bool set = (((r * 8 + b) >> (k % 10)) & 1u) != 0;
            if (set != (k >= 10)) {
                registers[r] = static_cast<uint8_t>(registers[r] | (1u << b));
            }
        }
    }
    return registers;
}

// Bits of the left-aligned values of parameters 6 and 9 per resolution (register 16 bits 6..3).
constexpr uint32_t kResolutionBits[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 3, 3, 8, 8, 11, 0};
// Differs from the table above at resolutions 12 and 13, where bit 0 of register 105 raises the
// width from 8 to 9 and 10 bits.
constexpr uint32_t kResolutionBitsWithVersionBit0[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 3, 3, 9, 10, 11, 0};

uint32_t expectedParam(uint32_t p, const std::vector<uint8_t>& registers) {
    const uint8_t version = registers[105];
    // The mask drops bits 0, 1 and 7 of the version: 0x49 still counts as 0x48 and is early, 0x4C
    // is late.
    const bool late = (version & 0x7C) > 0x48;
    const uint32_t raw = valueOfBits(late && p >= 4 && p <= 6 ? kLateBits[p - 4] : kEarlyBits[p], registers);
    if (p == 6 || p == 9) {
        const uint32_t r = (registers[16] >> 3) & 0xF;
        const uint32_t bits = (version & 1) != 0 ? kResolutionBitsWithVersionBit0[r] : kResolutionBits[r];
        // The value sits at the top of an 11-bit field. At resolution 4 a raw 0x780 is shifted
        // right by 7 and gives 0xF; at width 0 the mask is 0 and so is the result.
        return (raw >> (11 - bits)) & ((1u << bits) - 1);
    }
    // Just the 0x48 group scales parameter 68 by four; earlier and later versions give the raw 16
    // bits.
    if (p == 68 && (version & 0x7C) == 0x48) {
        return raw >> 2;
    }
    return raw;
}

// Returns void because ASSERT_EQ needs it. A failure leaves this function but not the calling
// test.
void load(QZXDataClass& data, const std::vector<uint8_t>& registers) {
    for (uint32_t r = 0; r < registers.size(); ++r) {
        ASSERT_EQ(data.eSetRamValue(r, registers[r]), eQZX_OK);
    }
}

// The start value makes an output that was never written stand out. EXPECT_EQ is used since a
// function returning a value cannot contain ASSERT_EQ.
uint32_t param(const QZXDataClass& data, uint32_t parameter) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetParam(parameter, &value), eQZX_OK) << parameter;
    return value;
}

uint32_t ram(const QZXDataClass& data, uint32_t address) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetRamValue(address, &value), eQZX_OK) << address;
    return value;
}

TEST(QZXDataClass, EveryParameterReadsTheRegisterBitsOfTheChipTable) {
    for (uint32_t k = 0; k < 20; ++k) {
        // The pattern's own version register, then an early (0x48) and a late (0x4C) chip;
        // resolution 14 leaves parameters 6 and 9 unshifted.
        for (const int version : {-1, 0x48, 0x4C, 0x49}) {
            std::vector<uint8_t> registers = signaturePattern(k);
            if (version >= 0) {
                registers[105] = static_cast<uint8_t>(version);
            }
            for (const bool fullResolution : {false, true}) {
                if (fullResolution) {
                    // Keeps bits 7 and 2 to 0 of register 16 and puts 14 in bits 6 to 3. The
                    // change stays in registers, so the pass with the pattern's own resolution has
                    // to come first.
                    registers[16] = static_cast<uint8_t>((registers[16] & 0x87) | (14 << 3));
                }
                QZXDataClass data;
                load(data, registers);
                for (uint32_t p = 0; p < QZXDataClass::kParamCount; ++p) {
                    EXPECT_EQ(param(data, p), expectedParam(p, registers))
                        << "parameter " << p << " pattern " << k << " version " << int(registers[105]);
                }
            }
        }
    }
}

TEST(QZXDataClass, VersionRegisterMovesParameters4To6AndScalesParameter68) {
    QZXDataClass data;
    EXPECT_EQ(param(data, 108), 0u);
    uint8_t first = 0;
    uint8_t count = 0;
    // The 24-bit value goes out most significant byte first: 0x12, 0x34 and 0x56 in registers 4, 5
    // and 6. first and count report the range touched.
    ASSERT_EQ(data.eSetParam(4, 0x123456, &first, &count), eQZX_OK);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ram(data, 4), 0x12u);
    EXPECT_EQ(ram(data, 6), 0x56u);

    ASSERT_EQ(data.eSetRamValue(105, 0x4C), eQZX_OK);
    EXPECT_EQ(param(data, 4), 0u);  // now registers 52..54
    ASSERT_EQ(data.eSetParam(4, 0xABCDEF, &first, &count), eQZX_OK);
    EXPECT_EQ(first, 52);
    EXPECT_EQ(ram(data, 52), 0xABu);
    EXPECT_EQ(ram(data, 54), 0xEFu);
    EXPECT_EQ(ram(data, 4), 0x12u);

    // A parameter covering register 105 rebuilds the definitions as well.
    ASSERT_EQ(data.eSetParam(108, 0x48, nullptr, nullptr), eQZX_OK);
    // The version change moves no data: registers 4 to 6 still hold the earlier value and
    // parameter 4 refers to them again.
    EXPECT_EQ(param(data, 4), 0x123456u);
    ASSERT_EQ(data.eSetRamValue(29, 0x12), eQZX_OK);
    ASSERT_EQ(data.eSetRamValue(30, 0x37), eQZX_OK);
    EXPECT_EQ(param(data, 68), 0x1237u >> 2);
    // Stored as 0x3FFF * 4 = 0xFFFC, hence 0xFF and 0xFC. One more, 0x4000, would need 17 bits
    // after the scaling and is refused.
    ASSERT_EQ(data.eSetParam(68, 0x3FFF, &first, &count), eQZX_OK);
    EXPECT_EQ(ram(data, 29), 0xFFu);
    EXPECT_EQ(ram(data, 30), 0xFCu);
    EXPECT_EQ(first, 29);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(data.eSetParam(68, 0x4000, nullptr, nullptr), eQZX_INVALID_VALUE);
    // 4 x 0x40000000 wraps to 0 in 32 bits; it is refused, not stored as 0.
    EXPECT_EQ(data.eSetParam(68, 0x40000000, nullptr, nullptr), eQZX_INVALID_VALUE);
    EXPECT_EQ(param(data, 68), 0x3FFFu);

    // Through a multi-register field that ends in register 105.
    data.vUpdateData(104, 7, 16, 0x004C, &count, 1);
    EXPECT_EQ(count, 2);
    // The field put 0x00 in register 104 and 0x4C in 105, so parameter 4 is back at registers 52
    // to 54 with the value stored there earlier.
    EXPECT_EQ(param(data, 4), 0xABCDEFu);
    EXPECT_EQ(param(data, 68), 0xFFFCu);  // 0x4C is no 0x48 chip: raw units
}

TEST(QZXDataClass, FieldInsertionEdgeCases) {
    QZXDataClass data;
    uint8_t first = 0;
    uint8_t count = 0;
    ASSERT_EQ(data.eSetRamValue(8, 0x05), eQZX_OK);
    // Parameter 5 has 13 bits: eight in register 7 and five at the top of register 8. The largest
    // value is therefore 0x1FFF, and 0x2000 below is out of range.
    ASSERT_EQ(data.eSetParam(5, 0x1FFF, &first, &count), eQZX_OK);
    EXPECT_EQ(ram(data, 7), 0xFFu);
    EXPECT_EQ(ram(data, 8), 0xFDu);  // upper five bits 0xF8, lower three kept
    EXPECT_EQ(first, 7);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(data.eSetParam(5, 0x2000, &first, &count), eQZX_INVALID_VALUE);

    first = count = 0x55;
    EXPECT_EQ(data.eSetParam(10, 2, &first, &count), eQZX_INVALID_VALUE);
    EXPECT_EQ(first, 0x55);  // a refused write changes nothing
    EXPECT_EQ(ram(data, 16), 0u);

    // Entries are stored as their new low byte.
    ASSERT_EQ(data.eSetRamValue(16, 0x12345680), eQZX_OK);
    // Bit 7 of the low byte 0x80 is parameter 10. Clearing it writes the whole entry as 0, so the
    // upper 24 bits of the old value go as well.
    EXPECT_EQ(param(data, 10), 1u);
    ASSERT_EQ(data.eSetParam(10, 0, &first, &count), eQZX_OK);
    EXPECT_EQ(ram(data, 16), 0u);
    EXPECT_EQ(first, 16);
    EXPECT_EQ(count, 1);

    // A direction-0 field continues in the lower register; first is the lowest one touched.
    data.vUpdateData(20, 3, 12, 0xABC, &count, 0);
    EXPECT_EQ(count, 2);
    // Register 20 takes the top four bits, 0xA, at bits 3 to 0; the remaining 0xBC fills register
    // 19.
    EXPECT_EQ(ram(data, 20), 0x0Au);
    EXPECT_EQ(ram(data, 19), 0xBCu);
    EXPECT_EQ(data.ulExtractData(20, 3, 12, 0), 0xABCu);
    // Register numbers wrap as bytes.
    data.vUpdateData(255, 7, 16, 0x1234, &count, 1);
    EXPECT_EQ(ram(data, 255), 0x12u);
    EXPECT_EQ(ram(data, 0), 0x34u);
    EXPECT_EQ(data.ulExtractData(255, 7, 16, 1), 0x1234u);
    data.vUpdateData(5, 7, 0, 0xFF, &count, 1);
    // A field of width 0 touches no register.
    EXPECT_EQ(count, 0);
}

TEST(QZXDataClass, ResolutionOfParameters6And9) {
    struct Row {
        uint32_t resolution;
        bool versionBit0;
        uint32_t bits;
    };
    const Row rows[] = {
        {0, false, 0},  {1, false, 1},  {2, false, 2},  {3, false, 3},  {4, false, 4},  {5, false, 5},
        {6, false, 6},  {7, false, 7},  {8, false, 8},  {9, false, 3},  {10, false, 3}, {11, false, 3},
        {12, false, 8}, {12, true, 9},  {13, false, 8}, {13, true, 10}, {14, false, 11}, {14, true, 11},
        {15, false, 0}, {3, true, 3},
    };
    for (const Row& row : rows) {
        for (const uint32_t p : {6u, 9u}) {
            QZXDataClass data;
            ASSERT_EQ(data.eSetRamValue(105, row.versionBit0 ? 0x01 : 0x00), eQZX_OK);
            ASSERT_EQ(data.eSetParam(11, row.resolution, nullptr, nullptr), eQZX_OK);
            const uint8_t reg = p == 6 ? 8 : 14;
            // At width 0 the limit is 0, so 0 is accepted and 1 already refused.
            const uint32_t max = (1u << row.bits) - 1;
            const std::string what = "parameter " + std::to_string(p) + " resolution " + std::to_string(row.resolution);

            // Sets all 11 raw bits past the resolution check, so the read below must discard the
            // low 11 - bits of them.
            data.vUpdateData(reg, 2, 11, 0x7FF, nullptr, 1);
            EXPECT_EQ(param(data, p), max) << what;
            // Cleared so that the raw read after the refused write can show that nothing was
            // stored.
            data.vUpdateData(reg, 2, 11, 0, nullptr, 1);
            EXPECT_EQ(data.eSetParam(p, max + 1, nullptr, nullptr), eQZX_INVALID_VALUE) << what;
            EXPECT_EQ(data.ulExtractData(reg, 2, 11, 1), 0u) << what;
            EXPECT_EQ(data.eSetParam(p, max, nullptr, nullptr), eQZX_OK) << what;
            // Left-aligned storage: with 3 bits the largest value 7 is stored as 7 << 8 = 0x700.
            EXPECT_EQ(data.ulExtractData(reg, 2, 11, 1), max << (11 - row.bits)) << what;
            EXPECT_EQ(param(data, p), max) << what;
        }
    }

    QZXDataClass data;
    ASSERT_EQ(data.eSetParam(11, 4, nullptr, nullptr), eQZX_OK);
    EXPECT_EQ(data.eSetParam(6, 0x10, nullptr, nullptr), eQZX_INVALID_VALUE);
    ASSERT_EQ(data.eSetParam(6, 0xF, nullptr, nullptr), eQZX_OK);
    EXPECT_EQ(data.ulExtractData(8, 2, 11, 1), 0x780u);
}

TEST(QZXDataClass, CrcOfRegisters0To49IntoParameter87) {
    QZXDataClass data;
    ASSERT_EQ(data.eSetRamValue(50, 0x77), eQZX_OK);
    data.vCalculateCRC(QZXDataClass::kCrcPolynomial);
    // Registers 0 to 49 are zero and give a CRC of 0, which replaces the 0x77 in register 50. That
    // register belongs to the result, not to the covered data.
    EXPECT_EQ(param(data, 87), 0u);

    const std::string text = "123456789";
    for (uint32_t r = 0; r < text.size(); ++r) {
        ASSERT_EQ(data.eSetRamValue(r, static_cast<uint8_t>(text[r])), eQZX_OK);
    }
    ASSERT_EQ(data.eSetRamValue(52, 0x99), eQZX_OK);  // outside the covered registers
    data.vCalculateCRC(QZXDataClass::kCrcPolynomial);
    // The CRC runs over 50 bytes, the nine digits and 41 zeros, so it is not the usual check value
    // for "123456789" alone. The high byte goes to register 50.
    EXPECT_EQ(param(data, 87), 0xA8D8u);
    EXPECT_EQ(ram(data, 50), 0xA8u);
    EXPECT_EQ(ram(data, 51), 0xD8u);

    // A CRC wider than 16 bits is not written; a polynomial without a top term gives 0.
    data.vCalculateCRC(0x104C11DB7ull & 0xFFFFFFFFu);
    // The mask leaves 0x04C11DB7, whose highest set bit is bit 26, so parameter 87 keeps its
    // previous value.
    EXPECT_EQ(param(data, 87), 0xA8D8u);
    data.vCalculateCRC(0);
    EXPECT_EQ(param(data, 87), 0u);
}

TEST(QZXDataClass, ValuesIndexesAndTheirSideEffects) {
    QZXDataClass data;
    for (uint32_t i = 0; i < QZXDataClass::kCfgValues; ++i) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(data.eGetCfgValue(i, &value), eQZX_OK);
        // Configuration value 5 starts at 9 in a new object; the others start at 0.
        EXPECT_EQ(value, i == 5 ? 9u : 0u) << i;
    }
    for (uint32_t i = 0; i < QZXDataClass::kInternalValues; ++i) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(data.eGetInternalValue(i, &value), eQZX_OK);
        EXPECT_EQ(value, 0u) << i;
    }

    uint32_t value = 0;
    ASSERT_EQ(data.eSetCfgValue(5, 3), eQZX_OK);
    EXPECT_EQ(data.eGetInternalValue(1, &value), eQZX_OK);
    // Storing configuration value 5 also sets internal value 1 to 1.
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(data.eSetInternalValue(4, 7), eQZX_OK);
    ASSERT_EQ(data.eSetCfgValue(12, 2), eQZX_OK);
    EXPECT_EQ(data.eGetInternalValue(4, &value), eQZX_OK);
    // Storing configuration value 12 resets internal value 4. The 7 put there before makes the
    // reset visible.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(data.eGetCfgValue(12, &value), eQZX_OK);
    EXPECT_EQ(value, 2u);

    value = 0xDEAD;
    EXPECT_EQ(data.eGetCfgValue(13, &value), eQZX_INVALID_INDEX);
    // With an invalid index, eGetCfgValue and eGetInternalValue set the output to 0. eGetParam and
    // eGetRamValue below leave it as it was, so callers cannot rely on one behaviour for all
    // getters.
    EXPECT_EQ(value, 0u);
    value = 0xDEAD;
    EXPECT_EQ(data.eGetInternalValue(5, &value), eQZX_INVALID_INDEX);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(data.eSetCfgValue(13, 1), eQZX_INVALID_INDEX);
    EXPECT_EQ(data.eSetInternalValue(5, 1), eQZX_INVALID_INDEX);

    value = 0xDEAD;
    EXPECT_EQ(data.eGetParam(124, &value), eQZX_INVALID_INDEX);
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_EQ(data.eSetParam(124, 0, nullptr, nullptr), eQZX_INVALID_INDEX);
    EXPECT_EQ(data.eSetRamValue(2048, 1), eQZX_INVALID_ADDRESS);
    EXPECT_EQ(data.eGetRamValue(2048, &value), eQZX_INVALID_ADDRESS);
    EXPECT_EQ(value, 0xDEADu);
    ASSERT_EQ(data.eSetRamValue(2047, 0xFFFFFFFF), eQZX_OK);
    // eSetRamValue keeps all 32 bits of an entry, unlike a field write, which reduces it to a
    // byte.
    EXPECT_EQ(ram(data, 2047), 0xFFFFFFFFu);
}

TEST(QZXDataClass, FieldArgumentsOutsideTheTableGiveDefinedResults) {
    // Run under UBSan in CI: bit positions above 7 and widths above 32 must not shift past a word.
    QZXDataClass data;
    for (uint32_t r = 0; r < 256; ++r) {
        ASSERT_EQ(data.eSetRamValue(r, 0xFF), eQZX_OK);
    }
    EXPECT_EQ(data.ulExtractData(0, 255, 255, 1), 0x7Fu);  // bits 255..1 of register 0: only 7..1 exist
    // The field covers 255 bits, but the result holds the last 32 of them, all ones here.
    EXPECT_EQ(data.ulExtractData(0, 7, 255, 1), 0xFFFFFFFFu);
    EXPECT_EQ(data.ulExtractData(0, 40, 36, 1), 0x7u);  // bits 40..5 of register 0: only 7..5 exist
    uint8_t count = 0;
    data.vUpdateData(0, 255, 255, 0, &count, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ram(data, 0), 0x01u);  // bits 7..1 are part of the field
    data.vUpdateData(10, 7, 200, 0, &count, 0);
    // 200 bits are 25 whole registers: 10 down to 0 are eleven, and 255 down to 242 the other
    // fourteen. Register 241 is the first one beyond the field and must keep 0xFF.
    EXPECT_EQ(count, 25);
    EXPECT_EQ(ram(data, 10), 0u);
    EXPECT_EQ(ram(data, 242), 0u);  // 10 down to 242 across the wrap
    EXPECT_EQ(ram(data, 241), 0xFFu);
}

}  // namespace
