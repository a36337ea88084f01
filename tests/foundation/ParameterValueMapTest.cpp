#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "foundation/ParameterValueMap.h"
#include "tests/foundation/ExceptionMessage.h"

namespace {

using qzx_test::messageOf;
using Map8 = chip::ParameterValueToValueMap<uint8_t>;
using Segment8 = chip::ParameterValueMapper<uint8_t>;

constexpr double inf = std::numeric_limits<double>::infinity();

// A: codes 0..15, 10 MHz / (c + 1); B: codes 18..31, 1 MHz / (c - 15).
const Map8& twoSegments() {
    static const Map8 map{
        {0, 15, [](uint8_t c) { return 10000000.0 / (c + 1); },
         [](double v) { return static_cast<int64_t>(std::llround(10000000.0 / v - 1)); }},
        {18, 31, [](uint8_t c) { return 1000000.0 / (c - 15); },
         [](double v) { return static_cast<int64_t>(std::llround(1000000.0 / v + 15)); }},
    };
    return map;
}

TEST(ParameterValueMap, CodesOutsideEverySegmentAreRefused) {
    EXPECT_DOUBLE_EQ(twoSegments().calcByParameter(0), 10000000.0);
    EXPECT_DOUBLE_EQ(twoSegments().calcByParameter(15), 625000.0);
    EXPECT_DOUBLE_EQ(twoSegments().calcByParameter(18), 1000000.0 / 3);
    EXPECT_DOUBLE_EQ(twoSegments().calcByParameter(31), 62500.0);
    for (const uint8_t code : {16, 17, 32, 255}) {
        EXPECT_EQ(messageOf<std::out_of_range>([&] { twoSegments().calcByParameter(code); }), "Parameter value is out of range")
            << int(code);
    }
}

TEST(ParameterValueMap, NearestCodeAcrossSegments) {
    struct Case {
        double value;
        uint8_t code;
    };
    constexpr Case cases[] = {
        {15000000.0, 0},  // A: code 0 (10 MHz); B clamps to 18 (333 kHz), farther away
        {25000000.0, 0},  // A's formula gives -1: clamped to the first code as a signed number
        {1.0, 31},        // A clamps to 15 (625 kHz), B to 31 (62.5 kHz), nearer
        {10000000.0, 0},
        {5000000.0, 1},
        {600000.0, 15},   // A's border code beats B's nearest, 18
        {100000.0, 25},   // exactly a code of B
        {400000.0, 18},   // A: 15 at 225 kHz off; B: 18 at 66.7 kHz off
    };
    for (const Case& c : cases) {
        EXPECT_EQ(twoSegments().roundParameterByValue(c.value), c.code) << c.value;
    }
}

TEST(ParameterValueMap, EqualDistanceGoesToTheEarlierSegment) {
    const auto constant = [](int64_t code) { return [code](double) { return code; }; };
    const Map8 lowFirst{{0, 0, [](uint8_t) { return 10.0; }, constant(0)},
                        {1, 1, [](uint8_t) { return 30.0; }, constant(1)}};
    const Map8 highFirst{{1, 1, [](uint8_t) { return 30.0; }, constant(1)},
                         {0, 0, [](uint8_t) { return 10.0; }, constant(0)}};
    EXPECT_EQ(lowFirst.roundParameterByValue(20.0), 0);
    EXPECT_EQ(highFirst.roundParameterByValue(20.0), 1);
    EXPECT_EQ(lowFirst.roundParameterByValue(21.0), 1);

    // Not a number: no distance ever replaces the first candidate.
    EXPECT_EQ(highFirst.roundParameterByValue(std::nan("")), 1);
}

TEST(ParameterValueMap, OverlappingSegmentsEarlierAnswers) {
    const Map8 map{{0, 10, [](uint8_t c) { return c * 1.0; }, [](double v) { return std::llround(v); }},
                   {5, 20, [](uint8_t c) { return c * 100.0; }, [](double v) { return std::llround(v / 100); }}};
    EXPECT_DOUBLE_EQ(map.calcByParameter(7), 7.0);
    EXPECT_DOUBLE_EQ(map.calcByParameter(11), 1100.0);
}

TEST(ParameterValueMap, InfiniteRequests) {
    // No segment can give an infinite value: segment A's clamped candidate (B's would be 18).
    EXPECT_EQ(twoSegments().roundParameterByValue(inf), 0);
    EXPECT_EQ(twoSegments().roundParameterByValue(-inf), 0);

    // A segment whose value is infinite answers an infinite request, first or not.
    const Segment8 rate{1, 15, [](uint8_t c) { return 1000.0 * c; }, [](double v) { return std::llround(v / 1000); }};
    const Segment8 off{0, 0, [](uint8_t) { return inf; }, [](double) { return int64_t{0}; }};
    const Map8 offLast{rate, off};
    const Map8 offFirst{off, rate};
    EXPECT_EQ(offLast.roundParameterByValue(inf), 0);
    EXPECT_EQ(offLast.roundParameterByValue(-inf), 0);
    EXPECT_EQ(offFirst.roundParameterByValue(inf), 0);
    EXPECT_EQ(offLast.roundParameterByValue(5000.0), 5);  // finite requests never pick the infinite code
    EXPECT_EQ(offFirst.roundParameterByValue(5000.0), 5);
}

TEST(ParameterValueMap, EmptyMapAndMissingFunctions) {
    const Map8 empty{};
    EXPECT_EQ(messageOf<std::out_of_range>([&] { empty.roundParameterByValue(1.0); }), "Parameter value map empty");
    EXPECT_EQ(messageOf<std::out_of_range>([&] { empty.calcByParameter(0); }), "Parameter value is out of range");

    const Map8 noFunctions{{0, 3, nullptr, nullptr}};
    EXPECT_THROW(noFunctions.calcByParameter(1), std::bad_function_call);
    EXPECT_THROW(noFunctions.roundParameterByValue(1.0), std::bad_function_call);
}

TEST(ParameterValueMap, SixteenBitCodes) {
    // A clock divisor map: 6 MHz / (d + 1) for d = 0..65535.
    const chip::ParameterValueToValueMap<uint16_t> clock{
        {0, 65535, [](uint16_t d) { return 6000000.0 / (d + 1); },
         [](double f) { return std::llround(6000000.0 / f - 1); }}};
    EXPECT_EQ(clock.roundParameterByValue(1000000.0), 5);
    EXPECT_EQ(clock.roundParameterByValue(50.0), 65535);  // clamped to the last code
    EXPECT_EQ(clock.roundParameterByValue(1000.0), 5999);
    EXPECT_DOUBLE_EQ(clock.calcByParameter(65535), 6000000.0 / 65536);
}

}  // namespace
