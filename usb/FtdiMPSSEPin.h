#pragma once
// One numbered GPIO line of the MPSSE engine; its level and direction live in
// the engine's GPIO shadow, so any number of objects may name the same pin.

#include "usb/FtdiMPSSE.h"
#include "usb/GpioPin.h"

namespace usb {

class FtdiMPSSEPin : public gpio::Pin {
public:
    static constexpr int kMaxPinNr = 12;

    // Pins 0-7 are the low GPIO byte, 8-12 bits 0-4 of the high byte. Another
    // number throws std::invalid_argument "Invalid pinNr". Sends nothing.
    FtdiMPSSEPin(FtdiMPSSE& engine, int pinNr);
    ~FtdiMPSSEPin() override = default;

    void set(bool level) override;
    void set_buffered(bool level) override;
    // Shadow only; the direction goes out with the next write of this pin's byte.
    void configAsOutput(bool output) override;
    bool isOutput() const override;

    bool get() const override;
    // Reads both GPIO bytes at once; must not run while replies of earlier
    // commands are outstanding.
    bool read() override;
    explicit operator bool() const override { return get(); }

    // Sets the shadow bit, then sends the pin's whole byte (queued or at once).
    void set_pin_(bool level, bool buffered);
    void setDataBitsLowByte(unsigned char value, unsigned char direction, bool buffered);
    void setDataBitsHighByte(unsigned char value, unsigned char direction, bool buffered);

    int pinNr() const { return pinNr_; }

private:
    bool isHighByte() const { return pinNr_ >= 8; }
    unsigned char mask() const;
    void sendByte(unsigned char opcode, unsigned char value, unsigned char direction,
                  bool buffered);

    FtdiMPSSE& engine_;
    int pinNr_;
};

}  // namespace usb
