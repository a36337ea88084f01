#pragma once
// What an adapter behind the emulated parallel port drives: the master chip's 8-bit
// register bus, its serial register protocol (SPI frames, byte by byte) and its end-of-
// transmission line. Times are the emulator's, in nanoseconds, never decreasing.

#include <cstdint>

namespace lptemu {

using Nanoseconds = int64_t;

class ChipPort {
public:
    virtual ~ChipPort() = default;
    virtual uint8_t busRead(uint8_t address, Nanoseconds t) = 0;
    virtual void busWrite(uint8_t address, uint8_t value, Nanoseconds t) = 0;
    virtual void select(Nanoseconds t) = 0;
    // The reply byte is fixed when the byte starts, the received byte acts when it is whole.
    virtual uint8_t beginByte(Nanoseconds t) = 0;
    virtual void endByte(uint8_t mosi, Nanoseconds t) = 0;
    virtual void deselect(Nanoseconds t) = 0;
    virtual bool endOfTransmission(Nanoseconds t) = 0;
};

}  // namespace lptemu
