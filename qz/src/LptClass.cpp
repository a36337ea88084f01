#include "qz/src/LptClass.h"

#include <iterator>

struct LptClass::Step {
    enum Kind : uint8_t { Control, DataAddress, DataValue, DataConstant, ReadData };
    Kind kind;
    uint8_t value;
};

namespace {

using Step = LptClass::Step;

// Interface 1: address latch on control bit 1 (active clear), write strobe bit 0 (active
// set), read enable bit 2 (active clear); 0x20 turns the data port to input.
constexpr Step kWriteA[] = {
    {Step::Control, 0x06}, {Step::DataAddress, 0}, {Step::Control, 0x04}, {Step::Control, 0x06},
    {Step::Control, 0x06}, {Step::DataValue, 0},   {Step::Control, 0x07}, {Step::Control, 0x06},
};
constexpr Step kReadA[] = {
    {Step::Control, 0x06}, {Step::DataAddress, 0},     {Step::Control, 0x04}, {Step::Control, 0x06},
    {Step::DataConstant, 0xFF}, {Step::Control, 0x22}, {Step::ReadData, 0},   {Step::Control, 0x06},
};

// Interface 2: address strobe bit 1 and data strobe bit 0 (both active clear), bit 2 read.
constexpr Step kWriteB[] = {
    {Step::Control, 0x03}, {Step::DataAddress, 0}, {Step::Control, 0x01}, {Step::Control, 0x03},
    {Step::DataValue, 0},  {Step::Control, 0x02},  {Step::Control, 0x03},
};
constexpr Step kReadB[] = {
    {Step::Control, 0x03},      {Step::DataAddress, 0}, {Step::Control, 0x01}, {Step::Control, 0x03},
    {Step::DataConstant, 0xFF}, {Step::Control, 0x27},  {Step::Control, 0x26}, {Step::ReadData, 0},
    {Step::Control, 0x27},      {Step::Control, 0x03},
};

// Interface 3: clock bit 0, inverted data bit 1, chip select bit 2 (active clear), read data
// inverted on status bit 7. Reads add 0x20 to every control value.
constexpr uint8_t kClock = 0x01;
constexpr uint8_t kDataZero = 0x02;
constexpr uint8_t kDeselected = 0x07;
constexpr uint8_t kReadLines = 0x20;
constexpr uint8_t kReadDataInverted = 0x80;
constexpr uint8_t kEndOfTransmission = 0x20;

// The chip's serial register commands; the instruction and status registers have short forms.
constexpr uint8_t kCommandWrite = 0x02;
constexpr uint8_t kCommandRead = 0x03;
constexpr uint8_t kCommandStatus = 0x05;
constexpr uint8_t kCommandInstruction = 0x07;
constexpr uint8_t kInstructionRegister = 0xF4;
constexpr uint8_t kStatusRegister = 0xF0;

}  // namespace

uint8_t LptClass::run(const Step* steps, std::size_t count, uint8_t address, uint8_t value) {
    uint8_t result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Step& s = steps[i];
        switch (s.kind) {
        case Step::Control:
            control(s.value);
            break;
        case Step::DataAddress:
            driver_.writePort(base_, address);
            break;
        case Step::DataValue:
            driver_.writePort(base_, value);
            break;
        case Step::DataConstant:
            driver_.writePort(base_, s.value);
            break;
        case Step::ReadData:
            result = driver_.readPort(base_);
            break;
        }
    }
    return result;
}

void LptClass::vWriteRegister1(uint8_t address, uint8_t value) { run(kWriteA, std::size(kWriteA), address, value); }

uint8_t LptClass::ucReadRegister1(uint8_t address) { return run(kReadA, std::size(kReadA), address, 0); }

void LptClass::vWriteRegister2(uint8_t address, uint8_t value) { run(kWriteB, std::size(kWriteB), address, value); }

uint8_t LptClass::ucReadRegister2(uint8_t address) { return run(kReadB, std::size(kReadB), address, 0); }

// One clock per bit, most significant first: clock set, then clear, the inverted bit on line 1.
void LptClass::serialByte(uint8_t byte, uint8_t lines) {
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t data = ((byte >> bit) & 1u) != 0 ? 0x00 : kDataZero;
        control(static_cast<uint8_t>(lines | data | kClock));
        control(static_cast<uint8_t>(lines | data));
    }
}

uint8_t LptClass::serialReadByte() {
    uint8_t result = 0;
    for (int bit = 7; bit >= 0; --bit) {
        control(kReadLines | kClock);
        control(kReadLines);
        const bool one = (driver_.readPort(base_ + 1) & kReadDataInverted) == 0;
        result = static_cast<uint8_t>((result << 1) | (one ? 1u : 0u));
    }
    return result;
}

void LptClass::vWriteRegister3(uint8_t address, uint8_t value) {
    control(kDeselected);
    if (address == kInstructionRegister) {
        serialByte(kCommandInstruction, 0x00);
    } else {
        serialByte(kCommandWrite, 0x00);
        serialByte(address, 0x00);
    }
    serialByte(value, 0x00);
    control(kDeselected);
}

uint8_t LptClass::ucReadRegister3(uint8_t address) {
    control(kReadLines | kDeselected);
    if (address == kStatusRegister) {
        serialByte(kCommandStatus, kReadLines);
    } else {
        serialByte(kCommandRead, kReadLines);
        serialByte(address, kReadLines);
    }
    const uint8_t result = serialReadByte();
    control(kReadLines | kDeselected);
    control(static_cast<uint8_t>((kReadLines | kDeselected) & ~kClock));
    return result;
}

bool LptClass::bReadEot() { return (driver_.readPort(base_ + 1) & kEndOfTransmission) != 0; }
