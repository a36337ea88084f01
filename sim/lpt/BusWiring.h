#pragma once
// Interfaces 1 and 2: address and data over the 8-bit data port, strobes on the control
// port, as the two adapter variants wire them.

#include <cstdint>
#include <optional>

#include "sim/lpt/AdapterWiring.h"

namespace lptemu {

// A strobe line is active when (control & mask) == level.
struct StrobeLine {
    uint8_t mask;
    uint8_t level;
    bool active(uint8_t control) const { return (control & mask) == level; }
};

struct BusLayout {
    StrobeLine address;
    StrobeLine write;
    StrobeLine read;
    uint8_t idle;  // every strobe inactive, data port driving
};

class BusWiring : public AdapterWiring {
public:
    static const BusLayout kInterface1;
    static const BusLayout kInterface2;

    BusWiring(const BusLayout& layout, ChipPort& chip, Records& records)
        : AdapterWiring(chip, records), layout(layout) {}

    uint8_t idleControl() const override { return layout.idle; }
    void controlWritten(uint8_t before, const PortLines& now, Nanoseconds t) override;
    std::optional<uint8_t> drivenData() const override { return driving; }
    uint8_t statusMask() const override;
    uint8_t statusLevels(Nanoseconds t) override;

private:
    void addressEnds(const PortLines& now);
    void writeEnds(const PortLines& now, Nanoseconds t);
    void readStarts(const PortLines& now, Nanoseconds t);

    const BusLayout& layout;
    uint8_t address = 0;
    bool addressLatched = false;
    std::optional<uint8_t> driving;
};

}  // namespace lptemu
