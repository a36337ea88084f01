#include "usb/FtdiMPSSE.h"

#include "foundation/CommunicationInterfaceException.h"
#include "foundation/HexString.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace usb {

namespace {

constexpr unsigned char kSendImmediate = 0x87;
constexpr uint32_t kPurgeReceive = 1;
constexpr uint32_t kPurgeTransmit = 2;
// flushWriteBuffer: a chunk goes out once it holds more than this many bytes.
constexpr std::size_t kChunkThreshold = 64;
// flushWriteBuffer: a read point follows once more replies than this are counted.
constexpr uint32_t kReadPointThreshold = 383;
// flushWriteBufferInOneStream: chunk and reply group limits.
constexpr std::size_t kStreamChunkLimit = 128;
constexpr uint32_t kStreamGroupLimit = 384;

const std::string& ftdiInterfaceName() {
    static const std::string name = "KQ3U A";
    return name;
}

[[noreturn]] void throwFtdiError(Ftdi::Status status) {
    throw communication_interface::Exception("Ftdi error: " + std::to_string(status));
}

// FT_Read failures are shown as a signed number.
[[noreturn]] void throwFtdiReadError(Ftdi::Status status) {
    throw communication_interface::Exception("Ftdi error: " +
                                             std::to_string(static_cast<int32_t>(status)));
}

}  // namespace

FtdiMPSSE::FtdiMPSSE() : ftdi_(std::make_unique<Ftdi>()) {
    readBuffer_.reserve(512);

    if (ftdi_->open(ftdiInterfaceName().c_str()) != 0 &&
        ftdi_->open(ftdiInterfaceName().c_str()) != 0) {
        throw exception::OpenFail("KQ3U connection fail");
    }
    // From here on the device is open: no failure may leave it so.
    try {
        prepareAdapter();
    } catch (...) {
        try {
            ftdi_->close();
        } catch (...) {
        }
        throw;
    }
}

void FtdiMPSSE::prepareAdapter() {
    ftdi_->setUsbParameters(64, 64);
    // An adapter that cannot tell its device info is not used.
    getSerialString();

    ftdi_->purge(kPurgeReceive);
    ftdi_->purge(kPurgeTransmit);
    ftdi_->setLatencyTimer(16);
    ftdi_->setBitMode(0, 0);
    ftdi_->setBitMode(0, 2);

    unsigned char flush[] = {kSendImmediate};
    unsigned int written = 0;
    ftdi_->write(flush, sizeof flush, &written);

    ftdi_->setTimeouts(readTimeout_, writeTimeout_);
    unsigned char scratch[64];
    unsigned int received = 0;
    ftdi_->read(scratch, sizeof scratch, &received);
    ftdi_->setTimeouts(readTimeout_, writeTimeout_);
}

FtdiMPSSE::~FtdiMPSSE() {
    // A destructor must not throw; a missing FT_Close only leaves the device to the driver.
    try {
        ftdi_->close();
    } catch (...) {
    }
}

void FtdiMPSSE::writeToBuffer(const unsigned char* data, unsigned int length,
                              unsigned int replyLength, bool sendImmediate) {
    if (data == nullptr || length == 0) {
        throw std::invalid_argument("MPSSE command without bytes");
    }
    commands_.push_back(Command{std::vector<unsigned char>(data, data + length), replyLength,
                                sendImmediate});
}

void FtdiMPSSE::writeToBuffer(const std::vector<unsigned char>& command,
                              unsigned int replyLength) {
    writeToBuffer(command.data(), static_cast<unsigned int>(command.size()), replyLength, true);
}

bool FtdiMPSSE::writeDirect(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> copy = bytes;
    unsigned int written = 0;
    const auto status =
        ftdi_->write(copy.data(), static_cast<unsigned int>(copy.size()), &written);
    return status == 0 && written == copy.size();
}

void FtdiMPSSE::writeChunk(std::vector<unsigned char>& chunk) {
    unsigned int written = 0;
    const auto status =
        ftdi_->write(chunk.data(), static_cast<unsigned int>(chunk.size()), &written);
    if (status != 0 || written < chunk.size()) {
        throw exception::CommunicationFailed();
    }
    chunk.clear();
}

void FtdiMPSSE::discardReplies() {
    readBuffer_.clear();
    pendingReplyCount_ = 0;
    try {
        ftdi_->purge(kPurgeReceive);
    } catch (...) {
        // Already failing; the first error is the one to report.
    }
}

void FtdiMPSSE::clearAfterFailure() {
    commands_.clear();
    discardReplies();
}

template <typename Body>
void FtdiMPSSE::guardedFlush(Body&& body) {
    if (commands_.empty()) {
        return;
    }
    try {
        body();
    } catch (...) {
        clearAfterFailure();
        throw;
    }
    commands_.clear();
}

void FtdiMPSSE::flushWriteBuffer() {
    guardedFlush([this] {
        std::vector<unsigned char> chunk;
        chunk.reserve(2 * kChunkThreshold);
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            const Command& command = commands_[i];
            chunk.insert(chunk.end(), command.bytes.begin(), command.bytes.end());
            bool readPoint = false;
            if (command.replyLength > 0) {
                if (command.sendImmediate) {
                    chunk.push_back(kSendImmediate);
                    readPoint = true;
                } else {
                    pendingReplyCount_ += command.replyLength;
                    readPoint = pendingReplyCount_ > kReadPointThreshold;
                }
            }
            const bool last = i + 1 == commands_.size();
            if (last || chunk.size() > kChunkThreshold) {
                writeChunk(chunk);
                if (readPoint) {
                    readInBuffer();
                    pendingReplyCount_ = 0;
                }
            }
        }
    });
}

void FtdiMPSSE::flushWriteBufferInOneStream() {
    guardedFlush([this] {
        std::vector<unsigned char> chunk;
        chunk.reserve(kStreamChunkLimit + 2);
        uint32_t groupCount = 0;
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            const Command& command = commands_[i];
            const uint32_t reply = command.replyLength;
            const bool last = i + 1 == commands_.size();
            chunk.insert(chunk.end(), command.bytes.begin(), command.bytes.end());
            pendingReplyCount_ += reply;
            groupCount += reply;
            if (groupCount > kStreamGroupLimit) {
                groupCount = reply;
                chunk.push_back(kSendImmediate);
                if (last) {
                    chunk.push_back(kSendImmediate);
                }
                writeChunk(chunk);
                readInBuffer(pendingReplyCount_);
                pendingReplyCount_ = 0;
            } else if (!last) {
                if (chunk.size() + commands_[i + 1].bytes.size() > kStreamChunkLimit) {
                    writeChunk(chunk);
                }
            } else {
                chunk.push_back(kSendImmediate);
                writeChunk(chunk);
            }
        }
        if (pendingReplyCount_ != 0) {
            readInBuffer(pendingReplyCount_);
            pendingReplyCount_ = 0;
        }
    });
}

void FtdiMPSSE::readInBuffer() {
    for (unsigned int poll = 1; poll <= kMaxPolls; ++poll) {
        unsigned int waiting = 0;
        const auto status = ftdi_->getQueueStatus(&waiting);
        if (status != 0) {
            throwFtdiError(status);
        }
        if (waiting > 0) {
            std::vector<unsigned char> bytes(waiting);
            unsigned int received = 0;
            const auto readStatus = ftdi_->read(bytes.data(), waiting, &received);
            if (readStatus != 0) {
                throwFtdiReadError(readStatus);
            }
            readBuffer_.insert(readBuffer_.end(), bytes.begin(),
                               bytes.begin() + std::min(received, waiting));
            return;
        }
        if (poll < kMaxPolls) {
            platform::sleepMilliseconds(1);
        }
    }
}

void FtdiMPSSE::readInBuffer(unsigned int n) {
    if (n == 0) {
        return;
    }
    std::vector<unsigned char> bytes(n);
    unsigned int received = 0;
    const auto status = ftdi_->read(bytes.data(), n, &received);
    if (status != 0) {
        throwFtdiReadError(status);
    }
    readBuffer_.insert(readBuffer_.end(), bytes.begin(), bytes.begin() + std::min(received, n));
}

std::vector<unsigned char> FtdiMPSSE::readNextResponse(unsigned int n) {
    if (readBuffer_.size() >= n) {
        std::vector<unsigned char> reply(readBuffer_.begin(), readBuffer_.begin() + n);
        readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + n);
        return reply;
    }

    std::vector<unsigned char> reply;
    reply.swap(readBuffer_);
    readBuffer_.reserve(512);
    const std::size_t buffered = reply.size();
    try {
        unsigned int waiting = 0;
        for (unsigned int poll = 1;; ++poll) {
            const auto status = ftdi_->getQueueStatus(&waiting);
            if (status != 0) {
                throwFtdiError(status);
            }
            if (buffered + waiting >= n) {
                break;
            }
            if (poll == kMaxPolls) {
                unsigned int rx = 0;
                unsigned int tx = 0;
                unsigned int events = 0;
                ftdi_->getStatus(&rx, &tx, &events);
                unsigned char drain[64];
                unsigned int received = 0;
                ftdi_->read(drain, sizeof drain, &received);
                throw communication_interface::Exception("Ftdi wait for response data timeout");
            }
            platform::sleepMilliseconds(1);
        }

        reply.resize(buffered + waiting);
        unsigned int received = 0;
        const auto status = ftdi_->read(reply.data() + buffered, waiting, &received);
        if (status != 0) {
            throwFtdiReadError(status);
        }
        if (received < waiting) {
            throw exception::CommunicationFailed("Ftdi read fail");
        }
    } catch (...) {
        // The stream is out of step now: late bytes of this reply must not
        // pass for the start of the next one.
        discardReplies();
        throw;
    }
    readBuffer_.insert(readBuffer_.end(), reply.begin() + n, reply.end());
    reply.resize(n);
    return reply;
}

std::vector<unsigned char> FtdiMPSSE::readLastResponse() {
    readInBuffer();
    std::vector<unsigned char> reply;
    reply.swap(readBuffer_);
    return reply;
}

void FtdiMPSSE::purgeReadBuffer() {
    ftdi_->purge(kPurgeReceive);
    readBuffer_.clear();
}

std::string FtdiMPSSE::getCurrentDriverVersionString() const {
    unsigned int version = 0;
    if (ftdi_->getDriverVersion(&version) != 0) {
        return "-";
    }
    const auto part = [](unsigned int value) { return qarn::to_hex_string(value & 0xFFu, 2); };
    return part((version >> 16) & 0x0Fu) + "." + part(version >> 8) + "." + part(version);
}

std::string FtdiMPSSE::getDriverVersionString() {
    try {
        Ftdi ftdi;
        unsigned int version = 0;
        if (ftdi.getLibraryVersion(&version) != 0) {
            return "-";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u", (version >> 16) & 0x0Fu,
                      (version >> 8) & 0xFFu, version & 0xFFu);
        return text;
    } catch (...) {
        return "-";
    }
}

std::string FtdiMPSSE::getSerialString() const {
    uint32_t type = 0;
    unsigned int id = 0;
    char serial[16] = {};
    char description[64] = {};
    const auto status = ftdi_->getDeviceInfo(&type, &id, serial, description, nullptr);
    if (status != 0) {
        throwFtdiError(status);
    }
    return std::string(serial, strnlen(serial, sizeof serial));
}

}  // namespace usb
