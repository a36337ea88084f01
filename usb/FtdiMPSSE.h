#pragma once
// The KQ3U adapter as an MPSSE command engine: a queue of commands sent in
// chunks, and the adapter's replies handed out as one byte stream.

#include "usb/Ftdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usb {

// What was last sent (or is about to be sent) with 0x80/0x82, and what the
// last pin read returned. Bit n of a low byte is pin n, of a high byte pin n + 8.
struct GpioShadow {
    unsigned char lowValue = 0;
    unsigned char lowDirection = 0;  // 1 = output
    unsigned char lowInput = 0;
    unsigned char highValue = 0;
    unsigned char highDirection = 0;
    unsigned char highInput = 0;
};

class FtdiMPSSE {
public:
    // Opens the adapter "KQ3U A" and puts it in MPSSE mode. Throws the loading
    // errors of Ftdi, usb::exception::OpenFail "KQ3U connection fail" and
    // communication_interface::Exception "Ftdi error: <status>".
    FtdiMPSSE();
    ~FtdiMPSSE();
    FtdiMPSSE(const FtdiMPSSE&) = delete;
    FtdiMPSSE& operator=(const FtdiMPSSE&) = delete;

    // Queues a copy of one command (1 or more bytes) and the number of reply
    // bytes it produces. A null or empty command throws std::invalid_argument.
    void writeToBuffer(const unsigned char* data, unsigned int length, unsigned int replyLength,
                       bool sendImmediate);
    void writeToBuffer(const std::vector<unsigned char>& command, unsigned int replyLength);

    // Send the whole queue and empty it. A failed write throws
    // usb::exception::CommunicationFailed (empty message). Any failure inside
    // a flush also drops the queue and every reply byte of it, so that no stale
    // byte reaches the next call.
    void flushWriteBuffer();
    void flushWriteBufferInOneStream();

    // Polls up to 500 times for reply bytes and appends what the adapter holds.
    void readInBuffer();
    // Appends up to n bytes fetched with one read; n = 0 does nothing.
    void readInBuffer(unsigned int n);
    // The next n bytes of the reply stream.
    std::vector<unsigned char> readNextResponse(unsigned int n);
    std::vector<unsigned char> readLastResponse();
    // Purges the adapter's receive queue (status ignored) and the read buffer.
    void purgeReadBuffer();

    // Driver version of the open adapter as "MM.mm.bb" (hex), "-" if unknown.
    std::string getCurrentDriverVersionString() const;
    // Library version as "%d.%d.%d"; "-" when the library cannot be asked.
    static std::string getDriverVersionString();
    std::string getSerialString() const;

    // The GPIO shadow, read and written by the pins.
    GpioShadow& gpioShadow() { return gpio_; }
    const GpioShadow& gpioShadow() const { return gpio_; }

    // Writes bytes at once, past the queue; true when all went out with status 0.
    bool writeDirect(const std::vector<unsigned char>& bytes);
    Ftdi& ftdi() { return *ftdi_; }

    unsigned int readTimeout() const { return readTimeout_; }
    unsigned int writeTimeout() const { return writeTimeout_; }
    // Reply bytes fetched and not yet handed out.
    std::size_t bufferedReplyBytes() const { return readBuffer_.size(); }
    std::size_t queuedCommands() const { return commands_.size(); }

    static constexpr unsigned int kMaxPolls = 500;

private:
    struct Command {
        std::vector<unsigned char> bytes;
        unsigned int replyLength;
        bool sendImmediate;
    };

    void prepareAdapter();
    void writeChunk(std::vector<unsigned char>& chunk);
    void discardReplies();
    void clearAfterFailure();
    template <typename Body>
    void guardedFlush(Body&& body);

    std::unique_ptr<Ftdi> ftdi_;
    GpioShadow gpio_;
    std::vector<Command> commands_;
    uint32_t pendingReplyCount_ = 0;
    std::vector<unsigned char> readBuffer_;
    uint32_t readTimeout_ = 100;
    uint32_t writeTimeout_ = 100;
};

}  // namespace usb
