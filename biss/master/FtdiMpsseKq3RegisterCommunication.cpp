#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"

#include "foundation/CommunicationInterfaceException.h"
#include "platform/Clock.h"
#include "usb/FtdiMPSSE.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/FtdiMPSSESpiMode.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace biss::master {

namespace {

constexpr unsigned char kWriteOpcode = 0x02;
constexpr unsigned char kReadOpcode = 0x03;
constexpr unsigned char kStatusOpcode = 0x05;
constexpr unsigned char kInstructionOpcode = 0x07;
constexpr unsigned char kInitInstruction = 0x80;
constexpr unsigned int kFrameHeader = 2;  // opcode and start address

constexpr int kChipSelectPin = 3;
constexpr double kSpiClock = 6000000.0;

using Frames = std::vector<std::vector<unsigned char>>;

// A stretch of consecutive addresses: addresses[first .. first + count - 1] of the
// list it was cut from, naming registers start .. start + count - 1.
struct Run {
    unsigned char start;
    std::size_t first;
    unsigned int count;
};

// Cuts an address list, in the order given, into runs; a new run starts whenever
// an address lies more than one above the one before.
std::vector<Run> cutIntoRuns(const std::vector<unsigned char>& addresses) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (runs.empty() || addresses[i] > addresses[i - 1] + 1) {
            runs.push_back({addresses[i], i, 1});
        } else {
            ++runs.back().count;
        }
    }
    return runs;
}

std::vector<unsigned char> sortedDistinct(std::vector<unsigned char> addresses) {
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

std::vector<unsigned char> keysOf(const Kq3Registers& registers) {
    std::vector<unsigned char> keys;
    keys.reserve(registers.registers.size());
    for (const auto& entry : registers.registers) {
        keys.push_back(entry.first);
    }
    return keys;
}

// One write frame per run of the map's registers, in ascending order.
void appendWriteFrames(const Kq3Registers& registers, Frames& frames) {
    const std::vector<unsigned char> keys = keysOf(registers);
    for (const Run& run : cutIntoRuns(keys)) {
        std::vector<unsigned char> values;
        values.reserve(run.count);
        for (unsigned int k = 0; k < run.count; ++k) {
            values.push_back(registers.registers.at(keys[run.first + k]));
        }
        frames.push_back(FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(run.start, values));
    }
}

// The address arrays run in the order given; anything but a strictly ascending,
// non-empty array would put values under the wrong registers.
std::vector<unsigned char> checkedAddressArray(const unsigned char* addresses, unsigned int count,
                                               const char* what) {
    if (addresses == nullptr || count == 0) {
        throw std::invalid_argument(std::string(what) + ": no register address given");
    }
    std::vector<unsigned char> list(addresses, addresses + count);
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i] <= list[i - 1]) {
            throw std::invalid_argument(std::string(what) + ": register addresses not strictly ascending");
        }
    }
    return list;
}

// Builds the frames and steps of a timed batch. Buffers are sized before the
// steps point into them, so no pointer moves afterwards.
class Batch {
public:
    // Room for `cycles` times the frames of writeRuns and readRuns.
    Batch(const std::vector<Run>& writeRuns, const std::vector<Run>& readRuns, std::size_t cycles) {
        const std::size_t readBytes = frameBytes(readRuns);
        send_.reserve((frameBytes(writeRuns) + readBytes) * cycles);
        reply_.resize(readBytes * cycles);
        steps_.reserve((writeRuns.size() + readRuns.size()) * cycles);
    }

    // One cycle: the write frames of the runs, values[run.first ..] each, the pause, then
    // the read frames; replyAt receives where each read frame's reply starts.
    void addCycle(const std::vector<Run>& writeRuns, const unsigned char* values, double pause,
                  const std::vector<Run>& readRuns, std::vector<std::size_t>& replyAt) {
        for (const Run& run : writeRuns) {
            addWrite(run.start, values + run.first, run.count);
        }
        steps_.back().delayAfter = pause;
        for (const Run& run : readRuns) {
            replyAt.push_back(addRead(run.start, run.count));
        }
    }

    // The whole batch in one SPI stream; a step left undone is a failure.
    void run(usb::FtdiMPSSESpiModeSlave& slave) {
        const auto given = static_cast<unsigned int>(steps_.size());
        if (slave.transferMessage(steps_.data(), given) < given) {
            throw usb::exception::CommunicationFailed("Unexpected transfer interruption");
        }
    }

    const std::vector<unsigned char>& reply() const { return reply_; }

private:
    void addWrite(unsigned char start, const unsigned char* values, unsigned int n) {
        const std::size_t at = append(n);
        FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(&send_[at], n + kFrameHeader, start,
                                                                            values, n);
        addStep(at, n + kFrameHeader, nullptr);
    }

    // Returns where the reply of this frame starts in the reply buffer.
    std::size_t addRead(unsigned char start, unsigned int n) {
        const std::size_t at = append(n);
        FtdiMpsseKq3RegisterCommunication::generateReadDataTransferRequest(&send_[at], n + kFrameHeader, start, n);
        const std::size_t replyAt = replyUsed_;
        replyUsed_ += n + kFrameHeader;
        addStep(at, n + kFrameHeader, &reply_.at(replyAt));
        return replyAt;
    }

    static std::size_t frameBytes(const std::vector<Run>& runs) {
        std::size_t bytes = 0;
        for (const Run& run : runs) {
            bytes += run.count + kFrameHeader;
        }
        return bytes;
    }

    std::size_t append(unsigned int n) {
        const std::size_t at = send_.size();
        if (at + n + kFrameHeader > send_.capacity()) {
            throw std::logic_error("timed batch larger than planned");
        }
        send_.resize(at + n + kFrameHeader);
        return at;
    }

    void addStep(std::size_t at, unsigned int length, unsigned char* reply) {
        spi::Transfer step;
        step.txBuffer = &send_[at];
        step.rxBuffer = reply;
        step.length = length;
        step.bitsPerWord = 8;
        step.changeChipSelect = true;
        step.txWidth = 1;
        step.rxWidth = 1;
        step.reserved1 = 0;
        step.delayAfter = 0.0;
        steps_.push_back(step);
    }

    std::vector<unsigned char> send_;
    std::vector<unsigned char> reply_;
    std::size_t replyUsed_ = 0;
    std::vector<spi::Transfer> steps_;
};

// The write frames of a whole sequence, map after map; an empty map has no place in it.
Frames sequenceWriteFrames(const std::vector<Kq3Registers>& sequence) {
    Frames frames;
    for (const Kq3Registers& registers : sequence) {
        if (registers.registers.empty()) {
            throw std::out_of_range("empty register map in a write sequence");
        }
        appendWriteFrames(registers, frames);
    }
    return frames;
}

// The registers of one run, from the run's first value on.
void storeRun(const Run& run, const unsigned char* values, Kq3Registers& result) {
    for (unsigned int k = 0; k < run.count; ++k) {
        result.setRegisterValue(static_cast<unsigned char>(run.start + k), values[k]);
    }
}

// Writes opcode and start address into a caller's frame buffer; false when the caller
// only measures.
bool startFrame(unsigned char* buffer, unsigned int size, unsigned int length, unsigned char opcode,
                unsigned char start) {
    if (buffer == nullptr) {
        return false;
    }
    if (size < length) {
        throw std::overflow_error("write data transfer buffer to small");
    }
    buffer[0] = opcode;
    buffer[1] = start;
    return true;
}

}  // namespace

FtdiMpsseKq3RegisterCommunication::FtdiMpsseKq3RegisterCommunication(usb::FtdiMPSSE& engine) : engine_(engine) {
    {
        usb::FtdiMPSSEPin pin4(engine_, 4);
        pin4.configAsOutput(true);
        pin4.set_pin_(true, false);
        usb::FtdiMPSSEPin pin9(engine_, 9);
        pin9.configAsOutput(true);
        pin9.set_pin_(false, false);
    }
    spiMaster_ = std::make_unique<usb::FtdiMPSSESpiMode>(engine_);
    chipSelect_ = std::make_unique<usb::FtdiMPSSEPin>(engine_, kChipSelectPin);
    chipSelect_->configAsOutput(true);
    slave_ = &spiMaster_->addSlave(*chipSelect_);
    slave_->setClockFrequency(kSpiClock);
    slave_->setSlaveSelectInverted(true);
    slave_->setSpiMode(spi::Mode::Mode0);
}

FtdiMpsseKq3RegisterCommunication::~FtdiMpsseKq3RegisterCommunication() = default;

usb::FtdiMPSSESpiModeSlave& FtdiMpsseKq3RegisterCommunication::mpsseSlave() {
    auto* slave = dynamic_cast<usb::FtdiMPSSESpiModeSlave*>(slave_);
    if (slave == nullptr) {
        throw std::runtime_error("only FtdiMPSSESpiModeSlave");
    }
    return *slave;
}

void FtdiMpsseKq3RegisterCommunication::init() { comWriteInstruction(kInitInstruction); }

void FtdiMpsseKq3RegisterCommunication::writeRegisters(const Kq3Registers& registers) {
    if (registers.registers.empty()) {
        return;
    }
    Frames frames;
    appendWriteFrames(registers, frames);
    slave_->transfers(frames, -1.0);
}

Kq3Registers FtdiMpsseKq3RegisterCommunication::readRegisters(const std::vector<unsigned char>& addresses) {
    Kq3Registers result;
    if (addresses.empty()) {
        return result;
    }
    const std::vector<unsigned char> sorted = sortedDistinct(addresses);
    const std::vector<Run> runs = cutIntoRuns(sorted);
    Frames frames;
    frames.reserve(runs.size());
    for (const Run& run : runs) {
        frames.push_back(generateReadDataTransferRequest(run.start, run.count));
    }
    const Frames replies = slave_->transfers(frames, -1.0);
    if (replies.size() != frames.size()) {
        throw usb::exception::CommunicationFailed("Unexpected response massage length");
    }
    for (std::size_t f = 0; f < runs.size(); ++f) {
        if (replies[f].size() != frames[f].size()) {
            throw usb::exception::CommunicationFailed("Unexpected response massage length");
        }
        storeRun(runs[f], replies[f].data() + kFrameHeader, result);
    }
    return result;
}

std::vector<Kq3Registers> FtdiMpsseKq3RegisterCommunication::readMultiCycleRegisters(
    const std::vector<unsigned char>& addresses, uint32_t count) {
    // Grown as the cycles arrive: a huge count costs nothing before the first one.
    std::vector<Kq3Registers> images;
    for (uint32_t cycle = 0; cycle < count; ++cycle) {
        // A chip whose cycles have stopped must not hold the caller forever.
        const uint64_t start = platform::clockMilliseconds();
        while ((comReadStatus() & 0x01) == 0) {
            if (platform::clockMilliseconds() - start > kDataCycleTimeoutMs) {
                throw biss::exception::Timeout("automatic data cycle not completed");
            }
        }
        images.push_back(readRegisters(addresses));
    }
    return images;
}

void FtdiMpsseKq3RegisterCommunication::writeRegistersSequence(const std::vector<Kq3Registers>& sequence) {
    if (sequence.empty()) {
        return;
    }
    slave_->writeOnlyTransfers(sequenceWriteFrames(sequence));
}

void FtdiMpsseKq3RegisterCommunication::writeRegistersSequence(const std::vector<Kq3Registers>& sequence,
                                                               double period) {
    if (sequence.empty()) {
        return;
    }
    slave_->writeOnlyTransfers(sequenceWriteFrames(sequence), 1.0 / period);
}

unsigned int FtdiMpsseKq3RegisterCommunication::writeRegistersSequence(const unsigned char* addresses,
                                                                       const unsigned char* values,
                                                                       unsigned int count, unsigned int cycles,
                                                                       double pause) {
    usb::FtdiMPSSESpiModeSlave& slave = mpsseSlave();
    const std::vector<Run> runs = cutIntoRuns(checkedAddressArray(addresses, count, "writeRegistersSequence"));
    if (cycles > 0 && values == nullptr) {
        throw std::invalid_argument("writeRegistersSequence: no values given");
    }
    const std::vector<Run> noReads;
    Batch batch(runs, noReads, cycles);
    std::vector<std::size_t> noReplies;
    for (unsigned int c = 0; c < cycles; ++c) {
        batch.addCycle(runs, values + static_cast<std::size_t>(c) * count, pause, noReads, noReplies);
    }
    batch.run(slave);
    return cycles;
}

unsigned int FtdiMpsseKq3RegisterCommunication::writeAndReadRegistersSequence(
    const unsigned char* writeAddresses, const unsigned char* writeValues, unsigned int writeCount,
    const unsigned char* readAddresses, unsigned char* readValues, unsigned int readCount, unsigned int cycles,
    double pause) {
    usb::FtdiMPSSESpiModeSlave& slave = mpsseSlave();
    const std::vector<Run> writeRuns =
        cutIntoRuns(checkedAddressArray(writeAddresses, writeCount, "writeAndReadRegistersSequence"));
    const std::vector<Run> readRuns =
        cutIntoRuns(checkedAddressArray(readAddresses, readCount, "writeAndReadRegistersSequence"));
    if (cycles > 0 && (writeValues == nullptr || readValues == nullptr)) {
        throw std::invalid_argument("writeAndReadRegistersSequence: no value buffer given");
    }
    Batch batch(writeRuns, readRuns, cycles);
    std::vector<std::size_t> replyAt;
    replyAt.reserve(readRuns.size() * cycles);
    for (unsigned int c = 0; c < cycles; ++c) {
        batch.addCycle(writeRuns, writeValues + static_cast<std::size_t>(c) * writeCount, pause, readRuns, replyAt);
    }
    batch.run(slave);
    std::size_t r = 0;
    for (unsigned int c = 0; c < cycles; ++c) {
        unsigned char* out = readValues + static_cast<std::size_t>(c) * readCount;
        for (const Run& run : readRuns) {
            const auto from = batch.reply().begin() + static_cast<std::ptrdiff_t>(replyAt[r++] + kFrameHeader);
            out = std::copy(from, from + run.count, out);
        }
    }
    return cycles;
}

Kq3Registers FtdiMpsseKq3RegisterCommunication::writeAndReadRegisters(const Kq3Registers& registers,
                                                                      const std::vector<unsigned char>& addresses,
                                                                      double pause) {
    return writeAndReadRegisters(registers, addresses, {}, pause);
}

Kq3Registers FtdiMpsseKq3RegisterCommunication::writeAndReadRegisters(const Kq3Registers& registers,
                                                                      const std::vector<unsigned char>& first,
                                                                      const std::vector<unsigned char>& then,
                                                                      double pause) {
    if (registers.registers.empty() || first.empty()) {
        throw std::out_of_range("writeAndReadRegisters needs registers to write and to read");
    }
    usb::FtdiMPSSESpiModeSlave& slave = mpsseSlave();
    const std::vector<unsigned char> writeKeys = keysOf(registers);
    const std::vector<Run> writeRuns = cutIntoRuns(writeKeys);
    std::vector<unsigned char> writeValues;
    writeValues.reserve(writeKeys.size());
    for (const auto& entry : registers.registers) {
        writeValues.push_back(entry.second);
    }
    const std::vector<unsigned char> firstSorted = sortedDistinct(first);
    std::vector<unsigned char> thenSorted;
    for (const unsigned char address : sortedDistinct(then)) {
        if (!std::binary_search(firstSorted.begin(), firstSorted.end(), address)) {
            thenSorted.push_back(address);
        }
    }
    std::vector<Run> readRuns = cutIntoRuns(firstSorted);
    for (Run run : cutIntoRuns(thenSorted)) {
        run.first += firstSorted.size();
        readRuns.push_back(run);
    }
    Batch batch(writeRuns, readRuns, 1);
    std::vector<std::size_t> replyAt;
    batch.addCycle(writeRuns, writeValues.data(), pause, readRuns, replyAt);
    batch.run(slave);
    Kq3Registers result;
    for (std::size_t r = 0; r < readRuns.size(); ++r) {
        storeRun(readRuns[r], batch.reply().data() + replyAt[r] + kFrameHeader, result);
    }
    return result;
}

std::vector<unsigned char> FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(
    unsigned char start, const std::vector<unsigned char>& values) {
    std::vector<unsigned char> frame(values.size() + kFrameHeader);
    frame[0] = kWriteOpcode;
    frame[1] = start;
    std::copy(values.begin(), values.end(), frame.begin() + kFrameHeader);
    return frame;
}

std::vector<unsigned char> FtdiMpsseKq3RegisterCommunication::generateReadDataTransferRequest(unsigned char start,
                                                                                              unsigned int n) {
    std::vector<unsigned char> frame(n + kFrameHeader, 0x00);
    frame[0] = kReadOpcode;
    frame[1] = start;
    return frame;
}

unsigned int FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(unsigned char* buffer,
                                                                                unsigned int size,
                                                                                unsigned char start,
                                                                                const unsigned char* values,
                                                                                unsigned int n) {
    const unsigned int length = n + kFrameHeader;
    if (startFrame(buffer, size, length, kWriteOpcode, start)) {
        std::copy(values, values + n, buffer + kFrameHeader);
    }
    return length;
}

unsigned int FtdiMpsseKq3RegisterCommunication::generateReadDataTransferRequest(unsigned char* buffer,
                                                                               unsigned int size,
                                                                               unsigned char start, unsigned int n) {
    const unsigned int length = n + kFrameHeader;
    if (startFrame(buffer, size, length, kReadOpcode, start)) {
        std::fill(buffer + kFrameHeader, buffer + length, 0x00);
    }
    return length;
}

void FtdiMpsseKq3RegisterCommunication::comWriteInstruction(unsigned char instruction) {
    slave_->transfer({kInstructionOpcode, instruction}, true);
}

void FtdiMpsseKq3RegisterCommunication::comWriteData(unsigned char start, const std::vector<unsigned char>& values) {
    slave_->transfer(generateWriteDataTransferRequest(start, values), true);
}

std::vector<unsigned char> FtdiMpsseKq3RegisterCommunication::comReadData(unsigned char start, unsigned int n) {
    const std::vector<unsigned char> reply = slave_->transfer(generateReadDataTransferRequest(start, n), true);
    if (reply.size() < kFrameHeader || reply.size() - kFrameHeader != n) {
        throw usb::exception::CommunicationFailed("Unexpected response massage length");
    }
    return {reply.begin() + kFrameHeader, reply.end()};
}

unsigned char FtdiMpsseKq3RegisterCommunication::comReadStatus() {
    const std::vector<unsigned char> reply = slave_->transfer({kStatusOpcode, 0x00}, true);
    return reply.at(1);
}

}  // namespace biss::master
