#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/ConfigValue.h"
#include "foundation/HexString.h"
#include "tests/foundation/ExceptionMessage.h"

namespace {

using qzx_test::messageOf;
using ReadWrite = qarn::ConfigValue<unsigned int, qarn::access_t::readWrite>;
using ReadOnly = qarn::ConfigValue<unsigned int, static_cast<qarn::access_t>(1)>;

TEST(ConfigValue, FreshValueIsZeroWithoutAskingTheValidator) {
    int calls = 0;
    ReadWrite value([&](const unsigned int& v) {
        ++calls;
        return v >= 1 && v <= 8;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(value.get(), 0u);
    EXPECT_FALSE(value.isValid());
    EXPECT_TRUE(value.checkValue(8));
    EXPECT_FALSE(value.checkValue(9));
    EXPECT_FALSE(value.isReadOnly());
}

TEST(ConfigValue, ReadWriteStoresAcceptedValuesAndKeepsTheOldOneOtherwise) {
    ReadWrite value([](const unsigned int& v) { return v < 256; });
    qarn::VirtualConfigValue<unsigned int>& config = value;
    config.setValue(255);
    EXPECT_EQ(config.get(), 255u);
    EXPECT_TRUE(config.isValid());
    EXPECT_EQ(messageOf<std::domain_error>([&] { config.setValue(256); }),
              "Invalid Value for Config for Configuration.");
    EXPECT_EQ(config.get(), 255u);

    ReadWrite anything;  // the default validator accepts every value
    anything.setValue(0xFFFFFFFFu);
    EXPECT_EQ(anything.get(), 0xFFFFFFFFu);
}

TEST(ConfigValue, ReadOnlyRefusesEveryWriteWithoutAskingTheValidator) {
    int calls = 0;
    ReadOnly value([&](const unsigned int&) {
        ++calls;
        return true;
    });
    qarn::VirtualConfigValue<unsigned int>& config = value;
    EXPECT_TRUE(config.isReadOnly());
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { config.setValue(3); }), "Configuration is read-only.");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(config.get(), 0u);
    // The owning layer stores read-only values directly.
    value.value = 7;
    EXPECT_EQ(config.get(), 7u);
    EXPECT_TRUE(config.isValid());
    EXPECT_EQ(calls, 1);
}

TEST(ConfigValue, MissingValidatorFailsAtFirstCheck) {
    ReadWrite value{ReadWrite::Validator{}};
    EXPECT_EQ(value.get(), 0u);
    EXPECT_THROW(value.isValid(), std::bad_function_call);
    EXPECT_THROW(value.checkValue(1), std::bad_function_call);
    EXPECT_THROW(value.setValue(1), std::bad_function_call);
    EXPECT_EQ(value.get(), 0u);
    ReadOnly readOnly{ReadOnly::Validator{}};
    EXPECT_THROW(readOnly.setValue(1), std::invalid_argument);
}

TEST(HexString, MinimumDigitsPrefixAndAlphabet) {
    struct Case {
        uint8_t value;
        unsigned int minDigits;
        const char* prefix;
        const char* text;
    };
    constexpr Case cases[] = {
        {0, 0, "", ""},       {0, 2, "0x", "0x00"}, {10, 0, "", "A"},     {171, 1, "", "AB"},
        {5, 4, "0x", "0x0005"}, {255, 0, "0x", "0xFF"}, {16, 1, "", "10"}, {0x41, 2, "0x", "0x41"},
        {0x0F, 8, "", "0000000F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((qarn::to_hex_string<uint8_t, 2u>(c.value, c.minDigits, qarn::HexUpperDigits<char>, c.prefix)),
                  c.text)
            << int(c.value) << " " << c.minDigits;
    }
    EXPECT_EQ((qarn::to_hex_string<uint8_t, 2u>(0xAB, 0, "0123456789abcdef", "#")), "#ab");
    EXPECT_EQ((qarn::to_hex_string<uint8_t, 2u>(0x7, 12, qarn::HexUpperDigits<char>, "")), "000000000007");
    EXPECT_EQ(std::string(qarn::HexUpperDigits<char>), "0123456789ABCDEF");
}

TEST(HexString, DriverVersionTextOfTwoDigitParts) {
    const uint32_t version = 0x021228;
    const std::string text = qarn::to_hex_string<uint8_t>((version >> 16) & 0x0F, 2) + "." +
                             qarn::to_hex_string<uint8_t>((version >> 8) & 0xFF, 2) + "." +
                             qarn::to_hex_string<uint8_t>(version & 0xFF, 2);
    EXPECT_EQ(text, "02.12.28");
    EXPECT_EQ(qarn::to_hex_string<uint32_t>(0x1234ABCDu, 2, qarn::HexUpperDigits<char>, "0x"), "0x1234ABCD");
}

}  // namespace
