#include "sim/usbio/UsbioFirmware.h"

#include <algorithm>

namespace sim::usbio {

namespace {

namespace reg = sim::kq3::reg;

constexpr std::uint8_t kStatusAddress = reg::STATUS;
constexpr std::uint8_t kInstructionAddress = reg::INSTRUCTION;
constexpr std::uint8_t kStartBits = reg::INIT | reg::REGCMD | reg::GETSENS0 | reg::GETSENS1;
constexpr std::uint8_t kDataLast = 0x3F;  // single-cycle data of eight slaves
constexpr std::size_t kHeader = 4;
constexpr std::size_t kRequestTrailer = 4;
constexpr std::size_t kReplyTrailer = 2;
constexpr std::size_t kFrameHeader = 12;
constexpr std::uint8_t kFill = 0xFF;
constexpr Nanoseconds kFirstStep = 1'000;
constexpr Nanoseconds kLongestStep = 1'000'000;

bool isData(std::uint8_t address) { return address <= kDataLast; }

bool stopsStream(std::uint8_t address, std::uint8_t value) {
    return address == kInstructionAddress && (value == 0x00 || value == reg::BREAK);
}

bool wellFormed(const Bytes& request) {
    const std::uint8_t command = request[2];
    return request[0] % 2 == 0 && request[1] == 0x00 && request[3] == kRequestMark &&
           (command == kCommandRead || command == kCommandWrite || command == kCommandStream) &&
           std::all_of(request.end() - kRequestTrailer, request.end(), [](std::uint8_t b) { return b == kFill; });
}

void appendCounter(Bytes& bytes, std::uint32_t counter) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(counter >> shift));
    }
}

}  // namespace

UsbioFirmware::UsbioFirmware(sim::kq3::Kq3Chip& chip, FirmwareTiming timing)
    : chip_(chip), timing_(timing), time_(chip.now()) {}

void UsbioFirmware::receive(const Bytes& packet, bool endsTransfer) {
    partial_.insert(partial_.end(), packet.begin(), packet.end());
    while (!partial_.empty()) {
        const std::size_t length = partial_[0] + kHeader + kRequestTrailer;
        if (partial_.size() < length) {
            break;
        }
        const Bytes request(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(length));
        partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(length));
        if (!wellFormed(request)) {
            // Where the next request starts is lost with this one.
            ++rejected_;
            partial_.clear();
            break;
        }
        handle(request);
    }
    if (endsTransfer && !partial_.empty()) {
        ++rejected_;
        partial_.clear();
    }
}

void UsbioFirmware::handle(const Bytes& request) {
    requests_.push_back(request);
    time_ = std::max(time_, chip_.now()) + timing_.requestInterval;
    chip_.advanceTo(time_);
    if (stream_) {
        stream_->stalled = false;
    }
    std::vector<Pair> pairs;
    for (std::size_t i = kHeader; i + 1 < request.size() - kRequestTrailer; i += 2) {
        pairs.push_back({request[i], request[i + 1]});
    }
    const std::uint8_t command = request[2];
    if (command == kCommandStream) {
        startStream(pairs);
        return;
    }
    if (command == kCommandRead) {
        send(reply(command, pairs), true);
        return;
    }
    const bool instruction = std::any_of(pairs.begin(), pairs.end(),
                                         [](const Pair& p) { return p.address == kInstructionAddress; });
    if (std::any_of(pairs.begin(), pairs.end(), [](const Pair& p) { return stopsStream(p.address, p.value); })) {
        stream_.reset();
    }
    writePairs(pairs, 0);
    const Bytes first = reply(command, pairs);
    send(first, true);
    if (!instruction) {
        return;
    }
    const bool running = (chip_.peek(kStatusAddress) & reg::EOT) == 0 || chip_.peek(kInstructionAddress) != 0;
    if (running && instructionFinishes()) {
        send(reply(command, pairs), true);
    }
}

std::uint8_t UsbioFirmware::read(std::uint8_t address) {
    time_ += timing_.busAccess;
    return chip_.busRead(address, time_);
}

void UsbioFirmware::write(std::uint8_t address, std::uint8_t value) {
    time_ += timing_.busAccess;
    chip_.busWrite(address, value, time_);
    writes_.emplace_back(address, value);
}

void UsbioFirmware::writePairs(const std::vector<Pair>& pairs, std::uint8_t extraInstructionBits) {
    for (const Pair& pair : pairs) {
        if (isData(pair.address)) {
            continue;  // read-only: named to be read back
        }
        const bool instruction = pair.address == kInstructionAddress && pair.value != 0;
        write(pair.address, static_cast<std::uint8_t>(pair.value | (instruction ? extraInstructionBits : 0)));
    }
}

Bytes UsbioFirmware::reply(std::uint8_t command, const std::vector<Pair>& pairs) {
    Bytes bytes{static_cast<std::uint8_t>(2 * pairs.size()), 0x00, command, kRequestMark, kStatusAddress, 0};
    for (const Pair& pair : pairs) {
        // The chip's data registers read 0 while a frame shifts into them.
        const bool shifting = isData(pair.address) && chip_.busy() &&
                              (chip_.peek(kInstructionAddress) & reg::SWRAMBANK) == 0;
        bytes.push_back(pair.address);
        bytes.push_back(shifting ? 0 : read(pair.address));
    }
    bytes[5] = read(kStatusAddress);
    bytes.insert(bytes.end(), kReplyTrailer, kFill);
    return bytes;
}

bool UsbioFirmware::instructionFinishes() {
    // Done once the start bits read 0 and the frame on the line has ended, unless
    // automatic frames go on.
    const auto done = [this]() {
        const std::uint8_t instruction = chip_.peek(kInstructionAddress);
        return (instruction & kStartBits) == 0 &&
               ((chip_.peek(kStatusAddress) & reg::EOT) != 0 || (instruction & reg::AGS) != 0);
    };
    const Nanoseconds limit = time_ + timing_.instructionLimit;
    Nanoseconds step = kFirstStep;
    for (unsigned polls = 1; !done(); ++polls) {
        if (time_ >= limit) {
            return false;
        }
        if (polls % 100 == 0) {
            step = std::min(step * 2, kLongestStep);
        }
        time_ += step;
        chip_.advanceTo(time_);
    }
    return true;
}

void UsbioFirmware::startStream(const std::vector<Pair>& pairs) {
    Stream stream;
    for (const Pair& pair : pairs) {
        if (pair.address != kInstructionAddress) {
            stream.addresses.push_back(pair.address);
        }
    }
    stream.framesPerBlock = kStreamBlockSize / (2 * stream.addresses.size() + kFrameHeader + kRequestTrailer);
    if (stream.framesPerBlock == 0) {
        ++rejected_;
        return;
    }
    writePairs(pairs, reg::SWRAMBANK);
    stream.agsFrames = chip_.counters().agsFrames;
    stream_ = stream;
}

void UsbioFirmware::inRequested() {
    if (!stream_ || stream_->stalled || !in_.empty()) {
        return;
    }
    Bytes block;
    block.reserve(kStreamBlockSize);
    for (std::size_t frames = 0; frames < stream_->framesPerBlock;) {
        const std::size_t before = block.size();
        if (!takeStreamFrame(block)) {
            stream_->stalled = true;  // the chip runs no frames: nothing to send
            return;
        }
        frames += block.size() > before ? 1 : 0;
    }
    block.resize(kStreamBlockSize, 0x00);
    ++blocks_;
    send(std::move(block), false);
}

bool UsbioFirmware::takeStreamFrame(Bytes& block) {
    Stream& stream = *stream_;
    const Nanoseconds limit = time_ + timing_.instructionLimit;
    const Nanoseconds step = std::max<Nanoseconds>(timing_.busAccess, chip_.frameDuration() / 4);
    std::uint32_t agsFrames = stream.agsFrames;
    while (agsFrames == stream.agsFrames) {
        if (time_ >= limit) {
            return false;
        }
        time_ += step;
        chip_.advanceTo(time_);
        agsFrames = chip_.counters().agsFrames;
    }
    // Frames the firmware did not see in time are lost to the host, counted all the same.
    const std::uint32_t frame = stream.frame + (agsFrames - stream.agsFrames) - 1;
    stream.frame = frame + 1;
    stream.agsFrames = agsFrames;
    if (lost_.count(frame) != 0) {
        return true;
    }
    const std::size_t dataBytes = 2 * stream.addresses.size();
    block.insert(block.end(), {static_cast<std::uint8_t>(dataBytes), 0x00, kCommandStream, kRequestMark});
    appendCounter(block, counterStart_ + frame);
    const auto flagged = flagged_.find(frame);
    const std::uint8_t status = read(kStatusAddress);
    block.insert(block.end(), {kStatusAddress, flagged != flagged_.end() ? flagged->second : status,
                               kInstructionAddress, read(kInstructionAddress)});
    for (const std::uint8_t address : stream.addresses) {
        block.push_back(address);
        block.push_back(read(address));
    }
    block.insert(block.end(), kRequestTrailer, kFill);
    return true;
}

void UsbioFirmware::send(Bytes bytes, bool isReply) {
    const auto queue = [this](Bytes data) {
        // A transfer that fills its last packet would not end without one more, empty.
        const bool zeroLengthPacket = !data.empty() && data.size() % maxPacketSize_ == 0;
        in_.push_back(std::move(data));
        if (zeroLengthPacket) {
            in_.emplace_back();
        }
    };
    if (!isReply) {
        in_.push_back(std::move(bytes));
        return;
    }
    if (dropReplies_ > 0) {
        if (repliesBeforeDrop_ == 0) {
            --dropReplies_;
            return;
        }
        --repliesBeforeDrop_;
    }
    if (otherEcho_ && bytes.size() > 6) {
        Bytes other = bytes;
        other[6] = *otherEcho_;
        otherEcho_.reset();
        replies_.push_back(other);
        queue(std::move(other));
    }
    if (shortenNext_ && repliesBeforeShorten_ > 0) {
        --repliesBeforeShorten_;
    } else if (shortenNext_) {
        bytes.resize(std::min(bytes.size(), *shortenNext_));
        shortenNext_.reset();
    }
    replies_.push_back(bytes);
    queue(std::move(bytes));
}

std::optional<Bytes> UsbioFirmware::takeIn() {
    if (in_.empty()) {
        return std::nullopt;
    }
    Bytes next = std::move(in_.front());
    in_.pop_front();
    return next;
}

void UsbioFirmware::clearLogs() {
    requests_.clear();
    replies_.clear();
    writes_.clear();
    rejected_ = 0;
    blocks_ = 0;
}

void UsbioFirmware::loseStreamFrames(std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        lost_.insert(first + i);
    }
}

}  // namespace sim::usbio
