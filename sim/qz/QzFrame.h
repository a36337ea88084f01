#pragma once
// The sensor frame of the QZ chip model. Widths: single-turn S = code + 9 for code 0..5
// (register 20 bits 6..4), 17 for 6, for 7 24 when version bit 0 is set, else 21;
// multi-turn M = 24, 20, 16, 12 by register 19 bits 1..0 when its bits 7..6 are not 0.
// Layouts, bit 0 the last data bit on the line:
//   BiSS (20 bit 2): M + S bits of position, the error bit, the warning bit; CRC-6 0x43
//     sent inverted.
//   extended SSI (20 bit 1): position, a flag byte (bit 7 error, bit 6 warning), the extra
//     byte (register 0x67), 4 zero bits; no CRC.
//   SSI: M = 12 when register 20 bit 0 is set, else 0; S at least 13; position, then the
//     alarm bit (register 21 bit 6: the error bit), then the parity bit (register 21
//     bit 7: even parity of the position); no CRC.

#include <array>
#include <cstdint>

#include "sim/biss/SlaveDataChannel.h"

namespace sim::qz {

struct QzSensor {
    uint64_t position = 0;
    bool error = false;
    bool warning = false;
};

struct QzFrame {
    unsigned multiTurnBits = 0;
    unsigned singleTurnBits = 0;
    biss_sim::ChannelFrame channel;
};

QzFrame qzFrame(const std::array<uint8_t, 128>& registers, const QzSensor& sensor);

}  // namespace sim::qz
