/*
 * Writes and reads lines of hexadecimal record files. The append functions add finished records
 * with line ends to a caller's string; on the way back HexLineReader delivers one line at a time
 * without its line end, which parseHexDataRecord or endsWithHexEndRecord can then examine. Writer
 * and parser share one checksum rule: all bytes of a record, checksum included, add up to 0 modulo
 * 256.
 */
#include "qzx/datalib/HexRecordLine.h"

#include <filesystem>
#include <system_error>

namespace datalib {

namespace {

void appendByte(std::string& text, uint8_t byte, const char* digits) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0xFu]);
}

// Two digits at position at; false when either is no hexadecimal digit.
bool byteAt(std::string_view line, size_t at, uint8_t& byte) {
    const int high = qarn::hexDigitValue(line[at]);
    const int low = qarn::hexDigitValue(line[at + 1]);
    if (high < 0 || low < 0) {
        return false;
    }
    byte = static_cast<uint8_t>(high * 16 + low);
    return true;
}

}  // namespace

void appendHexDataRecord(std::string& text, uint16_t address, const uint8_t* bytes, size_t count, const char* digits) {
    // The count field is one byte, so count must not exceed 255, or the record would announce
    // fewer bytes than it carries.
    const auto countByte = static_cast<uint8_t>(count);
    const auto addressHigh = static_cast<uint8_t>(address >> 8);
    const auto addressLow = static_cast<uint8_t>(address);
    uint8_t sum = static_cast<uint8_t>(countByte + addressHigh + addressLow);
    text.push_back(':');
    appendByte(text, countByte, digits);
    appendByte(text, addressHigh, digits);
    appendByte(text, addressLow, digits);
    text.append("00");
    for (size_t i = 0; i < count; ++i) {
        appendByte(text, bytes[i], digits);
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    // The negated sum completes the record to 0 modulo 256: one byte 0x20 at address 0x0010 sums
    // to 0x31, so the checksum is 0xCF. Type 00 adds nothing.
    appendByte(text, static_cast<uint8_t>(0u - sum), digits);
    text.append("\r\n");
}

void appendHexEndRecord(std::string& text) {
    text.append(kHexEndRecord);
    text.append("\r\n");
}

bool endsWithHexEndRecord(std::string_view line) {
    return line.size() >= kHexEndRecord.size() && line.substr(line.size() - kHexEndRecord.size()) == kHexEndRecord;
}

bool parseHexDataRecord(std::string_view line, HexDataRecord& record) {
    // ':' cc aaaa tt, the data, then two checksum digits.
    constexpr size_t headerLength = 9;
    uint8_t count = 0;
    uint8_t addressHigh = 0;
    uint8_t addressLow = 0;
    uint8_t type = 0;
    // The order matters: the length test guards the digit reads, and the count limit guards
    // record.bytes. A count of 16 needs 43 characters; extra ones are ignored.
    if (line.size() < headerLength || line[0] != ':' || !byteAt(line, 1, count) || !byteAt(line, 3, addressHigh) ||
        !byteAt(line, 5, addressLow) || !byteAt(line, 7, type) || type != 0 || count > kHexMaxRecordBytes ||
        line.size() < headerLength + 2u * count + 2u) {
        return false;
    }
    uint8_t sum = static_cast<uint8_t>(count + addressHigh + addressLow);
    for (size_t i = 0; i < count; ++i) {
        // A bad digit here leaves earlier bytes already overwritten, so the record is meaningful
        // only after true.
        if (!byteAt(line, headerLength + 2 * i, record.bytes[i])) {
            return false;
        }
        sum = static_cast<uint8_t>(sum + record.bytes[i]);
    }
    uint8_t checksum = 0;
    if (!byteAt(line, headerLength + 2u * count, checksum)) {
        return false;
    }
    record.count = count;
    record.address = static_cast<uint32_t>(addressHigh) << 8 | addressLow;
    // A wrong checksum is reported in the record and does not make the parse fail.
    record.checksumMatches = static_cast<uint8_t>(sum + checksum) == 0;
    return true;
}

HexLineReader::HexLineReader(const char* file) {
    const std::string name = file != nullptr ? file : "";
    std::error_code error;
    // Opening a directory as a stream can succeed on Linux, so it is ruled out beforehand.
    if (name.empty() || std::filesystem::is_directory(name, error)) {
        return;
    }
    in_.open(name, std::ios::binary);
    open_ = in_.is_open();
}

HexLineReader::Line HexLineReader::next(std::string& line) {
    if (!open_ || !std::getline(in_, line)) {
        return Line::eEND_OF_FILE;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line.size() > kHexMaxLineLength ? Line::eTOO_LONG : Line::eLINE;
}

}  // namespace datalib
