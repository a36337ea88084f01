/*
 * Uses one small piece of each foundation header in a single program, to show that they compile
 * together and give a known result.
 */
#include <gtest/gtest.h>

#include "foundation/BitVector.h"
#include "foundation/ChipParameter.h"
#include "foundation/ChipRegister.h"
#include "foundation/ConfigValue.h"
#include "foundation/Crc.h"
#include "foundation/HexString.h"
#include "foundation/ParameterValueMap.h"

using Kq4Field = chip::Parameter_base<uint8_t, uint64_t, uint8_t>;
// The 16-bit field spans two registers, bits 15 to 8 in register 14 and bits 7 to 0 in register
// 15, so 0x1234 is stored as 0x12 and 0x34.
constexpr Kq4Field ponDly{"PON_DLY", {15, 0, {{14, 7, 0}, {15, 7, 0}}}};

TEST(FoundationSmoke, HeadersWorkTogether) {
    BitVector data = BitVector::fromValue(0xA5, 8);
    EXPECT_EQ(biss::calculateCRC(0x43, data, 0, 0x3F), 0x19);
    EXPECT_EQ((qarn::to_hex_string<uint8_t, 2u>)(5, 4, qarn::HexUpperDigits<char>, "0x"), "0x0005");

    chip::RegisterMap<uint8_t, uint8_t> registers;
    ponDly.setInRegisterContainer(registers, 0x1234);
    EXPECT_EQ(registers.getRegisterValue(14), 0x12);
    EXPECT_EQ(registers.getRegisterValue(15), 0x34);
    EXPECT_EQ(ponDly.getFromRegisterContainer(registers), 0x1234u);

    chip::ParameterValueToValueMap<uint8_t> map{
        {0, 15, [](uint8_t c) { return 10000000.0 / (c + 1); }, [](double v) { return std::llround(10000000.0 / v - 1); }}};
    EXPECT_EQ(map.roundParameterByValue(1e7), 0);

    qarn::ConfigValue<unsigned int, qarn::access_t::readWrite> value([](const unsigned int& v) { return v < 10; });
    // 10 is the first value that the check v < 10 refuses.
    EXPECT_THROW(value.setValue(10), std::domain_error);
}
