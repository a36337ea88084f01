#include "sim/biss/Slave.h"

#include <stdexcept>
#include <string>

#include "sim/biss/LineCrc.h"

namespace biss_sim {

namespace {

constexpr uint64_t lowMask(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

uint8_t reversed(uint8_t v) {
    uint8_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>(r | (((v >> i) & 1u) << (7 - i)));
    }
    return r;
}

}  // namespace

std::vector<bool> ChannelFrame::bits() const {
    std::vector<bool> out;
    out.reserve(dataLength + crcWidth);
    for (unsigned i = dataLength; i-- > 0;) {
        out.push_back(((data >> i) & 1u) != 0);
    }
    for (unsigned i = crcWidth; i-- > 0;) {
        out.push_back(((crc >> i) & 1u) != 0);
    }
    return out;
}

Slave::Slave(uint8_t id) : id_(id), banks_(bankCount) {
    if (id > 7) {
        throw std::invalid_argument("BiSS slave id above 7 (is " + std::to_string(id) + ")");
    }
}

void Slave::setDataChannel(const DataChannelConfig& channel) {
    if (channel.positionBits == 0 || channel.positionBits > 64 || channel.dataLength() > 64) {
        throw std::invalid_argument("Data field of 1 to 64 bits required (is " +
                                    std::to_string(channel.dataLength()) + ")");
    }
    if (channel.crcPolynomial == 1 || crcWidth(channel.crcPolynomial) > 16) {
        throw std::invalid_argument("CRC polynomial must be 0 or of degree 1 to 16 (is " +
                                    std::to_string(channel.crcPolynomial) + ")");
    }
    channel_ = channel;
    position_ &= lowMask(channel_.positionBits);
}

void Slave::appendFrameChannels(std::vector<ChannelFrame>& channels) const {
    if (chip_ == nullptr) {
        channels.push_back(singleCycleData());
        return;
    }
    const std::vector<ChannelFrame> own = chip_->frameChannels(*this);
    channels.insert(channels.end(), own.begin(), own.end());
}

void Slave::setPosition(uint64_t position) { position_ = position & lowMask(channel_.positionBits); }

ChannelFrame Slave::singleCycleData() const {
    ChannelFrame frame;
    uint64_t data = position_;
    if (channel_.grayEncoding) {
        data ^= data >> 1;
    }
    if (channel_.errorBit) {
        data = (data << 1) | (error_ ? 0u : 1u);
    }
    if (channel_.warningBit) {
        data = (data << 1) | (warning_ ? 0u : 1u);
    }
    frame.data = data;
    frame.dataLength = channel_.dataLength();
    frame.crcWidth = crcWidth(channel_.crcPolynomial);
    frame.crc = dataCrc(channel_.crcPolynomial, data, frame.dataLength, channel_.crcStart, channel_.crcPostXor);
    if (faults_.corruptDataCrc) {
        frame.crc = static_cast<uint16_t>(frame.crc ^ lowMask(frame.crcWidth));
    }
    return frame;
}

uint8_t& Slave::busRegister(uint8_t address) {
    if (address >= 0x80) {
        throw std::out_of_range("BiSS register address above 0x7F (is " + std::to_string(address) + ")");
    }
    return address < bankSize ? banks_[selectedBank()][address] : fixed_[address - bankSize];
}

uint8_t Slave::registerValue(uint8_t address) const {
    if (address >= 0x80) {
        throw std::out_of_range("BiSS register address above 0x7F (is " + std::to_string(address) + ")");
    }
    return address < bankSize ? banks_[selectedBank()][address] : fixed_[address - bankSize];
}

void Slave::setRegisterValue(uint8_t address, uint8_t value) { busRegister(address) = value; }

uint8_t Slave::bankRegister(uint8_t bank, uint8_t offset) const {
    if (offset >= bankSize) {
        throw std::out_of_range("Bank offset above 63 (is " + std::to_string(offset) + ")");
    }
    return banks_[bank][offset];
}

void Slave::setBankRegister(uint8_t bank, uint8_t offset, uint8_t value) {
    if (offset >= bankSize) {
        throw std::out_of_range("Bank offset above 63 (is " + std::to_string(offset) + ")");
    }
    banks_[bank][offset] = value;
}

void Slave::record(RegisterAccessRecord::Kind kind, uint8_t address, uint8_t value) {
    if (accessLog_.size() < accessLogLimit) {
        accessLog_.push_back({kind, selectedBank(), address, value});
    }
}

uint8_t Slave::readForMaster(uint8_t address) {
    uint8_t value = chip_ != nullptr ? chip_->readRegister(*this, address) : registerValue(address);
    if (faults_.misreadAddress == address) {
        value ^= faults_.misreadMask;
    }
    record(RegisterAccessRecord::Kind::read, address, value);
    return value;
}

void Slave::writeFromMaster(uint8_t address, uint8_t value) {
    record(RegisterAccessRecord::Kind::write, address, value);
    if (chip_ != nullptr) {
        chip_->writeRegister(*this, address, value);
    } else {
        busRegister(address) = value;
    }
}

bool Slave::controlBit() const {
    if (faults_.silent || (chip_ != nullptr && !chip_->answersControl(*this))) {
        return false;
    }
    return protocolBit();
}

bool Slave::protocolBit() const {
    switch (phase_) {
    case Phase::idle:
        return false;
    case Phase::header:
        // Frame k + 1 after the start bit carries the acknowledge of the slave with id k.
        return count_ == id_ && !faults_.noAcknowledge;
    case Phase::readWrite:
        if (faults_.refuseRegisterAccess) {
            return false;
        }
        return count_ == 1 ? readBit_ : count_ == 2 ? writeBit_ : false;
    case Phase::readWait:
    case Phase::writeWait:
        return busyLeft_ == 0;
    case Phase::readByte:
        return ((readOut_ >> (11 - count_)) & 1u) != 0;
    case Phase::readStop:
        return faults_.wrongStopBit && faultHits(bytesInTransfer_);
    case Phase::writeByte:
        // Echo of the bit received one frame earlier: D7..D0, then C3..C0.
        return (shift_ & 1u) != 0;
    case Phase::writeEnd:
        return (faults_.wrongStopBit && faultHits(bytesInTransfer_)) || lastCdm_;
    case Phase::command:
        // Answer bits 0..7 in the frames 17..24: each selected slave sets its own bit.
        return mask_ != 0 && count_ == static_cast<unsigned>(id_) + 1 && ((mask_ >> id_) & 1u) != 0 &&
               !faults_.noAcknowledge;
    }
    return false;
}

void Slave::finish(bool armed) {
    phase_ = Phase::idle;
    armed_ = armed;
    count_ = 0;
    shift_ = 0;
}

void Slave::decodeHeader() {
    const uint32_t payload = shift_ >> 4;
    if (controlCrc(payload, 11) != (shift_ & 0xFu)) {
        finish(false);
        return;
    }
    count_ = 0;
    if (((payload >> 10) & 1u) != 0) {
        const auto id = static_cast<uint8_t>((payload >> 7) & 0x7u);
        address_ = static_cast<uint8_t>(payload & 0x7Fu);
        if (id != id_) {
            // Only the addressed slave can tell where a register transfer ends.
            finish(false);
            return;
        }
        phase_ = Phase::readWrite;
    } else {
        mask_ = reversed(static_cast<uint8_t>((payload >> 2) & 0xFFu));
        command_ = static_cast<uint8_t>(payload & 0x3u);
        phase_ = Phase::command;
    }
}

void Slave::startByteTransfer(Phase wait) {
    phase_ = wait;
    busyLeft_ = faults_.busyFrames;
    count_ = 0;
    shift_ = 0;
}

void Slave::byteDone() {
    address_ = static_cast<uint8_t>((address_ + 1) & 0x7Fu);
    ++bytesInTransfer_;
    if (faults_.dropOutAfterBytes != 0 && bytesInTransfer_ == faults_.dropOutAfterBytes) {
        faults_.silent = true;
    }
    if (faults_.dropOutAfterTotalBytes != 0 && --faults_.dropOutAfterTotalBytes == 0) {
        faults_.silent = true;
    }
}

void Slave::receiveCdm(bool cdm) {
    if (faults_.silent) {
        // A slave without power forgets the control channel.
        finish(false);
        zeroRun_ = 0;
        lastCdm_ = cdm;
        return;
    }
    // A chip that does not answer still follows the protocol as if its CDS went out.
    const bool sent = protocolBit();
    zeroRun_ = cdm ? 0 : zeroRun_ + (zeroRun_ < idleFramesBeforeStart ? 1 : 0);
    if (zeroRun_ >= idleFramesBeforeStart) {
        // A quiet control channel ends whatever was going on and allows the next start bit.
        finish(true);
    } else {
        switch (phase_) {
        case Phase::idle:
            if (cdm && armed_) {
                phase_ = Phase::header;
                armed_ = false;
                count_ = 0;
                shift_ = 0;
            }
            break;
        case Phase::header:
            shift_ = (shift_ << 1) | (cdm ? 1u : 0u);
            if (++count_ == headerBits) {
                decodeHeader();
            }
            break;
        case Phase::readWrite:
            if (count_ == 0) {
                readBit_ = cdm;
            } else if (count_ == 1) {
                writeBit_ = cdm;
            }
            if (++count_ == 3) {
                bytesInTransfer_ = 0;
                if (!cdm || faults_.refuseRegisterAccess || readBit_ == writeBit_) {
                    finish(false);
                } else {
                    startByteTransfer(readBit_ ? Phase::readWait : Phase::writeWait);
                }
            }
            break;
        case Phase::readWait:
            if (sent) {
                const uint8_t value = readForMaster(address_);
                uint8_t crc = controlCrc(value, 8);
                if (faults_.corruptRegisterCrc && faultHits(bytesInTransfer_ + 1)) {
                    crc ^= 0xFu;
                }
                readOut_ = static_cast<uint16_t>((value << 4) | crc);
                phase_ = Phase::readByte;
                count_ = 0;
            } else if (!cdm) {
                finish(false);  // the master gave up waiting
            } else {
                --busyLeft_;
            }
            break;
        case Phase::readByte:
            if (++count_ == 12) {
                phase_ = Phase::readStop;
                byteDone();
            }
            break;
        case Phase::readStop:
            if (sent) {
                finish(false);
            } else if (cdm) {
                startByteTransfer(Phase::readWait);
            } else {
                finish(false);  // the next start bit needs a quiet control channel first
            }
            break;
        case Phase::writeWait:
            if (sent) {
                // D7 comes in the frame of our start bit.
                const bool misread = faults_.corruptDataEcho && faultHits(bytesInTransfer_ + 1);
                shift_ = (cdm != misread) ? 1u : 0u;
                count_ = 1;
                phase_ = Phase::writeByte;
            } else if (!cdm) {
                finish(false);
            } else {
                --busyLeft_;
            }
            break;
        case Phase::writeByte:
            if (count_ < 12) {
                // count_ 8..11 receive C3..C0.
                const bool misread = count_ >= 8 && faults_.corruptRegisterCrc && faultHits(bytesInTransfer_ + 1);
                shift_ = (shift_ << 1) | ((cdm != misread) ? 1u : 0u);
                ++count_;
            } else {
                // This CDM is the master's stop bit: commit only a complete, intact byte.
                const auto value = static_cast<uint8_t>(shift_ >> 4);
                if (cdm || controlCrc(value, 8) != (shift_ & 0xFu)) {
                    finish(false);
                    break;
                }
                writeFromMaster(address_, value);
                ++bytesWritten_;
                phase_ = Phase::writeEnd;
                byteDone();
            }
            break;
        case Phase::writeEnd:
            if (faults_.wrongStopBit && faultHits(bytesInTransfer_)) {
                finish(false);
            } else if (cdm) {
                startByteTransfer(Phase::writeWait);
            } else {
                finish(false);  // the next start bit needs a quiet control channel first
            }
            break;
        case Phase::command: {
            const unsigned frames = mask_ != 0 ? 10u : 3u;
            if (++count_ == frames) {
                if (mask_ == 0 || ((mask_ >> id_) & 1u) != 0) {
                    commands_.push_back(command_);
                    if (chip_ != nullptr) {
                        chip_->command(*this, command_);
                    }
                }
                finish(false);  // the next start bit needs a quiet control channel first
            }
            break;
        }
        }
    }
    lastCdm_ = cdm;
    if (faults_.dropOutAfterFrames != 0 && --faults_.dropOutAfterFrames == 0) {
        faults_.silent = true;
    }
}

}  // namespace biss_sim
