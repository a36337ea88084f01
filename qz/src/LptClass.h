#pragma once
// Interfaces 1 to 3: the KQ3 master chip behind an adapter on a PC parallel port, one
// master register per call as a fixed sequence of port accesses with no waits.
// Interfaces 1 and 2 carry address and data over the data port with strobes on the control
// port; interface 3 shifts the chip's serial register protocol over control lines and reads
// it back on status bit 7. Nothing is checked or reported: the driver calls give no status.

#include <cstddef>
#include <cstdint>

#include "qz/src/DlPortIo.h"

class LptClass {
public:
    static constexpr uint32_t kDefaultBase = 0x378;

    explicit LptClass(uint32_t base) : base_(base) {}

    uint32_t ulGetPortAddress() const { return base_; }

    void vWriteRegister1(uint8_t address, uint8_t value);
    void vWriteRegister2(uint8_t address, uint8_t value);
    void vWriteRegister3(uint8_t address, uint8_t value);
    uint8_t ucReadRegister1(uint8_t address);
    uint8_t ucReadRegister2(uint8_t address);
    uint8_t ucReadRegister3(uint8_t address);
    // Status bit 5: the chip's end of transmission.
    bool bReadEot();

    // Whether the port driver is bound (binding it now if not yet tried).
    bool bDriverBound() { return driver_.bind(); }

    struct Step;

private:
    uint8_t run(const Step* steps, std::size_t count, uint8_t address, uint8_t value);
    void control(uint8_t value) { driver_.writePort(base_ + 2, value); }
    void serialByte(uint8_t byte, uint8_t lines);
    uint8_t serialReadByte();

    uint32_t base_;
    DlPortIo driver_;
};
