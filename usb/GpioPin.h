#pragma once
// Abstract GPIO lines: an output side, an input side, and both in one pin.

namespace gpio {

class OutputPin {
public:
    virtual void set(bool level) = 0;
    // Level change that travels with the next flush of the owner's queue.
    virtual void set_buffered(bool level) = 0;
    virtual void configAsOutput(bool output) = 0;
    virtual bool isOutput() const = 0;
    virtual ~OutputPin() = default;
};

class InputPin {
public:
    // Level as left by the last read; no hardware access.
    virtual bool get() const = 0;
    // Reads the level from the hardware.
    virtual bool read() = 0;
    virtual explicit operator bool() const = 0;

protected:
    // Never deleted through this base.
    ~InputPin() = default;
};

class Pin : public OutputPin, public InputPin {};

}  // namespace gpio
