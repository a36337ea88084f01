#pragma once
// The sensor frame of the QZX chip model: which layout its interface bits select and how
// position, status bits and field fill it.
//
// Layouts (bit 0 = last data bit on the line; CRC after the data, inverted):
//   special (register 20 bit 2 or bit 1 set): from bit 0 upward the 6-bit field, bit A and
//     bit B when register 28 bit 2 is set (8 bits), else bit A and bit B (2 bits); above
//     them S single-turn and M multiturn bits as one code. S = register 20 bits 6..3 + 9;
//     M = 24, 20, 16, 12 by register 19 bits 1..0 when register 19 bits 7..6 are not 0,
//     else 0. In BiSS alone (bit 2 set, bit 1 clear) A and B go out inverted.
//     CRC 0x190D9 with the 6-bit field on a chip version above 75, else 0x43.
//     With bit 1 set and bit 2 clear a second channel follows: register 103 (8 bits) and
//     CRC-4 0x13, 12 bits on the line.
//   plain (both clear): S + M bits of code (M = 12 when register 20 bit 0 is set, else 0)
//     with its top at bit F = b (r <= 2), b + (both extra bits) (r = 3), b + e34 + e35
//     (r = 4), b + r - 4 + e34 + e35 (r >= 5), b = 12 + M, r = register 20 bits 6..3; the
//     extra bits of register 21 bits 7 (e34) and 6 (e35) below it: A at bit 0 when e34,
//     B at bit 1 when e34, else bit 0; other bits below the code 0. CRC 0x43.
// The code is Gray, or binary when register 18 bit 5 differs from error bit 3 of register
// 104. CRC start value: registers 29, 30 (high byte first), in units of 4 on a chip
// version whose bits 6..2 read 0x48.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/biss/SlaveDataChannel.h"

namespace sim::qzx {

// What the test sets: the sensor's reading.
struct QzxSensor {
    uint64_t position = 0;  // binary, multiturn bits above the single-turn bits
    bool a = false;         // status bits A and B as the host reports them
    bool b = false;
    uint8_t field = 0;      // the 6-bit field
};

// The chip registers the frame depends on: configuration bank registers 0..63, then 103,
// 104 and 105.
struct QzxFrameRegisters {
    std::array<uint8_t, 64> configuration{};  // bank 0
    uint8_t scdRegister = 0;                  // 103
    uint8_t errors = 0;                       // 104
    uint8_t version = 0;                      // 105
};

std::vector<biss_sim::ChannelFrame> qzxFrame(const QzxFrameRegisters& registers, const QzxSensor& sensor);

}  // namespace sim::qzx
