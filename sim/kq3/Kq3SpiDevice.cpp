/*
 * Translates the emulator's SPI events into chip calls, with every time passed through chipTime()
 * so that the chip sees one clock that does not run backwards. Bits are gathered across exchange()
 * calls until a byte is whole; the chip supplies its reply at the first bit and receives the byte
 * after the eighth.
 */
#include "sim/kq3/Kq3SpiDevice.h"

#include <algorithm>

namespace sim::kq3 {

namespace {

Nanoseconds ticksToNanoseconds(uint64_t ticks) {
    // Multiplying first keeps the fraction until the end: 6 ticks give exactly 1000 ns, 1 tick
    // gives 166.
    return static_cast<Nanoseconds>(ticks * 1000u / 6u);  // 6 MHz base clock
}

}  // namespace

Kq3SpiDevice::Kq3SpiDevice(Kq3Chip& c) : chip(c), origin(std::chrono::steady_clock::now()) {}

Nanoseconds Kq3SpiDevice::chipTime(uint64_t ticks) {
    // The emulator restarts its ticks at a reset; the chip's time only goes forward.
    const uint64_t delta = ticks >= lastTicks ? ticks - lastTicks : 0u;
    lastTicks = ticks;
    // The chip may have been advanced past the last SPI event, so the step is added to whichever
    // is later.
    Nanoseconds t = std::max(last, chip.now()) + ticksToNanoseconds(delta);
    if (coupled) {
        t = std::max(t, hostNow() + hostLag);
    }
    last = t;
    return t;
}

Nanoseconds Kq3SpiDevice::hostNow() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin).count();
}

void Kq3SpiDevice::select(uint64_t time) {
    bitsIn = 0;
    chip.select(chipTime(time));
}

void Kq3SpiDevice::deselect(uint64_t time) {
    if (bitsIn != 0) {
        chip.badClocking();  // a byte cut short by the chip select
        bitsIn = 0;
    }
    chip.deselect(chipTime(time));
}

void Kq3SpiDevice::timeAdvanced(uint64_t now) { chip.advanceTo(chipTime(now)); }

uint8_t Kq3SpiDevice::exchange(const ftemu::SpiBits& bits) {
    if (bits.clocking.mode != 0 || bits.count != 8) {
        chip.badClocking();
    }
    const uint64_t bitTicks = static_cast<uint64_t>(bits.clocking.divisor) + 1u;
    const unsigned int count = std::min(8u, std::max(1u, bits.count));
    uint8_t out = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // bitsIn outlives the call: after a 3-bit exchange the next one continues at bit 3 with
        // the same reply.
        if (bitsIn == 0) {
            reply = chip.beginByte(chipTime(bits.time + i * bitTicks));
        }
        const bool in = ((bits.mosi >> (7 - i)) & 1u) != 0;
        const bool outBit = ((reply >> (7 - bitsIn)) & 1u) != 0;
        out = static_cast<uint8_t>(out | (outBit ? (0x80u >> i) : 0u));
        mosi = static_cast<uint8_t>((mosi << 1) | (in ? 1u : 0u));
        if (++bitsIn == 8) {
            const Nanoseconds end = chipTime(bits.time + (i + 1) * bitTicks);
            chip.endByte(mosi, end);
            bitsIn = 0;
            if (bits.hostReads) {
                // The lag only grows, so a later, smaller lead cannot pull the coupled clock back.
                hostLag = std::max(hostLag, end - hostNow());
            }
        }
    }
    return out;
}

}  // namespace sim::kq3
