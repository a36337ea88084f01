#pragma once
// One record of an Intel HEX image and its text form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/HexString.h"

namespace fileFormat::intelHex {

enum class IntelHexVariant : uint8_t { I08HEX = 0, I16HEX = 1, I32HEX = 2 };

enum class RecordType : uint8_t {
    Data = 0,
    EndOfFile = 1,
    ExtendedSegmentAddress = 2,
    StartSegmentAddress = 3,
    ExtendedLinearAddress = 4,
    StartLinearAddress = 5,
};

struct Record {
    uint8_t byteCount = 0;
    uint16_t address = 0;
    RecordType type = RecordType::Data;
    std::array<uint8_t, 256> data{};
    uint8_t checksum = 0;

    // A record of the given bytes with its checksum; count at most 255.
    static Record make(RecordType type, uint16_t address, const uint8_t* bytes, size_t count);
    // Two's complement of the 8-bit sum of all fields before it.
    uint8_t computeChecksum() const;
    // ':' + 2 x byteCount + 10 digits + CR LF.
    size_t textSize() const { return 2u * byteCount + 13u; }
};

// A character that is no hexadecimal digit (either case) throws InvalidHexChar.
uint8_t parseHexDigit(char c);

template <typename CharT>
void appendRecordText(std::basic_string<CharT>& text, const Record& record) {
    const size_t at = text.size();
    text.resize(at + record.textSize());
    CharT* out = &text[at];
    const auto put = [&out](uint8_t byte) {
        *out++ = qarn::HexUpperDigits<CharT>[byte >> 4];
        *out++ = qarn::HexUpperDigits<CharT>[byte & 0xFu];
    };
    *out++ = CharT(':');
    put(record.byteCount);
    put(static_cast<uint8_t>(record.address >> 8));
    put(static_cast<uint8_t>(record.address));
    put(static_cast<uint8_t>(record.type));
    for (size_t i = 0; i < record.byteCount; ++i) {
        put(record.data[i]);
    }
    put(record.checksum);
    *out++ = CharT('\r');
    *out = CharT('\n');
}

std::string to_string(const Record& record);

}  // namespace fileFormat::intelHex
