#include "files/IntelHexRecord.h"

#include <algorithm>

#include "files/IntelHexException.h"

namespace fileFormat::intelHex {

Record Record::make(RecordType type, uint16_t address, const uint8_t* bytes, size_t count) {
    Record record;
    record.byteCount = static_cast<uint8_t>(count);
    record.address = address;
    record.type = type;
    std::copy_n(bytes, record.byteCount, record.data.begin());
    record.checksum = record.computeChecksum();
    return record;
}

uint8_t Record::computeChecksum() const {
    unsigned int sum = byteCount + (address >> 8) + (address & 0xFFu) + static_cast<unsigned int>(type);
    for (size_t i = 0; i < byteCount; ++i) {
        sum += data[i];
    }
    return static_cast<uint8_t>(0u - sum);
}

uint8_t parseHexDigit(char c) {
    const int value = qarn::hexDigitValue(c);
    if (value < 0) {
        throw InvalidHexChar();
    }
    return static_cast<uint8_t>(value);
}

std::string to_string(const Record& record) {
    std::string text;
    text.reserve(record.textSize());
    appendRecordText(text, record);
    return text;
}

}  // namespace fileFormat::intelHex
