#pragma once
// An electronic data sheet in a slave's register banks: the common part (64 bytes) in the
// start bank that register 0x41 names, the BP part (64 bytes) in the bank that the common
// part's byte 20 (BANK1) names. Bytes are placed as given: checksums are the caller's.

#include <array>
#include <cstdint>

#include "sim/biss/Slave.h"

namespace biss_sim {

using EdsBytes = std::array<uint8_t, 2 * Slave::bankSize>;  // common part, then BP part

constexpr uint8_t edsBpBankOffset = 20;  // BANK1 in the common part

// 0x41 := startBank, eds[64..127] into bank eds[20], then eds[0..63] into bank startBank.
void placeEds(Slave& slave, uint8_t startBank, const EdsBytes& eds);

// The EDS the emulator scenarios give their slaves: common part 0x10, 0x11, ... with BANK1
// = 2, BP part 0x40, 0x41, ...; byte 63 of each part the 8-bit sum of its bytes 0 to 62.
EdsBytes scenarioEds();

}  // namespace biss_sim
