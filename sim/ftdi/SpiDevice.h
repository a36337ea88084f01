#pragma once
// The SPI device model that an emulated adapter routes its clocked bits to.
//
// A device is attached to one adapter on one chip-select pin (0-12, the MPSSE
// GPIO numbering: 0-7 low byte, 8-12 high byte) with the pin's active level.
// The adapter calls it as the written MPSSE stream runs:
//   - select(time) when the pin, driven as an output, changes to the active
//     level; deselect(time) when it leaves it (or stops being an output);
//   - exchange() for every byte, or partial byte of a bit command, that is
//     clocked while the device is selected; the device returns the bits it
//     drives on the data-in line (MISO), most significant bit first. With no
//     device selected data-in reads 0xFF; with several, each gets the bits and
//     data-in is the AND of their answers;
//   - timeAdvanced(now) whenever virtual time moves while it is not selected
//     (idle clocks of gaps and pauses, bytes clocked for other devices,
//     ftemu_advance_time), so that a device can run its own clock.
// Everything runs on the thread that calls the FT_* functions, inside FT_Write;
// no call comes after ftemu_detach_spi_device or ftemu_reset.
//
// Time is virtual: ticks of the adapter's 6 MHz base clock since the last
// reset. One clocked bit at clock divisor d lasts d + 1 ticks; USB transfers
// and host waits take no time. GPIO and other non-clocking commands take none.

#include <cstdint>

namespace ftemu {

constexpr double kBaseClockHz = 6'000'000.0;

inline double ticksToSeconds(uint64_t ticks) { return static_cast<double>(ticks) / kBaseClockHz; }

enum class ClockEdge { Falling, Rising };

struct SpiClocking {
    // 0-3, from the clock line's idle level (GPIO pin 0 at the start of the
    // command: low = CPOL 0) and the edge the adapter drives data out on
    // (trailing edge = CPHA 0). The opcodes 0x35, 0x15, 0x25, 0x11, 0x13 and 0x17
    // with the clock idling low give mode 0; 0x30, 0x10, 0x20, 0x12 with the
    // clock idling high give mode 2.
    int mode = 0;
    ClockEdge outEdge = ClockEdge::Falling;
    ClockEdge inEdge = ClockEdge::Falling;
    uint16_t divisor = 0;  // clock = 6 MHz / (divisor + 1)
};

struct SpiBits {
    uint8_t mosi = 0;         // bits sent, msb first; read-only commands send 0
    unsigned int count = 8;   // 1-8 bits in this exchange
    bool hostWrites = true;   // the command drives data out
    bool hostReads = false;   // the command returns the data-in bits to the host
    uint8_t opcode = 0;       // the MPSSE command that clocks these bits
    SpiClocking clocking;
    uint64_t time = 0;        // ticks at the first clock edge of these bits
};

class SpiDevice {
public:
    virtual ~SpiDevice() = default;
    virtual void select(uint64_t time) = 0;
    virtual void deselect(uint64_t time) = 0;
    // Returns the data-in bits, msb aligned (for count < 8 the top `count` bits count).
    virtual uint8_t exchange(const SpiBits& bits) = 0;
    virtual void timeAdvanced(uint64_t now) { (void)now; }
};

}  // namespace ftemu
