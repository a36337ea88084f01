#include "usb/FtdiMPSSESpiMode.h"

#include "foundation/CommunicationInterfaceException.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/MpsseCommands.h"

#include <cmath>
#include <stdexcept>

namespace usb {

namespace {

constexpr double kBaseClock = 6'000'000.0;
constexpr int kClockPin = 0;
constexpr int kDataOutPin = 1;
constexpr int kDataInPin = 2;

int64_t divisorOfFrequency(double frequency) {
    const double raw = std::floor(kBaseClock / frequency + 0.5) - 1.0;
    // Undefined and out-of-range requests land on the ends of the divisor range.
    if (!(raw > 0.0)) {
        return 0;
    }
    return raw > 65535.0 ? 65535 : static_cast<int64_t>(raw);
}

}  // namespace

const chip::ParameterValueToValueMap<unsigned short> FtdiMPSSESpiMode::masterClockValue{
    chip::ParameterValueMapper<unsigned short>(
        0, 65535, [](unsigned short divisor) { return kBaseClock / (divisor + 1.0); },
        divisorOfFrequency)};

double FtdiMPSSESpiMode::frequencyOfDivisor(unsigned short divisor) {
    return masterClockValue.calcByParameter(divisor);
}

unsigned short FtdiMPSSESpiMode::divisorForFrequency(double frequency) {
    const unsigned short divisor = masterClockValue.roundParameterByValue(frequency);
    if (!(std::fabs(frequencyOfDivisor(divisor) - frequency) < 1.0)) {
        throw std::invalid_argument("setMasterClock frequency not supported");
    }
    return divisor;
}

FtdiMPSSESpiMode::FtdiMPSSESpiMode(FtdiMPSSE& engine) : engine_(engine) {
    FtdiMPSSEPin clock(engine, kClockPin);
    FtdiMPSSEPin dataOut(engine, kDataOutPin);
    FtdiMPSSEPin dataIn(engine, kDataInPin);
    clock.configAsOutput(true);
    dataOut.configAsOutput(true);
    dataIn.configAsOutput(false);
    clock.set_pin_(false, false);
    dataOut.set_pin_(false, false);
    dataIn.set_pin_(false, false);

    engine.writeDirect({mpsse::kSetClockDivisor, 0x00, 0x00, mpsse::kLoopbackOff});
    divisor_ = 0;
    engine.purgeReadBuffer();
    clock.set(false);
}

FtdiMPSSESpiMode::~FtdiMPSSESpiMode() = default;

FtdiMPSSESpiModeSlave& FtdiMPSSESpiMode::addSlave(gpio::OutputPin& chipSelect) {
    slaves_.push_back(std::make_unique<FtdiMPSSESpiModeSlave>(*this, chipSelect));
    return *slaves_.back();
}

FtdiMPSSESpiMode::SlaveType& FtdiMPSSESpiMode::getSlave(unsigned int index) {
    return *slaves_.at(index);
}

const double* FtdiMPSSESpiMode::nearestPossibleClockFrequencyValueIterator(double) const {
    return nullptr;
}

double FtdiMPSSESpiMode::roundClockFrequency(double frequency) const {
    return frequencyOfDivisor(masterClockValue.roundParameterByValue(frequency));
}

void FtdiMPSSESpiMode::setClockFrequency(double frequency) {
    const unsigned short divisor = divisorForFrequency(frequency);
    if (divisor == divisor_) {
        return;
    }
    if (!engine_.writeDirect({mpsse::kSetClockDivisor, static_cast<unsigned char>(divisor & 0xFF),
                              static_cast<unsigned char>(divisor >> 8)})) {
        throw exception::CommunicationFailed();
    }
    divisor_ = divisor;
}

void FtdiMPSSESpiMode::setSpiMode(spi::Mode mode) {
    for (auto& slave : slaves_) {
        slave->setSpiMode(mode);
    }
}

void FtdiMPSSESpiMode::setSlaveSelectInverted(bool inverted) {
    for (auto& slave : slaves_) {
        slave->setSlaveSelectInverted(inverted);
    }
}

std::vector<FtdiMPSSESpiMode::SlaveType*> FtdiMPSSESpiMode::getSlaves() {
    std::vector<SlaveType*> slaves;
    slaves.reserve(slaves_.size());
    for (auto& slave : slaves_) {
        slaves.push_back(slave.get());
    }
    return slaves;
}

FtdiMPSSESpiModeSlave::FtdiMPSSESpiModeSlave(FtdiMPSSESpiMode& master, gpio::OutputPin& chipSelect)
    : master_(master), divisor_(master.clockDivisor()), chipSelect_(chipSelect) {}

const double* FtdiMPSSESpiModeSlave::nearestPossibleClockFrequencyValueIterator(
    double frequency) const {
    return master_.nearestPossibleClockFrequencyValueIterator(frequency);
}

double FtdiMPSSESpiModeSlave::roundClockFrequency(double frequency) const {
    return master_.roundClockFrequency(frequency);
}

void FtdiMPSSESpiModeSlave::setClockFrequency(double frequency) {
    divisor_ = FtdiMPSSESpiMode::divisorForFrequency(frequency);
    ownDivisor_ = true;
}

double FtdiMPSSESpiModeSlave::getClockFrequency() const {
    return FtdiMPSSESpiMode::frequencyOfDivisor(ownDivisor_ ? divisor_ : master_.clockDivisor());
}

void FtdiMPSSESpiModeSlave::setSpiMode(spi::Mode mode) {
    if (mode == master_.spiMode()) {
        // The bus is already there; the slave still takes the mode for its opcodes.
        mode_ = mode;
        return;
    }
    if (mode != spi::Mode::Mode0 && mode != spi::Mode::Mode2) {
        throw exception::CommunicationFailed("SPI mode not supported");
    }
    mode_ = mode;
    FtdiMPSSEPin clock(master_.engine(), kClockPin);
    clock.configAsOutput(true);
    clock.set(mode == spi::Mode::Mode2);
    master_.setBusMode(mode);
}

void FtdiMPSSESpiModeSlave::selectSlave() {
    selected_ = true;
    chipSelect_.set(chipSelectLevel(true));
}

void FtdiMPSSESpiModeSlave::deselectSlave() {
    selected_ = false;
    chipSelect_.set(chipSelectLevel(false));
}

void FtdiMPSSESpiModeSlave::enableSlaveClockDivisor() {
    if (divisor_ != master_.clockDivisor()) {
        master_.setClockFrequency(getClockFrequency());
    }
}

unsigned char FtdiMPSSESpiModeSlave::getSpiModeOpCodePart() const {
    switch (mode_) {
        case spi::Mode::Mode0: return 5;
        case spi::Mode::Mode2: return 0;
        default: throw exception::CommunicationFailed("SPI mode not supported");
    }
}

void FtdiMPSSESpiModeSlave::queueChipSelect(bool selected) {
    selected_ = selected;
    chipSelect_.set_buffered(chipSelectLevel(selected));
}

void FtdiMPSSESpiModeSlave::queueFrame(unsigned char opcode, const Frame& frame,
                                       unsigned int replyLength) {
    const auto last = static_cast<uint32_t>(frame.size() - 1);
    std::vector<unsigned char> command;
    command.reserve(frame.size() + 3);
    command.push_back(opcode);
    command.push_back(static_cast<unsigned char>(last & 0xFF));
    command.push_back(static_cast<unsigned char>((last >> 8) & 0xFF));
    command.insert(command.end(), frame.begin(), frame.end());
    master_.engine().writeToBuffer(command.data(), static_cast<unsigned int>(command.size()),
                                   replyLength, true);
}

FtdiMPSSESpiModeSlave::Frame FtdiMPSSESpiModeSlave::transfer(const Frame& frame, bool selectSlave) {
    enableSlaveClockDivisor();
    if (frame.empty()) {
        return {};
    }
    if (frame.size() > 65535) {
        throw exception::CommunicationFailed("SPI frame to large");
    }
    const unsigned char opcode = mpsse::kBytesOutIn | getSpiModeOpCodePart();
    if (selectSlave) {
        queueChipSelect(true);
    }
    queueFrame(opcode, frame, static_cast<unsigned int>(frame.size()));
    if (selectSlave) {
        queueChipSelect(false);
    }
    FtdiMPSSE& engine = master_.engine();
    engine.flushWriteBuffer();
    return engine.readNextResponse(static_cast<unsigned int>(frame.size()));
}

}  // namespace usb
