// Frame series of the MPSSE SPI slave: many frames, gaps and pauses in one
// queued MPSSE stream, sent with one flush and answered with one read.

#include "foundation/CommunicationInterfaceException.h"
#include "usb/FtdiMPSSESpiMode.h"
#include "usb/MpsseCommands.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace usb {

namespace {

// Seconds the adapter needs around each frame of a series.
constexpr double kFrameOverhead = 0.000006;

void checkFrame(const std::vector<unsigned char>& frame) {
    if (frame.empty()) {
        throw std::invalid_argument("Empty SPI frame");
    }
    if (frame.size() > mpsse::kMaxCommandBytes) {
        throw exception::CommunicationFailed("SPI frame to large");
    }
}

unsigned int replyTotal(std::size_t total) {
    if (total > std::numeric_limits<unsigned int>::max()) {
        throw exception::CommunicationFailed("SPI frame to large");
    }
    return static_cast<unsigned int>(total);
}

}  // namespace

void FtdiMPSSESpiModeSlave::queueGap(uint32_t clocks, Gap opcodes) {
    if (clocks == 0) {
        return;
    }
    std::vector<unsigned char> gap;
    gap.reserve(mpsse::idleCommandLength(clocks));
    mpsse::appendIdleClocks(gap, clocks, opcodes.byteOpcode, opcodes.bitOpcode);
    master_.engine().writeToBuffer(gap.data(), static_cast<unsigned int>(gap.size()), 0, true);
}

void FtdiMPSSESpiModeSlave::flushSeries(bool restoreTimeouts) {
    FtdiMPSSE& engine = master_.engine();
    engine.ftdi().setTimeouts(0, engine.writeTimeout());
    engine.flushWriteBuffer();
    if (restoreTimeouts) {
        engine.ftdi().setTimeouts(engine.readTimeout(), engine.writeTimeout());
    }
}

FtdiMPSSESpiModeSlave::Frames FtdiMPSSESpiModeSlave::cutReplies(
    const std::vector<const Frame*>& frames) {
    std::size_t total = 0;
    for (const Frame* frame : frames) {
        total += frame->size();
    }
    const auto reply = master_.engine().readNextResponse(replyTotal(total));
    if (reply.size() < total) {
        throw exception::CommunicationFailed();
    }
    Frames replies;
    replies.reserve(frames.size());
    auto at = reply.begin();
    for (const Frame* frame : frames) {
        replies.emplace_back(at, at + static_cast<std::ptrdiff_t>(frame->size()));
        at += static_cast<std::ptrdiff_t>(frame->size());
    }
    return replies;
}

FtdiMPSSESpiModeSlave::Frames FtdiMPSSESpiModeSlave::transfers(const Frames& frames,
                                                               double frameRate) {
    enableSlaveClockDivisor();
    const unsigned char opcode = mpsse::kBytesOutIn | getSpiModeOpCodePart();
    const double f = getClockFrequency();

    // Every frame and gap is checked before the first is queued.
    std::vector<uint32_t> gaps(frames.size(), 0);
    std::size_t total = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        checkFrame(frames[i]);
        total += frames[i].size();
        if (i > 0) {
            const double length = static_cast<double>(frames[i].size());
            gaps[i] = mpsse::idleClocks(f * (1.0 / frameRate - 8.0 * length / f - kFrameOverhead));
        }
    }
    replyTotal(total);

    std::vector<const Frame*> sent;
    sent.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        queueGap(gaps[i], Gap{mpsse::kGapBytes, mpsse::kGapBits});
        queueChipSelect(true);
        queueFrame(opcode, frames[i], static_cast<unsigned int>(frames[i].size()));
        queueChipSelect(false);
        sent.push_back(&frames[i]);
    }
    flushSeries(true);
    return cutReplies(sent);
}

void FtdiMPSSESpiModeSlave::writeOnlyTransfers(const Frames& frames) {
    writeOnlyTransfers(frames, -1.0);
}

void FtdiMPSSESpiModeSlave::writeOnlyTransfers(const Frames& frames, double frameRate) {
    enableSlaveClockDivisor();
    const unsigned char part = getSpiModeOpCodePart();
    const unsigned char opcode = part == 5 ? mpsse::kGapBytes : mpsse::kBytesOut;
    const Gap gapOpcodes = part == 5 ? Gap{mpsse::kGapBytes, mpsse::kGapBits}
                                     : Gap{mpsse::kBytesOut, mpsse::kBitsOut};
    const double f = getClockFrequency();

    std::vector<uint32_t> gaps(frames.size(), 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        checkFrame(frames[i]);
        if (i > 0) {
            const double length = static_cast<double>(frames[i].size());
            gaps[i] = mpsse::idleClocks(f * (1.0 / frameRate - 8.0 * length / f - kFrameOverhead));
        }
    }

    for (std::size_t i = 0; i < frames.size(); ++i) {
        queueGap(gaps[i], gapOpcodes);
        queueChipSelect(true);
        queueFrame(opcode, frames[i], 0);
        queueChipSelect(false);
    }
    // The read time-out stays at 0 ms until the next operation sets it.
    flushSeries(false);
}

FtdiMPSSESpiModeSlave::Frames FtdiMPSSESpiModeSlave::transfersWithPause(const Frames& first,
                                                                        double pause,
                                                                        const Frames& second) {
    enableSlaveClockDivisor();
    const unsigned char opcode = mpsse::kBytesOutIn | getSpiModeOpCodePart();
    const double f = getClockFrequency();
    const uint32_t pauseClocks = mpsse::idleClocks(pause * f);
    std::size_t total = 0;
    for (const Frames* group : {&first, &second}) {
        for (const auto& frame : *group) {
            checkFrame(frame);
            total += frame.size();
        }
    }
    replyTotal(total);

    std::vector<const Frame*> sent;
    sent.reserve(first.size() + second.size());
    const auto queueGroup = [&](const Frames& group) {
        for (const auto& frame : group) {
            queueChipSelect(true);
            queueFrame(opcode, frame, static_cast<unsigned int>(frame.size()));
            queueChipSelect(false);
            sent.push_back(&frame);
        }
    };
    queueGroup(first);
    queueGap(pauseClocks, Gap{mpsse::kGapBytes, mpsse::kGapBits});
    queueGroup(second);
    flushSeries(true);
    return cutReplies(sent);
}

unsigned int FtdiMPSSESpiModeSlave::transferMessage(spi::Transfer* steps, unsigned int count) {
    enableSlaveClockDivisor();
    const unsigned char part = getSpiModeOpCodePart();
    if (steps == nullptr && count > 0) {
        throw std::invalid_argument("SPI transfer steps missing");
    }

    // All steps are checked first, so a rejected one leaves nothing queued.
    std::vector<unsigned int> delayLengths(count, 0);
    for (unsigned int i = 0; i < count; ++i) {
        const spi::Transfer& step = steps[i];
        if (step.txBuffer == nullptr && step.rxBuffer == nullptr) {
            continue;
        }
        if (step.bitsPerWord != 8) {
            throw exception::CommunicationFailed("SPI word length not supported");
        }
        if (step.txWidth != 1 || (step.rxBuffer != nullptr && step.rxWidth != 1)) {
            throw exception::CommunicationFailed("SPI word size not supported");
        }
        if (step.length == 0) {
            throw std::invalid_argument("Empty SPI transfer step");
        }
        if (step.length > mpsse::kMaxCommandBytes) {
            throw exception::CommunicationFailed("SPI frame to large");
        }
        if (step.delayAfter > 0) {
            delayLengths[i] = calculateMinimumBufferSizeForDelayClocksCommandsFromTime(step.delayAfter);
        }
    }

    FtdiMPSSE& engine = master_.engine();
    std::size_t replyLength = 0;
    unsigned int carried = 0;
    std::vector<unsigned char> command;
    for (unsigned int i = 0; i < count; ++i) {
        const spi::Transfer& step = steps[i];
        if (step.txBuffer == nullptr && step.rxBuffer == nullptr) {
            continue;
        }
        ++carried;
        if (step.changeChipSelect) {
            queueChipSelect(true);
        }
        const uint32_t last = step.length - 1;
        const unsigned char base = step.txBuffer == nullptr   ? mpsse::kBytesIn
                                   : step.rxBuffer == nullptr ? mpsse::kBytesOut
                                                              : mpsse::kBytesOutIn;
        command.clear();
        command.push_back(static_cast<unsigned char>(part | base));
        command.push_back(static_cast<unsigned char>(last & 0xFF));
        command.push_back(static_cast<unsigned char>((last >> 8) & 0xFF));
        if (step.txBuffer != nullptr) {
            command.insert(command.end(), step.txBuffer, step.txBuffer + step.length);
        }
        const unsigned int reply = step.rxBuffer != nullptr ? step.length : 0;
        replyLength += reply;
        engine.writeToBuffer(command.data(), static_cast<unsigned int>(command.size()), reply, false);
        if (step.changeChipSelect) {
            queueChipSelect(false);
        }
        if (delayLengths[i] > 0) {
            std::vector<unsigned char> delay(delayLengths[i]);
            const unsigned int n = generateDelayClocksCommandsFromTime(
                delay.data(), static_cast<unsigned int>(delay.size()), step.delayAfter);
            if (n > 0) {
                engine.writeToBuffer(delay.data(), n, 0, true);
            }
        }
    }

    engine.ftdi().setTimeouts(0, engine.writeTimeout());
    engine.flushWriteBufferInOneStream();
    engine.ftdi().setTimeouts(engine.readTimeout(), engine.writeTimeout());

    if (replyLength > 0) {
        const auto reply = engine.readNextResponse(replyTotal(replyLength));
        if (reply.size() < replyLength) {
            throw exception::CommunicationFailed();
        }
        auto at = reply.begin();
        for (unsigned int i = 0; i < count; ++i) {
            const spi::Transfer& step = steps[i];
            if (step.rxBuffer != nullptr) {
                std::memcpy(step.rxBuffer, &*at, step.length);
                at += step.length;
            }
        }
    }
    return carried;
}

unsigned int FtdiMPSSESpiModeSlave::calculateMinimumBufferSizeForDelayClocksCommandsFromTime(
    double seconds) const {
    if (!(seconds > 0)) {
        return 0;
    }
    return mpsse::idleCommandLength(mpsse::idleClocks(getClockFrequency() * seconds));
}

unsigned int FtdiMPSSESpiModeSlave::generateDelayClocksCommandsFromTime(unsigned char* buffer,
                                                                        unsigned int size,
                                                                        double seconds) const {
    if (!(seconds > 0)) {
        return 0;
    }
    const uint32_t clocks = mpsse::idleClocks(getClockFrequency() * seconds);
    const uint32_t needed = mpsse::idleCommandLength(clocks);
    if (needed == 0) {
        return 0;
    }
    if (size < needed) {
        throw std::overflow_error("Buffer size to small");
    }
    if (buffer == nullptr) {
        throw std::invalid_argument("Delay command buffer missing");
    }
    const unsigned char part = getSpiModeOpCodePart();
    std::vector<unsigned char> commands;
    commands.reserve(needed);
    mpsse::appendIdleClocks(commands, clocks, static_cast<unsigned char>(part | mpsse::kBytesOut),
                            static_cast<unsigned char>(part | mpsse::kBitsOut));
    std::memcpy(buffer, commands.data(), commands.size());
    return static_cast<unsigned int>(commands.size());
}

}  // namespace usb
