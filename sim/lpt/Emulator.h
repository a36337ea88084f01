#pragma once
// The state of the emulated parallel port and the adapter behind it.

#include <cstdint>
#include <memory>

#include "sim/lpt/AdapterWiring.h"
#include "sim/lpt/Records.h"

namespace lptemu {

class Emulator {
public:
    static Emulator& instance();

    void reset();
    void attach(lptemu_wiring wiring, ChipPort* chip);
    void detach() { wiring.reset(); }

    void write(uint32_t port, uint8_t value);
    uint8_t read(uint32_t port);

    uint32_t base = 0x378;
    uint8_t openStatus = 0xFF;
    Nanoseconds accessTime = 1000;
    Nanoseconds time = 0;
    Records records;

private:
    uint8_t readData();
    uint8_t readStatus();

    uint8_t control = 0x00;
    uint8_t dataLatch = 0x00;
    std::unique_ptr<AdapterWiring> wiring;
    bool wiringFresh = false;  // the host has not written the control port since the attach
};

}  // namespace lptemu
