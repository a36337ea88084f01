#include "biss/eds/EdsPart.h"

#include <numeric>
#include <string>

#include "foundation/VxException.h"

namespace biss::eds {

namespace {

void checkAddress(uint8_t address) {
    if (address >= EdsPart::registerCount) {
        throw qarn::InvalidAddress("Invalid Eds Register Address." + std::to_string(address));
    }
}

template <typename Iterator>
uint32_t sumOfAllButLast(Iterator begin, Iterator end) {
    return begin == end ? 0u : std::accumulate(begin, end - 1, uint32_t{0});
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

void EdsPart::replace(const std::array<uint8_t, registerCount>& bytes) {
    if (static_cast<uint8_t>(sumOfAllButLast(bytes.begin(), bytes.end())) != bytes[checkSumAddress]) {
        throw qarn::InvalidEdsCheckSum();
    }
    bytes_ = bytes;
}

uint32_t calculateChecksum(const EdsPart& part) { return sumOfAllButLast(part.data().begin(), part.data().end()); }

uint32_t calculateChecksum(const std::vector<uint8_t>& bytes) { return sumOfAllButLast(bytes.begin(), bytes.end()); }

}  // namespace biss::eds
