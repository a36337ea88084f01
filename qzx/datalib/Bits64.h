#pragma once
// Shifts and masks over 64 bits that are defined for every count: bits moved past
// either end are gone, so counts of 64 or more give 0 (or all ones for the mask).

#include <cstdint>

namespace datalib {

constexpr uint64_t lowMask64(uint32_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
constexpr uint64_t shiftLeft64(uint64_t value, uint32_t n) { return n >= 64 ? 0 : value << n; }
constexpr uint64_t shiftRight64(uint64_t value, uint32_t n) { return n >= 64 ? 0 : value >> n; }

}  // namespace datalib
