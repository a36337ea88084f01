#include "biss/eds/SimpleEdsContainer.h"

#include <string>

#include "foundation/VxException.h"

namespace biss::eds {

namespace {

constexpr uint32_t bankSize = EdsPart::registerCount;
constexpr uint32_t bankCount = 2;

[[noreturn]] void refuseBank(EdsAccess access, uint32_t bank) {
    const char* const verb = access == EdsAccess::writing ? "Writing to" : "Reading from";
    throw qarn::InvalidAddress(std::string(verb) + " invalid Eds-Bank Address '" + std::to_string(bank) +
                               "'! Only 0 (common-part) and 1 (bp-part) allowed.");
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
            refuseBank(EdsAccess::writing, address.bank);
    }
}

uint8_t SimpleEdsContainer::getRegisterValue(const EdsAddress& address) const {
    switch (address.bank) {
        case 0:
            return common_.getRegisterValue(address.reg);
        case 1:
            return bp_.getRegisterValue(address.reg);
        default:
            refuseBank(EdsAccess::reading, address.bank);
    }
}

EdsAddress edsAddressOf(uint32_t linearAddress, EdsAccess access) {
    const uint32_t bank = linearAddress / bankSize;
    if (bank >= bankCount) {
        refuseBank(access, bank);
    }
    return {static_cast<uint8_t>(bank), static_cast<uint8_t>(linearAddress % bankSize)};
}

}  // namespace biss::eds
