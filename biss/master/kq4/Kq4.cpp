/*
 * Drives the chip through a controller interface that moves register images, keeping the chosen
 * settings as raw register codes beside it. The constructor already talks to the hardware: it
 * writes the default clock, rate and protocols and then runs the init sequence. Setters turn a
 * physical value into a code with a value map, refuse values too far from what the code yields,
 * and write the register; the matching getters compute from the stored code without reading the
 * chip. Data channels are only collected in a list until initPhysicalDataChannel packs them into
 * physical slots and writes them.
 */
#include "biss/master/kq4/Kq4.h"

#include "biss/master/kq4/Kq4ControllerInterface.h"
#include "foundation/Crc.h"
#include "platform/Clock.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace biss::master {

using M = Kq4ParameterMap;

namespace {

// The frame rate that code 124 stands for. As infinity minus infinity is not a number, it cannot
// pass a distance test and needs its own handling wherever rates are compared.
constexpr double INFINITE_RATE = std::numeric_limits<double>::infinity();

using chip::saturatingCode;

std::int64_t rateCode(double hertz, double numerator, double offset) {
    if (std::isinf(hertz)) {
        return 0;
    }
    if (hertz == 0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return saturatingCode(std::floor(numerator / hertz + offset));
}

// Finds the segment whose inclusive code range holds `raw`. Ranges may have gaps, such as code 16
// in masterClockValue, and then the result is the end iterator, which must not be dereferenced.
Master::ValueIterator segmentOf(chip::ParameterValueToValueMap<unsigned char> const& map, unsigned char raw) {
    auto const& segments = map.segments();
    for (auto it = segments.begin(); it != segments.end(); ++it) {
        if (it->first <= raw && raw <= it->last) {
            return it;
        }
    }
    return segments.end();
}

}  // namespace

// Codes 0 to 15 divide 10 MHz by code + 1, giving 10 MHz down to 625 kHz; 17 is 500 kHz; 18 to 31
// divide 1 MHz by code - 15, down to 62.5 kHz. Code 16 has no entry. In reverse, 2 MHz gives
// floor(5.5) - 1 = 4.
chip::ParameterValueToValueMap<unsigned char> const Kq4::masterClockValue{
    {0, 15, [](unsigned char r) { return 10'000'000.0 / (r + 1); },
     [](double f) { return saturatingCode(std::floor(10'000'000.0 / f + 0.5) - 1); }},
    {17, 17, [](unsigned char) { return 500'000.0; }, [](double) { return std::int64_t{17}; }},
    {18, 31, [](unsigned char r) { return 1'000'000.0 / (r - 15); },
     [](double f) { return saturatingCode(std::floor(1'000'000.0 / f + 0.5) + 15); }},
};

// Codes 0 to 123 run from 1 MHz down to about 8065 Hz and 128 to 255 from 32 kHz down to 250 Hz,
// so the two ranges overlap. Between them lie the special codes: 124 for an infinite rate, and 125
// to 127 for zero, of which the reverse direction offers 125.
chip::ParameterValueToValueMap<unsigned char> const Kq4::frameRateValue{
    {0, 123, [](unsigned char r) { return 1'000'000.0 / (r + 1); },
     [](double f) {
         // The general formula would turn infinity into -1 and divide by zero for 0, so both go
         // through rateCode.
         if (std::isinf(f) || f == 0) {
             return rateCode(f, 1'000'000.0, 0.5);
         }
         // Adding 0.5 before the floor rounds the divider to the nearest whole number: 20 kHz
         // gives 50, hence code 49.
         return saturatingCode(std::floor(1'000'000.0 / f + 0.5) - 1);
     }},
    {124, 124, [](unsigned char) { return INFINITE_RATE; }, [](double) { return std::int64_t{124}; }},
    {125, 127, [](unsigned char) { return 0.0; }, [](double) { return std::int64_t{125}; }},
    {128, 255, [](unsigned char r) { return 32'000.0 / (r - 127); },
     [](double f) { return rateCode(f, 32'000.0, 127.5); }},
};

// Powers of two from 2 for code 0 to 256 for code 7. The reverse rounds the exponent, not the
// divisor: 8 gives code 2, while 12 has a logarithm of about 3.58 and lands on code 3, which is
// 16.
chip::ParameterValueToValueMap<unsigned char> const Kq4::bissBRegisterCommunicationClockDivisor{
    {0, 7, [](unsigned char r) { return std::ldexp(1.0, r + 1); },
     [](double d) { return saturatingCode(std::floor(std::log2(d) + 0.5) - 1); }},
};

std::set<PhysicalInterface> const Kq4::SUPPORTED_PHYSICAL_INTERFACES{PhysicalInterface::ttl, PhysicalInterface::rs422};

// Empty, so for this table no polynomial is chosen by length; those below 256 can still be handed
// to the chip directly, see isDataChannelCrcSoftwareChecked.
std::map<unsigned int, unsigned char> const Kq4::HARDWARE_SUPPORTED_CRC_POLYNOMIALS{};

// Maps a polynomial, written with its top bit, to its degree, which is the code written to
// SCRCLEN: 0x43 has bit 6 as its highest and so maps to 6.
std::map<unsigned int, unsigned char> const Kq4_Kq5u::HARDWARE_SUPPORTED_CRC_POLYNOMIALS{
    {0xB, 3}, {0x13, 4}, {0x25, 5}, {0x43, 6}, {0x89, 7}, {0x12F, 8}, {0x190D9, 16},
};

// The transport is used at once, so it has to be ready for register access. If the init sequence
// times out, the exception leaves the constructor and no object comes into being.
Kq4::Kq4(ControllerInterface* transport) : controller(transport) {
    configureDefaultParameters();
    _init();
    flowFrameCount = 0;
}

Kq4::~Kq4() = default;

Kq4_Kq5u::Kq4_Kq5u(ControllerInterface* transport) : Kq4(transport) {}

Kq4_Kq5u::~Kq4_Kq5u() = default;

std::map<unsigned int, unsigned char> const& Kq4::getHardwareSupportedCrcPolynomials() const {
    return HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
}

// Inside this class the name means its own table, which hides the empty one of Kq4.
std::map<unsigned int, unsigned char> const& Kq4_Kq5u::getHardwareSupportedCrcPolynomials() const {
    return HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
}

void Kq4::configureDefaultParameters() {
    setMasterClock(2'000'000.0);
    setFrameRate(INFINITE_RATE);
    setProtocol(Protocol::bissC);
    setRegisterProtocol(RegisterProtocol::controlCommunication);
}

// Sets INIT and waits until it reads 0 and then until EOT reads 1, up to about 100 ms for each,
// polling without a pause.
void Kq4::runInitSequence() {
    writeParameter(M::INIT, 1);
    try {
        waitForParameter(M::INIT, 0, 100, 0);
        waitForParameter(M::EOT, 1, 100, 0);
    } catch (WaitForParameterTimeout const&) {
        // BREAK is written before leaving, and callers see biss::exception::Timeout instead of the
        // internal wait exception.
        writeParameter(M::BREAK, 1);
        throw biss::exception::Timeout();
    }
}

// Input is dropped before the sequence, so that it does not start with old replies, and again
// afterwards. If the sequence throws, the second clearing is skipped.
void Kq4::_init() {
    writeParameter(M::BREAK, 1);
    controller->clearInputBuffer();
    runInitSequence();
    controller->clearInputBuffer();
}

unsigned long long Kq4::readParameter(Parameter const& parameter) {
    RegisterMap const reply = controller->readKq4Registers(parameter.getRegisterAddresses());
    return parameter.getFromRegisterContainer(reply);
}

// The image starts empty, not from the chip's present contents. Fields that have to go out
// together are therefore put into one map by their caller, as setMasterClock does.
Kq4::RegisterMap Kq4::writeParameter(Parameter const& parameter, unsigned long long value) {
    RegisterMap registers;
    parameter.setInRegisterContainer(registers, value);
    return controller->writeKq4Registers(registers);
}

// Reads before it looks at the clock, so even a timeout of 0 allows one attempt. The time is
// tested only between reads, so the wait can run over by one pause and one read.
void Kq4::waitForParameter(Parameter const& parameter, unsigned long long expected, unsigned int timeoutMs,
                           unsigned int pollMs) {
    std::uint64_t const start = platform::clockMilliseconds();
    for (;;) {
        if (readParameter(parameter) == expected) {
            return;
        }
        if (platform::clockMilliseconds() - start >= timeoutMs) {
            throw WaitForParameterTimeout();
        }
        if (pollMs > 0) {
            platform::sleepMilliseconds(pollMs);
        }
    }
}

// Data channels

DataChannel& Kq4::addDataChannel() { return dataChannels.emplace_back(); }

// Stores a copy. The list is a vector, so references to channels handed out earlier may dangle
// after an addition. The chip learns of the new channel only through initPhysicalDataChannel.
DataChannel& Kq4::addDataChannel(DataChannel const& channel) { return dataChannels.emplace_back(channel); }

DataChannel& Kq4::getDataChannel(unsigned int index) { return dataChannels.at(index); }

void Kq4::removeDataChannel(unsigned int index) {
    // An index beyond the channels removes nothing.
    if (index < dataChannels.size()) {
        // Later channels move down by one index, and may move to other physical slots the next
        // time the list is written.
        dataChannels.erase(dataChannels.begin() + index);
    }
}

std::vector<DataChannel>& Kq4::getDataChannels() { return dataChannels; }

// Decides whether the CRC is checked by the driver (true) or left to the chip or absent (false).
// The slot count and the record layout both rely on this answer, so they must keep asking the same
// function.
bool Kq4::isDataChannelCrcSoftwareChecked(DataChannel const& channel) const {
    unsigned int const polynomial = channel.crcPolynomial;
    bool const inverted = channel.crcPostXor == 0xFFFF;
    if (polynomial == 0) {
        return false;
    }
    if (channel.dataLength > 64) {
        return true;
    }
    // The chip keeps its CRC in the top registers of the channel's eight: data reaching
    // them would be overwritten.
    unsigned int const crcRegisters = (qarn::crc::mostSignificantSetBit(polynomial) - 1 + 7) / 8;
    // Both parts are rounded up to whole registers. With a 16-bit CRC, 48 data bits need 6 + 2 = 8
    // registers and fit, while 49 bits need 7 + 2 = 9 and do not.
    if ((channel.dataLength + 7) / 8 + crcRegisters > 8) {
        return true;
    }
    if (getHardwareSupportedCrcPolynomials().count(polynomial) != 0 && inverted) {
        return false;
    }
    if (polynomial >= 256) {
        return true;
    }
    // Below 256 the chip takes any polynomial whose lowest bit is set, provided the CRC is
    // inverted. So 0x43 needs no table entry, while the same polynomial without inversion is
    // checked in software.
    return (polynomial & 1u) != 0 ? !inverted : true;
}

// Counts 64-bit slots, rounded up. A software-checked CRC travels as data and adds its width: 58
// bits with a 6-bit CRC fill one slot, 60 bits need two.
unsigned int Kq4::numberOfPhysicalDataChannels(DataChannel const& channel) const {
    unsigned int const length = channel.dataLength;
    if (channel.crcPolynomial == 0 || !isDataChannelCrcSoftwareChecked(channel)) {
        return (length + 63) / 64;
    }
    unsigned int const width = qarn::crc::mostSignificantSetBit(channel.crcPolynomial) - 1;
    return (length + width + 63) / 64;
}

// Lays the channels one after another into the physical slots without touching the chip. Slots not
// used keep the zeros they start with, which means disabled.
Kq4::PhysicalChannels Kq4::createDataChannelParameters(std::vector<DataChannel> const& channels) const {
    PhysicalChannels records{};
    unsigned int slot = 0;
    for (DataChannel const& channel : channels) {
        unsigned int const needed = numberOfPhysicalDataChannels(channel);
        if (slot + needed > records.size()) {
            throw biss::exception::UnsupportedCountOfDataChannels("Unsupported count of DataChannels");
        }
        unsigned int const length = channel.dataLength;
        // A channel without data is skipped before `slot` advances, so it uses no slot.
        if (length == 0) {
            continue;
        }
        PhysicalDataChannelParameters& record = records[slot];
        record.crcStart = channel.crcStartValue;
        record.grayOrStop = 0;
        record.crcSelect = 0;
        record.actuator = 0;
        if (channel.actuator) {
            record.actuator = 1;
            record.grayOrStop = channel.scdActuatorStopBit ? 1 : 0;
        }
        // One field serves two purposes: the stop bit for actuators and Gray coding under SSI,
        // where Gray coding has the last word.
        if (isProtocol(Protocol::ssi) && channel.grayEncoding) {
            record.grayOrStop = 1;
        }
        if (length > 64) {
            throw biss::exception::UnsupportedDataChannelLength("Unsupported DataChannel data bit count");
        }
        // Lengths are stored as one less than the bit count, so 64 bits become 63.
        record.length = static_cast<unsigned char>(length - 1);
        record.crcCode = 0;

        unsigned int const polynomial = channel.crcPolynomial;
        bool const inverted = channel.crcPostXor == 0xFFFF;
        if (polynomial != 0) {
            auto const& hardware = getHardwareSupportedCrcPolynomials();
            auto const byLength = hardware.find(polynomial);
            bool const software = isDataChannelCrcSoftwareChecked(channel);
            if (!software && byLength != hardware.end() && inverted) {
                record.crcCode = byLength->second;
            } else if (!software && polynomial == 1 && inverted) {
                record.crcSelect = 1;
                record.crcCode = 1;
            } else if (!software && (polynomial & 1u) != 0 && polynomial < 256 && inverted) {
                // Here the code is the polynomial itself, and crcSelect 1 tells
                // initPhysicalDataChannel to write it to SCRCPOLY instead of SCRCLEN.
                record.crcSelect = 1;
                record.crcCode = static_cast<unsigned char>(polynomial);
            } else {
                // Checked here: the chip reads the CRC bits as data.
                unsigned int const bits = qarn::crc::mostSignificantSetBit(polynomial);
                // `bits` is one more than the CRC width. With 50 data bits and 0x43, the stored
                // length is 49 + 7 - 1 = 55, meaning 56 bits: data plus a 6-bit CRC.
                if (length + bits - 1 <= 64) {
                    record.length = static_cast<unsigned char>(record.length + bits - 1);
                } else {
                    // The CRC gets the next slot to itself. That slot exists, because `needed` was
                    // 2 in this case and has been checked against the array.
                    PhysicalDataChannelParameters& crcRecord = records[slot + 1];
                    crcRecord.enable = 1;
                    crcRecord.crcSelect = 0;
                    crcRecord.crcCode = 0;
                    crcRecord.length = static_cast<unsigned char>(bits - 2);
                }
            }
        }
        record.enable = 1;
        slot += needed;
    }
    return records;
}

// Computes all records first, so an unsupported channel list throws before anything is written.
// All eight slots go out in a single write, which also disables those no longer used, and the
// records are kept only once that write has returned.
void Kq4::initPhysicalDataChannel() {
    PhysicalChannels const records = createDataChannelParameters(dataChannels);
    RegisterMap registers;
    unsigned long long actuators = 0;
    for (int k = 1; k <= 8; ++k) {
        PhysicalDataChannelParameters const& record = records[static_cast<std::size_t>(k - 1)];
        M::GRAYS.at(k).setInRegisterContainer(registers, record.grayOrStop);
        M::ENSCD.at(k).setInRegisterContainer(registers, record.enable);
        M::SCDLEN.at(k).setInRegisterContainer(registers, record.length);
        M::SELCRCS.at(k).setInRegisterContainer(registers, record.crcSelect);
        (record.crcSelect != 0 ? M::SCRCPOLY : M::SCRCLEN).at(k).setInRegisterContainer(registers, record.crcCode);
        M::SCRCSTART.at(k).setInRegisterContainer(registers, record.crcStart);
        // ACTnSENS value bit k stands for physical channel k.
        actuators |= static_cast<unsigned long long>(record.actuator) << k;
    }
    M::ACTnSENS.setInRegisterContainer(registers, actuators);
    controller->writeKq4Registers(registers);
    physicalDataChannelParameters = records;
}

// Takes the low byte of SCDATA1 after INIT as a count of quarter clock periods and returns
// seconds: 8 at 2 MHz is 1 microsecond.
double Kq4::scanLineDelay() {
    completeAsynchronousControlCommunication();
    writeParameter(M::INIT, 1);
    unsigned long long const delay = readParameter(M::SCDATA1) & 0xFFu;
    return static_cast<double>(delay) * 0.25 / getMasterClock();
}

// Clocks and rates

void Kq4::setMasterClock(double hertz) {
    unsigned char const raw = masterClockValue.roundParameterByValue(hertz);
    // The comparison is negated so that NaN is refused as well. Asking for 3 MHz gives code 2,
    // which is 3.33 MHz, and is therefore rejected.
    if (!(std::fabs(hertz - masterClockValue.calcByParameter(raw)) < 1.0)) {
        throw std::invalid_argument("setMasterClock frequency not supported");
    }
    masterClockParameter = raw;
    RegisterMap registers;
    // FREQR and FREQS are written together, each from its stored code, so that changing one keeps
    // the other.
    M::FREQR.setInRegisterContainer(registers, bissBRegisterCommunicationClockDivisorParameter);
    M::FREQS.setInRegisterContainer(registers, masterClockParameter);
    controller->writeKq4Registers(registers);
}

double Kq4::getMasterClock() const { return masterClockValue.calcByParameter(masterClockParameter); }

// Shows which clock a request would lead to, without the 1 Hz limit and without changing anything.
double Kq4::roundMasterClock(double hertz) const {
    return masterClockValue.calcByParameter(masterClockValue.roundParameterByValue(hertz));
}

Master::ValueIterator Kq4::nearestPossibleMasterClockValueIterator(double hertz) const {
    return segmentOf(masterClockValue, masterClockValue.roundParameterByValue(hertz));
}

void Kq4::setFrameRate(double hertz) {
    unsigned char const raw = frameRateValue.roundParameterByValue(hertz);
    // Infinity skips the distance test, which it could not pass.
    if (!std::isinf(hertz) && !(std::fabs(hertz - frameRateValue.calcByParameter(raw)) < 1.0)) {
        throw std::invalid_argument("setFrameRate frequency not supported");
    }
    frameRateParameter = raw;
    writeParameter(M::FREQAGS, frameRateParameter);
}

double Kq4::getFrameRate() const { return frameRateValue.calcByParameter(frameRateParameter); }

double Kq4::roundFrameRate(double hertz) const {
    return frameRateValue.calcByParameter(frameRateValue.roundParameterByValue(hertz));
}

Master::ValueIterator Kq4::nearestPossibleFrameRateValueIterator() const {
    return segmentOf(frameRateValue, frameRateParameter);
}

Master::ValueIterator Kq4::nearestPossibleFrameRateValueIterator(double hertz) const {
    return segmentOf(frameRateValue, frameRateValue.roundParameterByValue(hertz));
}

void Kq4::setBissBRegisterCommunicationClockDivisor(double divisor) {
    unsigned char const raw = bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor);
    // A divisor less than 1 away is accepted but not kept as given: 8.5 selects code 2, and the
    // getter then reports 8.
    if (!(std::fabs(divisor - bissBRegisterCommunicationClockDivisor.calcByParameter(raw)) < 1.0)) {
        throw std::invalid_argument("setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
    }
    bissBRegisterCommunicationClockDivisorParameter = raw;
    RegisterMap registers;
    M::FREQR.setInRegisterContainer(registers, bissBRegisterCommunicationClockDivisorParameter);
    M::FREQS.setInRegisterContainer(registers, masterClockParameter);
    controller->writeKq4Registers(registers);
}

double Kq4::getBissBRegisterCommunicationClockDivisor() const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(bissBRegisterCommunicationClockDivisorParameter);
}

double Kq4::roundBissBRegisterCommunicationClockDivisor(double divisor) const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(
        bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

Master::ValueIterator Kq4::nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double divisor) const {
    return segmentOf(bissBRegisterCommunicationClockDivisor,
                     bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

// Protocols and line driver

void Kq4::setProtocol(Protocol value) {
    // Ongoing control communication is ended only when the protocol really changes, and before
    // CFGCH1 is rewritten. The register itself is written in either case.
    if (value != protocol) {
        terminateAsynchronousControlCommunication();
    }
    switch (value) {
        case Protocol::bissC:
            writeParameter(M::CFGCH1, 1);
            break;
        case Protocol::bissB:
            writeParameter(M::CFGCH1, 0);
            break;
        case Protocol::ssi:
            writeParameter(M::CFGCH1, 2);
            break;
    }
    // Stored after the write, so a failed write leaves the old value. createDataChannelParameters
    // reads it for Gray coding, so after a switch to or from SSI the channels need
    // initPhysicalDataChannel again.
    protocol = value;
}

Protocol Kq4::getProtocol() const { return protocol; }

bool Kq4::isProtocol(Protocol value) const { return protocol == value; }

void Kq4::setRegisterProtocol(RegisterProtocol value) {
    // Unlike setProtocol, this completes the communication in progress instead of terminating it.
    if (value != registerProtocol) {
        completeAsynchronousControlCommunication();
    }
    switch (value) {
        case RegisterProtocol::controlCommunication:
            writeParameter(M::REGVERS, 1);
            break;
        case RegisterProtocol::bissB:
            writeParameter(M::REGVERS, 0);
            break;
    }
    registerProtocol = value;
}

RegisterProtocol Kq4::getRegisterProtocol() const { return registerProtocol; }

bool Kq4::isRegisterProtocol(RegisterProtocol value) const { return registerProtocol == value; }

void Kq4::configurePhysicalInterface(PhysicalInterface value) {
    if (SUPPORTED_PHYSICAL_INTERFACES.count(value) == 0) {
        throw std::invalid_argument(std::string("configure physical interface to a not supported type (") +
                                    physicalInterfaceName(value) + ")");
    }
    // RS422 is selected by switching TTL off; an unsupported type has already thrown, with the
    // chip untouched.
    controller->enableTtl(value == PhysicalInterface::ttl);
    physicalInterface = value;
}

PhysicalInterface Kq4::getPhysicalInterface() const { return physicalInterface; }

std::set<PhysicalInterface> Kq4::getPhysicalInterfaceOptions() const { return SUPPORTED_PHYSICAL_INTERFACES; }

// Only sets a flag; nothing is sent to the chip here.
void Kq4::enableHoldCdm() { holdCdm = true; }

void Kq4::disableHoldCdm() { holdCdm = false; }

bool Kq4::isHoldCdmActive() const { return holdCdm; }

// Master registers

unsigned char Kq4::readMasterRegister(unsigned char address) {
    // If the reply lacks the address, at() throws std::out_of_range.
    return controller->readKq4Registers({address}).registers.at(address);
}

std::map<unsigned char, unsigned char> Kq4::readMasterRegister(unsigned char address, unsigned int count) {
    if (count > 128) {
        throw std::out_of_range("register count to height (is " + std::to_string(count) + ")");
    }
    std::vector<unsigned char> addresses(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Addresses wrap at 8 bits: two registers from 0xFF are 0xFF and 0x00.
        addresses[i] = static_cast<unsigned char>(address + i);
    }
    return controller->readKq4Registers(addresses).registers;
}

void Kq4::writeMasterRegister(unsigned char address, unsigned char value) {
    controller->writeKq4Registers(RegisterMap{{address, value}});
}

// Takes the map by value, so a caller that moves its map in avoids a copy.
void Kq4::writeMasterRegister(std::map<unsigned char, unsigned char> values) {
    RegisterMap registers;
    registers.registers = std::move(values);
    controller->writeKq4Registers(registers);
}

}  // namespace biss::master
