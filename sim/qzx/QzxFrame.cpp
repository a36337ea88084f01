#include "sim/qzx/QzxFrame.h"

#include "sim/biss/LineCrc.h"

namespace sim::qzx {

namespace {

// A bit field of a configuration register.
struct Field {
    uint8_t address;
    uint8_t lsb;
    uint8_t width;
};

constexpr Field binaryCode{18, 5, 1};
constexpr Field multiturnOn{19, 6, 2};
constexpr Field multiturnCode{19, 0, 2};
constexpr Field resolution{20, 3, 4};
constexpr Field bissMode{20, 2, 1};
constexpr Field secondChannelMode{20, 1, 1};
constexpr Field longPlainMultiturn{20, 0, 1};
constexpr Field extraBitA{21, 7, 1};
constexpr Field extraBitB{21, 6, 1};
constexpr Field sixBitField{28, 2, 1};
constexpr Field crcStartHigh{29, 0, 8};
constexpr Field crcStartLow{30, 0, 8};

constexpr unsigned multiturnBits[] = {24, 20, 16, 12};
constexpr unsigned plainMultiturnBits = 12;
constexpr unsigned singleTurnBase = 9;
constexpr uint8_t errorBitFlippingCode = 0x08;
constexpr unsigned wideCrcFromVersion = 76;
constexpr uint8_t quarterCrcStartVersion = 0x48;

constexpr uint32_t narrowCrc = 0x43;
constexpr uint32_t wideCrc = 0x190D9;
constexpr uint32_t secondChannelCrc = 0x13;
constexpr unsigned secondChannelBits = 8;

unsigned value(const QzxFrameRegisters& r, Field f) {
    return (r.configuration[f.address] >> f.lsb) & ((1u << f.width) - 1u);
}

uint64_t lowBits(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

uint64_t code(uint64_t position, unsigned bits, bool binary) {
    const uint64_t v = position & lowBits(bits);
    return binary ? v : v ^ (v >> 1);
}

uint16_t allOnes(unsigned width) { return static_cast<uint16_t>(lowBits(width)); }

biss_sim::ChannelFrame channel(uint64_t data, unsigned length, uint32_t polynomial, uint16_t start) {
    biss_sim::ChannelFrame frame;
    frame.data = data;
    frame.dataLength = length;
    frame.crcWidth = biss_sim::crcWidth(polynomial);
    frame.crc = biss_sim::dataCrc(polynomial, data, length, start, allOnes(frame.crcWidth));
    return frame;
}

// Top bit of the plain layout's code.
unsigned plainTop(unsigned r, unsigned base, unsigned e34, unsigned e35) {
    if (r <= 2) {
        return base;
    }
    if (r == 3) {
        return base + (e34 & e35);
    }
    return base + (r - 4) + e34 + e35;
}

}  // namespace

std::vector<biss_sim::ChannelFrame> qzxFrame(const QzxFrameRegisters& r, const QzxSensor& sensor) {
    const unsigned singleTurn = value(r, resolution) + singleTurnBase;
    const bool binary = (value(r, binaryCode) != 0) != ((r.errors & errorBitFlippingCode) != 0);
    unsigned crcStart = (value(r, crcStartHigh) << 8) | value(r, crcStartLow);
    if ((r.version & 0x7C) == quarterCrcStartVersion) {
        crcStart >>= 2;
    }
    const auto start = static_cast<uint16_t>(crcStart);
    const bool biss = value(r, bissMode) != 0;
    const bool second = value(r, secondChannelMode) != 0;

    if (!biss && !second) {
        const unsigned multiturn = value(r, longPlainMultiturn) != 0 ? plainMultiturnBits : 0;
        const unsigned e34 = value(r, extraBitA);
        const unsigned e35 = value(r, extraBitB);
        const unsigned resolutionCode = value(r, resolution);
        const unsigned top = plainTop(resolutionCode, 12 + multiturn, e34, e35);
        const unsigned lsb = top - resolutionCode - multiturn - 8;
        uint64_t data = code(sensor.position, singleTurn + multiturn, binary) << lsb;
        if (e34 != 0) {
            data |= sensor.a ? 1u : 0u;
        }
        if (e35 != 0 && sensor.b) {
            data |= uint64_t{1} << e34;
        }
        return {channel(data, top + 1, narrowCrc, start)};
    }

    const unsigned multiturn = value(r, multiturnOn) != 0 ? multiturnBits[value(r, multiturnCode)] : 0;
    const bool withField = value(r, sixBitField) != 0;
    const bool inverted = biss && !second;
    const uint64_t a = sensor.a != inverted ? 1u : 0u;
    const uint64_t b = sensor.b != inverted ? 1u : 0u;
    const uint64_t low = withField ? (b << 7) | (a << 6) | (sensor.field & 0x3Fu) : (b << 1) | a;
    const unsigned lowCount = withField ? 8 : 2;
    const uint64_t data = (code(sensor.position, singleTurn + multiturn, binary) << lowCount) | low;
    const uint32_t polynomial = withField && r.version >= wideCrcFromVersion ? wideCrc : narrowCrc;
    std::vector<biss_sim::ChannelFrame> frame{channel(data, singleTurn + multiturn + lowCount, polynomial, start)};
    if (second && !biss) {
        frame.push_back(channel(r.scdRegister, secondChannelBits, secondChannelCrc, 0));
    }
    return frame;
}

}  // namespace sim::qzx
