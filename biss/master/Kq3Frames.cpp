// The KQ3 driver's run-time side: bringing the line up, single frames (which also
// advance a queued control communication by one CDM), automatic frame series, the
// decoding of the chip's data registers, and the frame-level interface that the
// control-communication emulation runs on.

#include "biss/master/Kq3.h"

#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3ParameterMap.h"
#include "foundation/Crc.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace biss::master {

namespace {

using Map = Kq3ParameterMap;

constexpr const char* kCdmTimeout = "send CDM: wait for EOT (in the BiSS Master IP) has a timeout";
constexpr const char* kCdsDependentNotSupported = "Control communication: CDS dependent CDM mode not supported";
constexpr double kReadBackLead = 0.000003;  // the read frames start this much before the BiSS frame ends
constexpr unsigned int kIdleFramesBeforeFlow = 14;

unsigned long long fieldOf(const Kq3Registers& registers, const Kq3ParameterMap::Parameter& field) {
    return field.getValueFromRegisters(registers.registers);
}

// `bits` bits from consecutive registers, register `first` giving bits 0..7.
BitVector bitsFromRegisters(const Kq3Registers& registers, unsigned int first, uint32_t bits) {
    BitVector vector((bits + 7) / 8 * 8);
    for (uint32_t b = 0; b < (bits + 7) / 8; ++b) {
        vector._setBits<uint8_t>(8 * b, registers.registers.at(static_cast<unsigned char>(first + b)), 8);
    }
    vector.resize(bits);
    return vector;
}

uint64_t lowBits(const BitVector& vector, uint32_t count) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count && i < vector.size; ++i) {
        value |= static_cast<uint64_t>(vector.getBit(i)) << i;
    }
    return value;
}

// The GETSENS bits of one frame: CDM 0, CDM 1, or the CDM chosen by the frame's CDS.
struct GetSens {
    unsigned long long getSens0;
    unsigned long long getSens1;
};

GetSens getSensOf(bool cdmIfCds0, bool cdmIfCds1) {
    return {(cdmIfCds0 && cdmIfCds1) ? 0ULL : 1ULL, (cdmIfCds0 || cdmIfCds1) ? 1ULL : 0ULL};
}

Kq3Registers getSensRegisters(bool cdmIfCds0, bool cdmIfCds1) {
    const GetSens bits = getSensOf(cdmIfCds0, cdmIfCds1);
    Kq3Registers registers;
    Map::GETSENS0.setInRegisterContainer(registers, bits.getSens0);
    Map::GETSENS1.setInRegisterContainer(registers, bits.getSens1);
    return registers;
}

// 0xF3 and 0xF4: the CDS and the GETSENS bits, sorted.
const std::vector<unsigned char>& cdsReadList() {
    static const std::vector<unsigned char> list = [] {
        std::vector<unsigned char> addresses;
        for (const Kq3ParameterMap::Parameter* field : {&Map::GETSENS0, &Map::GETSENS1, &Map::REG}) {
            for (const unsigned char address : field->getRegisterAddresses()) {
                addresses.push_back(address);
            }
        }
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        return addresses;
    }();
    return list;
}

// The status registers of a single frame (EOT, nSENSERR, SVALID), read with its data.
const std::vector<unsigned char>& frameStatusRegisters() {
    static const std::vector<unsigned char> list{0xF0, 0xF1};
    return list;
}

// Those and the register of GETSENS0: what the two waits of a single frame test.
const std::vector<unsigned char>& frameStatusReadList() {
    static const std::vector<unsigned char> list = [] {
        std::vector<unsigned char> addresses = frameStatusRegisters();
        for (const unsigned char address : Map::GETSENS0.getRegisterAddresses()) {
            addresses.push_back(address);
        }
        return addresses;
    }();
    return list;
}

unsigned char instructionRegister() { return Map::GETSENS0.getRegisterAddresses().front(); }

unsigned char maRegister() { return Map::MAFS.getRegisterAddresses().front(); }

unsigned char forcedMaValue(bool level) {
    Kq3Registers registers;
    Kq3::setForceMaRegister(registers, level);
    return registers.getRegisterValue(maRegister());
}

double pauseBeforeReadBack(double frameDuration) { return std::max(0.0, frameDuration - kReadBackLead); }

}  // namespace

void Kq3::writeBreak() { writeParameter(Map::BREAK, 1); }

void Kq3::stopAutomaticFrames() {
    writeParameter(Map::AGS, 0);
    // A cycle may still be running; the next request must not meet it.
    waitOrBreak({{&Map::EOT, 1}});
}

Kq3Registers Kq3::cdmRequestRegisters(CdmRequest request) {
    static constexpr std::pair<bool, bool> pairs[] = {{false, false}, {true, true}, {true, false}};
    const auto [cdmIfCds0, cdmIfCds1] = pairs[static_cast<int>(request)];
    return getSensRegisters(cdmIfCds0, cdmIfCds1);
}

void Kq3::initCommunication() {
    writeBreak();
    if (readParameter(Map::EOT) == 0) {
        writeBreak();
    }
    if (isProtocol(biss::Protocol::bissC)) {
        writeParameter(Map::GETSENS0, 1);
        if (!waitOrBreak({{&Map::GETSENS0, 0}}, kInitGetSensTimeoutMs)) {
            return;
        }
        std::vector<std::tuple<bool, bool>> idle(13, std::make_tuple(false, false));
        sendCDMBurst(idle.data(), static_cast<unsigned int>(idle.size()));
    } else if (isProtocol(biss::Protocol::bissB)) {
        writeParameter(Map::INIT, 1);
        if (!waitOrBreak({{&Map::INIT, 0}, {&Map::EOT, 1}})) {
            throw biss::exception::Timeout();
        }
    } else if (isProtocol(biss::Protocol::ssi)) {
        if (readParameter(Map::SL1) == 0) {
            sendCdmWithSsi(false);
            const bool ready = readParameter(Map::SL1) != 0;
            // Given back either way: a line left forced would stop every later frame.
            releaseMaPin();
            if (!ready) {
                throw biss::exception::CommunicationFailed();
            }
        }
    }
}

// ---- single frames and the queue of control communications ----

Kq3::CdmRequest Kq3::nextQueuedCdmRequest() const {
    if (asynchronousControlCommunications_.empty()) {
        return CdmRequest::cdm0;
    }
    const biss::ControlCommunicationFlow* source = std::get<0>(asynchronousControlCommunications_.front()).get();
    // The front flow's last frame carries CDM 0. The next queued flow does not start
    // here: a slave takes a start bit only after 14 frames of CDM 0, so every flow
    // gets its own idle frames.
    if (source->isLast()) {
        return CdmRequest::cdm0;
    }
    if (flowFrameCount_ != 0) {
        const auto [cdmIfCds0, cdmIfCds1] = source->nextCdsDependentCdm();
        if (!cdmIfCds0 && cdmIfCds1) {
            throw biss::exception::CommunicationFailed(kCdsDependentNotSupported);
        }
        if (cdmIfCds0 == cdmIfCds1) {
            return cdmIfCds0 ? CdmRequest::cdm1 : CdmRequest::cdm0;
        }
        return CdmRequest::cdsDependent;
    }
    if (idleFrameCount_ < kIdleFramesBeforeFlow) {
        return CdmRequest::cdm0;
    }
    return source->firstCdm() ? CdmRequest::cdm1 : CdmRequest::cdm0;
}

void Kq3::dropFrontFlow() {
    asynchronousControlCommunications_.pop_front();
    idleFrameCount_ = 0;
    flowFrameCount_ = 0;
}

void Kq3::advanceFrontFlow(const Kq3Registers& frame) {
    // Our own references: the handler may queue further work.
    const auto [flow, handler] = asynchronousControlCommunications_.front();
    try {
        const bool cds = fieldOf(frame, Map::REG) != 0;
        if (flowFrameCount_ != 0) {
            flow->lastReceivedCds(cds);
        }
    } catch (const std::exception&) {
        dropFrontFlow();
        return;
    }
    if (idleFrameCount_ < kIdleFramesBeforeFlow) {
        ++idleFrameCount_;
    } else {
        ++flowFrameCount_;
    }
    if (flow->isComplete()) {
        asynchronousControlCommunications_.pop_front();
        flowFrameCount_ = 0;
        idleFrameCount_ = 0;
        handler(flow.get());
    }
}

biss::SingleCycleDataFrame Kq3::readSingleCycleDataFrame() {
    const Kq3Registers request = cdmRequestRegisters(nextQueuedCdmRequest());
    std::vector<unsigned char> addresses = genSingleCycleRegReadAddresses();
    const bool flowQueued = !asynchronousControlCommunications_.empty();
    if (flowQueued) {
        addresses.push_back(Map::REG.getRegisterAddresses().front());
    }
    Kq3Registers frame;
    if (FtdiMpsseKq3RegisterCommunication* link = ftdiLink()) {
        // Request, the frame's time in idle clocks and the read in one USB round trip;
        // the status goes first, so data read after a finished frame are that frame's.
        std::vector<unsigned char> status = frameStatusReadList();
        if (flowQueued) {
            status.push_back(Map::REG.getRegisterAddresses().front());
        }
        frame = link->writeAndReadRegisters(request, status, addresses,
                                            pauseBeforeReadBack(approximateFrameDuration()));
        if (fieldOf(frame, Map::GETSENS0) != 0 || fieldOf(frame, Map::EOT) != 1) {
            frame = awaitSingleCycleFrame(addresses);
        }
    } else {
        registerCommunication_->writeRegisters(request);
        frame = awaitSingleCycleFrame(addresses);
    }
    if (flowQueued) {
        advanceFrontFlow(frame);
    }
    return evaluateSingleCycleResults(frame);
}

Kq3Registers Kq3::awaitSingleCycleFrame(const std::vector<unsigned char>& addresses) {
    if (!waitOrBreak({{&Map::GETSENS0, 0}, {&Map::EOT, 1}})) {
        throw biss::exception::CommunicationFailed(kInstructionTimeout);
    }
    return registerCommunication_->readRegisters(addresses);
}

std::vector<biss::SingleCycleDataFrame> Kq3::readSingleCycleDataFrames(unsigned int count) {
    const uint32_t images = burstImageCount(count);
    try {
        Kq3Registers start;
        Map::AGS.setInRegisterContainer(start, 1);
        Map::SWRAMBANK.setInRegisterContainer(start, 1);
        registerCommunication_->writeRegisters(start);
    } catch (const std::exception&) {
        // Best effort: the link that just failed may fail again.
        try {
            writeParameter(Map::AGS, 0);
            writeBreak();
        } catch (const std::exception&) {
        }
        throw biss::exception::CommunicationFailed("starting AGS fail");
    }
    std::vector<Kq3Registers> collected;
    try {
        collected = registerCommunication_->readMultiCycleRegisters(genSingleCycleRegReadAddresses(), images);
    } catch (...) {
        // Leave no automatic sequence running behind a failure.
        try {
            writeParameter(Map::AGS, 0);
            writeBreak();
        } catch (const std::exception&) {
        }
        throw;
    }
    stopAutomaticFrames();
    std::vector<biss::SingleCycleDataFrame> frames;
    for (std::size_t i = 1; i < collected.size(); ++i) {
        frames.push_back(evaluateSingleCycleResults(collected[i]));
    }
    return frames;
}

std::vector<unsigned char> Kq3::genSingleCycleRegReadAddresses() const {
    std::vector<unsigned char> addresses = frameStatusRegisters();
    for (unsigned int p = 0; p < physicalDataChannelParameters_.size(); ++p) {
        const PhysicalDataChannelParameters& record = physicalDataChannelParameters_[p];
        if (record.ENSENS != 1) {
            continue;
        }
        const unsigned int bytes = (record.SDLEN + 8u) / 8u;
        for (unsigned int b = 0; b < bytes; ++b) {
            addresses.push_back(static_cast<unsigned char>(8 * p + b));
        }
        if (record.SENSCRCPOLY != 0) {
            addresses.push_back(static_cast<unsigned char>(8 * p + 7));
        }
    }
    return addresses;
}

biss::SingleCycleDataFrame Kq3::evaluateSingleCycleResults(Kq3Registers& registers) const {
    biss::SingleCycleDataFrame frame;
    frame.extraWord = registers.extraWord;
    const bool sensorError = fieldOf(registers, Map::nSENSERR) == 0;
    unsigned int p = 0;
    for (const biss::DataChannel& channel : dataChannels_) {
        if (channel.dataLength == 0) {
            continue;
        }
        const uint32_t length = channel.dataLength;
        const unsigned int width = channel.crcWidth();
        const unsigned int n = numberOfPhysicalDataChannels(channel);
        const bool software = isDataChannelCrcSoftwareChecked(channel);
        const bool oneField = software && n == 1;

        const BitVector field = bitsFromRegisters(registers, 8 * p, oneField ? length + width : length);
        biss::SingleCycleDataFrame::DataChannel result;
        if (oneField) {
            result.data = BitVector(length);
            for (uint32_t i = 0; i < length; ++i) {
                result.data.setBit(i, field.getBit(i + width));
            }
        } else {
            result.data = field;
        }

        if (channel.crcPolynomial == 0) {
            result.crc = 0;
            result.crcOk = true;
        } else if (software) {
            const uint64_t received =
                n > 1 ? lowBits(bitsFromRegisters(registers, 8 * (p + 1), width), width) : lowBits(field, width);
            result.crc = static_cast<uint16_t>(received);
            result.crcOk = received == biss::calculateCRC(channel.crcPolynomial, result.data, channel.crcStartValue,
                                                          channel.crcPostXor);
        } else {
            result.crcOk = sensorError ? fieldOf(registers, Map::_svalid.at(static_cast<int>(p + 1))) != 0 : true;
            // The chip keeps the CRC it received at the top of the channel block's last registers.
            const unsigned int crcBytes = (width + 7) / 8;
            uint64_t crc = 0;
            for (unsigned int b = 0; b < crcBytes; ++b) {
                const unsigned int address = 8 * p + 8 - crcBytes + b;
                crc = (crc << 8) | registers.registers.at(static_cast<unsigned char>(address));
            }
            crc >>= (8 - width % 8) % 8;
            crc &= (uint64_t{1} << width) - 1;
            if (channel.crcPostXor != 0) {
                crc ^= (uint64_t{1} << width) - 1;
            }
            result.crc = static_cast<uint16_t>(crc);
        }
        result.error = sensorError;
        frame.dataChannels.push_back(std::move(result));
        p += n;
    }
    return frame;
}

// ---- the frame-level interface of the control-communication emulation ----

void Kq3::sendCDSDependentedCDM(bool cdmIfCds0, bool cdmIfCds1) {
    lastCds_ = fieldOf(runCdmFrame(getSensRegisters(cdmIfCds0, cdmIfCds1)), Map::REG) != 0;
}

Kq3Registers Kq3::runCdmFrame(const Kq3Registers& request) {
    const double pause = pauseBeforeReadBack(approximateFrameDuration());
    Kq3Registers state;
    if (FtdiMpsseKq3RegisterCommunication* link = ftdiLink()) {
        state = link->writeAndReadRegisters(request, cdsReadList(), pause);
    } else {
        registerCommunication_->writeRegisters(request);
        state = registerCommunication_->readRegisters(cdsReadList());
    }
    const uint64_t start = platform::clockMilliseconds();
    while (fieldOf(state, Map::GETSENS0) != 0 || fieldOf(state, Map::GETSENS1) != 0) {
        if (platform::clockMilliseconds() - start > kHandshakeTimeoutMs) {
            writeBreak();
            throw biss::exception::CommunicationFailed(kCdmTimeout);
        }
        state = registerCommunication_->readRegisters(cdsReadList());
    }
    return state;
}

bool Kq3::getLastCDS() { return lastCds_; }

void Kq3::sendReducedFrameCDM(bool cdm) {
    if (registerProtocol_ != biss::RegisterProtocol::controlCommunication) {
        throw biss::exception::ProtocolNotSupported();
    }
    sendCdmWithSsi(cdm);
}

void Kq3::sendCDMBurst(std::tuple<bool, bool>* pairs, unsigned int count) {
    std::vector<Kq3Registers> frames;
    frames.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        frames.push_back(getSensRegisters(std::get<0>(pairs[i]), std::get<1>(pairs[i])));
    }
    if (count == 0) {
        return;
    }
    // The frames of a burst go out blind, one per period: the first must be seen to
    // end, or a silent line would meet every later frame with the first still running.
    runCdmFrame(frames.front());
    frames.erase(frames.begin());
    const double frameDuration = approximateFrameDuration();
    if (!frames.empty()) {
        registerCommunication_->writeRegistersSequence(frames, frameDuration);
    }
    // Let the chip finish the burst before the next request reaches it.
    const auto microseconds = static_cast<long long>(frameDuration * 1e6);
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds * static_cast<long long>(frames.size())));
    // The sleep leaves the last frame no margin of its own: make sure it has ended.
    if (!waitOrBreak({{&Map::EOT, 1}})) {
        throw biss::exception::CommunicationFailed(kCdmTimeout);
    }
}

unsigned int Kq3::sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds, unsigned int count) {
    FtdiMpsseKq3RegisterCommunication& link = requireFtdiLink();
    const unsigned char writeAddress = instructionRegister();
    const Kq3Registers cdm0 = getSensRegisters(false, false);
    const Kq3Registers cdm1 = getSensRegisters(true, true);
    std::vector<unsigned char> writeValues(count);
    for (unsigned int i = 0; i < count; ++i) {
        writeValues[i] = (cdm[i] != 0 ? cdm1 : cdm0).getRegisterValue(writeAddress);
    }
    const std::vector<unsigned char>& readAddresses = cdsReadList();
    std::vector<unsigned char> readValues(static_cast<std::size_t>(count) * readAddresses.size());
    const unsigned int done = link.writeAndReadRegistersSequence(
        &writeAddress, writeValues.data(), 1, readAddresses.data(), readValues.data(),
        static_cast<unsigned int>(readAddresses.size()), count, pauseBeforeReadBack(approximateFrameDuration()));
    if (done < count) {
        throw biss::exception::CommunicationFailed();
    }
    for (unsigned int i = 0; i < count; ++i) {
        Kq3Registers state;
        for (std::size_t r = 0; r < readAddresses.size(); ++r) {
            state.setRegisterValue(readAddresses[r], readValues[i * readAddresses.size() + r]);
        }
        if (fieldOf(state, Map::GETSENS0) != 0 || fieldOf(state, Map::GETSENS1) != 0) {
            // The frame still runs: the next request must not meet it.
            waitOrBreak({{&Map::EOT, 1}});
            throw biss::exception::ConfigurationFail("GETSENS (in the BiSS Master IP) is not completed");
        }
        cds[i] = fieldOf(state, Map::REG) != 0 ? 1 : 0;
    }
    return count;
}

void Kq3::sendCdmWithSsi(bool cdm) {
    FtdiMpsseKq3RegisterCommunication& link = requireFtdiLink();
    const unsigned char address = maRegister();
    const unsigned char low = forcedMaValue(false);
    const unsigned char high = forcedMaValue(true);
    const unsigned char bit = cdm ? low : high;
    const unsigned char clocks[] = {low, high, low, high, bit};
    if (link.writeRegistersSequence(&address, clocks, 1, 5, 0.0) < 5) {
        throw biss::exception::CommunicationFailed();
    }
    const unsigned char hold[] = {bit, high};
    if (link.writeRegistersSequence(&address, hold, 1, 2, std::max(0.0, ssiWriteTimeout_ - kReadBackLead)) < 2) {
        throw biss::exception::CommunicationFailed();
    }
}

void Kq3::releaseMaPin() {
    static const std::vector<Kq3Registers> release = [] {
        Kq3Registers registers;
        setReleaseMaRegister(registers);
        return std::vector<Kq3Registers>{registers};
    }();
    registerCommunication_->writeRegistersSequence(release);
}

bool Kq3::sendControlCommunication(bool cdmIfCds0, bool cdmIfCds1) {
    sendCDSDependentedCDM(cdmIfCds0, cdmIfCds1);
    return getLastCDS();
}

void Kq3::completeAsynchronousControlCommunication() {
    if (asynchronousControlCommunications_.empty()) {
        return;
    }
    const auto [flow, handler] = asynchronousControlCommunications_.front();
    bool complete = false;
    try {
        while (!complete) {
            bool cdmIfCds0 = false;
            bool cdmIfCds1 = false;
            if (flow->isLast()) {
                // its last frame carries CDM 0, as in readSingleCycleDataFrame
            } else if (flowFrameCount_ != 0) {
                std::tie(cdmIfCds0, cdmIfCds1) = flow->nextCdsDependentCdm();
                if (!cdmIfCds0 && cdmIfCds1) {
                    throw biss::exception::CommunicationFailed(kCdsDependentNotSupported);
                }
            } else if (idleFrameCount_ >= kIdleFramesBeforeFlow) {
                cdmIfCds0 = cdmIfCds1 = flow->firstCdm();
            }
            sendCDSDependentedCDM(cdmIfCds0, cdmIfCds1);
            const bool cds = getLastCDS();
            if (flowFrameCount_ != 0) {
                flow->lastReceivedCds(cds);
            }
            if (idleFrameCount_ < kIdleFramesBeforeFlow) {
                ++idleFrameCount_;
            } else {
                ++flowFrameCount_;
            }
            complete = flow->isComplete();
        }
    } catch (const std::exception&) {
        // the flow stops quietly; it is removed below
    }
    if (!asynchronousControlCommunications_.empty() && std::get<0>(asynchronousControlCommunications_.front()) == flow) {
        asynchronousControlCommunications_.pop_front();
    }
    flowFrameCount_ = 0;
    idleFrameCount_ = 0;
    // Out of the queue first, so a throwing handler cannot run twice; what it throws
    // reaches the caller, as from readSingleCycleDataFrame.
    if (complete) {
        handler(flow.get());
    }
}

double Kq3::scanLineDelay() {
    writeParameter(Map::INIT, 1);
    return static_cast<double>(readParameter(Map::SCDATA1) & 0xFF) * 0.25 / getMasterClock();
}

void Kq3::_initBissCommunication() {
    writeBreak();
    if (readParameter(Map::EOT) == 1) {
        writeBreak();
    }
    for (int round = 0; round < 15; ++round) {
        registerCommunication_->init();
        initPhysicalDataChannel();
        if (!waitOrBreak({{&Map::EOT, 1}})) {
            throw biss::exception::Timeout();
        }
    }
}

}  // namespace biss::master
