#include "usb/FtdiMPSSEPin.h"

#include "foundation/CommunicationInterfaceException.h"

#include <stdexcept>

namespace usb {

namespace {
constexpr unsigned char kSetLowByte = 0x80;
constexpr unsigned char kSetHighByte = 0x82;
constexpr unsigned char kReadLowByte = 0x81;
constexpr unsigned char kReadHighByte = 0x83;
constexpr unsigned char kSendImmediate = 0x87;

void setBit(unsigned char& byte, unsigned char mask, bool on) {
    byte = static_cast<unsigned char>(on ? (byte | mask) : (byte & ~mask));
}
}  // namespace

FtdiMPSSEPin::FtdiMPSSEPin(FtdiMPSSE& engine, int pinNr) : engine_(engine), pinNr_(pinNr) {
    if (pinNr < 0 || pinNr > kMaxPinNr) {
        throw std::invalid_argument("Invalid pinNr");
    }
}

unsigned char FtdiMPSSEPin::mask() const {
    return static_cast<unsigned char>(1u << (pinNr_ % 8));
}

void FtdiMPSSEPin::set(bool level) { set_pin_(level, false); }

void FtdiMPSSEPin::set_buffered(bool level) { set_pin_(level, true); }

void FtdiMPSSEPin::configAsOutput(bool output) {
    GpioShadow& gpio = engine_.gpioShadow();
    setBit(isHighByte() ? gpio.highDirection : gpio.lowDirection, mask(), output);
}

bool FtdiMPSSEPin::isOutput() const {
    const GpioShadow& gpio = engine_.gpioShadow();
    return ((isHighByte() ? gpio.highDirection : gpio.lowDirection) & mask()) != 0;
}

bool FtdiMPSSEPin::get() const {
    const GpioShadow& gpio = engine_.gpioShadow();
    return ((isHighByte() ? gpio.highInput : gpio.lowInput) & mask()) != 0;
}

void FtdiMPSSEPin::set_pin_(bool level, bool buffered) {
    GpioShadow& gpio = engine_.gpioShadow();
    if (isHighByte()) {
        setBit(gpio.highValue, mask(), level);
        setDataBitsHighByte(gpio.highValue, gpio.highDirection, buffered);
    } else {
        setBit(gpio.lowValue, mask(), level);
        setDataBitsLowByte(gpio.lowValue, gpio.lowDirection, buffered);
    }
}

void FtdiMPSSEPin::setDataBitsLowByte(unsigned char value, unsigned char direction,
                                      bool buffered) {
    sendByte(kSetLowByte, value, direction, buffered);
}

void FtdiMPSSEPin::setDataBitsHighByte(unsigned char value, unsigned char direction,
                                       bool buffered) {
    sendByte(kSetHighByte, value, direction, buffered);
}

void FtdiMPSSEPin::sendByte(unsigned char opcode, unsigned char value, unsigned char direction,
                            bool buffered) {
    if (buffered) {
        engine_.writeToBuffer({opcode, value, direction}, 0);
        return;
    }
    if (!engine_.writeDirect({opcode, value, direction, kSendImmediate})) {
        throw exception::CommunicationFailed();
    }
}

bool FtdiMPSSEPin::read() {
    if (!engine_.writeDirect({kReadLowByte, kReadHighByte, kSendImmediate})) {
        throw exception::CommunicationFailed();
    }
    unsigned int waiting = 0;
    if (engine_.ftdi().getQueueStatus(&waiting) != 0) {
        // The two reply bytes may still come; they must not answer a later read.
        try {
            engine_.purgeReadBuffer();
        } catch (...) {
        }
        throw exception::CommunicationFailed();
    }
    const auto reply = engine_.readNextResponse(2);
    if (reply.size() != 2) {
        throw exception::CommunicationFailed();
    }
    GpioShadow& gpio = engine_.gpioShadow();
    gpio.lowInput = reply[0];
    gpio.highInput = reply[1];
    return get();
}

}  // namespace usb
