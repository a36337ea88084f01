#include "sim/biss/LineCrc.h"

namespace biss_sim {

unsigned crcWidth(uint32_t polynomial) {
    unsigned width = 0;
    for (unsigned bit = 1; bit < 32; ++bit) {
        if ((polynomial >> bit) & 1u) {
            width = bit;
        }
    }
    return width;
}

uint16_t dataCrc(uint32_t polynomial, uint64_t bits, unsigned count, uint16_t start, uint16_t postXor) {
    const unsigned width = crcWidth(polynomial);
    if (width == 0) {
        return 0;
    }
    const uint32_t mask = (uint32_t{1} << width) - 1;
    uint32_t reg = start & mask;
    for (unsigned i = count; i-- > 0;) {
        const uint32_t in = static_cast<uint32_t>((bits >> i) & 1u);
        const uint32_t feedback = in ^ ((reg >> (width - 1)) & 1u);
        reg = (reg << 1) & mask;
        if (feedback != 0) {
            reg ^= polynomial & mask;
        }
    }
    return static_cast<uint16_t>((reg ^ postXor) & mask);
}

uint8_t controlCrc(uint32_t bits, unsigned count) {
    return static_cast<uint8_t>(dataCrc(0x13, bits, count, 0, 0xF));
}

}  // namespace biss_sim
