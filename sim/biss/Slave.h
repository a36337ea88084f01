#pragma once
// One BiSS-C slave of the line model: a single-cycle data channel, a banked register
// space and the slave side of the control channel (CDM in, CDS out), plus the knobs a
// test turns to make it misbehave. A chip model attached with attachChip takes over the
// frame, the answers and the register meanings (ChipModel.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/biss/ChipModel.h"
#include "sim/biss/SlaveDataChannel.h"

namespace biss_sim {

// Ways a slave can misbehave; all off by default. A test sets them through Slave::faults().
struct Faults {
    bool silent = false;                // no answer at all: no frame, no CDS (the master times out)
    bool wrongStartBit = false;         // the frame's start bit reads 0 (honoured for chain position 0)
    bool corruptDataCrc = false;        // single-cycle data CRC sent inverted
    bool noAcknowledge = false;         // no acknowledge in control-frame headers, no command answer
    bool refuseRegisterAccess = false;  // acknowledges, but does not echo R/W and does nothing
    bool corruptRegisterCrc = false;    // register read: the byte's CRC sent inverted; register
                                        // write: its CRC bits received inverted (so echoed inverted)
    bool corruptDataEcho = false;       // register write: data bit 7 received inverted (and echoed)
    bool wrongStopBit = false;          // the bit after a byte's CRC reads 1 and ends the transfer
    uint32_t registerFaultsFromByte = 1;  // the three faults above hit this byte of a transfer
                                          // (1-based) and every later one
    uint32_t busyFrames = 0;            // frames of CDS 0 before each register start bit
    uint32_t dropOutAfterBytes = 0;     // go silent after this many bytes of a register transfer (0: never)
    uint32_t dropOutAfterTotalBytes = 0;  // go silent after this many more register bytes, read or
                                          // written, counted over every transfer from now (0: never)
    uint32_t dropOutAfterFrames = 0;    // go silent after this many more frames (0: never)
    std::optional<uint8_t> misreadAddress;  // this bus address reads back XORed with misreadMask
    uint8_t misreadMask = 0x01;             // (what was written is stored as written)
};

// One register byte the master moved, as the slave saw it.
struct RegisterAccessRecord {
    enum class Kind : uint8_t { read, write };
    Kind kind;
    uint8_t bank;     // bank selected by 0x40 at the time (before a write to 0x40 itself)
    uint8_t address;  // bus address 0..127
    uint8_t value;    // the byte sent (read, after faults) or received (write)

    bool operator==(const RegisterAccessRecord& o) const {
        return kind == o.kind && bank == o.bank && address == o.address && value == o.value;
    }
};

class Slave {
public:
    static constexpr unsigned bankCount = 256;
    static constexpr unsigned bankSize = 64;
    static constexpr uint8_t bankSelectRegister = 0x40;
    static constexpr uint8_t edsStartBankRegister = 0x41;
    static constexpr size_t accessLogLimit = size_t{1} << 16;  // records kept, the first ones

    explicit Slave(uint8_t id);

    uint8_t id() const { return id_; }

    // The chip model that decides this slave's frame, answers and registers (nullptr: the
    // plain slave). The slave shares its ownership.
    void attachChip(std::shared_ptr<ChipModel> chip) { chip_ = std::move(chip); }
    ChipModel* chip() const { return chip_.get(); }

    // Single-cycle data. setDataChannel raises std::invalid_argument for 0 or more than 64
    // position bits, a data field above 64 bits, a polynomial of 1 or one wider than 16 bits.
    const DataChannelConfig& dataChannel() const { return channel_; }
    void setDataChannel(const DataChannelConfig& channel);
    void setPosition(uint64_t position);  // cut to positionBits
    uint64_t position() const { return position_; }
    void setError(bool active) { error_ = active; }
    void setWarning(bool active) { warning_ = active; }
    ChannelFrame singleCycleData() const;
    // Appends what the slave puts on the line in a frame: the chip's channels, or the plain one.
    void appendFrameChannels(std::vector<ChannelFrame>& channels) const;

    // Registers as the bus sees them: 0x00..0x3F the bank chosen by register 0x40,
    // 0x40..0x7F fixed. Writing 0x40 selects a bank. Addresses above 0x7F raise
    // std::out_of_range.
    uint8_t registerValue(uint8_t address) const;
    void setRegisterValue(uint8_t address, uint8_t value);
    // Banked registers directly, whatever bank is selected; offset 0..63.
    uint8_t bankRegister(uint8_t bank, uint8_t offset) const;
    void setBankRegister(uint8_t bank, uint8_t offset, uint8_t value);
    uint8_t selectedBank() const { return fixed_[0]; }

    Faults& faults() { return faults_; }
    const Faults& faults() const { return faults_; }

    // Commands this slave executed (selected by the mask, or mask 0), oldest first.
    const std::vector<uint8_t>& executedCommands() const { return commands_; }
    // Register bytes written over the control channel since construction.
    uint32_t registerBytesWritten() const { return bytesWritten_; }
    // Every register byte the master read or wrote, oldest first (the first accessLogLimit).
    const std::vector<RegisterAccessRecord>& accessLog() const { return accessLog_; }
    void clearAccessLog() { accessLog_.clear(); }
    // True while the slave is in the middle of a control communication.
    bool isInControlCommunication() const { return phase_ != Phase::idle; }

    // The line, driven by the chain frame by frame: first the CDS this slave drives in the
    // coming frame (decided before that frame's CDM exists), then the CDM of the frame.
    bool controlBit() const;
    void receiveCdm(bool cdm);

private:
    enum class Phase {
        idle,
        header,      // 15 bits after the start bit: CTS, id/mask, address/command, CRC
        readWrite,   // R and W bits and the master's start bit
        readWait,    // busy frames, then our start bit
        readByte,    // 8 data and 4 CRC bits
        readStop,    // our stop bit; the master's CDM asks for the next byte or ends
        writeWait,   // busy frames, then our start bit (the master sends D7 in that frame)
        writeByte,   // echo of D7..D0, C3..C0, then the master's stop bit
        writeEnd,    // echo of the stop bit; the master's CDM asks for the next byte or ends
        command,     // frames after a command header
    };

    static constexpr unsigned idleFramesBeforeStart = 14;
    static constexpr unsigned headerBits = 15;

    void finish(bool armed);
    void decodeHeader();
    void startByteTransfer(Phase wait);
    void byteDone();
    bool faultHits(uint32_t byteNumber) const { return byteNumber >= faults_.registerFaultsFromByte; }
    uint8_t& busRegister(uint8_t address);
    // The line protocol's next CDS, before the chip decides whether it is driven.
    bool protocolBit() const;
    uint8_t readForMaster(uint8_t address);
    void writeFromMaster(uint8_t address, uint8_t value);
    void record(RegisterAccessRecord::Kind kind, uint8_t address, uint8_t value);

    uint8_t id_;
    std::shared_ptr<ChipModel> chip_;
    DataChannelConfig channel_;
    uint64_t position_ = 0;
    bool error_ = false;
    bool warning_ = false;
    std::vector<std::array<uint8_t, bankSize>> banks_;
    std::array<uint8_t, bankSize> fixed_{};  // 0x40..0x7F
    Faults faults_;
    std::vector<uint8_t> commands_;
    uint32_t bytesWritten_ = 0;
    std::vector<RegisterAccessRecord> accessLog_;

    // Control channel state.
    Phase phase_ = Phase::idle;
    bool armed_ = false;       // a CDM 1 now is a start bit
    unsigned zeroRun_ = 0;     // consecutive CDM 0
    unsigned count_ = 0;       // bits or frames into the current phase
    uint32_t shift_ = 0;       // bits received in the current phase
    bool lastCdm_ = false;     // CDM of the previous frame
    bool readBit_ = false;     // R bit of the header being served
    bool writeBit_ = false;    // W bit
    uint8_t address_ = 0;
    uint8_t mask_ = 0;
    uint8_t command_ = 0;
    uint32_t busyLeft_ = 0;
    uint16_t readOut_ = 0;     // data byte and CRC of the byte being read, 12 bits
    uint32_t bytesInTransfer_ = 0;
};

}  // namespace biss_sim
