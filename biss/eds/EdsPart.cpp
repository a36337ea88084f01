#include "biss/eds/EdsPart.h"

#include <string>

#include "foundation/VxException.h"

namespace biss::eds {

namespace {

void checkAddress(uint8_t address) {
    if (address >= EdsPart::registerCount) {
        throw qarn::InvalidAddress("Invalid Eds Register Address." + std::to_string(address));
    }
}

}  // namespace

void EdsPart::setRegisterValue(const uint8_t& address, uint8_t value) {
    checkAddress(address);
    if (address == checkSumAddress) {
        return;
    }
    const uint8_t old = bytes_[address];
    bytes_[address] = value;
    bytes_[checkSumAddress] = static_cast<uint8_t>(bytes_[checkSumAddress] + value - old);
}

uint8_t EdsPart::getRegisterValue(const uint8_t& address) const {
    checkAddress(address);
    return bytes_[address];
}

}  // namespace biss::eds
