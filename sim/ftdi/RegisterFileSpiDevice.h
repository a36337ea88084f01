#pragma once
// A simple SPI device for the emulator: 256 byte registers behind a
// command-byte protocol, and a log of every frame it saw.
//
// Frames (one chip-select assertion each; byte 0 is the command):
//   0x02 addr v...   write v to addr, addr + 1, ...; replies 0x00
//   0x03 addr 0...   replies 0x00 0x00, then the registers from addr on
//   0x05 0x00        replies 0x00, status()
//   other            replies 0x00 and is logged only
// Addresses wrap at 256. Bit commands of fewer than 8 bits only add to
// partialBits; one of 8 bits counts as a byte.

#include "sim/ftdi/SpiDevice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ftemu {

class RegisterFileSpiDevice : public SpiDevice {
public:
    struct Frame {
        std::vector<uint8_t> mosi;
        std::vector<uint8_t> miso;
        std::vector<int> modes;     // SPI mode of each exchange
        uint64_t selectTime = 0;
        uint64_t deselectTime = 0;
        uint32_t partialBits = 0;   // bits clocked by bit commands
        bool closed = false;
    };

    void select(uint64_t time) override;
    void deselect(uint64_t time) override;
    uint8_t exchange(const SpiBits& bits) override;

    std::array<uint8_t, 256> registers{};
    uint8_t status = 0;
    std::vector<Frame> frames;

private:
    bool selected_ = false;
};

}  // namespace ftemu
