#include "sim/lpt/SerialWiring.h"

#include <cstdio>
#include <string>

namespace lptemu {

namespace {

constexpr uint8_t kClockLine = 0x01;
constexpr uint8_t kDataLine = 0x02;    // carries the inverted bit
constexpr uint8_t kSelectLine = 0x04;  // chip selected while clear
constexpr uint8_t kEotLine = 0x20;
constexpr uint8_t kReadLine = 0x80;    // carries the inverted bit

bool selectedBy(uint8_t control) { return (control & kSelectLine) == 0; }
bool clockSet(uint8_t control) { return (control & kClockLine) != 0; }

// The frames of the serial register protocol, one register each, and their clocks.
struct SerialCommand {
    uint8_t command;
    uint32_t clocks;
    bool write;
    bool hasAddress;
    uint8_t impliedAddress;
};

constexpr SerialCommand kCommands[] = {
    {0x02, 24, true, true, 0},
    {0x03, 24, false, true, 0},
    {0x07, 16, true, false, 0xF4},
    {0x05, 16, false, false, 0xF0},
};

const SerialCommand* commandOf(uint8_t byte) {
    for (const SerialCommand& c : kCommands) {
        if (c.command == byte) {
            return &c;
        }
    }
    return nullptr;
}

std::string hexByte(uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

}  // namespace

void SerialWiring::controlWritten(uint8_t before, const PortLines& now, Nanoseconds t) {
    const uint8_t c = now.control;
    // A write that releases the chip select and moves the clock: the chip is gone first.
    if (active && !selectedBy(c)) {
        deselected(t);
        return;
    }
    if (!active && selectedBy(c)) {
        selected(t);
    }
    if (!active || clockSet(before) == clockSet(c)) {
        return;
    }
    if (clockSet(before)) {
        takeBit((c & kDataLine) == 0, t);
    } else {
        shiftOut(t);
    }
}

void SerialWiring::selected(Nanoseconds t) {
    active = true;
    clocks = 0;
    bytes = 0;
    bitsInByte = 0;
    chip.select(t);
    beginByte(t);
}

void SerialWiring::beginByte(Nanoseconds t) {
    reply = chip.beginByte(t);
    byteBegun = true;
    incoming = 0;
    miso = (reply & 0x80) != 0;
}

void SerialWiring::takeBit(bool mosi, Nanoseconds t) {
    if (!byteBegun) {
        beginByte(t);  // a byte clocked without the edge that puts its first bit out
    }
    ++clocks;
    incoming = static_cast<uint8_t>((incoming << 1) | (mosi ? 1u : 0u));
    if (++bitsInByte == 8) {
        chip.endByte(incoming, t);
        if (bytes < 3) {
            frame[bytes] = incoming;
            replies[bytes] = reply;
        }
        ++bytes;
        bitsInByte = 0;
        byteBegun = false;
    }
}

void SerialWiring::shiftOut(Nanoseconds t) {
    if (!byteBegun) {
        beginByte(t);
        return;
    }
    miso = ((reply >> (7 - bitsInByte)) & 1u) != 0;
}

void SerialWiring::deselected(Nanoseconds t) {
    active = false;
    byteBegun = false;
    miso = true;  // released line, pulled up
    chip.deselect(t);
    const SerialCommand* command = bytes > 0 ? commandOf(frame[0]) : nullptr;
    if (command == nullptr || clocks != command->clocks) {
        records.misused("serial frame of " + std::to_string(clocks) + " clocks for command " +
                        (bytes > 0 ? hexByte(frame[0]) : std::string("none")));
        return;
    }
    // Reads: the byte after the header is the chip's reply.
    const uint32_t last = command->hasAddress ? 2 : 1;
    const uint8_t address = command->hasAddress ? frame[1] : command->impliedAddress;
    const uint8_t value = command->write ? frame[last] : replies[last];
    records.registerAccess(command->write, command->command, address, value);
}

uint8_t SerialWiring::statusMask() const { return kEotLine | kReadLine; }

uint8_t SerialWiring::statusLevels(Nanoseconds t) {
    const uint8_t read = miso ? 0x00 : kReadLine;
    return static_cast<uint8_t>(read | (chip.endOfTransmission(t) ? kEotLine : 0x00));
}

}  // namespace lptemu
