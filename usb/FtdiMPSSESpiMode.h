#pragma once
// The MPSSE engine as an SPI bus master (clock on pin 0, data out pin 1, data
// in pin 2), and its slaves, each with its own chip-select pin and clock.
// Only SPI modes 0 and 2 are supported.

#include "foundation/ParameterValueMap.h"
#include "usb/FtdiMPSSE.h"
#include "usb/Spi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace usb {

class FtdiMPSSESpiModeSlave;

class FtdiMPSSESpiMode : public spi::Master<unsigned char, 8u, true> {
public:
    // Drives clock and data lines low, writes divisor 0 (6 MHz) and loopback
    // off, and purges the read buffer.
    explicit FtdiMPSSESpiMode(FtdiMPSSE& engine);
    ~FtdiMPSSESpiMode() override;
    FtdiMPSSESpiMode(const FtdiMPSSESpiMode&) = delete;
    FtdiMPSSESpiMode& operator=(const FtdiMPSSESpiMode&) = delete;

    // A new slave on the chip-select pin (not configured or driven here),
    // following the master's clock, deselected, not inverted, mode 0.
    FtdiMPSSESpiModeSlave& addSlave(gpio::OutputPin& chipSelect);

    SlaveType& getSlave(unsigned int index) override;
    const double* nearestPossibleClockFrequencyValueIterator(double frequency) const override;
    double roundClockFrequency(double frequency) const override;
    // Writes 0x86 with the divisor at once when it changes; a clock not within
    // 1 Hz of 6 MHz / (d + 1) throws std::invalid_argument.
    void setClockFrequency(double frequency) override;
    void setSpiMode(spi::Mode mode) override;
    void setSlaveSelectInverted(bool inverted) override;
    std::vector<SlaveType*> getSlaves() override;

    FtdiMPSSE& engine() { return engine_; }
    unsigned short clockDivisor() const { return divisor_; }
    spi::Mode spiMode() const { return mode_; }
    void setBusMode(spi::Mode mode) { mode_ = mode; }

    // frequency = 6 MHz / (divisor + 1); the way back rounds to the nearest divisor.
    static const chip::ParameterValueToValueMap<unsigned short> masterClockValue;
    // The supported divisor for a clock, or std::invalid_argument
    // "setMasterClock frequency not supported".
    static unsigned short divisorForFrequency(double frequency);
    static double frequencyOfDivisor(unsigned short divisor);

private:
    FtdiMPSSE& engine_;
    std::vector<std::unique_ptr<FtdiMPSSESpiModeSlave>> slaves_;
    unsigned short divisor_ = 0;
    spi::Mode mode_ = spi::Mode::Mode0;
};

class FtdiMPSSESpiModeSlave : public spi::Slave<unsigned char, 8u, true> {
public:
    FtdiMPSSESpiModeSlave(FtdiMPSSESpiMode& master, gpio::OutputPin& chipSelect);

    const double* nearestPossibleClockFrequencyValueIterator(double frequency) const override;
    double roundClockFrequency(double frequency) const override;
    // Stored only; applied to the bus before this slave's next transfer.
    void setClockFrequency(double frequency) override;
    double getClockFrequency() const override;
    void setSpiMode(spi::Mode mode) override;
    void setSlaveSelectInverted(bool inverted) override { inverted_ = inverted; }
    bool isSlaveSelectInverse() const override { return inverted_; }
    void selectSlave() override;
    void deselectSlave() override;
    bool isSlaveSelected() const override { return selected_; }
    gpio::OutputPin& getSlaveSelectPin() const override { return chipSelect_; }

    // One frame of up to 65535 bytes with its chip-select changes in one flush.
    Frame transfer(const Frame& frame, bool selectSlave) override;

    // Frame series: everything of one call is queued, sent with one flush and
    // answered with one read. Frames hold 1 to 65536 bytes and an idle gap at
    // most 65536 * 8 + 7 clocks; anything else is rejected before a byte is
    // queued (usb::exception::CommunicationFailed "SPI frame to large",
    // std::invalid_argument for an empty frame or a gap too long).
    Frames transfers(const Frames& frames, double frameRate) override;
    void writeOnlyTransfers(const Frames& frames) override;
    void writeOnlyTransfers(const Frames& frames, double frameRate) override;
    Frames transfersWithPause(const Frames& first, double pause, const Frames& second);
    // Steps are checked before any is queued; returns the steps carried out.
    unsigned int transferMessage(spi::Transfer* steps, unsigned int count);

    unsigned int calculateMinimumBufferSizeForDelayClocksCommandsFromTime(double seconds) const;
    unsigned int generateDelayClocksCommandsFromTime(unsigned char* buffer, unsigned int size,
                                                     double seconds) const;

    void enableSlaveClockDivisor();
    unsigned char getSpiModeOpCodePart() const;
    spi::Mode spiMode() const { return mode_; }

private:
    struct Gap {
        unsigned char byteOpcode;
        unsigned char bitOpcode;
    };

    bool chipSelectLevel(bool selected) const { return selected ? !inverted_ : inverted_; }
    void queueChipSelect(bool selected);
    void queueFrame(unsigned char opcode, const Frame& frame, unsigned int replyLength);
    void queueGap(uint32_t clocks, Gap opcodes);
    // Sends the queue with the read time-out at 0 ms around the flush.
    void flushSeries(bool restoreTimeouts);
    Frames cutReplies(const std::vector<const Frame*>& frames);

    FtdiMPSSESpiMode& master_;
    unsigned short divisor_;
    bool ownDivisor_ = false;
    gpio::OutputPin& chipSelect_;
    bool selected_ = false;
    bool inverted_ = false;
    spi::Mode mode_ = spi::Mode::Mode0;
};

}  // namespace usb
