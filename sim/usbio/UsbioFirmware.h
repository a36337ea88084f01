#pragma once
// The firmware of the USBIO BiSS adapter in front of a KQ3 chip: request packets in,
// reply packets and stream blocks out. No USB here (UsbioAdapter puts it on the bus),
// and no lock: its owner serialises the calls.
//
// Request (OUT): 2n, 0x00, command, 0x1F, n pairs (address, value), FF FF FF FF. Commands
// 0x15 read, 0x25 write, 0xA7 start a frame stream; 00 00 15 1F FF FF FF FF reads 0xF0.
// Requests are framed by their first byte, across packets; a transfer that ends inside a
// request, or a request of another shape, is dropped without a reply.
//
// Reply (IN), 2n + 8 bytes: 2n, 0x00, command, 0x1F, 0xF0, status (0xF0 after the
// request), then per pair the address and its value, then FF FF. A read gives the
// register values; a write gives each register read back after all writes, except that
// pairs addressing the single-cycle data (0x00..0x3F) are read, not written, and read 0
// while the chip still shifts them in. A write that leaves an instruction running
// (0xF4 reads back not 0, or EOT clear) is followed by a second reply of the same pairs
// once the start bits of 0xF4 (INIT, REGCMD, GETSENS0/1) read 0 and, without AGS, the
// frame has ended (EOT); none when that does not happen within instructionLimit of chip
// time.
//
// Stream (command 0xA7): the pairs are written as in a write (with SWRAMBANK added to an
// instruction, so that the data of the last completed frame can be read while the next
// one runs); the other pairs name the data registers. Every automatic frame becomes a
// frame of 2B + 16 bytes: 2B, 0x00, 0xA7, 0x1F, a 32-bit counter (most significant
// first), 0xF0, status, 0xF4, instruction, the B pairs (address, value), FF FF FF FF;
// 512 / (2B + 16) frames and zero fill make a 512-byte block. Blocks are made when the
// host asks for IN data. A write of 0x00 or 0x80 to 0xF4 ends the stream.
//
// Chip time: each request starts one request interval (the host's USB frame) after the
// last, each register access of the firmware takes busAccess.

#include "sim/kq3/Kq3Chip.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sim::usbio {

using sim::kq3::Nanoseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kCommandRead = 0x15;
constexpr std::uint8_t kCommandWrite = 0x25;
constexpr std::uint8_t kCommandStream = 0xA7;
constexpr std::uint8_t kRequestMark = 0x1F;
constexpr std::size_t kStreamBlockSize = 512;

struct FirmwareTiming {
    Nanoseconds requestInterval = 125'000;  // a high-speed microframe
    Nanoseconds busAccess = 100;
    Nanoseconds instructionLimit = 100'000'000;
};

class UsbioFirmware {
public:
    explicit UsbioFirmware(sim::kq3::Kq3Chip& chip, FirmwareTiming timing = {});

    // IN data longer than this by a multiple is followed by a zero-length packet.
    void setMaxPacketSize(std::size_t bytes) { maxPacketSize_ = bytes; }
    void setTiming(const FirmwareTiming& timing) { timing_ = timing; }

    // One OUT packet; `endsTransfer` for a packet shorter than the endpoint's maximum.
    void receive(const Bytes& packet, bool endsTransfer);
    // The host waits for IN data: makes a stream block when a stream runs and nothing
    // else is waiting to go out.
    void inRequested();
    // IN data in sending order; an empty entry is a zero-length packet.
    std::optional<Bytes> takeIn();

    // Logs.
    const std::vector<Bytes>& requests() const { return requests_; }
    const std::vector<Bytes>& replies() const { return replies_; }
    const std::vector<std::pair<std::uint8_t, std::uint8_t>>& registerWrites() const { return writes_; }
    std::size_t rejectedRequests() const { return rejected_; }
    std::size_t streamBlocks() const { return blocks_; }
    bool streaming() const { return stream_.has_value(); }
    void clearLogs();

    // Faults: `count` replies are not sent, once `after` more have gone out (a second
    // reply alone: after 1); the next reply is preceded by a copy echoing `address` as
    // first address; the next reply is cut to `bytes`.
    void dropReplies(unsigned count, unsigned after = 0) {
        dropReplies_ = count;
        repliesBeforeDrop_ = after;
    }
    void echoOtherAddressFirst(std::uint8_t address) { otherEcho_ = address; }
    void shortenNextReply(std::size_t bytes, unsigned after = 0) {
        shortenNext_ = bytes;
        repliesBeforeShorten_ = after;
    }
    // Stream faults, by the frame's number in its stream (0 first): frames not sent
    // (their counter values are skipped), a frame's status replaced, the first counter.
    void loseStreamFrames(std::uint32_t first, std::uint32_t count);
    void flagStreamFrame(std::uint32_t frame, std::uint8_t status) { flagged_[frame] = status; }
    void setStreamCounterStart(std::uint32_t counter) { counterStart_ = counter; }

private:
    struct Pair {
        std::uint8_t address;
        std::uint8_t value;
    };
    struct Stream {
        std::vector<std::uint8_t> addresses;
        std::size_t framesPerBlock;
        std::uint32_t frame = 0;       // number of the next frame in the stream
        std::uint32_t agsFrames = 0;   // the chip's count at the last frame taken
        bool stalled = false;          // no frame came; tried again after the next request
    };

    void handle(const Bytes& request);
    std::uint8_t read(std::uint8_t address);
    void write(std::uint8_t address, std::uint8_t value);
    Bytes reply(std::uint8_t command, const std::vector<Pair>& pairs);
    void writePairs(const std::vector<Pair>& pairs, std::uint8_t extraInstructionBits);
    bool instructionFinishes();
    void startStream(const std::vector<Pair>& pairs);
    bool takeStreamFrame(Bytes& block);
    void send(Bytes bytes, bool isReply);

    sim::kq3::Kq3Chip& chip_;
    FirmwareTiming timing_;
    std::size_t maxPacketSize_ = 512;
    Nanoseconds time_ = 0;
    Bytes partial_;
    std::deque<Bytes> in_;
    std::optional<Stream> stream_;

    std::vector<Bytes> requests_;
    std::vector<Bytes> replies_;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes_;
    std::size_t rejected_ = 0;
    std::size_t blocks_ = 0;

    unsigned dropReplies_ = 0;
    unsigned repliesBeforeDrop_ = 0;
    std::optional<std::uint8_t> otherEcho_;
    std::optional<std::size_t> shortenNext_;
    unsigned repliesBeforeShorten_ = 0;
    std::set<std::uint32_t> lost_;
    std::map<std::uint32_t, std::uint8_t> flagged_;
    std::uint32_t counterStart_ = 0;
};

}  // namespace sim::usbio
