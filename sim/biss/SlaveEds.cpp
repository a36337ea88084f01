#include "sim/biss/SlaveEds.h"

namespace biss_sim {

namespace {

constexpr uint8_t scenarioBpBank = 2;

}  // namespace

void placeEds(Slave& slave, uint8_t startBank, const EdsBytes& eds) {
    slave.setRegisterValue(Slave::edsStartBankRegister, startBank);
    // The common part last: an EDS whose BANK1 names its own start bank keeps that part.
    const uint8_t bpBank = eds[edsBpBankOffset];
    for (unsigned i = 0; i < Slave::bankSize; ++i) {
        slave.setBankRegister(bpBank, static_cast<uint8_t>(i), eds[Slave::bankSize + i]);
    }
    for (unsigned i = 0; i < Slave::bankSize; ++i) {
        slave.setBankRegister(startBank, static_cast<uint8_t>(i), eds[i]);
    }
}

EdsBytes scenarioEds() {
    constexpr unsigned checksum = Slave::bankSize - 1;
    EdsBytes eds{};
    for (unsigned i = 0; i < checksum; ++i) {
        eds[i] = static_cast<uint8_t>(0x10 + i);
        eds[Slave::bankSize + i] = static_cast<uint8_t>(0x40 + i);
    }
    eds[edsBpBankOffset] = scenarioBpBank;
    for (const unsigned part : {0u, Slave::bankSize}) {
        uint8_t sum = 0;
        for (unsigned i = 0; i < checksum; ++i) {
            sum = static_cast<uint8_t>(sum + eds[part + i]);
        }
        eds[part + checksum] = sum;
    }
    return eds;
}

}  // namespace biss_sim
