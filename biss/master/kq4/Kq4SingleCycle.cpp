// KQ4 driver: line initialisation, single frames and automatic bursts, and the
// queue of asynchronous control communications advanced one CDM per frame.

#include "biss/master/kq4/Kq4.h"

#include "biss/master/kq4/Kq4ControllerInterface.h"
#include "foundation/BitVector.h"
#include "foundation/Crc.h"
#include "platform/Clock.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace biss::master {

using M = Kq4ParameterMap;

namespace {

// Counted from 0 and compared as IDLE_FRAMES - 1, so counts 0 to 13 send CDM 0 and the fifteenth
// frame of a flow carries its start bit.
constexpr unsigned int IDLE_FRAMES = 14;
// Added to each single-frame estimate in seconds, because the bit count alone leaves out the slave
// timeout after a frame.
constexpr double FRAME_MARGIN_S = 40e-6;
constexpr unsigned int CONTROL_FRAME_TIMEOUT_FRAMES = 26;
constexpr unsigned int INIT_PASSES = 14;
constexpr unsigned int INIT_BISS_PASSES = 15;
constexpr char const* INSTR_TIMEOUT_MESSAGE =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";

// Polynomials 0 and 1 have no CRC bits. Answering 0 for them early also keeps the subtraction from
// being applied to a value without a usable top bit.
unsigned int crcWidthOf(unsigned int polynomial) {
    return polynomial < 2 ? 0 : qarn::crc::mostSignificantSetBit(polynomial) - 1;
}

// Cuts to whole milliseconds and then adds a flat 100 ms of reserve, so even a zero duration gets
// a usable timeout. 0.0123 s becomes 12 + 100 = 112 ms.
unsigned int timeoutMsOf(double seconds) { return static_cast<unsigned int>(std::trunc(seconds * 1000.0)) + 100; }

// True for positive infinity alone, which stands for frames started back to back without a fixed
// period. Callers test this before they divide by the rate or compare it with 0.
bool isInfiniteRate(double hertz) { return hertz > std::numeric_limits<double>::max(); }

// count registers from `first` upward, the lowest address in the lowest bits.
BitVector registerBits(chip::RegisterMap<unsigned char, unsigned char> const& registers, unsigned int first,
                       unsigned int count) {
    // The result is always 8 * count bits long. Callers resize it to the real field width, which
    // drops the unused high bits of the last register.
    BitVector bits;
    for (unsigned int i = 0; i < count; ++i) {
        bits.appendBits<unsigned char>(registers.registers.at(static_cast<unsigned char>(first + i)), 8);
    }
    return bits;
}

}  // namespace

// Counts data bits, CRC bits, one extra bit per channel and 5 bits per frame, then divides by the
// master clock to get seconds. One channel with 26 data bits and a 6-bit CRC gives 26 + 6 + 1 + 5
// = 38 bits, or 3.8 us at 10 MHz.
double Kq4::approximateFrameDurationWithoutTimeout() const {
    double bits = 0;
    for (DataChannel const& channel : dataChannels) {
        bits += channel.dataLength;
        if (channel.crcPolynomial >= 2) {
            bits += crcWidthOf(channel.crcPolynomial);
        }
    }
    return (bits + static_cast<double>(dataChannels.size()) + 5.0) / getMasterClock();
}

// Time from the start of the first frame to the end of the last: one full frame plus a period for
// each further one. 26 frames at 1 kHz take 25 ms plus one frame. An infinite rate has no period,
// so the frame time itself is multiplied. Rate 0 gives no duration for two or more frames and
// throws, while 0 or 1 frames never ask for the rate.
double Kq4::approximateDurationOfMultipleFrames(unsigned int frames) const {
    if (frames == 0) {
        return 0;
    }
    double const frame = approximateFrameDurationWithoutTimeout() + FRAME_MARGIN_S;
    if (frames == 1) {
        return frame;
    }
    double const rate = getFrameRate();
    if (isInfiniteRate(rate)) {
        return frames * frame;
    }
    if (rate == 0) {
        throw biss::exception::ConfigurationFail();
    }
    return frame + (frames - 1) / rate;
}

// Timeout for waits that span several frames. It passes on the ConfigurationFail of the estimate,
// so a caller with two or more frames can fail here before it has waited at all.
unsigned int Kq4::frameCountTimeoutMs(unsigned int frames) const {
    return timeoutMsOf(approximateDurationOfMultipleFrames(frames));
}

// Brings the line to idle and then runs the start sequence that fits the register protocol. With
// control communication it makes 14 passes, by plain CDM 0 instructions in SSI mode and by INIT
// otherwise. BiSS-B takes its own sequence, and with another register protocol only the BREAK part
// is done.
void Kq4::initCommunication() {
    writeParameter(M::BREAK, 1);
    if (readParameter(M::EOT) == 0) {
        writeParameter(M::BREAK, 1);
    }
    if (isRegisterProtocol(RegisterProtocol::controlCommunication)) {
        if (isProtocol(Protocol::ssi)) {
            try {
                // Revisions up to 3 need HOLDCDM set explicitly here, and with holdCdm active also
                // a BREAK after each finished instruction in the loop below.
                bool const older = readParameter(M::REVISION) <= 3;
                if (older) {
                    writeParameter(M::HOLDCDM, holdCdm ? 1 : 0);
                }
                for (unsigned int pass = 0; pass < INIT_PASSES; ++pass) {
                    // INSTR 2 is the instruction for CDM 0 whatever the CDS, the same value
                    // instructionFor returns for an idle frame. The chip sets INSTR back to 0 when
                    // it is done, so the wait must end before the next pass writes it again.
                    writeParameter(M::INSTR, 2);
                    waitForParameter(M::INSTR, 0, 100, 0);
                    if (older && holdCdm) {
                        writeParameter(M::BREAK, 1);
                    }
                }
            } catch (WaitForParameterTimeout const&) {
                writeParameter(M::BREAK, 1);
                throw biss::exception::CommunicationFailed(
                    "BiSS-C command communication initialisation in SSI mode fail");
            }
            return;
        }
        for (unsigned int pass = 0; pass < INIT_PASSES; ++pass) {
            try {
                writeParameter(M::INIT, 1);
            } catch (communication_interface::Exception const&) {
                writeParameter(M::BREAK, 1);
                // A failed INIT write is tolerated in the first pass, which goes on to its waits
                // after the BREAK. In a later pass it ends the initialisation.
                if (pass != 0) {
                    throw biss::exception::Timeout();
                }
            }
            double const rate = getFrameRate();
            double const frame = approximateFrameDurationWithoutTimeout() + FRAME_MARGIN_S;
            double seconds = 0;
            if (isInfiniteRate(rate)) {
                seconds = frame * IDLE_FRAMES;
            } else if (rate == 0) {
                throw biss::exception::ConfigurationFail();
            } else {
                // Length of 14 frames: one full frame plus 13 periods. At 1 kHz that is a little
                // over 13 ms, so the wait below gets 113 ms.
                seconds = frame + 13.0 / rate;
            }
            try {
                waitForParameter(M::INIT, 0, timeoutMsOf(seconds), 0);
            } catch (WaitForParameterTimeout const&) {
                // The EOT wait below decides.
            }
            try {
                waitForParameter(M::EOT, 1, 100, 0);
            } catch (WaitForParameterTimeout const&) {
                writeParameter(M::BREAK, 1);
                throw biss::exception::Timeout();
            }
        }
    } else if (isRegisterProtocol(RegisterProtocol::bissB)) {
        runInitSequence();
    }
}

// Repeats _init 15 times and lets each pass end with EOT set before the next begins. As in
// initCommunication, only the first pass may fail its transfer; a missing EOT is fatal in every
// pass.
void Kq4::_initBissCommunication() {
    writeParameter(M::BREAK, 1);
    writeParameter(M::CMD, 1);
    if (readParameter(M::EOT) != 0) {
        writeParameter(M::BREAK, 1);
    }
    for (unsigned int pass = 0; pass < INIT_BISS_PASSES; ++pass) {
        try {
            _init();
        } catch (communication_interface::Exception const&) {
            writeParameter(M::BREAK, 1);
            if (pass != 0) {
                throw biss::exception::Timeout();
            }
        }
        try {
            waitForParameter(M::EOT, 1, 100, 0);
        } catch (WaitForParameterTimeout const&) {
            writeParameter(M::BREAK, 1);
            throw biss::exception::Timeout();
        }
    }
}

// Maps the CDM wanted for CDS 0 and for CDS 1 to an INSTR value. Equal halves need no knowledge of
// the CDS: 1 sends CDM 1 and 2 sends CDM 0. The pair {true, false} gives 3, where the CDM is the
// inverse of the CDS. The pair {false, true} has no instruction and throws, before the callers
// have written anything for that frame.
unsigned long long Kq4::instructionFor(CdmPair const& pair) {
    bool const ifCds0 = std::get<0>(pair);
    bool const ifCds1 = std::get<1>(pair);
    if (ifCds0 && ifCds1) {
        return 1;
    }
    if (!ifCds0 && !ifCds1) {
        return 2;
    }
    if (ifCds0) {
        return 3;
    }
    throw biss::exception::CommunicationFailed("Control communication: CDS dependent CDM mode not supported");
}

// Sends one frame with the given CDM and blocks until the chip has cleared INSTR. CDS1 is read
// only after that, so the returned bit belongs to this frame. On a timeout BREAK stops the chip
// before the exception leaves.
bool Kq4::sendControlCommunication(bool cdmIfCds0, bool cdmIfCds1) {
    unsigned long long const instruction = instructionFor(CdmPair{cdmIfCds0, cdmIfCds1});
    writeParameter(M::INSTR, instruction);
    try {
        waitForParameter(M::INSTR, 0, frameCountTimeoutMs(CONTROL_FRAME_TIMEOUT_FRAMES), 0);
    } catch (WaitForParameterTimeout const&) {
        writeParameter(M::BREAK, 1);
        throw biss::exception::CommunicationFailed(INSTR_TIMEOUT_MESSAGE);
    }
    return readParameter(M::CDS1) != 0;
}

// Chooses the CDM for the next frame without changing any state; countControlFrame advances the
// counters once the frame has succeeded. The order is idle frames, then the start bit, then bits
// that may depend on the CDS.
Kq4::CdmPair Kq4::nextQueuedCdm() const {
    if (asynchronousControlCommunications.empty()) {
        return {false, false};
    }
    ControlCommunicationFlow const& front = *std::get<0>(asynchronousControlCommunications.front());
    // The front flow's last frame carries CDM 0, also with a flow behind it: a slave
    // takes a start bit only after 14 frames of CDM 0, so every flow gets its own.
    if (front.isLast()) {
        return {false, false};
    }
    if (flowFrameCount == 0) {
        if (idleFrameCount <= IDLE_FRAMES - 1) {
            return {false, false};
        }
        // The start bit is sent whatever the slave answers, so both halves of the pair are equal.
        bool const first = front.firstCdm();
        return {first, first};
    }
    return front.nextCdsDependentCdm();
}

// Counts one finished frame. The first 14 calls raise idleFrameCount to 14, and the fifteenth, for
// the start bit, raises flowFrameCount to 1. Since flowFrameCount stays 0 until the start bit is
// out, it also tells whether a received CDS belongs to the flow.
void Kq4::countControlFrame() {
    if (idleFrameCount <= IDLE_FRAMES - 1) {
        ++idleFrameCount;
    } else {
        ++flowFrameCount;
    }
}

// Precondition: the queue is not empty, as pop_front on an empty container is undefined. Both
// counters describe the front flow only and so must be reset together with it.
void Kq4::removeFrontFlow() noexcept {
    asynchronousControlCommunications.pop_front();
    // The next flow, if any, starts with idle frames of its own.
    flowFrameCount = 0;
    idleFrameCount = 0;
}

// Drops all queued flows without running their completions, so no callback reports the end of
// these accesses.
void Kq4::terminateAsynchronousControlCommunication() noexcept {
    asynchronousControlCommunications.clear();
    idleFrameCount = 0;
    flowFrameCount = 0;
}

void Kq4::terminateCurrentAsynchronousControlCommunication() noexcept {
    if (!asynchronousControlCommunications.empty()) {
        removeFrontFlow();
    }
}

// Drives the front flow to its end with blocking frames of its own, taking up the counters where
// earlier frame reads left them. Flows behind it stay queued. Register accesses and bursts call
// this first, because they use the same INSTR parameter and would otherwise cut into a half-sent
// flow.
void Kq4::completeAsynchronousControlCommunication() {
    if (asynchronousControlCommunications.empty()) {
        return;
    }
    // The copy shares ownership of the flow, so the reference below stays valid after the entry
    // has left the queue.
    QueuedFlow const entry = asynchronousControlCommunications.front();
    ControlCommunicationFlow& flow = *std::get<0>(entry);
    bool complete = false;
    try {
        while (!flow.isComplete()) {
            CdmPair pair{false, false};
            if (flowFrameCount == 0) {
                if (idleFrameCount > IDLE_FRAMES - 1) {
                    pair = CdmPair{flow.firstCdm(), flow.firstCdm()};
                }
            } else {
                pair = flow.nextCdsDependentCdm();
            }
            bool const cds = sendControlCommunication(std::get<0>(pair), std::get<1>(pair));
            // Tested before countControlFrame, so it refers to the frame just sent: the CDS of
            // idle frames and of the start bit frame is not passed to the flow.
            if (flowFrameCount != 0) {
                flow.lastReceivedCds(cds);
            }
            countControlFrame();
        }
        complete = true;
    } catch (std::exception const&) {
        // The flow is given up without its completion.
    }
    // Removes the entry only if it is still the front one, so that another flow is never dropped
    // in its place.
    if (!asynchronousControlCommunications.empty() &&
        std::get<0>(asynchronousControlCommunications.front()) == std::get<0>(entry)) {
        removeFrontFlow();
    }
    // Out of the queue first, so a throwing completion cannot run twice; what it throws
    // reaches the caller, as from readSingleCycleDataFrame.
    if (complete) {
        std::get<1>(entry)(&flow);
    }
}

// Lists the registers a frame read must fetch for evaluateSingleCycleResults: status first, then
// data and CRC of each enabled channel. Each channel owns a block of 8 registers, channel k
// starting at 8 * k, so the layout here and in the evaluation must stay the same.
std::vector<unsigned char> Kq4::genSingleCycleRegReadAddresses() const {
    std::vector<unsigned char> addresses{0xF1};
    bool upperChannels = false;
    for (std::size_t k = 4; k < 8; ++k) {
        upperChannels = upperChannels || physicalDataChannelParameters[k].enable != 0;
    }
    if (upperChannels) {
        addresses.push_back(0xF2);
    }
    for (unsigned int k = 0; k < 8; ++k) {
        PhysicalDataChannelParameters const& record = physicalDataChannelParameters[k];
        if (record.enable == 0) {
            continue;
        }
        unsigned int const base = 8 * k;
        // The stored length is one less than the number of bits, so this rounds length + 1 up to
        // whole bytes. A stored 25 means 26 bits and gives 33 / 8 = 4 registers.
        unsigned int const dataRegisters = (record.length + 8u) / 8u;
        for (unsigned int i = 0; i < dataRegisters; ++i) {
            addresses.push_back(static_cast<unsigned char>(base + i));
        }
        unsigned int crcRegisters = 0;
        if (record.crcCode != 0) {
            // With crcSelect set, one register is enough. Otherwise crcCode is taken as a width in
            // bits, so 16 gives 23 / 8 = 2 registers.
            crcRegisters = record.crcSelect != 0 ? 1u : (record.crcCode + 7u) / 8u;
        }
        if (crcRegisters != 0 && crcRegisters <= 8) {
            // The CRC sits at the top end of the block. For channel 1 with two CRC registers, base
            // is 8 and the addresses are 14 and 15.
            for (unsigned int a = base + 8 - crcRegisters; a <= base + 7; ++a) {
                addresses.push_back(static_cast<unsigned char>(a));
            }
        }
    }
    return addresses;
}

// Starts one frame, sleeps for about its duration, reads all results in one transfer and moves the
// front flow on by one CDM. If the frame fails, the counters stay as they are, and the next call
// sends the same CDM again.
SingleCycleDataFrame Kq4::readSingleCycleDataFrame() {
    unsigned long long const instruction = instructionFor(nextQueuedCdm());
    auto const started = std::chrono::steady_clock::now();
    writeParameter(M::INSTR, instruction);

    std::vector<unsigned char> addresses = genSingleCycleRegReadAddresses();
    // The image must also carry INSTR for the check below, and CDS1 whenever a flow is queued.
    addresses.push_back(0xF4);
    if (!asynchronousControlCommunications.empty()) {
        addresses.push_back(0xF8);
    }

    auto const frameMicroseconds = static_cast<long long>(
        std::trunc((approximateFrameDurationWithoutTimeout() + FRAME_MARGIN_S) * 1'000'000.0));
    auto const elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    // The time already spent on the write and the address list counts towards the frame. A
    // remainder of 10 us or less is not worth a sleep.
    if (frameMicroseconds - elapsed > 10) {
        std::this_thread::sleep_for(std::chrono::microseconds(frameMicroseconds - elapsed));
    }

    RegisterMap registers = controller->readKq4Registers(addresses);
    // INSTR still set means the frame is not finished, and the image may hold old values. One
    // further read replaces the whole image, not just INSTR, so the data evaluated comes from a
    // finished frame.
    if (M::INSTR.getValueFromRegisters(registers.registers) != 0) {
        registers = controller->readKq4Registers(addresses);
        if (M::INSTR.getValueFromRegisters(registers.registers) != 0) {
            writeParameter(M::BREAK, 1);
            throw biss::exception::CommunicationFailed(INSTR_TIMEOUT_MESSAGE);
        }
    }

    if (!asynchronousControlCommunications.empty()) {
        QueuedFlow const entry = asynchronousControlCommunications.front();
        ControlCommunicationFlow& flow = *std::get<0>(entry);
        // If the flow rejects the CDS by throwing, the frame is not counted, but its sensor data
        // is still returned.
        bool counted = true;
        if (flowFrameCount != 0) {
            try {
                flow.lastReceivedCds(M::CDS1.getValueFromRegisters(registers.registers) != 0);
            } catch (std::exception const&) {
                counted = false;
            }
        }
        if (counted) {
            countControlFrame();
        }
        if (flow.isComplete()) {
            // Out of the queue first, so a throwing completion cannot run twice.
            removeFrontFlow();
            std::get<1>(entry)(&flow);
        }
    }
    return evaluateSingleCycleResults(registers);
}

// Reads a burst of frames that the chip starts by itself at the configured rate. It yields either
// all frames or an exception; one bad image discards the whole burst. Rate 0 is refused before the
// chip is touched.
std::vector<SingleCycleDataFrame> Kq4::readSingleCycleDataFrames(unsigned int count) {
    std::uint32_t const images = burstImageCount(count);
    double const rate = getFrameRate();
    if (rate == 0) {
        throw biss::exception::FrameRateFail();
    }
    completeAsynchronousControlCommunication();
    try {
        writeParameter(M::AGS, 1);
    } catch (communication_interface::Exception const&) {
        writeParameter(M::AGS, 0);
        writeParameter(M::BREAK, 1);
        throw biss::exception::CommunicationFailed("starting AGS fail");
    }
    double const frame = approximateFrameDurationWithoutTimeout();
    double const period = isInfiniteRate(rate) ? frame + FRAME_MARGIN_S : 1.0 / rate;
    // A frame longer than the period cannot keep the rate. 38 bits at 1 MHz take 38 us and do not
    // fit the 10 us period of 100 kHz. AGS is already running here, so it must be switched off
    // before throwing.
    if (frame > period) {
        writeParameter(M::AGS, 0);
        throw biss::exception::FrameRateFail();
    }
    // Whole burst in milliseconds plus 100 ms of reserve: 101 images at a 1 ms period give 201 ms.
    auto const timeout = static_cast<std::uint32_t>(std::lround(images * period * 1000.0) + 100);

    std::vector<SingleCycleDataFrame> frames;
    try {
        std::vector<unsigned char> const addresses = genSingleCycleRegReadAddresses();
        std::vector<RegisterMap> maps = controller->readMultiCycleKq4Registers(addresses, images, period, timeout);
        // The images are already in memory, so a failed stop does not lose them. The connection is
        // set up again and the stop repeated; if that fails too, the outer handler takes over.
        try {
            writeParameter(M::AGS, 0);
        } catch (...) {
            controller->reconnect();
            _init();
            writeParameter(M::AGS, 0);
        }
        // Image 0 is read but not evaluated, so n images give n - 1 frames. The error bits are low
        // active, 0 meaning an error, and the rate error is tested first to get its own exception
        // type.
        for (std::size_t i = 1; i < maps.size(); ++i) {
            if (M::nAGSERR.getValueFromRegisters(maps[i].registers) == 0) {
                throw biss::exception::FrameRateFail();
            }
            if (M::nDELAYERR.getValueFromRegisters(maps[i].registers) == 0 ||
                M::nSCDERR.getValueFromRegisters(maps[i].registers) == 0) {
                throw biss::exception::CommunicationFailed();
            }
            frames.push_back(evaluateSingleCycleResults(maps[i]));
        }
    } catch (...) {
        // Any failure must leave automatic frames off and the line initialised again before the
        // exception goes on.
        writeParameter(M::AGS, 0);
        writeParameter(M::BREAK, 1);
        writeParameter(M::INIT, 1);
        throw;
    }
    return frames;
}

// Turns one register image into values per logical channel. A logical channel may fill several
// physical ones, so physical runs ahead by that number, and channels of length 0 take up none.
SingleCycleDataFrame Kq4::evaluateSingleCycleResults(RegisterMap& registers) const {
    SingleCycleDataFrame result;
    result.extraWord = registers.extraWord;
    unsigned int physical = 0;
    for (DataChannel const& channel : dataChannels) {
        unsigned int const length = channel.dataLength;
        if (length == 0) {
            continue;
        }
        unsigned int const channels = numberOfPhysicalDataChannels(channel);
        bool const software = isDataChannelCrcSoftwareChecked(channel);
        unsigned int const polynomial = channel.crcPolynomial;
        unsigned int const width = crcWidthOf(polynomial);
        unsigned int const crcRegisters = (width + 7) / 8;
        unsigned int const base = 8 * physical;

        SingleCycleDataFrame::DataChannel entry;
        std::uint16_t receivedCrc = 0;
        if (channels == 1 && software && polynomial >= 2) {
            // Data and CRC were read as one field, the CRC in the low bits.
            BitVector bits = registerBits(registers, base, (length + width + 7) / 8);
            bits.resize(length + width);
            receivedCrc = static_cast<std::uint16_t>(bits.get<std::uint64_t>(0) & ((1ull << width) - 1));
            bits >>= width;
            entry.data = bits;
        } else {
            entry.data = registerBits(registers, base, (length + 7) / 8);
            entry.data.resize(length);
        }

        // Without a polynomial there is nothing to compare, so crcOk is true and says nothing
        // about the data.
        if (polynomial == 0) {
            entry.crc = 0;
            entry.crcOk = true;
        } else if (software) {
            if (channels > 1) {
                // With more than one physical channel the CRC does not share the data's registers;
                // it starts in the block of the next channel.
                BitVector crcBits = registerBits(registers, base + 8, crcRegisters);
                crcBits.resize(width);
                receivedCrc = crcBits.get<std::uint16_t>(0);
            }
            entry.crc = receivedCrc;
            entry.crcOk = receivedCrc == biss::calculateCRC(polynomial, entry.data, channel.crcStartValue,
                                                            channel.crcPostXor);
        } else {
            // The chip has checked the CRC itself. SVALID is numbered from 1, physical from 0.
            entry.crcOk = M::SVALID.at(static_cast<int>(physical + 1)).getValueFromRegisters(registers.registers) != 0;
            // Same place as in genSingleCycleRegReadAddresses: a 6-bit CRC is read from base + 7,
            // a 16-bit one from base + 6 and base + 7.
            BitVector crcBits = registerBits(registers, base + 8 - crcRegisters, crcRegisters);
            crcBits.resize(width);
            entry.crc = crcBits.get<std::uint16_t>(0);
        }
        // One bit for the whole frame, low active, so each channel of the result gets the same
        // value.
        entry.error = M::nSCDERR.getValueFromRegisters(registers.registers) == 0;
        result.dataChannels.push_back(std::move(entry));
        physical += channels;
    }
    return result;
}

}  // namespace biss::master
