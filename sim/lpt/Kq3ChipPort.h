#pragma once
// The KQ3 chip model behind the emulated parallel port. Header only: it is compiled into the
// test or benchmark that owns the chip, and the emulator reaches it through the vtable.

#include "sim/kq3/Kq3Chip.h"
#include "sim/lpt/LptChipPort.h"

namespace lptemu {

class Kq3ChipPort : public ChipPort {
public:
    explicit Kq3ChipPort(sim::kq3::Kq3Chip& chip) : chip(chip) {}

    uint8_t busRead(uint8_t address, Nanoseconds t) override { return chip.busRead(address, t); }
    void busWrite(uint8_t address, uint8_t value, Nanoseconds t) override { chip.busWrite(address, value, t); }
    void select(Nanoseconds t) override { chip.select(t); }
    uint8_t beginByte(Nanoseconds t) override { return chip.beginByte(t); }
    void endByte(uint8_t mosi, Nanoseconds t) override { chip.endByte(mosi, t); }
    void deselect(Nanoseconds t) override { chip.deselect(t); }
    bool endOfTransmission(Nanoseconds t) override {
        chip.advanceTo(t);
        return (chip.peek(sim::kq3::reg::STATUS) & sim::kq3::reg::EOT) != 0;
    }

    sim::kq3::Kq3Chip& chip;
};

}  // namespace lptemu
