#pragma once
// The text listing of a BiSS master's configuration registers: 49 lines, each the register's
// address, its value and a description, ended by CR LF.

#include <cstdint>
#include <functional>
#include <string>

namespace biss_2wq {

inline constexpr uint32_t masterConfigListingLines = 49;

// Reads the registers through readRegister, one call each in listing order, and returns the
// listing; a failing read ends it.
std::string masterConfigListing(const std::function<uint32_t(uint8_t address)>& readRegister);

}  // namespace biss_2wq
