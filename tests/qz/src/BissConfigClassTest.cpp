// The configuration store: defaults, settings with their codes, per-slave tables, the EDS
// parameter map with the BP-bank move, the image and the CRC routine.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qz/src/BissConfigClass.h"

namespace {

uint32_t setting(const BissConfigClass& c, uint32_t index) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(c.eGetSetting(index, &v), eBISS_OK);
    return v;
}

TEST(BissConfigClass, DefaultSettings) {
    const BissConfigClass config;
    for (uint32_t i = 0; i < BissConfigClass::kSettings; ++i) {
        SCOPED_TRACE(i);
        const uint32_t expected = i == 3 ? 1 : i == 4 ? 4 : i == 5 ? 2 : (i == 6 || i == 16) ? 124 : 0;
        EXPECT_EQ(setting(config, i), expected);
    }
}

TEST(BissConfigClass, SettingsRefusedWithTheirCodes) {
    BissConfigClass config;
    EXPECT_EQ(config.eSetSetting(0, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSetting(1, 7), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSetting(2, 2), eBISS_OK);
    EXPECT_EQ(config.eSetSetting(2, 3), eBISS_INVALID_VALUE);
    EXPECT_EQ(setting(config, 2), 2u);
    EXPECT_EQ(config.eSetSetting(18, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSetting(6, 0xFFFFFFFF), eBISS_OK);  // stored without a check
    EXPECT_EQ(setting(config, 6), 0xFFFFFFFFu);

    uint32_t v = 0xDEAD;
    EXPECT_EQ(config.eGetSetting(18, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);  // written before the check
}

TEST(BissConfigClass, SlaveTablesAndPerSlaveValues) {
    BissConfigClass config;
    EXPECT_EQ(config.eSetSlaveValue(7, 7, 11, 1), eBISS_OK);
    EXPECT_EQ(config.eSetSlaveValue(7, 7, 22, 0), eBISS_OK);
    EXPECT_EQ(config.eSetSlaveValue(7, 7, 33, 5), eBISS_OK);  // any table but 1 is table 0
    uint32_t v = 0;
    EXPECT_EQ(config.eGetSlaveValue(7, 7, &v, 1), eBISS_OK);
    EXPECT_EQ(v, 11u);
    EXPECT_EQ(config.eGetSlaveValue(7, 7, &v, 0), eBISS_OK);
    EXPECT_EQ(v, 33u);
    EXPECT_EQ(config.eGetSlaveValue(6, 7, &v, 0), eBISS_OK);
    EXPECT_EQ(v, 0u);

    EXPECT_EQ(config.eSetSlaveValue(0, 8, 1, 0), eBISS_INVALID_INDEX);
    v = 0xDEAD;
    EXPECT_EQ(config.eGetSlaveValue(0, 8, &v, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);

    EXPECT_EQ(config.eSetSlaveParam(3, 9, 44), eBISS_OK);
    EXPECT_EQ(config.eGetSlaveParam(3, 9, &v), eBISS_OK);
    EXPECT_EQ(v, 44u);
    EXPECT_EQ(config.eSetSlaveParam(3, 10, 1), eBISS_INVALID_INDEX);
    v = 0xDEAD;
    EXPECT_EQ(config.eGetSlaveParam(3, 10, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
}

TEST(BissConfigClass, SlaveNumbersPastTheTablesAreRefusedNotWritten) {
    BissConfigClass config;
    EXPECT_EQ(config.eSetSlaveValue(8, 0, 1, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSlaveParam(8, 0, 1), eBISS_INVALID_INDEX);
    uint32_t v = 0xDEAD;
    EXPECT_EQ(config.eGetSlaveValue(8, 0, &v, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
}

TEST(BissConfigClass, ImageEntries) {
    BissConfigClass config;
    EXPECT_EQ(config.eSetImageValue(255, 0x1A5), eBISS_OK);
    uint32_t v = 0;
    EXPECT_EQ(config.eGetImageValue(255, &v), eBISS_OK);
    EXPECT_EQ(v, 0xA5u);  // one register byte
    EXPECT_EQ(config.eSetImageValue(256, 1), eBISS_INVALID_ADDRESS);
    EXPECT_EQ(config.eGetImageValue(256, &v), eBISS_INVALID_ADDRESS);
}

struct DefCase {
    uint32_t entry;
    uint8_t reg;
    uint8_t width;
};

// With EDS start bank 1 and BP bank 2 the BP part is image bank 1.
constexpr DefCase kDefCases[] = {
    {0, 0, 8},   {13, 13, 8},  {14, 14, 16}, {15, 16, 8},  {17, 18, 8},  {18, 20, 8},
    {50, 52, 8}, {51, 64, 8},  {52, 65, 8},  {53, 66, 16}, {54, 68, 8},  {56, 70, 8},
    {57, 72, 8}, {64, 79, 8},  {65, 80, 32}, {69, 96, 32}, {70, 100, 16}, {80, 120, 16},
};

TEST(BissConfigClass, ParameterMapWithTheBpPartMoved) {
    BissConfigClass config;
    ASSERT_EQ(config.eSetSetting(17, 1), eBISS_OK);
    ASSERT_EQ(config.eSetImageValue(20, 2), eBISS_OK);  // parameter 18, the BP bank
    for (const DefCase& c : kDefCases) {
        SCOPED_TRACE(c.entry);
        BissConfigClass::ParamDef def;
        ASSERT_EQ(config.eGetParamDef(c.entry, &def), eBISS_OK);
        EXPECT_EQ(def.reg, c.reg);
        EXPECT_EQ(def.width, c.width);
        EXPECT_EQ(def.highestBit, 7);
        EXPECT_EQ(def.direction, 1);
    }
    EXPECT_EQ(config.eGetParamDef(81, nullptr), eBISS_INVALID_INDEX);
}

TEST(BissConfigClass, BpMoveWrapsInsideTheImage) {
    BissConfigClass config;
    ASSERT_EQ(config.eSetImageValue(20, 6), eBISS_OK);  // start bank 0: four banks on
    BissConfigClass::ParamDef def;
    ASSERT_EQ(config.eGetParamDef(80, &def), eBISS_OK);
    EXPECT_EQ(def.reg, (56 + 6 * 64) % 256);
}

TEST(BissConfigClass, BadBpBankRefusesEveryBpEntry) {
    struct Banks {
        uint32_t start;
        uint32_t bp;
    };
    for (const Banks b : {Banks{1, 255}, Banks{1, 1}, Banks{3, 2}, Banks{0, 0}}) {
        SCOPED_TRACE(testing::Message() << b.start << " " << b.bp);
        BissConfigClass config;
        config.eSetSetting(17, b.start);
        config.eSetImageValue(20, b.bp);
        for (uint32_t e = 51; e <= 80; ++e) {
            EXPECT_EQ(config.eGetParamDef(e, nullptr), eBISS_EDS_BANK) << e;
        }
        EXPECT_EQ(config.eGetParamDef(50, nullptr), eBISS_OK);
    }
}

TEST(BissConfigClass, CrcOverTheLowBytesOfWords) {
    const BissConfigClass config;
    uint32_t crc = 0xDEAD;
    EXPECT_EQ(config.eCalculateCrc(0x43, nullptr, 0, &crc), eBISS_OK);
    EXPECT_EQ(crc, 0u);

    std::vector<uint32_t> words;
    for (const char c : std::string("123456789")) {
        words.push_back(0xAB00u | static_cast<uint8_t>(c));  // only the low byte counts
    }
    EXPECT_EQ(config.eCalculateCrc(0x43, words.data(), static_cast<uint32_t>(words.size()), &crc), eBISS_OK);
    EXPECT_EQ(crc, 0x11u);
    // The polynomial counts within bits 15..0.
    EXPECT_EQ(config.eCalculateCrc(0x70043, words.data(), static_cast<uint32_t>(words.size()), &crc), eBISS_OK);
    EXPECT_EQ(crc, 0x11u);
    // No register width: nothing to divide by.
    EXPECT_EQ(config.eCalculateCrc(1, words.data(), 9, &crc), eBISS_OK);
    EXPECT_EQ(crc, 0u);
}

TEST(BissConfigClass, CrcTakesAtMost255Words) {
    const BissConfigClass config;
    std::vector<uint32_t> words(300, 0x5A);
    uint32_t all = 0;
    uint32_t first255 = 0;
    config.eCalculateCrc(0x43, words.data(), 300, &all);
    config.eCalculateCrc(0x43, words.data(), 255, &first255);
    EXPECT_EQ(all, first255);
    uint32_t first254 = 0;
    config.eCalculateCrc(0x43, words.data(), 254, &first254);
    EXPECT_NE(first254, first255);
}

}  // namespace
