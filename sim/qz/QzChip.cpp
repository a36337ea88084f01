/*
 * Serves register accesses from one array and keeps the top eight registers in a second one that
 * survives a power cycle. A refused read is noted in readRegister() and takes effect when
 * answersControl() is next called.
 */
#include "sim/qz/QzChip.h"

namespace sim::qz {

namespace {

bool inEeprom(uint8_t address) { return address >= QzChip::eepromFirst && address < QzChip::registerCount; }

}  // namespace

std::shared_ptr<QzChip> QzChip::attachTo(biss_sim::Slave& slave) {
    std::shared_ptr<QzChip> chip(new QzChip());
    slave.attachChip(chip);
    return chip;
}

void QzChip::setStatusBits(bool error, bool warning) {
    sensor_.error = error;
    sensor_.warning = warning;
}

void QzChip::powerCycle() {
    for (uint8_t a = eepromFirst; a < registerCount; ++a) {
        registers_[a] = eeprom_[a];
    }
    storing_ = false;
}

std::vector<biss_sim::ChannelFrame> QzChip::frameChannels(const biss_sim::Slave&) const { return {frame().channel}; }

// The refusal lasts while the slave stays in control communication; the first call after that
// clears it, so this const method has to change refusing_.
bool QzChip::answersControl(const biss_sim::Slave& slave) const {
    refusing_ = refusing_ && slave.isInControlCommunication();
    return !refusing_;
}

uint8_t QzChip::readRegister(biss_sim::Slave&, uint8_t address) {
    // With nothing refused, the empty optional equals no address, so this also ends an earlier
    // refusal.
    refusing_ = refused_ == address;
    return registers_.at(address);
}

void QzChip::writeRegister(biss_sim::Slave&, uint8_t address, uint8_t value) {
    if (address == errorRegister || address == versionRegister) {
        return;
    }
    // The command is not kept in the register, so reads still give the setStatus() value. After a
    // 1, a write to 121 reaches both arrays; after a 0, only registers_.
    if (address == statusRegister) {
        storing_ = value == storeCommand;
        if (storing_) {
            for (uint8_t a = eepromFirst; a < registerCount; ++a) {
                eeprom_[a] = registers_[a];
            }
            ++stores_;
        }
        return;
    }
    registers_.at(address) = value;
    if (storing_ && inEeprom(address)) {
        eeprom_[address] = value;
    }
}

void QzChip::command(biss_sim::Slave&, uint8_t) {
    // BiSS commands carry no meaning for this chip; the slave logs them.
}

}  // namespace sim::qz
