#include "biss/eds/SimpleEdsContainer.h"

#include <string>

#include "foundation/VxException.h"

namespace biss::eds {

namespace {

std::string bankMessage(const char* access, uint8_t bank) {
    return std::string(access) + " invalid Eds-Bank Address '" + std::to_string(bank) +
           "'! Only 0 (common-part) and 1 (bp-part) allowed.";
}

}  // namespace

void SimpleEdsContainer::setRegisterValue(const EdsAddress& address, uint8_t value) {
    switch (address.bank) {
        case 0:
            common_.setRegisterValue(address.reg, value);
            return;
        case 1:
            bp_.setRegisterValue(address.reg, value);
            return;
        default:
            throw qarn::InvalidAddress(bankMessage("Writing to", address.bank));
    }
}

uint8_t SimpleEdsContainer::getRegisterValue(const EdsAddress& address) const {
    switch (address.bank) {
        case 0:
            return common_.getRegisterValue(address.reg);
        case 1:
            return bp_.getRegisterValue(address.reg);
        default:
            throw qarn::InvalidAddress(bankMessage("Reading from", address.bank));
    }
}

}  // namespace biss::eds
