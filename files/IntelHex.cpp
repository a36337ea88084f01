#include "files/IntelHex.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <streambuf>

namespace fileFormat {

using intelHex::DataBlocks;
using intelHex::IntelHexVariant;
using intelHex::Record;
using intelHex::RecordType;

namespace {

constexpr uint32_t kMaxOffset = 0xFFFF;
constexpr uint64_t kMaxAddress = 0xFFFFFFFF;

// How far each variant reaches and how it moves its base.
struct VariantRule {
    IntelHexVariant variant;
    uint64_t maxAddress;
    RecordType baseRecord;
    unsigned int baseShift;  // base = (a >> shift) << shift
    const char* overflowText;
};

constexpr VariantRule kVariantRules[] = {
    {IntelHexVariant::I08HEX, 0xFFFF, RecordType::Data, 0,
     "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed size = 64KiB"},
    {IntelHexVariant::I16HEX, 0xFFFFF, RecordType::ExtendedSegmentAddress, 4,
     "IntelHex variant I16HEX don't support addresses > 0xFFFFF -> max allowed size = 1MiB"},
    {IntelHexVariant::I32HEX, kMaxAddress, RecordType::ExtendedLinearAddress, 16,
     "IntelHex variant I32HEX don't support addresses > 0xFFFFFFFF -> max allowed size = 4GiB"},
};

const VariantRule& ruleOf(IntelHexVariant variant) {
    const auto* rule = std::find_if(std::begin(kVariantRules), std::end(kVariantRules),
                                    [variant](const VariantRule& r) { return r.variant == variant; });
    if (rule == std::end(kVariantRules)) {
        throw std::invalid_argument("Unknown IntelHex variant");
    }
    return *rule;
}

// Writes bytes at start into the blocks, joining every block they reach or touch; where they
// overlap a block, they win.
void writeBytes(DataBlocks& blocks, uint64_t start, const uint8_t* bytes, size_t count) {
    auto target = blocks.upper_bound(static_cast<uint32_t>(start));
    if (target != blocks.begin() && std::prev(target)->first + uint64_t{std::prev(target)->second.size()} >= start) {
        --target;
    } else {
        target = blocks.emplace(static_cast<uint32_t>(start), std::vector<uint8_t>{}).first;
    }
    std::vector<uint8_t>& block = target->second;
    const auto offset = static_cast<size_t>(start - target->first);
    if (block.size() < offset + count) {
        block.resize(offset + count);
    }
    std::copy_n(bytes, count, block.begin() + static_cast<std::ptrdiff_t>(offset));

    uint64_t blockEnd = target->first + uint64_t{block.size()};
    for (auto next = std::next(target); next != blocks.end() && next->first <= blockEnd;) {
        const uint64_t nextEnd = next->first + uint64_t{next->second.size()};
        if (nextEnd > blockEnd) {
            block.insert(block.end(), next->second.begin() + static_cast<std::ptrdiff_t>(blockEnd - next->first),
                         next->second.end());
            blockEnd = nextEnd;
        }
        next = blocks.erase(next);
    }
}

uint32_t baseRecordValue(const Record& record) {
    if (record.byteCount != 2) {
        throw intelHex::InvalidData();
    }
    return uint32_t{record.data[0]} << 8 | record.data[1];
}

// Reads one record after its mark from the buffer; empty when the stream ends inside it.
class RecordReader {
public:
    explicit RecordReader(std::streambuf& buffer) : buffer_(buffer) {}

    bool atEnd() const { return ended_; }

    // The next character; false at the end of the stream.
    bool next(char& c) {
        const auto got = buffer_.sbumpc();
        if (std::streambuf::traits_type::eq_int_type(got, std::streambuf::traits_type::eof())) {
            ended_ = true;
            return false;
        }
        c = std::streambuf::traits_type::to_char_type(got);
        return true;
    }

    std::optional<Record> record() {
        Record record;
        uint8_t addressHigh = 0;
        uint8_t addressLow = 0;
        uint8_t type = 0;
        if (!byte(record.byteCount) || !byte(addressHigh) || !byte(addressLow) || !byte(type)) {
            return std::nullopt;
        }
        record.address = static_cast<uint16_t>(addressHigh << 8 | addressLow);
        record.type = static_cast<RecordType>(type);
        for (size_t i = 0; i < record.byteCount; ++i) {
            if (!byte(record.data[i])) {
                return std::nullopt;
            }
        }
        if (!byte(record.checksum)) {
            return std::nullopt;
        }
        lineEnd();
        if (record.computeChecksum() != record.checksum) {
            throw intelHex::InvalidChecksum();
        }
        return record;
    }

private:
    bool byte(uint8_t& value) {
        char high = 0;
        char low = 0;
        if (!next(high) || !next(low)) {
            return false;
        }
        value = static_cast<uint8_t>(intelHex::parseHexDigit(high) << 4 | intelHex::parseHexDigit(low));
        return true;
    }

    // LF or CR LF; the stream may also end right after the record.
    void lineEnd() {
        char c = 0;
        if (!next(c) || c == '\n') {
            return;
        }
        if (c != '\r' || (next(c) && c != '\n')) {
            throw intelHex::BadLineEnd();
        }
    }

    std::streambuf& buffer_;
    bool ended_ = false;
};

}  // namespace

IntelHex::IntelHex(const DataBlocks& data, IntelHexVariant variant, uint32_t recordLength)
    : variant_(variant), recordLength_(recordLength) {
    if (recordLength < 1 || recordLength > 255) {
        throw std::invalid_argument("IntelHex record length must be 1..255");
    }
    size_t total = 0;
    for (const auto& entry : data) {
        total += entry.second.size();
    }
    // A first guess: the data records, a base record per block and the end record.
    records_.reserve(total / recordLength + 2 * data.size() + 1);
    uint64_t base = 0;
    uint32_t start = 0;  // offset of the current record from the base
    uint32_t held = 0;
    std::array<uint8_t, 256> bytes{};
    const auto close = [&] {
        if (held != 0) {
            records_.push_back(Record::make(RecordType::Data, static_cast<uint16_t>(start), bytes.data(), held));
            start += held;
            held = 0;
        }
    };
    for (const auto& [key, block] : data) {
        for (size_t i = 0; i < block.size(); ++i) {
            const uint64_t address = uint64_t{key} + i;
            if (held == recordLength_) {
                close();
            }
            const uint64_t offset = uint64_t{start} + held;
            if (held == 0 || base + offset != address || offset > kMaxOffset) {
                close();
                // Overlapping blocks can step back below the base, so it may move down too.
                if (address < base || address - base > kMaxOffset) {
                    const VariantRule& rule = ruleOf(variant_);
                    if (address > rule.maxAddress) {
                        throw std::overflow_error(rule.overflowText);
                    }
                    const uint64_t upper = address >> rule.baseShift;
                    const uint8_t value[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
                    records_.push_back(Record::make(rule.baseRecord, 0, value, 2));
                    base = upper << rule.baseShift;
                }
                start = static_cast<uint32_t>(address - base);
            }
            bytes[held++] = block[i];
        }
    }
    close();
    records_.push_back(Record::make(RecordType::EndOfFile, 0, nullptr, 0));
}

std::map<RecordType, size_t> IntelHex::countRecordTypes() const {
    std::map<RecordType, size_t> counts;
    for (const Record& record : records_) {
        ++counts[record.type];
    }
    return counts;
}

IntelHexVariant IntelHex::identifyIntelHexVariant() const {
    const auto counts = countRecordTypes();
    const auto has = [&counts](RecordType type) { return counts.count(type) != 0; };
    if (has(RecordType::ExtendedLinearAddress) || has(RecordType::StartLinearAddress)) {
        return IntelHexVariant::I32HEX;
    }
    if (has(RecordType::ExtendedSegmentAddress) || has(RecordType::StartSegmentAddress)) {
        return IntelHexVariant::I16HEX;
    }
    return IntelHexVariant::I08HEX;
}

DataBlocks IntelHex::getData() const {
    DataBlocks blocks;
    uint64_t segment = 0;
    uint64_t upper = 0;
    for (const Record& record : records_) {
        switch (record.type) {
        case RecordType::Data: {
            const uint64_t address = upper * 0x10000 + segment * 16 + record.address;
            if (record.byteCount == 0) {
                break;
            }
            if (address + record.byteCount - 1 > kMaxAddress) {
                throw intelHex::InvalidData();
            }
            writeBytes(blocks, address, record.data.data(), record.byteCount);
            break;
        }
        case RecordType::EndOfFile:
            return blocks;
        case RecordType::ExtendedSegmentAddress:
            segment = baseRecordValue(record);
            break;
        case RecordType::ExtendedLinearAddress:
            upper = baseRecordValue(record);
            break;
        case RecordType::StartSegmentAddress:
        case RecordType::StartLinearAddress:
            break;
        default:
            throw intelHex::InvalidData();
        }
    }
    return blocks;
}

size_t IntelHex::to_chars_size() const {
    size_t size = 0;
    for (const Record& record : records_) {
        size += record.textSize();
    }
    return size;
}

std::istream& operator>>(std::istream& in, IntelHex& image) {
    // A stream already failed reads nothing; no whitespace is skipped.
    const std::istream::sentry ready(in, true);
    if (!ready || in.rdbuf() == nullptr) {
        in.setstate(std::ios::failbit);
        return in;
    }
    RecordReader reader(*in.rdbuf());
    std::vector<Record> records;
    char mark = 0;
    while (reader.next(mark)) {
        if (mark != ':') {
            throw intelHex::NoRecordMarkFound();
        }
        std::optional<Record> record = reader.record();
        if (!record) {
            break;
        }
        records.push_back(*record);
        if (record->type == RecordType::EndOfFile) {
            break;
        }
    }
    if (reader.atEnd()) {
        in.setstate(std::ios::eofbit);
    }
    image.variant_ = IntelHexVariant::I32HEX;
    image.recordLength_ = 16;
    image.records_ = std::move(records);
    return in;
}

std::string to_string(const IntelHex& image) {
    return to_basic_string<char>(image);
}

}  // namespace fileFormat
