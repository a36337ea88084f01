#pragma once
// Lines of the Intel HEX register and parameter files: data records (type 00) with 16-bit
// addresses and the end record, CR LF line ends, at most 255 characters a line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/HexString.h"

namespace datalib {

inline constexpr std::string_view kHexEndRecord = ":00000001FF";
inline constexpr size_t kHexMaxLineLength = 255;
// More data bytes than this in one record are a format error: no reader holds them.
inline constexpr size_t kHexMaxRecordBytes = 16;

// Appends ':' count address "00" data checksum CR LF.
void appendHexDataRecord(std::string& text, uint16_t address, const uint8_t* bytes, size_t count,
                         const char* digits = qarn::HexUpperDigits<char>);
void appendHexEndRecord(std::string& text);

// The readers take a line whose last 11 characters are the end record as the end of the file.
bool endsWithHexEndRecord(std::string_view line);

struct HexDataRecord {
    uint32_t address = 0;
    uint32_t count = 0;
    std::array<uint8_t, kHexMaxRecordBytes> bytes{};
    bool checksumMatches = false;
};

// A data record: the mark, hexadecimal digits (either case) for all fields, type 00, at most 16
// bytes and the line long enough for them. False for anything else. Whether the checksum
// matches is reported apart, as the readers store a record's bytes before they test it.
bool parseHexDataRecord(std::string_view line, HexDataRecord& record);

// Reads lines without their CR LF (or LF) ends.
class HexLineReader {
public:
    // A null name counts as an empty one. A folder is no readable file.
    explicit HexLineReader(const char* file);
    bool isOpen() const { return open_; }

    enum class Line { eLINE, eTOO_LONG, eEND_OF_FILE };
    Line next(std::string& line);

private:
    std::ifstream in_;
    bool open_ = false;
};

}  // namespace datalib
