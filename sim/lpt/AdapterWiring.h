#pragma once
// One adapter wiring behind the parallel port: it sees every control write and the data
// latch, drives the data lines or status lines back, and talks to the chip.

#include <cstdint>
#include <optional>

#include "sim/lpt/LptChipPort.h"
#include "sim/lpt/Records.h"

namespace lptemu {

// The port's output lines as the adapter sees them after a write.
struct PortLines {
    uint8_t control;
    uint8_t data;  // the data latch; on the lines only while control bit 5 is clear
};

constexpr uint8_t kDataInput = 0x20;  // control bit 5: data port turned to input

inline bool portDrivesData(uint8_t control) { return (control & kDataInput) == 0; }

class AdapterWiring {
public:
    AdapterWiring(ChipPort& chip, Records& records) : chip(chip), records(records) {}
    virtual ~AdapterWiring() = default;

    // The control lines as the adapter takes them before the host's first write.
    virtual uint8_t idleControl() const = 0;
    // Called after every control write, with the control value before it.
    virtual void controlWritten(uint8_t before, const PortLines& now, Nanoseconds t) = 0;
    // What the adapter drives onto the data lines now, if anything.
    virtual std::optional<uint8_t> drivenData() const = 0;
    // The status lines this wiring drives (mask) and their levels.
    virtual uint8_t statusMask() const = 0;
    virtual uint8_t statusLevels(Nanoseconds t) = 0;

protected:
    ChipPort& chip;
    Records& records;
};

}  // namespace lptemu
