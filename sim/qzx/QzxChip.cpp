#include "sim/qzx/QzxChip.h"

#include <algorithm>

namespace sim::qzx {

namespace {

using biss_sim::Slave;

bool isStored(uint8_t address) {
    const auto& list = QzxEeprom::storedRegisters;
    return std::find(std::begin(list), std::end(list), address) != std::end(list);
}

}  // namespace

QzxChip::QzxChip(Slave& slave) : slave_(slave) {
    setVersion(defaultVersion);
    setStartMode(StartMode::biss);
}

std::shared_ptr<QzxChip> QzxChip::attachTo(Slave& slave) {
    std::shared_ptr<QzxChip> chip(new QzxChip(slave));
    slave.attachChip(chip);
    return chip;
}

void QzxChip::setFrameBits(bool a, bool b) {
    sensor_.a = a;
    sensor_.b = b;
}

void QzxChip::setStartMode(StartMode mode) {
    const uint8_t r20 = registerValue(interfaceRegister);
    setRegister(interfaceRegister,
                static_cast<uint8_t>(mode == StartMode::biss ? (r20 | bissBit) : (r20 & ~bissBit)));
}

void QzxChip::setRegister(uint8_t address, uint8_t value) {
    if (address < Slave::bankSize) {
        slave_.setBankRegister(0, address, value);
    } else {
        slave_.setRegisterValue(address, value);
    }
}

uint8_t QzxChip::registerValue(uint8_t address) const {
    return address < Slave::bankSize ? slave_.bankRegister(0, address) : slave_.registerValue(address);
}

std::vector<biss_sim::ChannelFrame> QzxChip::frameChannels(const Slave&) const {
    QzxFrameRegisters r;
    for (uint8_t a = 0; a < Slave::bankSize; ++a) {
        r.configuration[a] = registerValue(a);
    }
    r.scdRegister = registerValue(scdRegister);
    r.errors = registerValue(errorRegister);
    r.version = registerValue(versionRegister);
    return qzxFrame(r, sensor_);
}

bool QzxChip::answersControl(const Slave&) const { return answersControl(); }

uint8_t QzxChip::readRegister(Slave& slave, uint8_t address) {
    uint8_t value = slave.registerValue(address);
    if (address == statusCommandRegister && busyLeft_ != 0) {
        value |= busyBit;
        if (busyLeft_ != busyForever) {
            --busyLeft_;
        }
    }
    return value;
}

void QzxChip::writeRegister(Slave& slave, uint8_t address, uint8_t value) {
    if (address == errorRegister || address == versionRegister) {
        return;
    }
    if (address == statusCommandRegister) {
        chipCommand(value);
        return;
    }
    slave.setRegisterValue(address, value);
    if (storing_ && isStored(address)) {
        eeprom_.registers[address] = value;
    }
}

void QzxChip::command(Slave&, uint8_t) {
    // BiSS commands carry no meaning for this chip; the slave logs them.
}

void QzxChip::chipCommand(uint8_t command) {
    if (command > lastCommand) {
        return;
    }
    commandLog_.push_back(command);
    busyLeft_ = busyLength_;
    storing_ = command == storeCommand;
    if (storing_) {
        store();
    }
}

void QzxChip::store() {
    for (const uint8_t a : QzxEeprom::storedRegisters) {
        eeprom_.registers[a] = slave_.registerValue(a);
    }
    for (unsigned bank = 1; bank < Slave::bankCount; ++bank) {
        for (uint8_t i = 0; i < Slave::bankSize; ++i) {
            eeprom_.banks[bank][i] = slave_.bankRegister(static_cast<uint8_t>(bank), i);
        }
    }
    ++eeprom_.stores;
}

}  // namespace sim::qzx
