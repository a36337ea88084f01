// The EDS between a slave's register banks and the connection's image. No rollback either
// way: a failure leaves what was done before it.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "biss/connection/BissHandle.h"
#include "biss/eds/EdsDataBase.h"
#include "biss/eds/SimpleEDSconnector.h"
#include "foundation/VxException.h"

namespace biss_2wq {

namespace {

using biss::eds::DataBase;

constexpr uint32_t edsProtocol = 0;  // control communication
constexpr uint8_t edsStartBankRegister = 0x41;
// Registers 0 to 63 of the selected bank hold one part.
constexpr uint32_t partSize = 64;
constexpr uint64_t largestEdsLength = 4;
constexpr uint64_t largestBpLength = 3;

// 0 and 255 name no bank.
constexpr bool namesABank(uint64_t bank) { return bank != 0 && bank != 255; }

}  // namespace

// Follows a chain: register 0x41 names the bank of the common part, and BANK1 in that part names
// the bank of the BP part. The slave is left with the BP bank selected.
void BissHandle::ReadEdsFromSlave(uint32_t slave) {
    // front() is valid because ReadSlaveRegister throws rather than return an empty vector.
    const uint8_t startBank = ReadSlaveRegister(edsProtocol, slave, edsStartBankRegister, 1).front();
    if (!namesABank(startBank)) {
        throw qarn::EdsUndefined(std::string("Start Address not defined."));
    }
    try {
        // Kept in the configuration, where WriteEdsToSlave takes its start bank from.
        edsConfig.startBank.setValue(startBank);
    } catch (const std::exception&) {
        throw qarn::InvalidEds(std::string("Invalid Eds address."));
    }
    switchToBank(slave, startBank);
    // The part must be in the image before BANK1 is asked for, or the bank of the previous image
    // would be used.
    edsConnector->setPart(DataBase::common, ReadSlaveRegister(edsProtocol, slave, 0, partSize));
    const uint64_t bpBank = edsConnector->getParameter(DataBase::COMMON::BANK1);
    // With both banks equal, the common part would be read a second time as the BP part.
    if (!namesABank(bpBank) || bpBank == startBank) {
        throw qarn::InvalidEds(std::string("Invalid BP-Bank-Address."));
    }
    switchToBank(slave, static_cast<uint8_t>(bpBank));
    edsConnector->setPart(DataBase::bp, ReadSlaveRegister(edsProtocol, slave, 0, partSize));
}

// Every check on the image comes before the first write, so a rejected image leaves the slave's
// registers unchanged.
void BissHandle::WriteEdsToSlave(uint32_t slave) {
    const uint32_t startBank = edsConfig.startBank.get();
    if (!edsConfig.startBank.isValid() || !namesABank(startBank)) {
        throw qarn::InvalidEds("Address '" + std::to_string(startBank) + "' not valid.");
    }
    const uint64_t edsLength = edsConnector->getParameter(DataBase::COMMON::EDS_LEN);
    if (edsLength < 1 || edsLength > largestEdsLength) {
        throw qarn::InvalidEds(std::string("Invalid Eds-length."));
    }
    // Unlike the EDS length, which must be 1 to 4, a BP length of 0 is accepted.
    if (edsConnector->getParameter(DataBase::BP13::BP_LEN) > largestBpLength) {
        throw qarn::InvalidEds(std::string("Invalid BP-length."));
    }
    const uint64_t bpBank = edsConnector->getParameter(DataBase::COMMON::BANK1);
    if (!namesABank(bpBank) || bpBank == startBank) {
        throw qarn::InvalidEds(std::string("Invalid Bp-Bank-Address."));
    }
    const auto start = static_cast<uint8_t>(startBank);
    // The start bank goes in first and is not read back, whereas the two parts are verified byte
    // by byte. Each part is written at addresses from 0, so its bank has to be selected right
    // before it.
    WriteSlaveRegister(edsProtocol, slave, edsStartBankRegister, {start});
    switchToBank(slave, start);
    writeSlaveRegisterVerified(edsProtocol, slave, 0, edsConnector->getPart(DataBase::common));
    switchToBank(slave, static_cast<uint8_t>(bpBank));
    writeSlaveRegisterVerified(edsProtocol, slave, 0, edsConnector->getPart(DataBase::bp));
}

}  // namespace biss_2wq
