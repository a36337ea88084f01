// Sensor reading of the QZX device object end to end: the chip model Gray-codes the position
// it is given by its layout registers, both emulated adapters carry the frame, and the device
// object decodes it by the same parameters in its image.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qzx/QZX.h"
#include "tests/qzx/QzxDeviceRig.h"

namespace {

using qzx_test::kq3uInterface;
using qzx_test::kq4uInterface;
using qzx_test::QzxChip;

struct GrayCase {
    uint32_t high;
    uint32_t low;
    uint32_t msb;
    uint32_t lsb;
    uint32_t resultHigh;
    uint32_t resultLow;
};

TEST(QzxGrayToBin, FieldsOfTheBinaryText) {
    constexpr GrayCase cases[] = {
        {0, 0b1101, 3, 0, 0, 0b1001},
        {0, 0x00000F00, 11, 8, 0, 0xA},               // a field in the middle, moved down
        {0, 0x00000F00, 11, 9, 0, 0x5},
        {0x80000000, 0, 63, 0, 0xFFFFFFFF, 0xFFFFFFFF},  // all 64 bits
        {0x00000001, 0x80000000, 32, 31, 0, 0x2},      // across the word boundary: 11 -> 10
        {0, 0x4, 2, 2, 0, 1},                           // one bit
        {0xF0000000, 0, 100, 60, 0, 0xA},               // bits above 63 read 0
        {0xFFFFFFFF, 0xFFFFFFFF, 200, 64, 0, 0},        // nothing inside the word
        {0, 0xFF, 3, 5, 0, 0},                          // lsb above msb
    };
    for (const GrayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msb << ".." << c.lsb << " of " << c.high << ":" << c.low);
        UL64Class result(0xDEAD, 0xBEEF);
        QZXClass::vGrayToBin(UL64Class(c.high, c.low), c.msb, c.lsb, &result);
        EXPECT_EQ(result.ulGetValueH(), c.resultHigh);
        EXPECT_EQ(result.ulGetValueL(), c.resultLow);
    }
}

// The nine outputs of one read.
struct Reading {
    int code = -1;
    uint32_t rawHigh = 0xDEAD;
    uint32_t rawLow = 0xDEAD;
    uint32_t length = 0xDEAD;
    std::array<uint32_t, 6> values{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
};

using Params = std::vector<std::pair<uint32_t, uint32_t>>;

class QzxSensorTest : public qzx_test::QzxDeviceRig {
protected:
    // Every sensor configuration writes the KQ3's reserved bit once; how many ran is not what
    // these tests look at.
    void TearDown() override {
        expectedReservedWrites = chip.counters().reservedBitWrites;
        QzxDeviceRig::TearDown();
    }

    Reading read() {
        Reading r;
        r.code = device->eReadSens(&r.rawHigh, &r.rawLow, &r.length, &r.values[0], &r.values[1], &r.values[2],
                                   &r.values[3], &r.values[4], &r.values[5]);
        return r;
    }

    // The frame layout into the host's image and, register for register, into chip i.
    void setLayout(const Params& params, std::initializer_list<unsigned> chips = {0}) {
        for (const uint32_t p : {18u, 23u, 28u, 30u, 31u, 32u, 33u, 34u, 35u, 65u}) {
            ASSERT_EQ(device->eSetParam(p, 0, 0), 0) << p;
        }
        for (const auto& [p, v] : params) {
            ASSERT_EQ(device->eSetParam(p, v, 0), 0) << p;
        }
        for (const unsigned i : chips) {
            withQzx(i, [&](QzxChip& q, biss_sim::Slave&) {
                for (uint8_t a = 16; a <= 30; ++a) {
                    q.setRegister(a, static_cast<uint8_t>(device->ram(a)));
                }
            });
        }
        // The master is to be configured again for the new frame.
        ASSERT_EQ(device->eSetCfgValue(5, 9), 0);
    }

    void setSensor(unsigned i, uint64_t position, bool a = false, bool b = false, uint8_t field = 0) {
        withQzx(i, [&](QzxChip& q, biss_sim::Slave&) {
            q.setPosition(position);
            q.setFrameBits(a, b);
            q.setFrameField(field);
        });
    }
};

struct LayoutCase {
    const char* name;
    Params params;
    bool chipBinary;  // register 18 bit 5 written to the chip too
    uint64_t position;
    bool a;
    bool b;
    uint8_t field;
    uint32_t rawHigh;
    uint32_t rawLow;
    uint32_t length;
    std::array<uint32_t, 6> values;  // turns, position, B, A, field, register 103
};

void expectReading(const Reading& r, const LayoutCase& c) {
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.rawHigh, c.rawHigh);
    EXPECT_EQ(r.rawLow, c.rawLow);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.values, c.values);
}

TEST_P(QzxSensorTest, EveryLayoutDecodesThePositionTheChipWasGiven) {
    openAndReadChip();
    const LayoutCase cases[] = {
        // r = 2, M = 0: bits 12..2 decoded and shifted by 2, 13 bits with the two lowest 0.
        {"plain r2", {{30, 2}}, true, 0x5A5, false, false, 0, 0, 0x1DDC, 13, {0, 0x1694, 0, 0, 0, 0}},
        // r = 6 with both extra bits: Gray field from bit 2 up to 16, bit 1 is B, bit 0 dropped.
        {"plain r6 e34 e35", {{30, 6}, {34, 1}, {35, 1}}, true, 0x5A5A, true, true, 0, 0, 0x1DDDF, 17,
         {0, 0x5A5A, 1, 0, 0, 0}},
        // The same with 12 multiturn bits by p33: the field reaches bit 28.
        {"plain r6 e34 e35 p33", {{30, 6}, {34, 1}, {35, 1}, {33, 1}}, true, 0x5A5A5A5, true, false, 0, 0,
         0x1DDDDDDD, 29, {0xB4B, 0x25A5, 0, 0, 0, 0}},
        // Special layout with the 6-bit field: the low 8 bits pass, A and B arrive inverted.
        {"special p31 p65", {{31, 1}, {65, 1}, {30, 4}, {23, 1}, {28, 3}}, true, 0x1234567, true, false, 0x2B, 0x1,
         0xB2E7D4AB, 33, {0x91A, 0x567, 0, 1, 0x2B, 0}},
        {"special p31", {{31, 1}, {30, 4}}, true, 0x1ABC, false, true, 0, 0, 0x5F89, 15, {0, 0x1ABC, 1, 0, 0, 0}},
        // p18: the chip sends binary and nothing is converted.
        {"binary both", {{30, 2}, {18, 1}}, true, 0x5A5, false, false, 0, 0, 0x1694, 13, {0, 0x1694, 0, 0, 0, 0}},
        // p18 in the image alone: the Gray word stays as it came.
        {"binary host only", {{30, 2}, {18, 1}}, false, 0x5A5, false, false, 0, 0, 0x1DDC, 13,
         {0, 0x1DDC, 0, 0, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        setLayout(c.params);
        if (!c.chipBinary) {
            withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(18, 0); });
        }
        setSensor(0, c.position, c.a, c.b, c.field);
        // One read after the change: the frame geometry of this call decodes it.
        expectReading(read(), c);
    }
    // The last special layout keeps the low 8 bits of the raw word in the converted copy.
    setLayout({{31, 1}, {65, 1}, {30, 4}});
    setSensor(0, 0x1FFF, true, true, 0x15);
    const Reading r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(device->ulaScdLow[0] & 0xFF, r.rawLow & 0xFF);
    EXPECT_NE(device->ulaScdLow[0], r.rawLow);
    EXPECT_EQ(r.values[1], 0x1FFFu);
}

// p32 without p31: the chip sends register 103 in a second channel; A and B come as they are.
TEST_P(QzxSensorTest, SecondChannelCarriesRegisterOneHundredThree) {
    openAndReadChip();
    const LayoutCase cases[] = {
        {"p32", {{32, 1}, {30, 4}}, true, 0x1ABC, true, false, 0, 0, 0x5F89, 15, {0, 0x1ABC, 0, 1, 0, 0x77}},
        {"p32 p65", {{32, 1}, {30, 4}, {65, 1}}, true, 0x1ABC, false, true, 0x15, 0, 0x17E295, 21,
         {0, 0x1ABC, 1, 0, 0x15, 0x77}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        setLayout(c.params);
        setSensor(0, c.position, c.a, c.b, c.field);
        withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(103, 0x77); });
        expectReading(read(), c);
        EXPECT_EQ(device->ulScdLow2, 0x77u);
    }
}

TEST_P(QzxSensorTest, FailedFrameReadWritesNothing) {
    openAndReadChip();
    setLayout({{30, 2}});
    ASSERT_EQ(read().code, 0);
    // A CRC start value the host does not know: a bad CRC, BiSS status 15, thus 13.
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(30, 5); });
    const Reading r = read();
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.rawLow, 0xDEADu);
    EXPECT_EQ(r.length, 0xDEADu);
    EXPECT_EQ(r.values[1], 0xDEADu);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(30, 0); });
    EXPECT_EQ(read().code, 0);
}

TEST_P(QzxSensorTest, ConfigurationValueNineTurnsParameterEighteenAround) {
    openAndReadChip();
    // The chip sends binary while its error bit is set; the host learns it as configuration value 9.
    setLayout({{30, 2}});
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setErrorBits(0x08); });
    ASSERT_EQ(device->eSetCfgValue(9, 1), 0);
    setSensor(0, 0x5A5);
    Reading r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.rawLow, 0x1694u);
    EXPECT_EQ(r.values[1], 0x1694u);
    // Both set: Gray again.
    setLayout({{30, 2}, {18, 1}});
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setErrorBits(0x08); });
    r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.rawLow, 0x1DDCu);
    EXPECT_EQ(r.values[1], 0x1694u);
}

TEST_P(QzxSensorTest, PreconditionsInTheirOrderAndNothingWritten) {
    openDevice();
    // No slave detected yet: 13 even without an interface.
    Reading r = read();
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.values[1], 0xDEADu);
    EXPECT_EQ(r.rawLow, 0xDEADu);
    select();
    ASSERT_EQ(device->eReadVersion(), 0);
    ASSERT_EQ(device->eReadParams(), 0);
    ASSERT_EQ(device->eSetInterface(0, ""), 0);
    r = read();
    EXPECT_EQ(r.code, 16);
    EXPECT_EQ(r.length, 0xDEADu);
    select();
    EXPECT_EQ(device->eSetRegister(105, 0, 0), 21);
    r = read();
    EXPECT_EQ(r.code, 21);
    EXPECT_EQ(r.values[0], 0xDEADu);
    ASSERT_EQ(device->eSetRegister(105, 0x4C, 0), 0);
    EXPECT_EQ(read().code, 0);
}

// The chip's entry is the slave count - 1 - the slave number: a number past the detected
// slaves would lie outside the 8-word arrays.
TEST_P(QzxSensorTest, SlaveNumberPastTheDetectedSlavesGivesThirteenBeforeAnyFrame) {
    openAndReadChip();
    ASSERT_EQ(read().code, 0);
    const uint64_t frames = framesOnTheLine(GetParam());
    for (const uint32_t slave : {1u, 7u, 8u, 0xFFFFFFFFu}) {
        ASSERT_EQ(device->eSetCfgValue(4, slave), 0);
        const Reading r = read();
        EXPECT_EQ(r.code, 13) << slave;
        EXPECT_EQ(r.rawLow, 0xDEADu);
    }
    EXPECT_EQ(framesOnTheLine(GetParam()), frames);
}

// Widths no frame holds, set by the host after the frame was configured.
TEST_P(QzxSensorTest, HostWidthsPastTheWordStayInsideIt) {
    openAndReadChip();
    for (const Params& layout : {Params{{30, 2}}, Params{{31, 1}, {65, 1}}}) {
        setLayout(layout);
        setSensor(0, 0x3FF, true, false, 0x3F);
        ASSERT_EQ(read().code, 0);
        for (const auto& [multiTurn, singleTurn] :
             {std::pair<uint32_t, uint32_t>{200, 1000}, {64, 64}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {40, 40}}) {
            SCOPED_TRACE(testing::Message() << multiTurn << "/" << singleTurn);
            ASSERT_EQ(device->eSetCfgValue(7, multiTurn), 0);
            ASSERT_EQ(device->eSetCfgValue(8, singleTurn), 0);
            const Reading r = read();
            ASSERT_EQ(r.code, 0);
            EXPECT_EQ(device->cfgValue(8), singleTurn);  // the host's values were used
            if (singleTurn == 0) {
                EXPECT_EQ(r.values[1], 0u);
            }
        }
    }
}

// p31 with configuration value 12: register 103 rides on the frames and is reported as
// value[5]; the frames leave the line so that the next register access restarts BiSS.
TEST_P(QzxSensorTest, RegisterOneHundredThreeRidesOnTheFrames) {
    openAndReadChip();
    setLayout({{31, 1}, {30, 4}});
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(103, 0x5C); });
    ASSERT_EQ(device->eSetCfgValue(12, 1), 0);
    Reading r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(device->ram(103), 0x5Cu);
    EXPECT_EQ(r.values[5], 0x5Cu);
    EXPECT_EQ(device->internalValue(4), 1u);
    EXPECT_TRUE(device->bRestartBiss);

    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(103, 0xA7); });
    int frames = 0;
    while (device->ram(103) != 0xA7 && frames < 400) {
        r = read();
        ASSERT_EQ(r.code, 0);
        ++frames;
    }
    EXPECT_EQ(device->ram(103), 0xA7u) << frames << " frames";
    EXPECT_GT(frames, 1);
    r = read();
    EXPECT_EQ(r.values[5], 0xA7u);

    uint32_t value = 0;
    uint32_t count = 1;
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(7, 0x3C); });
    ASSERT_EQ(device->eReadRegister(7, &value, &count), 0);
    EXPECT_EQ(value, 0x3Cu);
    EXPECT_FALSE(device->bRestartBiss);
    EXPECT_EQ(device->ulScdRegAccess, 1u);

    // Without configuration value 12 register 103 is neither fetched nor reported.
    ASSERT_EQ(device->eSetCfgValue(12, 0), 0);
    r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.values[5], 0u);
}

// Register ids from the far end: slave number c answers from data channel N - 1 - c.
TEST_P(QzxSensorTest, TwoSlavesTheChipsWordIsEntryNMinusOneMinusC) {
    attachChips(2, biss_sim::SlaveIds::fromFarEnd);
    openAndReadChip();
    ASSERT_EQ(device->ulSlaveCnt, 2u);
    ASSERT_EQ(device->eSetCfgValue(4, 1), 0);
    setLayout({{31, 1}, {30, 4}}, {0, 1});
    setSensor(0, 0x0ACE, true, false);  // register id 1, the nearer slave
    setSensor(1, 0x1BDF, false, true);  // register id 0
    const Reading r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.rawLow, ((0x0ACEu ^ (0x0ACEu >> 1)) << 2) | 0x2);
    // A chip at slave number 1 has nothing taken off: its position from bit 0 of its word.
    EXPECT_EQ(r.values, (std::array<uint32_t, 6>{0, (0x0ACEu << 2 | 0x2) & 0x1FFF, 0, 0, 0, 0}));
}

// Slave number 0 is the far end: the frame reads the nearer slave's channel first, by its
// detected registers, and then the chip's.
TEST_P(QzxSensorTest, TwoSlavesTheChipAtTheFarEnd) {
    attachChips(2, biss_sim::SlaveIds::fromFarEnd);
    openAndReadChip();
    ASSERT_EQ(device->ulSlaveCnt, 2u);
    setLayout({{31, 1}, {30, 4}}, {1});
    setSensor(0, 0x0ACE, true, false);  // register id 1, as detected: 9 single-turn bits
    setSensor(1, 0x1BDF, false, true);  // register id 0, the chip
    const Reading r = read();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.rawLow, ((0x1BDFu ^ (0x1BDFu >> 1)) << 2) | 0x1);
    EXPECT_EQ(r.length, 15u);
    EXPECT_EQ(r.values, (std::array<uint32_t, 6>{0, 0x1BDF, 1, 0, 0, 0}));
    // The nearer slave's word is entry 0.
    EXPECT_EQ(device->ulaScdLow[0], ((0x0CEu ^ (0x0CEu >> 1)) << 2) | 0x2);
    EXPECT_EQ(device->frameParam(1, eBISS_FRAME_TOTAL_LENGTH), 21u);
    EXPECT_EQ(device->frameParam(0, eBISS_FRAME_TOTAL_LENGTH), 17u);
    EXPECT_EQ(device->frameParam(2, eBISS_FRAME_TOTAL_LENGTH), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, QzxSensorTest, ::testing::Values(kq3uInterface, kq4uInterface),
                         qzx_test::adapterName);

}  // namespace
