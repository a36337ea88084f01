#pragma once
// An Intel HEX image: records built from blocks of bytes in one of three address variants,
// written as text, read back from a stream and turned back into blocks.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "files/IntelHexException.h"
#include "files/IntelHexRecord.h"

namespace fileFormat {

namespace intelHex {
// Start address to the bytes from there on.
using DataBlocks = std::map<uint32_t, std::vector<uint8_t>>;
}  // namespace intelHex

class IntelHex {
public:
    // No records, I32HEX, 16 bytes a record: what a file is read into.
    IntelHex() = default;
    // Throws std::overflow_error for an address the variant cannot reach, std::invalid_argument
    // for an unknown variant (once a base is needed) or a record length outside 1..255.
    IntelHex(const intelHex::DataBlocks& data, intelHex::IntelHexVariant variant, uint32_t recordLength);

    intelHex::IntelHexVariant variant() const { return variant_; }
    uint32_t recordLength() const { return recordLength_; }
    const std::vector<intelHex::Record>& records() const { return records_; }

    std::map<intelHex::RecordType, size_t> countRecordTypes() const;
    intelHex::IntelHexVariant identifyIntelHexVariant() const;
    // Blocks of consecutive bytes up to the end record; where records overlap the later
    // wins. Throws InvalidData for a base record without two bytes, an unknown record type or
    // a byte beyond 0xFFFFFFFF.
    intelHex::DataBlocks getData() const;
    size_t to_chars_size() const;

    // Records up to and including the end record or the end of the stream (a record cut off
    // there is dropped). Throws a ParsingError or InvalidChecksum and then leaves the image
    // as it was.
    friend std::istream& operator>>(std::istream& in, IntelHex& image);

private:
    intelHex::IntelHexVariant variant_ = intelHex::IntelHexVariant::I32HEX;
    uint32_t recordLength_ = 16;
    std::vector<intelHex::Record> records_;
};

template <typename CharT>
std::basic_string<CharT> to_basic_string(const IntelHex& image) {
    std::basic_string<CharT> text;
    text.reserve(image.to_chars_size());
    for (const intelHex::Record& record : image.records()) {
        intelHex::appendRecordText(text, record);
    }
    return text;
}

std::string to_string(const IntelHex& image);

}  // namespace fileFormat
