/*
 * Maps port reads and writes onto a data latch, a control latch and the attached wiring, all held
 * by one process-wide object. Each access first advances the simulated time, and the wiring is
 * given the advanced value. Strobes are decoded on control writes; a data write just fills the
 * latch that the wiring sees at the next one.
 */
#include "sim/lpt/Emulator.h"

#include "sim/lpt/BusWiring.h"
#include "sim/lpt/SerialWiring.h"

namespace lptemu {

namespace {
constexpr uint8_t kFloating = 0xFF;
}

Emulator& Emulator::instance() {
    static Emulator emulator;
    return emulator;
}

void Emulator::reset() {
    wiring.reset();
    base = 0x378;
    openStatus = 0xFF;
    accessTime = 1000;
    time = 0;
    control = 0x00;
    dataLatch = 0x00;
    records.clear();
}

void Emulator::attach(lptemu_wiring kind, ChipPort* chip) {
    // Dropped before the checks, so a null chip or LPTEMU_NO_ADAPTER leaves the port without an
    // adapter.
    wiring.reset();
    if (chip == nullptr) {
        return;
    }
    switch (kind) {
    case LPTEMU_BUS_A:
        wiring = std::make_unique<BusWiring>(BusWiring::kInterface1, *chip, records);
        break;
    case LPTEMU_BUS_B:
        wiring = std::make_unique<BusWiring>(BusWiring::kInterface2, *chip, records);
        break;
    case LPTEMU_SERIAL:
        wiring = std::make_unique<SerialWiring>(*chip, records);
        break;
    case LPTEMU_NO_ADAPTER:
        break;
    }
    wiringFresh = true;
}

void Emulator::write(uint32_t port, uint8_t value) {
    time += accessTime;
    records.access(true, port, value);
    if (port == base) {
        dataLatch = value;
    } else if (port == base + 2) {
        const uint8_t before = control;
        control = value;
        if (wiring != nullptr) {
            // A control value from before the attach must not count as a strobe. With interface 1
            // after a reset, a first write of 0x06 compared with 0x00 would end an address strobe
            // and latch an address; compared with the idle 0x06 it has no edge.
            const uint8_t seen = wiringFresh ? wiring->idleControl() : before;
            wiringFresh = false;
            wiring->controlWritten(seen, PortLines{control, dataLatch}, time);
        }
    }
}

uint8_t Emulator::read(uint32_t port) {
    time += accessTime;
    uint8_t value = kFloating;
    if (port == base) {
        value = readData();
    } else if (port == base + 1) {
        value = readStatus();
    } else if (port == base + 2) {
        value = control;
    }
    records.access(false, port, value);
    return value;
}

uint8_t Emulator::readData() {
    if (portDrivesData(control)) {
        if (wiring != nullptr) {
            records.misused("data port read while the port drives the data lines");
        }
        return dataLatch;
    }
    if (wiring == nullptr) {
        return kFloating;
    }
    return wiring->drivenData().value_or(kFloating);
}

uint8_t Emulator::readStatus() {
    if (wiring == nullptr) {
        return openStatus;
    }
    const uint8_t mask = wiring->statusMask();
    // For a bus wiring, mask 0x20 gives 0xDF while EOT is low and 0xFF while it is high.
    return static_cast<uint8_t>((kFloating & ~mask) | (wiring->statusLevels(time) & mask));
}

}  // namespace lptemu
