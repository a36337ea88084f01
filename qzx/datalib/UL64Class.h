#pragma once
// An unsigned 64-bit value as two 32-bit words with its count of significant bits, offering
// bit fields, shifts and the decimal, hexadecimal and binary texts the device layers use.
//
// Arguments outside the documented ranges (shift counts, bits above 63, texts longer than
// 64 digits) treat every bit above 63 as 0; no operation has undefined behaviour.

#include <cstdint>
#include <string>
#include <string_view>

// Number format of the text operations. Other values are accepted: decimal for
// strValue2Str, an empty text for strGetValue.
enum FormatEnum : uint32_t {
    eFORMAT_DEC = 0,
    eFORMAT_HEX = 1,
    eFORMAT_BIN = 2,
};

class UL64Class {
public:
    UL64Class() { vSetValue(0u, 0u); }
    UL64Class(uint32_t high, uint32_t low) { vSetValue(high, low); }

    void vSetValue(uint32_t high, uint32_t low);
    void vSetValueH(uint32_t high) { vSetValue(high, ulLow); }
    void vSetValueL(uint32_t low) { vSetValue(ulHigh, low); }
    // Replaces the field msb..msb-width+1 (bits 0..msb when wider) by the value's lowest bits.
    void vSetValue(uint8_t msb, uint8_t width, const UL64Class& value);
    void vSetValue(uint8_t msb, uint8_t width, uint32_t value) { vSetValue(msb, width, UL64Class(0u, value)); }
    // Binary digits, the last one bit 0: '1' sets a bit, any other character clears it. Only
    // the last 64 characters count. Keeps the bit count.
    void vSetValue(std::string_view bits);

    void vGetValue(uint32_t* high, uint32_t* low) const;
    uint32_t ulGetValueH() const { return ulHigh; }
    uint32_t ulGetValueL() const { return ulLow; }
    uint32_t ulGetBitCount() const { return ulBitCnt; }

    // Modulo 2^64. A negative signed operand subtracts its magnitude.
    UL64Class operator+(int32_t value) const;
    UL64Class operator+(uint32_t value) const { return *this + UL64Class(0u, value); }
    UL64Class operator+(const UL64Class& other) const;
    UL64Class operator-(uint32_t value) const { return *this - UL64Class(0u, value); }
    UL64Class operator-(const UL64Class& other) const;

    // >>= recomputes the bit count, <<= keeps it. Counts of 0 or less change nothing; counts of
    // 64 or more give 0.
    UL64Class operator>>=(int32_t n);
    UL64Class operator<<=(int32_t n);

    uint32_t ulExtractData(uint8_t msb, uint8_t width) const { return ullExtractData(msb, width).ulLow; }
    UL64Class ullExtractData(uint8_t msb, uint8_t width) const;

    bool operator==(const UL64Class& other) const { return value() == other.value(); }
    bool operator!=(const UL64Class& other) const { return value() != other.value(); }
    bool operator<(const UL64Class& other) const { return value() < other.value(); }
    bool operator>(const UL64Class& other) const { return value() > other.value(); }
    bool operator==(uint32_t value) const { return ulHigh == 0 && ulLow == value; }
    bool operator!=(uint32_t value) const { return !(*this == value); }

    // These two format their arguments, not the object.
    static std::string strValue2Str(uint32_t value, FormatEnum format, uint32_t width);
    // Bits width-1..0 of (high, low), bit width-1 first when msbFirst; bits above 63 read 0.
    static std::string strBin2Str(uint32_t high, uint32_t low, uint8_t width, bool msbFirst);
    // Width 0 takes the bit count (binary) or its hexadecimal digit count.
    std::string strGetValue(FormatEnum format, int32_t width, bool msbFirst) const;

private:
    static UL64Class fromValue(uint64_t value) { return UL64Class(uint32_t(value >> 32), uint32_t(value)); }
    uint64_t value() const { return (uint64_t{ulHigh} << 32) | ulLow; }

    uint32_t ulHigh = 0;
    uint32_t ulLow = 0;
    uint32_t ulBitCnt = 1;
};
