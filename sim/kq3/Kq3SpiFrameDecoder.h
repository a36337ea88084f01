#pragma once
// The KQ3 SPI frame protocol, byte by byte within one chip-select frame.
//
// Frames: write 0x02 addr data..., read 0x03 addr 0x00..., status 0x05 0x00,
// instruction 0x07 byte. Data frames run over consecutive addresses (8-bit wrap).
// Reply bytes: byte 0 is the status byte (not consumed); in every other position the chip
// returns the byte it received one position earlier, except where it sends data: the
// registers of a read frame from byte 2 on, and the status byte in byte 1 of a status frame.

#include <cstdint>

namespace sim::kq3 {

class Kq3SpiPort {
public:
    virtual ~Kq3SpiPort() = default;
    virtual uint8_t readRegister(uint8_t address) = 0;
    virtual void writeRegister(uint8_t address, uint8_t value) = 0;
    // consume: the status frame reports the byte, so sticky bits in it are cleared
    virtual uint8_t statusByte(bool consume) = 0;
    virtual void instruction(uint8_t value) = 0;
};

enum class SpiOpcode : uint8_t { Write = 0x02, Read = 0x03, Status = 0x05, Instruction = 0x07 };

struct OpcodeShape;

struct SpiFrameFaults {
    uint32_t unknownOpcodes = 0;   // first byte is none of the four opcodes
    uint32_t truncatedFrames = 0;  // chip select released before the frame was whole
    uint32_t overlongFrames = 0;   // status or instruction frame with bytes past its end
    uint32_t emptyFrames = 0;      // chip select asserted and released without a byte
};

class Kq3SpiFrameDecoder {
public:
    explicit Kq3SpiFrameDecoder(Kq3SpiPort& port) : port(port) {}

    void select();
    // One byte in two halves: the reply is fixed when the byte starts (register reads
    // happen then), the received byte takes effect when it is complete (writes happen then).
    uint8_t beginByte();
    void endByte(uint8_t mosi);
    uint8_t exchange(uint8_t mosi) {
        const uint8_t reply = beginByte();
        endByte(mosi);
        return reply;
    }
    void deselect();

    bool selected() const { return active; }
    const SpiFrameFaults& faults() const { return counts; }
    void resetFaults() { counts = {}; }

private:
    Kq3SpiPort& port;
    SpiFrameFaults counts;
    bool active = false;
    uint32_t index = 0;
    const OpcodeShape* shape = nullptr;
    uint8_t address = 0;
    uint8_t previous = 0;
};

}  // namespace sim::kq3
