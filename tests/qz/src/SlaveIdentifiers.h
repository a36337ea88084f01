#pragma once
// A slave's fixed identification registers as the detection reads them: the 48-bit device
// identifier in 0x78..0x7D, the manufacturer 0x5A51 in 0x7E and 0x7F, and the 16-bit
// profile identifier (0, device) in 0x42 and 0x43.

#include <cstdint>

#include "sim/biss/Slave.h"

namespace qztest {

inline void setSlaveIdentifiers(biss_sim::Slave& s, uint8_t device) {
    for (uint8_t r = 0x78; r < 0x7D; ++r) {
        s.setRegisterValue(r, 0);
    }
    s.setRegisterValue(0x7D, device);
    s.setRegisterValue(0x7E, 0x5A);
    s.setRegisterValue(0x7F, 0x51);
    s.setRegisterValue(0x42, 0);
    s.setRegisterValue(0x43, device);
}

}  // namespace qztest
