// The KQ3 driver object and its configuration: clocks, frame rate, protocols,
// physical interface and the translation of the data channels into the chip's
// three physical channels.

#include "biss/master/Kq3.h"

#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3ParameterMap.h"
#include "foundation/Crc.h"
#include "platform/Clock.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace biss::master {

namespace {

using Map = Kq3ParameterMap;

using chip::saturatingCode;

// floor(numerator / f + offset) - minus, with the frame-rate map's own answers for
// an infinite rate (0) and a rate of 0 (the largest code).
int64_t frameRateCode(double hertz, double numerator, double offset, double minus) {
    // Both special rates are answered before the division, so the formula below sees neither an
    // infinite nor a zero divisor.
    if (std::isinf(hertz)) {
        return 0;
    }
    if (hertz == 0.0) {
        return std::numeric_limits<int64_t>::max();
    }
    // Traced for 1000 Hz in the upper range of frameRateValue: 32000 / 1000 + 127.5 is 159.5,
    // floored to 159, and code 159 converts back to 32000 / (159 - 127) = 1000 Hz.
    return saturatingCode(std::floor(numerator / hertz + offset) - minus);
}

// A value map's answer for a request, accepted only within 1 of a supported value.
// Written as "not below 1" so that a request that is not a number is refused too.
template <typename Exception>
unsigned char roundedOrRejected(const chip::ParameterValueToValueMap<unsigned char>& map, double value,
                                const char* message, bool acceptInfinite = false) {
    const unsigned char raw = map.roundParameterByValue(value);
    // The tolerance is absolute, in the unit of the map. A clock divisor of 2.5 rounds to 2 and
    // passes, while 3 rounds to 4, is off by exactly 1 and is refused. An infinite request can
    // never be within 1 of a finite value, so a caller that wants it let through has to set
    // acceptInfinite.
    if (!(acceptInfinite && std::isinf(value)) && !(std::fabs(value - map.calcByParameter(raw)) < 1.0)) {
        throw Exception(message);
    }
    return raw;
}

}  // namespace

const chip::ParameterValueToValueMap<unsigned char> Kq3::masterClockValue{
    {0, 15, [](unsigned char r) { return 10000000.0 / (r + 1); },
     [](double f) { return saturatingCode(std::floor(10000000.0 / f + 0.5) - 1); }},
    {17, 17, [](unsigned char) { return 500000.0; }, [](double) { return int64_t{17}; }},
    {18, 31, [](unsigned char r) { return 1000000.0 / (r - 15); },
     [](double f) { return saturatingCode(std::floor(1000000.0 / f + 0.5) + 15); }},
};

// The rate does not fall steadily with the code: codes 0 to 127 run from 1 MHz down to 7812.5 Hz,
// then code 128 jumps back up to 32 kHz and code 255 ends at 250 Hz. Comparing raw codes therefore
// does not compare rates.
const chip::ParameterValueToValueMap<unsigned char> Kq3::frameRateValue{
    {0, 127, [](unsigned char r) { return 1000000.0 / (r + 1); },
     [](double f) { return frameRateCode(f, 1000000.0, 0.5, 1.0); }},
    {128, 255, [](unsigned char r) { return 32000.0 / (r - 127); },
     [](double f) { return frameRateCode(f, 32000.0, 127.5, 0.0); }},
};

// The divisors are the powers of two from 2 to 256. The inverse rounds the exponent, not the
// divisor: 8 gives floor(3 + 0.5) - 1 = 2, and 2 to the power 2 + 1 is 8.
const chip::ParameterValueToValueMap<unsigned char> Kq3::bissBRegisterCommunicationClockDivisor{
    {0, 7, [](unsigned char r) { return std::ldexp(1.0, r + 1); },
     [](double d) { return saturatingCode(std::floor(std::log2(d) + 0.5) - 1); }},
};

const std::set<biss::PhysicalInterface> Kq3::SUPPORTED_PHYSICAL_INTERFACES{biss::PhysicalInterface::ttl,
                                                                           biss::PhysicalInterface::rs422};

const std::map<unsigned int, unsigned char> Kq3::HARDWARE_SUPPORTED_CRC_POLYNOMIALS{};

Kq3::Kq3(Link* registerCommunication) : registerCommunication_(registerCommunication) {
    // Checked first because the default configuration below already writes registers through the
    // link.
    if (registerCommunication_ == nullptr) {
        throw std::invalid_argument("Kq3 needs a register link");
    }
    configureDefaultParameters();
    _init();
    flowFrameCount_ = 0;
}

// Queued flows and their handlers are dropped without being called.
Kq3::~Kq3() = default;

void Kq3::configureDefaultParameters() {
    setMasterClock(2000000.0);
    setFrameRate(1000.0);
    // The protocol has to be set before the register protocol, which reads it to choose the SSI
    // bit and refuses control communication under BiSS B.
    setProtocol(biss::Protocol::bissC);
    setRegisterProtocol(biss::RegisterProtocol::controlCommunication);
}

// During construction the channel list is still empty, so this writes all three physical channels
// as disabled. A later call lays out whatever channels the list holds by then.
void Kq3::_init() {
    registerCommunication_->init();
    initPhysicalDataChannel();
}

// ---- register access ----

void Kq3::writeParameter(const Field& field, unsigned long long value) {
    Kq3Registers registers;
    field.setInRegisterContainer(registers, value);
    registerCommunication_->writeRegisters(registers);
}

// Fields that share a register must go through one call. With two separate writes, the second
// fresh image would set the first field back to 0.
void Kq3::writeFields(std::initializer_list<std::pair<const Field*, unsigned long long>> fields) {
    Kq3Registers registers;
    for (const auto& [field, value] : fields) {
        field->setInRegisterContainer(registers, value);
    }
    registerCommunication_->writeRegisters(registers);
}

unsigned long long Kq3::readParameter(const Field& field) {
    const Kq3Registers registers = registerCommunication_->readRegisters(field.getRegisterAddresses());
    return field.getFromRegisterContainer(registers);
}

void Kq3::waitForParameter(const Field& field, unsigned long long expected, unsigned int timeoutMs,
                           unsigned int pollIntervalMs) {
    const uint64_t start = platform::clockMilliseconds();
    // The field is compared before the clock is looked at, so there is at least one read even with
    // a time-out of 0, and a value that arrives late but is seen by the next read still counts as
    // success. The sleep comes after the clock test, so the wait can overrun by a poll interval
    // and the time of a read.
    while (readParameter(field) != expected) {
        // Strictly more than the time-out: the clock counts whole milliseconds.
        if (platform::clockMilliseconds() - start > timeoutMs) {
            throw WaitForParameterTimeout();
        }
        if (pollIntervalMs > 0) {
            platform::sleepMilliseconds(pollIntervalMs);
        }
    }
}

bool Kq3::waitOrBreak(std::initializer_list<std::pair<const Field*, unsigned long long>> fields,
                      unsigned int timeoutMs) {
    try {
        for (const auto& [field, expected] : fields) {
            // The time-out starts anew for each field, so two fields may take up to about twice
            // timeoutMs together. After the first one fails, the rest are not waited for.
            waitForParameter(*field, expected, timeoutMs, 0);
        }
    } catch (const WaitForParameterTimeout&) {
        // Reached for an expired wait alone; an exception of another type, such as one from the
        // link, passes through without a BREAK.
        writeBreak();
        return false;
    }
    return true;
}

// Gives null when the link is of another type, so callers must test the result or go through
// requireFtdiLink.
FtdiMpsseKq3RegisterCommunication* Kq3::ftdiLink() const {
    return dynamic_cast<FtdiMpsseKq3RegisterCommunication*>(registerCommunication_);
}

FtdiMpsseKq3RegisterCommunication& Kq3::requireFtdiLink() const {
    FtdiMpsseKq3RegisterCommunication* link = ftdiLink();
    if (link == nullptr) {
        throw std::runtime_error("only supported in FtdiMpsseKq3RegisterCommunication");
    }
    return *link;
}

// ---- data channels ----

biss::DataChannel& Kq3::addDataChannel() {
    // The reference points into a vector, so adding or removing a channel later can invalidate it.
    // Nothing reaches the chip until initPhysicalDataChannel runs.
    dataChannels_.emplace_back();
    return dataChannels_.back();
}

biss::DataChannel& Kq3::addDataChannel(const biss::DataChannel& channel) {
    dataChannels_.push_back(channel);
    return dataChannels_.back();
}

biss::DataChannel& Kq3::getDataChannel(unsigned int index) { return dataChannels_.at(index); }

void Kq3::removeDataChannel(unsigned int index) {
    // Checked by hand because erase, unlike at(), does no range check of its own. Channels behind
    // the removed one move down by one index.
    if (index >= dataChannels_.size()) {
        throw std::out_of_range("removeDataChannel: no data channel " + std::to_string(index));
    }
    dataChannels_.erase(dataChannels_.begin() + index);
}

// This is the live list, not a copy: edits change what the next initPhysicalDataChannel writes
// and, at once, what approximateFrameDuration computes.
std::vector<biss::DataChannel>& Kq3::getDataChannels() { return dataChannels_; }

bool Kq3::isDataChannelCrcSoftwareChecked(const biss::DataChannel& channel) const {
    const uint32_t polynomial = channel.crcPolynomial;
    // Without data or without a polynomial there is no CRC to check, in SSI as well, so this test
    // must stay ahead of the protocol test.
    if (channel.dataLength == 0 || polynomial == 0) {
        return false;
    }
    // The answer depends on the current protocol, and with it the channel layout. setProtocol does
    // not rewrite the channel records, so initPhysicalDataChannel has to run after a protocol
    // change for the layout to follow.
    if (channel.dataLength > 64 || protocol_ == biss::Protocol::ssi) {
        return true;
    }
    const unsigned int width = channel.crcWidth();
    if (polynomial >= 2 && (width > 7 || (polynomial & 1u) == 0)) {
        return true;
    }
    // The chip keeps its CRC in the top bits of the channel's 64: data reaching them
    // would be overwritten.
    if (channel.dataLength + width > 64) {
        return true;
    }
    // The channel record has no field for a start value, so a CRC that needs one cannot be handed
    // to the chip.
    if (channel.crcStartValue != 0) {
        return true;
    }
    if (channel.crcPostXor == 0) {
        return false;
    }
    if (polynomial == 1) {
        return false;
    }
    // The chip can only invert its CRC or leave it.
    const unsigned int allOnes = (1u << width) - 1u;
    // The width is at most 7 here, since wider CRCs have returned above, so the shift that builds
    // the mask stays in range. For a 6-bit CRC, 0x3F is a plain inversion and stays with the chip,
    // while 0x15 flips some bits and needs software.
    const unsigned int postXor = channel.crcPostXor & allOnes;
    return postXor != 0 && postXor != allOnes;
}

unsigned int Kq3::numberOfPhysicalDataChannels(const biss::DataChannel& channel) const {
    const unsigned int crcBits = isDataChannelCrcSoftwareChecked(channel) ? channel.crcWidth() : 0u;
    // Rounds up to whole 64-bit channels, counting CRC bits just when software checks them. 58
    // data bits with a 6-bit software CRC fill 64 bits and take one channel, 64 with the same CRC
    // make 70 and take two, and an empty channel takes none.
    return (channel.dataLength + crcBits + 63u) / 64u;
}

Kq3::PhysicalDataChannels Kq3::createDataChannelParameters(const std::vector<biss::DataChannel>& channels) const {
    // Starts zeroed, so physical channels that no data channel claims keep ENSENS at 0 and are
    // written as disabled.
    PhysicalDataChannels records{};
    std::size_t k = 0;
    for (const biss::DataChannel& channel : channels) {
        const unsigned int n = numberOfPhysicalDataChannels(channel);
        // Tested before any record is touched, which also guarantees that records[k + 1] exists
        // when a CRC spills over below. A single very long channel fails here and not at the
        // length test: 200 bits would need four channels.
        if (k + n > records.size()) {
            throw biss::exception::UnsupportedCountOfDataChannels("Unsupported count of DataChannels");
        }
        // An empty channel is skipped before records[k] is formed, because after three occupied
        // slots k is 3 and there is no such record. The next channel takes the slot it would have
        // had.
        if (channel.dataLength == 0) {
            continue;
        }
        PhysicalDataChannelParameters& record = records[k];
        record.ACTnSENS = channel.actuator ? 1 : 0;
        record.GRAY = 0;
        record.INVCRCS = 0;
        record.SENSCRCPOLY = 0;
        if (channel.dataLength > 64) {
            throw biss::exception::UnsupportedDataChannelLength("Unsupported DataChannel data bit count");
        }
        record.SDLEN = static_cast<unsigned char>(channel.dataLength - 1);
        const bool software = isDataChannelCrcSoftwareChecked(channel);
        const unsigned int width = channel.crcWidth();
        if (software && width >= 1) {
            // 24 data bits with a 6-bit CRC are read as one 30-bit field, SDLEN 29. 60 data bits
            // with the same CRC do not fit: the data keeps SDLEN 59 and the next physical channel
            // reads the CRC with SDLEN 5.
            if (channel.dataLength + width <= 64) {
                // data and CRC read as one field
                record.SDLEN = static_cast<unsigned char>(channel.dataLength + width - 1);
            } else {
                // the CRC bits become the next physical channel
                records[k + 1].ENSENS = 1;
                records[k + 1].SDLEN = static_cast<unsigned char>(width - 1);
            }
        }
        // For a software-checked channel the polynomial and inversion stay 0, and its CRC bits are
        // simply read along as data through SDLEN.
        if (!software && channel.crcPolynomial != 0) {
            record.SENSCRCPOLY = static_cast<unsigned char>(channel.crcPolynomial);
            record.INVCRCS = channel.crcPostXor != 0 ? 1 : 0;
        }
        record.ENSENS = 1;
        k += n;
    }
    return records;
}

void Kq3::initPhysicalDataChannel() {
    // The layout is computed before anything is written, so a channel list that does not fit
    // throws with the chip and the stored records unchanged.
    const PhysicalDataChannels records = createDataChannelParameters(dataChannels_);
    Kq3Registers registers;
    // The field maps are keyed by channel number from 1 and the records are indexed from 0. Each
    // channel's register block is four addresses long, which puts the extra register at 0xC3, 0xC7
    // and 0xCB.
    for (int i = 1; i <= 3; ++i) {
        const PhysicalDataChannelParameters& record = records[static_cast<std::size_t>(i - 1)];
        Map::_act_n_sens.at(i).setInRegisterContainer(registers, record.ACTnSENS);
        Map::_ensens.at(i).setInRegisterContainer(registers, record.ENSENS);
        Map::_sdlen.at(i).setInRegisterContainer(registers, record.SDLEN);
        Map::_invcrcs.at(i).setInRegisterContainer(registers, record.INVCRCS);
        Map::_senscrcpoly.at(i).setInRegisterContainer(registers, record.SENSCRCPOLY);
        Map::_gray.at(i).setInRegisterContainer(registers, record.GRAY);
        // the fourth register of the channel's block
        registers.setRegisterValue(static_cast<unsigned char>(0xC3 + 4 * (i - 1)), 0);
    }
    registerCommunication_->writeRegisters(registers);
    // Stored after the write, so a failing link leaves the records of the last completed write in
    // place.
    physicalDataChannelParameters_ = records;
}

double Kq3::approximateFrameDuration() const {
    // CRC bits count whoever checks them. One channel of 24 bits with a 6-bit CRC makes 1 + 5 + 30
    // = 36 bits, which at 2 MHz is 18 microseconds, plus the fixed 40 gives 58 microseconds.
    double bits = static_cast<double>(dataChannels_.size()) + 5.0;
    for (const biss::DataChannel& channel : dataChannels_) {
        bits += channel.dataLength + channel.crcWidth();
    }
    return bits / getMasterClock() + 0.00004;
}

// ---- clocks and rates ----

void Kq3::setMasterClock(double hertz) {
    const unsigned char raw = roundedOrRejected<std::invalid_argument>(masterClockValue, hertz,
                                                                       "setMasterClock frequency not supported");
    masterClockParameter_ = raw;
    // The register clock divisor is written again along with the clock code, because a write of
    // FREQS alone would clear any FREQR bits in the same register. The divisor setter does the
    // same the other way round.
    writeFields({{&Map::FREQR, bissBRegisterCommunicationClockDivisorParameter_}, {&Map::FREQS, raw}});
}

// Computed from the remembered code without reading the chip, so it gives the exact supported rate
// and not the figure that was requested.
double Kq3::getMasterClock() const { return masterClockValue.calcByParameter(masterClockParameter_); }

// Lets a caller find a supported clock first, since setMasterClock refuses anything a hertz or
// more away. 1.5 MHz, for example, lies between codes 5 and 6, about 1.667 and 1.429 MHz.
double Kq3::roundMasterClock(double hertz) const {
    return masterClockValue.calcByParameter(masterClockValue.roundParameterByValue(hertz));
}

biss::Master::ValueIterator Kq3::nearestPossibleMasterClockValueIterator(double hertz) const {
    masterClockValue.roundParameterByValue(hertz);
    return ValueIterator{};
}

void Kq3::setFrameRate(double hertz) {
    // An infinite rate is accepted, and getFrameRate then reports the finite rate of the code
    // chosen for it. A rate of 0 is refused, because the slowest supported rate is 250 Hz.
    const unsigned char raw = roundedOrRejected<std::invalid_argument>(
        frameRateValue, hertz, "setFrameRate frequency not supported", true);
    frameRateParameter_ = raw;
    writeParameter(Map::FREQAGS, raw);
}

double Kq3::getFrameRate() const { return frameRateValue.calcByParameter(frameRateParameter_); }

double Kq3::roundFrameRate(double hertz) const {
    return frameRateValue.calcByParameter(frameRateValue.roundParameterByValue(hertz));
}

biss::Master::ValueIterator Kq3::nearestPossibleFrameRateValueIterator() const {
    frameRateValue.roundParameterByValue(0.0);
    return ValueIterator{};
}

biss::Master::ValueIterator Kq3::nearestPossibleFrameRateValueIterator(double hertz) const {
    frameRateValue.roundParameterByValue(hertz);
    return ValueIterator{};
}

void Kq3::setBissBRegisterCommunicationClockDivisor(double divisor) {
    const unsigned char raw = roundedOrRejected<std::invalid_argument>(
        bissBRegisterCommunicationClockDivisor, divisor,
        "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
    bissBRegisterCommunicationClockDivisorParameter_ = raw;
    writeFields({{&Map::FREQR, raw}, {&Map::FREQS, masterClockParameter_}});
}

double Kq3::getBissBRegisterCommunicationClockDivisor() const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(bissBRegisterCommunicationClockDivisorParameter_);
}

double Kq3::roundBissBRegisterCommunicationClockDivisor(double divisor) const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(
        bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

biss::Master::ValueIterator Kq3::nearestPossibleBissBRegisterCommunicationClockDivisorIterator(
    double divisor) const {
    bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor);
    return ValueIterator{};
}

// ---- protocols and line driver ----

void Kq3::setProtocol(biss::Protocol protocol) {
    struct ModeBits {
        biss::Protocol protocol;
        unsigned char bissMode;
        unsigned char ssi;
    };
    // SSI keeps the BiSS C mode bit and is told apart by SELSSI1 alone. setRegisterProtocol writes
    // the same two fields, so whichever of the two methods runs last decides what the chip holds.
    static constexpr ModeBits modes[] = {
        {biss::Protocol::bissC, 1, 0},
        {biss::Protocol::bissB, 0, 0},
        {biss::Protocol::ssi, 1, 1},
    };
    for (const ModeBits& mode : modes) {
        if (mode.protocol == protocol) {
            writeFields({{&Map::BISSMOD1, mode.bissMode}, {&Map::SELSSI1, mode.ssi}});
        }
    }
    protocol_ = protocol;
}

biss::Protocol Kq3::getProtocol() const { return protocol_; }

bool Kq3::isProtocol(biss::Protocol protocol) const { return protocol_ == protocol; }

void Kq3::setRegisterProtocol(biss::RegisterProtocol protocol) {
    // The SSI bit is derived again from the protocol because both mode bits are written together;
    // leaving it out could take the chip out of SSI.
    const unsigned char ssi = protocol_ == biss::Protocol::ssi ? 1 : 0;
    switch (protocol) {
        case biss::RegisterProtocol::controlCommunication:
            if (protocol_ == biss::Protocol::bissB) {
                throw biss::exception::ProtocolNotSupported();
            }
            writeFields({{&Map::BISSMOD1, 1}, {&Map::SELSSI1, ssi}});
            break;
        case biss::RegisterProtocol::bissB:
            writeFields({{&Map::BISSMOD1, 0}, {&Map::SELSSI1, ssi}});
            break;
        default:
            throw biss::exception::ProtocolNotSupported();
    }
    // Reached after a successful write, so a refused or failed request leaves the previous
    // register protocol in force.
    registerProtocol_ = protocol;
}

biss::RegisterProtocol Kq3::getRegisterProtocol() const { return registerProtocol_; }

bool Kq3::isRegisterProtocol(biss::RegisterProtocol protocol) const { return registerProtocol_ == protocol; }

void Kq3::configurePhysicalInterface(biss::PhysicalInterface physicalInterface) {
    if (SUPPORTED_PHYSICAL_INTERFACES.count(physicalInterface) == 0) {
        std::string name = biss::physicalInterfaceName(physicalInterface);
        // An interface without a name is reported by its number, so the message still identifies
        // the request.
        if (name.empty()) {
            name = std::to_string(static_cast<uint32_t>(physicalInterface));
        }
        throw std::invalid_argument("configure physical interface to a not supported type (" + name + ")");
    }
    // The choice is only remembered here; no register is written.
    physicalInterface_ = physicalInterface;
}

biss::PhysicalInterface Kq3::getPhysicalInterface() const { return physicalInterface_; }

std::set<biss::PhysicalInterface> Kq3::getPhysicalInterfaceOptions() const { return SUPPORTED_PHYSICAL_INTERFACES; }

void Kq3::enableHoldCdm() { holdCdm_ = true; }

void Kq3::disableHoldCdm() { holdCdm_ = false; }

bool Kq3::isHoldCdmActive() const { return holdCdm_; }

bool Kq3::isSsiWriteTimeoutSupported() { return true; }

// The value is stored in seconds as given, without a range check, whereas the handshake waits are
// in milliseconds.
void Kq3::configSsiWriteTimeout(double seconds) { ssiWriteTimeout_ = seconds; }

const std::map<unsigned int, unsigned char>& Kq3::getHardwareSupportedCrcPolynomials() const {
    return HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
}

}  // namespace biss::master
