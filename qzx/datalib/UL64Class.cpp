#include "qzx/datalib/UL64Class.h"

#include "foundation/Crc.h"
#include "foundation/HexString.h"
#include "qzx/datalib/Bits64.h"

using datalib::lowMask64;
using datalib::shiftLeft64;
using datalib::shiftRight64;

namespace {

// Bits covered by the field (msb, width): msb-width+1..msb, or 0..msb when the field is wider,
// cut at bit 63.
struct FieldBits {
    uint32_t lsb;
    uint64_t mask;  // unshifted: the field's bits from bit 0
};

FieldBits fieldBits(uint8_t msb, uint8_t width) {
    const uint32_t lsb = width > msb ? 0u : uint32_t{msb} - width + 1u;
    const uint32_t count = width > msb ? uint32_t{msb} + 1u : width;
    return {lsb, lowMask64(count)};
}

std::string padded(std::string text, uint32_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return text;
}

}  // namespace

void UL64Class::vSetValue(uint32_t high, uint32_t low) {
    ulHigh = high;
    ulLow = low;
    ulBitCnt = high != 0 ? 32u + qarn::crc::mostSignificantSetBit(high) : qarn::crc::mostSignificantSetBit(low);
}

void UL64Class::vSetValue(uint8_t msb, uint8_t width, const UL64Class& value) {
    const FieldBits field = fieldBits(msb, width);
    const uint64_t inserted = shiftLeft64(value.value() & lowMask64(width), field.lsb);
    const uint64_t mask = shiftLeft64(field.mask, field.lsb);
    const uint64_t result = (this->value() & ~mask) | (inserted & mask);
    vSetValue(uint32_t(result >> 32), uint32_t(result));
}

void UL64Class::vSetValue(std::string_view bits) {
    const size_t used = bits.size() < 64 ? bits.size() : 64;
    uint64_t result = 0;
    for (size_t bit = 0; bit < used; ++bit) {
        if (bits[bits.size() - 1 - bit] == '1') {
            result |= uint64_t{1} << bit;
        }
    }
    ulHigh = uint32_t(result >> 32);
    ulLow = uint32_t(result);
}

void UL64Class::vGetValue(uint32_t* high, uint32_t* low) const {
    *high = ulHigh;
    *low = ulLow;
}

UL64Class UL64Class::operator+(int32_t value) const {
    if (value > 0) {
        return *this + static_cast<uint32_t>(value);
    }
    // The magnitude as an unsigned word, so that -2^31 subtracts 2^31.
    return *this - (0u - static_cast<uint32_t>(value));
}

UL64Class UL64Class::operator+(const UL64Class& other) const { return fromValue(value() + other.value()); }

UL64Class UL64Class::operator-(const UL64Class& other) const { return fromValue(value() - other.value()); }

UL64Class UL64Class::operator>>=(int32_t n) {
    const uint64_t result = n <= 0 ? value() : shiftRight64(value(), static_cast<uint32_t>(n));
    vSetValue(uint32_t(result >> 32), uint32_t(result));
    return *this;
}

UL64Class UL64Class::operator<<=(int32_t n) {
    if (n > 0) {
        const uint64_t result = shiftLeft64(value(), static_cast<uint32_t>(n));
        ulHigh = uint32_t(result >> 32);
        ulLow = uint32_t(result);
    }
    return *this;
}

UL64Class UL64Class::ullExtractData(uint8_t msb, uint8_t width) const {
    const FieldBits field = fieldBits(msb, width);
    return fromValue(shiftRight64(value(), field.lsb) & field.mask);
}

std::string UL64Class::strValue2Str(uint32_t value, FormatEnum format, uint32_t width) {
    return padded(format == eFORMAT_HEX ? qarn::to_hex_string(value, 1) : std::to_string(value), width);
}

std::string UL64Class::strBin2Str(uint32_t high, uint32_t low, uint8_t width, bool msbFirst) {
    const uint64_t bits = (uint64_t{high} << 32) | low;
    std::string text(width, '0');
    for (uint32_t bit = 0; bit < width; ++bit) {
        if (shiftRight64(bits, bit) & 1u) {
            text[msbFirst ? width - 1u - bit : bit] = '1';
        }
    }
    return text;
}

std::string UL64Class::strGetValue(FormatEnum format, int32_t width, bool msbFirst) const {
    int32_t w = width;
    if (w == 0) {
        w = static_cast<int32_t>(format == eFORMAT_BIN ? ulBitCnt : (ulBitCnt + 3u) / 4u);
    }
    switch (format) {
        case eFORMAT_DEC:
            return std::to_string(ulLow);
        case eFORMAT_HEX:
            if (w > 8) {
                return padded(qarn::to_hex_string(ulHigh, 1), static_cast<uint32_t>(w - 8)) +
                       qarn::to_hex_string(ulLow, 8);
            }
            return padded(qarn::to_hex_string(ulLow, 1), w > 0 ? static_cast<uint32_t>(w) : 0u);
        case eFORMAT_BIN:
            return strBin2Str(ulHigh, ulLow, static_cast<uint8_t>(w), msbFirst);
        default:
            return {};
    }
}
