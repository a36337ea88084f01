#pragma once
// The CRC a caller asks for over its own bytes, outside any frame.

#include <cstdint>
#include <vector>

namespace biss_2wq {

// CRC over bytes, the first the most significant, with the polynomial's top bit as its width w
// and the start value cut to w bits; no final exclusive-or. The low 16 bits of the result.
// A polynomial of 0 or 1 raises qarn::InvalidParameter "CRC length <= 0".
uint32_t crcOfBytes(uint32_t polynomial, uint32_t startValue, const std::vector<uint8_t>& bytes);

}  // namespace biss_2wq
