#include "sim/qz/QzFrame.h"

#include "sim/biss/LineCrc.h"

namespace sim::qz {

namespace {

constexpr uint8_t multiTurnRegister = 19;
constexpr uint8_t modeRegister = 20;
constexpr uint8_t flagRegister = 21;
constexpr uint8_t extraRegister = 0x67;
constexpr uint8_t versionRegister = 0x69;
constexpr uint8_t bissBit = 0x04;
constexpr uint8_t extendedBit = 0x02;
constexpr uint8_t ssiMultiTurnBit = 0x01;
constexpr uint8_t parityBit = 0x80;
constexpr uint8_t alarmBit = 0x40;
constexpr unsigned multiTurnBits[] = {24, 20, 16, 12};
constexpr unsigned ssiMultiTurnBits = 12;
constexpr unsigned ssiShortestSingleTurn = 13;
constexpr uint32_t bissCrc = 0x43;

uint64_t lowBits(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

unsigned singleTurnBits(unsigned code, uint8_t version) {
    if (code <= 5) {
        return code + 9;
    }
    return code == 6 ? 17 : ((version & 1) != 0 ? 24 : 21);
}

bool evenParity(uint64_t v) {
    bool p = false;
    for (; v != 0; v &= v - 1) {
        p = !p;
    }
    return p;
}

}  // namespace

QzFrame qzFrame(const std::array<uint8_t, 128>& r, const QzSensor& sensor) {
    QzFrame f;
    const uint8_t mode = r[modeRegister];
    const bool multiTurn = (r[multiTurnRegister] & 0xC0) != 0;
    f.multiTurnBits = multiTurn ? multiTurnBits[r[multiTurnRegister] & 3] : 0;
    f.singleTurnBits = singleTurnBits((mode >> 4) & 7, r[versionRegister]);
    biss_sim::ChannelFrame& c = f.channel;
    if ((mode & bissBit) != 0) {
        const unsigned bits = f.multiTurnBits + f.singleTurnBits;
        c.data = (sensor.position & lowBits(bits)) << 2 | uint64_t{sensor.error} << 1 | uint64_t{sensor.warning};
        c.dataLength = bits + 2;
        c.crcWidth = biss_sim::crcWidth(bissCrc);
        c.crc = biss_sim::dataCrc(bissCrc, c.data, c.dataLength, 0, static_cast<uint16_t>(lowBits(c.crcWidth)));
    } else if ((mode & extendedBit) != 0) {
        const unsigned bits = f.multiTurnBits + f.singleTurnBits;
        const uint64_t flags = uint64_t{sensor.error} << 7 | uint64_t{sensor.warning} << 6;
        c.data = (sensor.position & lowBits(bits)) << 20 | flags << 12 | uint64_t{r[extraRegister]} << 4;
        c.dataLength = bits + 20;
    } else {
        f.multiTurnBits = (mode & ssiMultiTurnBit) != 0 ? ssiMultiTurnBits : 0;
        if (f.singleTurnBits < ssiShortestSingleTurn) {
            f.singleTurnBits = ssiShortestSingleTurn;
        }
        const unsigned bits = f.multiTurnBits + f.singleTurnBits;
        const uint64_t position = sensor.position & lowBits(bits);
        c.data = position;
        c.dataLength = bits;
        if ((r[flagRegister] & alarmBit) != 0) {
            c.data = c.data << 1 | uint64_t{sensor.error};
            ++c.dataLength;
        }
        if ((r[flagRegister] & parityBit) != 0) {
            c.data = c.data << 1 | uint64_t{evenParity(position)};
            ++c.dataLength;
        }
    }
    return f;
}

}  // namespace sim::qz
