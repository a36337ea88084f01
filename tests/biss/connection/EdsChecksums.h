#pragma once
// The checksums of an EDS as the tests compute them, independent of the models and the layer.

#include <cstdint>

#include "sim/biss/SlaveEds.h"

namespace connection_test {

inline constexpr unsigned edsChecksumOffset = 63;

// Byte 63 of each part := the 8-bit sum of its bytes 0 to 62.
inline void sealEds(biss_sim::EdsBytes& eds) {
    for (const unsigned part : {0u, 64u}) {
        unsigned sum = 0;
        for (unsigned i = 0; i < edsChecksumOffset; ++i) {
            sum += eds[part + i];
        }
        eds[part + edsChecksumOffset] = static_cast<uint8_t>(sum);
    }
}

}  // namespace connection_test
