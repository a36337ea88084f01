#pragma once
// Interface 3: the chip's serial register protocol (SPI mode 0) over three control lines,
// read back on status bit 7.

#include <cstdint>
#include <optional>

#include "sim/lpt/AdapterWiring.h"

namespace lptemu {

class SerialWiring : public AdapterWiring {
public:
    using AdapterWiring::AdapterWiring;

    uint8_t idleControl() const override { return 0x07; }  // deselected
    void controlWritten(uint8_t before, const PortLines& now, Nanoseconds t) override;
    std::optional<uint8_t> drivenData() const override { return std::nullopt; }
    uint8_t statusMask() const override;
    uint8_t statusLevels(Nanoseconds t) override;

private:
    void selected(Nanoseconds t);
    void deselected(Nanoseconds t);
    void takeBit(bool mosi, Nanoseconds t);
    void shiftOut(Nanoseconds t);
    void beginByte(Nanoseconds t);

    bool active = false;
    bool byteBegun = false;
    uint8_t reply = 0;
    uint8_t incoming = 0;
    uint32_t bitsInByte = 0;
    bool miso = true;  // released line, pulled up
    uint32_t clocks = 0;
    // The frame so far: command, address or first data byte, next byte.
    uint8_t frame[3] = {};
    uint8_t replies[3] = {};
    uint32_t bytes = 0;
};

}  // namespace lptemu
