#pragma once
// Width of the CRC a polynomial with its leading term stands for: ceil(log2(p)) - 1.

#include <cstdint>

// No CRC for a polynomial without a degree.
constexpr uint32_t ulCrcWidth(uint32_t p) {
    if (p <= 1) {
        return 0;
    }
    uint32_t bits = 0;
    for (uint32_t v = p - 1; v != 0; v >>= 1) {
        ++bits;
    }
    return bits - 1;
}
