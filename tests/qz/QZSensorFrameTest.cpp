#include <gtest/gtest.h>

#include <cstdint>

#include "qz/QZSensorFrame.h"

namespace {

QZDataClass chip(uint32_t multiTurnBits, uint32_t singleTurnBits) {
    QZDataClass data;
    EXPECT_EQ(data.eSetCfgValue(8, multiTurnBits), eQZ_OK);
    EXPECT_EQ(data.eSetCfgValue(9, singleTurnBits), eQZ_OK);
    return data;
}

TEST(QZSensorFrame, BissFrameGivesStatusBitsThenSingleAndMultiTurn) {
    QZDataClass data = chip(12, 13);
    ASSERT_EQ(data.eSetParam(25, 1, nullptr, nullptr), eQZ_OK);
    // Multi-turn 0xABC in bits 26..15, single-turn 0x1234 in bits 14..2, bits 1..0 = 10.
    const uint64_t frame = uint64_t{0xABC} << 15 | uint64_t{0x1234} << 2 | 0x2;
    const QZSensorValues v = convertSensorFrame(data, static_cast<uint32_t>(frame >> 32), static_cast<uint32_t>(frame));
    EXPECT_EQ(v.status1, 1u);
    EXPECT_EQ(v.status2, 0u);
    EXPECT_EQ(v.singleTurn, 0x1234u);
    EXPECT_EQ(v.multiTurn, 0xABCu);
    EXPECT_TRUE(v.extraFromRegister);
}

TEST(QZSensorFrame, SsiFormats) {
    QZDataClass extended = chip(0, 13);
    ASSERT_EQ(extended.eSetParam(26, 1, nullptr, nullptr), eQZ_OK);
    // 4 bits, the extra byte, a flag byte (bit 7 and 6), then the single-turn value.
    const uint64_t frame = uint64_t{0x0ABC} << 20 | uint64_t{0x80} << 12 | uint64_t{0x5A} << 4 | 0xF;
    QZSensorValues v = convertSensorFrame(extended, 0, static_cast<uint32_t>(frame));
    EXPECT_EQ(v.extra, 0x5Au);
    EXPECT_EQ(v.status1, 1u);
    EXPECT_EQ(v.status2, 0u);
    EXPECT_EQ(v.singleTurn, 0x0ABCu);
    EXPECT_FALSE(v.extraFromRegister);

    QZDataClass plain = chip(12, 13);
    ASSERT_EQ(plain.eSetParam(28, 1, nullptr, nullptr), eQZ_OK);
    ASSERT_EQ(plain.eSetParam(29, 1, nullptr, nullptr), eQZ_OK);
    v = convertSensorFrame(plain, 0, 0x123u << 15 | 0x1FFFu << 2 | 0x2);  // alarm set, parity 0
    EXPECT_EQ(v.status1, 1u);
    EXPECT_EQ(v.singleTurn, 0x1FFFu);
    EXPECT_EQ(v.multiTurn, 0x123u);
}

TEST(QZSensorFrame, SlaveIdNotZeroTakesNoStatusBits) {
    QZDataClass data = chip(0, 8);
    ASSERT_EQ(data.eSetParam(25, 1, nullptr, nullptr), eQZ_OK);
    ASSERT_EQ(data.eSetCfgValue(5, 1), eQZ_OK);
    const QZSensorValues v = convertSensorFrame(data, 0, 0xA7);
    EXPECT_EQ(v.status1, 0u);
    EXPECT_EQ(v.status2, 0u);
    EXPECT_EQ(v.singleTurn, 0xA7u);
    EXPECT_FALSE(v.extraFromRegister);
}

TEST(QZSensorFrame, WidthsBeyondTheFrameStayDefined) {
    struct Case {
        uint32_t multi;
        uint32_t single;
        uint32_t multiTurn;
        uint32_t singleTurn;
    };
    const Case cases[] = {
        {32, 32, 0x89ABCDEF, 0x01234567},          // the whole frame
        {40, 40, 0x0089ABCD, 0x01234567},          // 32 bits taken, shifted by 40
        {12, 64, 0, 0x01234567},                   // nothing left for the multi-turn value
        {64, 65, 0, 0x01234567},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0x01234567},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.multi << " and " << c.single << " bits");
        const QZSensorValues v = convertSensorFrame(chip(c.multi, c.single), 0x89ABCDEF, 0x01234567);
        EXPECT_EQ(v.singleTurn, c.singleTurn);
        EXPECT_EQ(v.multiTurn, c.multiTurn);
    }
}

}  // namespace
