/*
 * Decodes control-port writes into register accesses by comparing each strobe's level before and
 * after the write; the same code serves both layouts. The end of an address strobe latches an
 * address, which the next write or read uses up, so each access needs a new latch. Sequence errors
 * go to the misuse records.
 */
#include "sim/lpt/BusWiring.h"

namespace lptemu {

namespace {
constexpr uint8_t kEotLine = 0x20;
}

// Interface 1: address latch bit 1 clear, write strobe bit 0 set, read enable bit 2 clear.
const BusLayout BusWiring::kInterface1{{0x02, 0x00}, {0x01, 0x01}, {0x04, 0x00}, 0x06};
// Interface 2: address strobe bit 1 clear; data strobe bit 0 clear with bit 2 the direction.
const BusLayout BusWiring::kInterface2{{0x02, 0x00}, {0x05, 0x00}, {0x05, 0x04}, 0x03};

void BusWiring::controlWritten(uint8_t before, const PortLines& now, Nanoseconds t) {
    const uint8_t c = now.control;
    const bool dataStrobe = layout.write.active(c) || layout.read.active(c);
    if (layout.address.active(c) && !layout.address.active(before) && dataStrobe) {
        records.misused("address latch during a data strobe");
    }
    // Strobe ends are handled before the read start, so one control write may finish the address
    // strobe and open a read of the address just latched.
    if (layout.address.active(before) && !layout.address.active(c)) {
        addressEnds(now);
    }
    // On interface 2, going from 0x02 to 0x06 ends a write and starts a read at once: the write
    // uses up the address, so the read is recorded as misuse and drives nothing.
    if (layout.write.active(before) && !layout.write.active(c)) {
        writeEnds(now, t);
    }
    if (layout.read.active(before) && !layout.read.active(c)) {
        driving.reset();
        addressLatched = false;
    }
    if (layout.read.active(c) && !layout.read.active(before)) {
        readStarts(now, t);
    }
}

void BusWiring::addressEnds(const PortLines& now) {
    if (!portDrivesData(now.control)) {
        records.misused("address latched while the data port is input");
    }
    address = now.data;
    addressLatched = true;
}

void BusWiring::writeEnds(const PortLines& now, Nanoseconds t) {
    // Without an address the chip is not touched; the misuse further down is recorded and the
    // write still goes ahead.
    if (!addressLatched) {
        records.misused("write strobe without an address latched");
        return;
    }
    if (!portDrivesData(now.control)) {
        records.misused("write strobe while the data port is input");
    }
    chip.busWrite(address, now.data, t);
    records.registerAccess(true, 0, address, now.data);
    addressLatched = false;
}

void BusWiring::readStarts(const PortLines& now, Nanoseconds t) {
    if (!addressLatched) {
        records.misused("read enable without an address latched");
        return;
    }
    if (portDrivesData(now.control)) {
        records.misused("read enable while the port drives the data lines");
    }
    const uint8_t value = chip.busRead(address, t);
    records.registerAccess(false, 0, address, value);
    driving = value;
}

uint8_t BusWiring::statusMask() const { return kEotLine; }

uint8_t BusWiring::statusLevels(Nanoseconds t) { return chip.endOfTransmission(t) ? kEotLine : 0x00; }

}  // namespace lptemu
