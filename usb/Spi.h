#pragma once
// Abstract SPI bus master and slave, and the step record of a transfer message.

#include "usb/GpioPin.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace spi {

// Mode 0 idles the clock low, mode 2 high; modes 1 and 3 are not supported.
enum class Mode : int { Mode0 = 0, Mode1 = 1, Mode2 = 2, Mode3 = 3 };

// One step of a transfer message, filled by the caller.
struct Transfer {
    const unsigned char* txBuffer = nullptr;  // data to send, or null
    unsigned char* rxBuffer = nullptr;        // reply buffer of `length` bytes, or null
    uint32_t length = 0;                      // bytes
    uint32_t bitsPerWord = 8;                 // must be 8
    bool changeChipSelect = false;            // select before the step, deselect after it
    uint8_t txWidth = 1;                      // must be 1
    uint8_t rxWidth = 1;                      // must be 1 when a reply buffer is given
    uint32_t reserved0 = 0;                   // not read
    uint32_t reserved1 = 0;                   // not read
    double delayAfter = 0.0;                  // seconds of idle clocks after the step
};

template <typename Word, unsigned int WordBits, bool MsbFirst>
class Slave;

template <typename Word, unsigned int WordBits, bool MsbFirst>
class Master {
public:
    using SlaveType = Slave<Word, WordBits, MsbFirst>;

    // Throws std::out_of_range past the last slave.
    virtual SlaveType& getSlave(unsigned int index) = 0;
    // No position: nothing here walks the clock table.
    virtual const double* nearestPossibleClockFrequencyValueIterator(double frequency) const = 0;
    virtual double roundClockFrequency(double frequency) const = 0;
    virtual void setClockFrequency(double frequency) = 0;
    virtual void setSpiMode(Mode mode) = 0;
    virtual void setSlaveSelectInverted(bool inverted) = 0;
    // The slaves in order of creation; the master keeps owning them.
    virtual std::vector<SlaveType*> getSlaves() = 0;
    virtual ~Master() = default;
};

template <typename Word, unsigned int WordBits, bool MsbFirst>
class Slave {
public:
    using Frame = std::vector<Word>;
    using Frames = std::vector<Frame>;

    virtual const double* nearestPossibleClockFrequencyValueIterator(double frequency) const = 0;
    virtual double roundClockFrequency(double frequency) const = 0;
    virtual void setClockFrequency(double frequency) = 0;
    virtual double getClockFrequency() const = 0;
    virtual void setSpiMode(Mode mode) = 0;
    virtual void setSlaveSelectInverted(bool inverted) = 0;
    virtual bool isSlaveSelectInverse() const = 0;
    virtual void selectSlave() = 0;
    virtual void deselectSlave() = 0;
    virtual bool isSlaveSelected() const = 0;
    virtual Frame transfer(const Frame& frame, bool selectSlave) = 0;

    // One transfer(frame, true) per frame; the frequency only has to be non-zero.
    virtual Frames transfers(const Frames& frames, double frequency) {
        if (frequency == 0.0) {
            char text[64];
            std::snprintf(text, sizeof text, "%f", frequency);
            throw std::invalid_argument(std::string("Wrong SPI transfers frequency, ") + text);
        }
        Frames replies;
        replies.reserve(frames.size());
        for (const auto& frame : frames) {
            replies.push_back(transfer(frame, true));
        }
        return replies;
    }

    virtual void writeOnlyTransfers(const Frames& frames) = 0;
    virtual void writeOnlyTransfers(const Frames& frames, double frameRate) = 0;
    virtual gpio::OutputPin& getSlaveSelectPin() const = 0;
    virtual ~Slave() = default;
};

}  // namespace spi
