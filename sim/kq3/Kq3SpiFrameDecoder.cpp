/*
 * Follows one chip-select frame as a small state machine: the first byte picks a row of the opcode
 * table, the second is an address or argument, and later bytes are data. beginByte() chooses the
 * reply from the state left by the previous endByte(), which alone moves the index, so the two
 * must alternate.
 */
#include "sim/kq3/Kq3SpiFrameDecoder.h"

namespace sim::kq3 {

struct OpcodeShape {
    SpiOpcode code;
    uint32_t minimumLength;  // shorter frames are truncated
    uint32_t maximumLength;  // 0: no limit (data frames run on)
};

namespace {

constexpr OpcodeShape opcodeTable[] = {
    {SpiOpcode::Write, 2, 0},
    {SpiOpcode::Read, 2, 0},
    {SpiOpcode::Status, 2, 2},
    {SpiOpcode::Instruction, 2, 2},
};

const OpcodeShape* shapeOf(uint8_t code) {
    for (const OpcodeShape& s : opcodeTable) {
        if (static_cast<uint8_t>(s.code) == code) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace

void Kq3SpiFrameDecoder::select() {
    if (active) {
        // Closing the open frame first lets its faults be counted before the index is cleared.
        deselect();
    }
    active = true;
    index = 0;
    shape = nullptr;
}

uint8_t Kq3SpiFrameDecoder::beginByte() {
    if (!active) {
        select();
    }
    if (index == 0) {
        return port.statusByte(false);
    }
    if (shape == nullptr) {
        return 0x00;
    }
    if (index == 1) {
        return shape->code == SpiOpcode::Status ? port.statusByte(true) : previous;
    }
    if (shape->code == SpiOpcode::Read) {
        return port.readRegister(address++);
    }
    if (shape->code == SpiOpcode::Write) {
        return previous;
    }
    return 0x00;
}

void Kq3SpiFrameDecoder::endByte(uint8_t mosi) {
    if (!active) {
        select();
    }
    if (index == 0) {
        shape = shapeOf(mosi);
        if (shape == nullptr) {
            ++counts.unknownOpcodes;
        }
    } else if (shape != nullptr) {
        if (index == 1) {
            address = mosi;
            if (shape->code == SpiOpcode::Instruction) {
                port.instruction(mosi);
            }
        } else if (shape->code == SpiOpcode::Write) {
            port.writeRegister(address++, mosi);
        } else if (index == shape->maximumLength) {
            // Equality counts a long frame once: with a maximum of 2, the third byte (index 2)
            // matches and the fourth does not.
            ++counts.overlongFrames;
        }
    }
    previous = mosi;
    ++index;
}

void Kq3SpiFrameDecoder::deselect() {
    if (!active) {
        return;
    }
    active = false;
    // index equals the number of completed bytes. An unknown opcode leaves shape null, so its
    // frame is not also counted as truncated.
    if (index == 0) {
        ++counts.emptyFrames;
    } else if (shape != nullptr && index < shape->minimumLength) {
        ++counts.truncatedFrames;
    }
}

}  // namespace sim::kq3
