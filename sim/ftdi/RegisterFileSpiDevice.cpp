/*
 * Logs each chip-select assertion as one Frame and lets a byte's position in that frame decide
 * what it means. select() opens the frame, exchange() adds the bytes to it and reads or writes the
 * register array, and deselect() closes it.
 */
#include "sim/ftdi/RegisterFileSpiDevice.h"

namespace ftemu {

namespace {
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kStatus = 0x05;
}  // namespace

void RegisterFileSpiDevice::select(uint64_t time) {
    selected_ = true;
    frames.push_back(Frame{});
    frames.back().selectTime = time;
}

void RegisterFileSpiDevice::deselect(uint64_t time) {
    selected_ = false;
    if (!frames.empty()) {
        frames.back().deselectTime = time;
        frames.back().closed = true;
    }
}

uint8_t RegisterFileSpiDevice::exchange(const SpiBits& bits) {
    if (!selected_ || frames.empty()) {
        return 0xFF;
    }
    Frame& frame = frames.back();
    frame.modes.push_back(bits.clocking.mode);
    if (bits.count != 8) {
        frame.partialBits += bits.count;
        return 0x00;
    }
    const std::size_t index = frame.mosi.size();
    frame.mosi.push_back(bits.mosi);
    uint8_t reply = 0x00;
    if (index >= 2) {
        const uint8_t command = frame.mosi[0];
        // The first data byte has index 2 and belongs to the address itself. The cast makes later
        // ones wrap: address 0xFF at index 3 gives 0xFF + 1 = 0x00.
        const auto address = static_cast<uint8_t>(frame.mosi[1] + (index - 2));
        if (command == kWrite && bits.hostWrites) {
            registers[address] = bits.mosi;
        } else if (command == kRead) {
            reply = registers[address];
        }
    } else if (index == 1 && frame.mosi[0] == kStatus) {
        reply = status;
    }
    frame.miso.push_back(reply);
    return reply;
}

}  // namespace ftemu
