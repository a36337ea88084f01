#include "biss/connection/ByteCrc.h"

#include <string>

#include "foundation/BitVector.h"
#include "foundation/Crc.h"
#include "foundation/VxException.h"

namespace biss_2wq {

namespace {

constexpr uint32_t startValueBits = 16;
constexpr uint32_t resultBits = 16;

}  // namespace

uint32_t crcOfBytes(uint32_t polynomial, uint32_t startValue, const std::vector<uint8_t>& bytes) {
    if (polynomial < 2) {
        throw qarn::InvalidParameter(std::string("CRC length <= 0"));
    }
    const uint32_t width = qarn::crc::mostSignificantSetBit<uint32_t, 32>(polynomial) - 1;
    const auto count = static_cast<uint32_t>(bytes.size());
    BitVector data(count * 8);
    for (uint32_t i = 0; i < count; ++i) {
        data._setBits<uint8_t>((count - 1 - i) * 8, bytes[i], 8);
    }
    const BitVector crc =
        calculateCRC(BitVector::fromValue(polynomial, width + 1), data,
                     BitVector::fromValue(startValue & ((uint32_t{1} << startValueBits) - 1), width));
    return crc.get<uint32_t, 32>(0) & ((uint32_t{1} << resultBits) - 1);
}

}  // namespace biss_2wq
