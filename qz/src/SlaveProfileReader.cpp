/*
 * Finds a slave in an XML profile by matching single lines against wildcard patterns, and stores
 * what it finds in the detected-slave table, the text tables and the content lists. Each parse
 * makes one Read that walks through the lines: the layout function finds the opening, devices()
 * alternates between searching and entering a device, and deviceEntry() tests the identifiers
 * before the body handlers store lengths, CRC data and labels. Handlers cut the current line as
 * they go, so later tests see only the rest. A read that ends early keeps the values stored until
 * then.
 */
#include "qz/src/SlaveProfileReader.h"

#include <string>

#include "qzx/datalib/Bits64.h"

namespace {

// Line patterns and literal pieces; those with the quote are named after what they mark.
struct Literals {
    const wxString opening = wxS("*<BiSS-Identifier*>*");
    const wxString closing = wxS("*</BiSS-Identifier>*");
    const wxString profile = wxS("*<Profile>*");
    const wxString manufacturer = wxS("*<Manufacturer Id=*>*");
    const wxString manufacturerEnd = wxS("*</Manufacturer>*");
    const wxString plainLabel = wxS("*<Label>*");
    const wxString device = wxS("*<Device>*");
    const wxString deviceEnd = wxS("*</Device>*");
    // Without the last asterisk this fits only a line that ends with the tag.
    const wxString deviceEndOfLine = wxS("*</Device>");
    const wxString identifier = wxS("*<Id*>*");
    const wxString length = wxS("*<Length*>*");
    const wxString label = wxS("*<Label*>*");
    const wxString scds = wxS("*<SCDS>*");
    const wxString scdsEnd = wxS("*</SCDS>*");
    const wxString sens = wxS("*<Sens*>*");
    const wxString sensEnd = wxS("*</Sens>*");
    const wxString reg = wxS("*<Reg>*");
    const wxString regEnd = wxS("*</Reg>*");
    const wxString statusLabel = wxS("*ST*");

    const wxString rangeMarker = wxS("Range=\"");
    const wxString posMarker = wxS("Pos=\"");
    const wxString offsetMarker = wxS("Offset=\"");
    const wxString unitMarker = wxS("Unit=\"");
    const wxString exclude = wxS("*type=\"exclude\"*");
    const wxString unused = wxS("*type=\"unused\"*");
    const wxString zero = wxS("*type=\"zero\"*");
    const wxString incremental = wxS("*type=\"incremental\"*");
    const wxString decremental = wxS("*type=\"decremental\"*");
    const wxString idSource = wxS("*source=\"id\"*");
    const wxString appendSource = wxS("*source=\"append_id\"*");

    const wxString commentStart = wxS("<!--");
    const wxString quote = wxS("\"");
    const wxString colon = wxS(":");
    const wxString greater = wxS(">");
    const wxString less = wxS("<");
    const wxString openParen = wxS("(");
    const wxString closeParen = wxS(")");
    const wxString idEnd = wxS("</Id>");
    const wxString lengthEnd = wxS("</Length>");
    const wxString labelEnd = wxS("</Label>");
    const wxString crcPoly = wxS("<CrcPoly>");
    const wxString crcPolyEnd = wxS("</CrcPoly>");
    const wxString invCrc = wxS("<InvCrc>");
    const wxString invCrcEnd = wxS("</InvCrc>");
    const wxString bissMod = wxS("<Bissmod>");
    const wxString bissModEnd = wxS("</Bissmod>");
    const wxString idUsed = wxS("<IdUsed>");
    const wxString idUsedEnd = wxS("</IdUsed>");
    const wxString crcAddress = wxS("<CrcPoly Adr=");
    const wxString labelAddress = wxS("<Label Adr=");
    const wxString hexPrefix = wxS("0x");
    const wxString binaryPrefix = wxS("0b");
};

// Built at the first call and shared by later reads, so the strings are not converted again for
// each file.
const Literals& literals() {
    static const Literals l;
    return l;
}

constexpr uint32_t kProfileIdBits = 16;
constexpr uint32_t kDeviceIdBits = 48;
constexpr uint32_t kManufacturerByte = 6;

// Detected-slave items and settings that the readers write.
constexpr uint32_t kItemLength = 0;
constexpr uint32_t kItemCrcPolynomial = 1;
constexpr uint32_t kItemCrcInverted = 2;
constexpr uint32_t kItemControlProtocol = 4;
constexpr uint32_t kItemIdCount = 6;
constexpr uint32_t kMovedItems[] = {kItemLength, kItemCrcPolynomial, kItemCrcInverted, kItemControlProtocol,
                                    kItemIdCount};

// A missing required piece or a bad binary digit ends the read with false.
struct ReadFailed {};

// eREJECTS is a condition that holds on a line marked as an exclusion; an exclusion that does not
// hold is a plain eFAILS.
enum class IdCondition { eHOLDS, eFAILS, eREJECTS };
enum class SearchStop { eDEVICE, eLAST_LINE, eCLOSING_LINE };
// The last two differ in what reached the end of the file: a search that found no further device,
// or a device entry, after which found_ tells whether it was a match.
enum class DevicesEnd { eCLOSING_LINE, eSEARCH_AT_LAST_LINE, eAFTER_DEVICE_AT_LAST_LINE };

// Callers treat -1 differently: leadingNumber stops there, the identifier comparisons take the
// character as 0.
int hexValue(wxUniChar c) {
    const wxUniChar::value_type v = c.GetValue();
    if (v >= '0' && v <= '9') {
        return static_cast<int>(v - '0');
    }
    if (v >= 'a' && v <= 'f') {
        return static_cast<int>(v - 'a' + 10);
    }
    if (v >= 'A' && v <= 'F') {
        return static_cast<int>(v - 'A' + 10);
    }
    return -1;
}

// The longest leading run of digits in the base, after blanks and a sign; 0 for none. Never
// fails; a run past 32 bits stays at the largest value.
uint32_t leadingNumber(const wxString& text, uint32_t base) {
    size_t i = 0;
    const size_t n = text.length();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = hexValue(text[i]);
        if (d < 0 || static_cast<uint32_t>(d) >= base) {
            break;
        }
        value = value * base + static_cast<uint32_t>(d);
        // Holding the value at the limit after each digit keeps the next multiplication within 64
        // bits, however long the run is.
        if (value > 0xFFFFFFFFu) {
            value = 0xFFFFFFFFu;
        }
    }
    const auto result = static_cast<uint32_t>(value);
    // A minus sign wraps in 32 bits: "-1" gives 0xFFFFFFFF.
    return negative ? 0u - result : result;
}

uint32_t decimalValue(const wxString& text) { return leadingNumber(text, 10); }

// The text from..to (exclusive); empty when to lies before from.
wxString between(const wxString& text, size_t from, size_t to) {
    return to > from && from < text.length() ? text.Mid(from, to - from) : wxString();
}

// count bits of a W-bit identifier from bit msb downward; identifier bit b lies in byte
// (W - 1 - b) / 8 at bit b mod 8. 0 for a field that leaves the identifier.
uint8_t extractIdField(const uint8_t (&idValues)[8], uint32_t width, uint32_t msb, uint32_t count) {
    // With width 16, msb 11 and count 4, bits 11 to 8 are the low half of byte 0, so 0x5A there
    // gives 0xA. The check also keeps msb - i from going below zero. A field longer than eight
    // bits returns its lowest eight.
    if (msb >= width || count > msb + 1) {
        return 0;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = msb - i;
        value = (value << 1) | ((idValues[(width - 1 - b) / 8] >> (b % 8)) & 1u);
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

uint8_t SlaveProfileReader::ucExtractIdField(const uint8_t (&idValues)[8], uint32_t msb, uint32_t count) {
    return extractIdField(idValues, kProfileIdBits, msb, count);
}

// True means failure. Works from the last character to the first, so "101" adds 1 and 4 to give 5.
// A digit from 2 to 9 fails; any other character except 1 takes up a bit position with the value
// 0.
bool SlaveProfileReader::bBinaryTextToValue(const wxString& text, uint32_t& value) {
    value = 0;
    uint32_t shift = 0;
    for (size_t i = text.length(); i-- > 0; ++shift) {
        const wxUniChar::value_type c = text[i].GetValue();
        if (c >= '2' && c <= '9') {
            return true;
        }
        if (c == '1') {
            value += static_cast<uint32_t>(datalib::shiftLeft64(1, shift));
        }
    }
    return false;
}

// True means failure, which only a bad binary digit causes. "0x1F" gives 31, "0b101" gives 5 and
// "12ab" gives 12. The prefixes are case-sensitive: "0X10" is read as decimal and gives 0.
bool SlaveProfileReader::bParseUnsignedText(const wxString& text, uint32_t& value) {
    const Literals& l = literals();
    if (text.StartsWith(l.hexPrefix)) {
        value = leadingNumber(text.Mid(2), 16);
        return false;
    }
    if (text.StartsWith(l.binaryPrefix)) {
        return bBinaryTextToValue(text.Mid(2), value);
    }
    value = decimalValue(text);
    return false;
}

// The state of one file read and its steps.
class SlaveProfileReader::Read {
public:
    // Keeps references to the reader's stores, the identifier and the file, so it must not outlive
    // the parse call that makes it.
    Read(SlaveProfileReader& owner, uint8_t slave, const uint8_t (&idValues)[8], const wxTextFile& file,
         bool deviceLayout)
        : config_(owner.config_),
          texts_(owner.texts_),
          lists_(owner.lists_),
          file_(file),
          lines_(file.GetLineCount()),
          slave_(slave),
          ids_(idValues),
          deviceLayout_(deviceLayout),
          idBits_(deviceLayout ? kDeviceIdBits : kProfileIdBits) {}

    bool profileLayout();
    bool deviceLayout();

private:
    // Lines.
    void next();
    // True for an empty file as well, which ends the reading loops there.
    bool isLast() const { return line_ + 1 >= lines_; }
    bool matches(const wxString& pattern) const { return text_.Matches(pattern); }
    size_t find(const wxString& piece) const { return text_.find(piece); }
    size_t require(const wxString& piece) const;
    // Cutting behind an opening quote makes the next quote found the closing one of the same
    // attribute.
    void cutAfter(size_t at, size_t length) { text_ = text_.Mid(at + length); }
    bool findOpeningLine();

    // Elements.
    IdCondition identifierCondition();
    bool compareHex(size_t from, size_t to, uint32_t p, uint32_t n) const;
    bool compareBinary(size_t from, size_t to, uint32_t p) const;
    // Takes the bits of the Range on the identifier line evaluated last, or the identifier's
    // lowest eight bits when that line had no Range.
    uint8_t idField() const { return extractIdField(ids_, idBits_, lastRangeMsb_, lastBitCount_); }
    uint32_t valueBetween(size_t from, size_t to) const;
    void lengthElement(uint32_t slot);
    void contentLabel(uint32_t list);
    void deviceNameLabel();
    void crcPolynomial(uint32_t slot);
    void profileDataBlock();
    void deviceDataBlock();
    void registerBlock();
    void registerAddress();

    // Devices.
    SearchStop deviceSearch();
    bool identifierLines();
    void skipDevice();
    void deviceEntry();
    void bodyLine();
    DevicesEnd devices();

    // The highest sensor sits in the slave's own row and sensor 0 in the last one: for slave 2
    // with highest sensor 3, sensor 3 has row 2 and sensor 0 has row 5.
    uint32_t slot() const { return slave_ + highestSensor_ - currentSensor_; }
    uint32_t item(uint32_t row, uint32_t item) const;
    void setItem(uint32_t row, uint32_t item, uint32_t value) {
        config_.eSetSlaveValue(row, item, value, BissConfigClass::kDetectedSlaveTable);
    }
    void setProtocol(uint32_t value) { config_.eSetSetting(BissConfigClass::kSettingProtocol, value); }
    void moveSensorRows(uint32_t by);
    void clearLists();
    void setDeviceNamePart(const std::string& text, uint8_t part) {
        texts_.vSetSlaveLabel(slave_, SlaveTextTables::kDevice, text, part, SlaveTextTables::kDetectedTable);
    }

    BissConfigClass& config_;
    SlaveTextTables& texts_;
    ScdContentXmlLists& lists_;
    const wxTextFile& file_;
    const size_t lines_;
    const uint32_t slave_;
    const uint8_t (&ids_)[8];
    const bool deviceLayout_;
    const uint32_t idBits_;

    size_t line_ = 0;
    wxString text_;
    // Number of device elements that are open around the current line. It is raised by
    // deviceSearch and lowered at closing lines and for devices that do not match; a body is read
    // only while it is above 0.
    int32_t level_ = 0;
    // Bits added or set by the last length element, not the row's total; contentLabel places its
    // content with it.
    uint32_t currentLength_ = 0;
    uint32_t lastRangeMsb_ = 0;
    uint32_t lastBitCount_ = 0;
    uint32_t highestSensor_ = 0;
    uint32_t currentSensor_ = 0;
    // Last length taken from the identifier; the device layout appends it to names.
    uint32_t idLengthValue_ = 0;
    // Set when the closing line of a device being read is reached, and cleared when the reading of
    // a body starts.
    bool found_ = false;
    ScdContentXmlClass content_;
};

// Moves to the next line that has text. The index advances before the line is fetched, so the
// file's first line is not looked at. Past the end the text becomes empty, which none of the
// patterns fits.
void SlaveProfileReader::Read::next() {
    const Literals& l = literals();
    for (;;) {
        if (line_ + 1 >= lines_) {
            line_ = lines_ > 0 ? lines_ - 1 : 0;
            text_.clear();
            return;
        }
        ++line_;
        text_ = file_.GetLine(line_);
        // Everything from the comment mark to the line's end is dropped, so an element has to
        // stand in front of a comment on its line.
        const size_t comment = text_.find(l.commentStart);
        if (comment != wxString::npos) {
            text_.Truncate(comment);
        }
        text_.Trim(true);
        if (!text_.empty()) {
            return;
        }
    }
}

size_t SlaveProfileReader::Read::require(const wxString& piece) const {
    const size_t at = text_.find(piece);
    if (at == wxString::npos) {
        throw ReadFailed{};
    }
    return at;
}

// An opening tag on the last line counts as not found, since nothing can follow it.
bool SlaveProfileReader::Read::findOpeningLine() {
    do {
        next();
    } while (!matches(literals().opening) && !isLast());
    return !isLast();
}

uint32_t SlaveProfileReader::Read::item(uint32_t row, uint32_t which) const {
    uint32_t value = 0;
    config_.eGetSlaveValue(row, which, &value, BissConfigClass::kDetectedSlaveTable);
    return value;
}

void SlaveProfileReader::Read::clearLists() {
    for (auto& list : lists_) {
        list.clear();
    }
}

// Only a bad binary digit throws here; empty text gives 0.
uint32_t SlaveProfileReader::Read::valueBetween(size_t from, size_t to) const {
    uint32_t value = 0;
    if (bParseUnsignedText(between(text_, from, to), value)) {
        throw ReadFailed{};
    }
    return value;
}

// Works with p, the first compared bit counted from the identifier's top, and n, the number of
// bits. In a 16-bit identifier, Range="11:8" gives p = 4 and n = 4; without a Range the whole
// identifier is meant.
IdCondition SlaveProfileReader::Read::identifierCondition() {
    const Literals& l = literals();
    uint32_t p = 0;
    uint32_t n = idBits_;
    bool inside = true;
    const size_t range = find(l.rangeMarker);
    if (range != wxString::npos) {
        const size_t colon = require(l.colon);
        const uint32_t msb = decimalValue(between(text_, range + l.rangeMarker.length(), colon));
        // The text now begins with the colon, so the lower bound starts at index 1 and the next
        // quote is the one that closes the attribute.
        text_ = text_.Mid(colon);
        const size_t quote = require(l.quote);
        const uint32_t lsb = decimalValue(between(text_, 1, quote));
        // A Range that leaves the identifier compares nothing: the condition fails.
        inside = msb < idBits_ && lsb <= msb;
        // For an msb outside the identifier this wraps, but inside is false then and p is not
        // used.
        p = idBits_ - 1 - msb;
        n = static_cast<uint8_t>(idBits_ - lsb - p);
        lastRangeMsb_ = msb;
    } else {
        lastRangeMsb_ = idBits_ - 1;
    }
    lastBitCount_ = n;

    const size_t gt = require(l.greater);
    const size_t end = require(l.idEnd);
    // A value without a 0x or 0b prefix compares nothing, so the condition holds whenever the
    // Range fits. Behind a prefix the digits start at gt + 3.
    bool holds = inside;
    const wxString prefix = text_.Mid(gt + 1, 2);
    if (holds && prefix == l.hexPrefix) {
        holds = compareHex(gt + 3, end, p, n);
    } else if (holds && prefix == l.binaryPrefix) {
        holds = compareBinary(gt + 3, end, p);
    }
    if (!holds) {
        return IdCondition::eFAILS;
    }
    // After a Range the text in front of its colon is gone, so the type attribute is seen only
    // when it follows the Range.
    return matches(l.exclude) ? IdCondition::eREJECTS : IdCondition::eHOLDS;
}

// Digit by digit; the first digit carries n mod 4 bits when that is not 0. Bits beyond the
// identifier fail the condition, so nothing outside its bytes is read.
bool SlaveProfileReader::Read::compareHex(size_t from, size_t to, uint32_t p, uint32_t n) const {
    for (size_t i = from; i < to && i < text_.length(); ++i) {
        const int digit = hexValue(text_[i]);
        const uint32_t d = digit < 0 ? 0u : static_cast<uint32_t>(digit);
        uint32_t k = i == from && n % 4 != 0 ? n % 4 : 4;
        if (p >= idBits_) {
            return false;
        }
        const uint8_t byte = ids_[p / 8];
        const uint32_t nibble = p % 8 < 4 ? byte >> 4 : byte & 0xFu;
        while (k > 0) {
            ++p;
            --k;
            if (((nibble >> k) & 1u) != ((d >> k) & 1u)) {
                return false;
            }
        }
    }
    return true;
}

// One character per bit; "-" matches any bit, any other character compares its lowest bit.
bool SlaveProfileReader::Read::compareBinary(size_t from, size_t to, uint32_t p) const {
    for (size_t i = from; i < to && i < text_.length(); ++i) {
        const uint32_t at = p++;
        // Tested before the length check, so dashes beyond the identifier do not fail the
        // condition.
        if (text_[i] == '-') {
            continue;
        }
        if (at >= idBits_) {
            return false;
        }
        const int digit = hexValue(text_[i]);
        const uint32_t wanted = digit < 0 ? 0u : static_cast<uint32_t>(digit) & 1u;
        // Position 0 is the top bit of byte 0, and position 9 is bit 6 of byte 1.
        if (((ids_[at / 8] >> (7 - at % 8)) & 1u) != wanted) {
            return false;
        }
    }
    return true;
}

// A plain length replaces the row's length, an incremental one adds to it and a decremental one
// takes away. With 12 stored, an incremental 8 gives 20 and a current length of 8; a decremental 5
// after that gives 15 and 3.
void SlaveProfileReader::Read::lengthElement(uint32_t slot) {
    const Literals& l = literals();
    // No element of the profile layout gives the protocol or the CRC inversion, so fixed values
    // are set with each length.
    if (!deviceLayout_) {
        setProtocol(0);
        setItem(slot, kItemCrcInverted, 1);
    }
    const size_t gt = require(l.greater);
    const size_t end = require(l.lengthEnd);
    uint32_t v = valueBetween(gt + 1, end);
    // The written value has been parsed already, so it has to be readable even though the
    // identifier's bits replace it.
    if (matches(l.idSource)) {
        v = idField();
        idLengthValue_ = v;
    }
    const uint32_t stored = item(slot, kItemLength);
    if (matches(l.incremental)) {
        setItem(slot, kItemLength, stored + v);
        currentLength_ = v;
    } else if (matches(l.decremental)) {
        // Taking away more than is stored stops at 0, and the current length becomes what was
        // left.
        if (stored < v) {
            currentLength_ = stored;
            setItem(slot, kItemLength, 0);
        } else {
            currentLength_ -= v;
            setItem(slot, kItemLength, stored - v);
        }
    } else {
        currentLength_ = v;
        setItem(slot, kItemLength, v);
    }
}

// Reads the attributes by cutting the line behind each one found, so they have to come in the
// order Pos, Offset, Unit, with the type behind Pos. What remains after the tag's end is the label
// text, either "name(msb:lsb)" or a bare name whose bits follow from the current length.
void SlaveProfileReader::Read::contentLabel(uint32_t list) {
    const Literals& l = literals();
    uint32_t position = 0;
    size_t at = find(l.posMarker);
    if (at != wxString::npos) {
        cutAfter(at, l.posMarker.length());
        position = decimalValue(text_.Left(require(l.quote))) & 0xFFu;
    }
    if (deviceLayout_) {
        content_.bZero = matches(l.zero);
        // A content of leading zeros is marked unused as well, so a test of bUnused alone covers
        // both kinds.
        content_.bUnused = matches(l.unused) || content_.bZero;
    } else {
        content_.bUnused = matches(l.unused);
    }
    content_.ulOffset = 0;
    at = find(l.offsetMarker);
    if (at != wxString::npos) {
        cutAfter(at, l.offsetMarker.length());
        content_.ulOffset = decimalValue(text_.Left(require(l.quote)));
    }
    wxString unit;
    at = find(l.unitMarker);
    if (at != wxString::npos) {
        cutAfter(at, l.unitMarker.length());
        unit = text_.Left(require(l.quote));
    }
    content_.strUnit = unit.utf8_string();
    cutAfter(require(l.greater), 1);

    std::vector<ScdContentXmlClass>& entries = lists_[list];
    // "ANGLE(17:4)" gives the label ANGLE with msb 17 and lsb 4.
    const size_t paren = find(l.openParen);
    if (paren != wxString::npos) {
        const wxString name = text_.Left(paren);
        content_.strLabel = name.utf8_string();
        const size_t colon = require(l.colon);
        content_.ulMsb = decimalValue(between(text_, paren + 1, colon));
        const size_t close = require(l.closeParen);
        content_.ulLsb = decimalValue(between(text_, colon + 1, close));
        if (!deviceLayout_ && name.Matches(l.statusLabel)) {
            // The low five bits of identifier byte 1 are the exponent: 12 gives a range of 4096.
            // The mask keeps the shift below 32.
            content_.ulRange = 1u << (ids_[1] & 0x1Fu);
        }
    } else {
        const wxString name = text_.Left(require(l.less));
        content_.strLabel = content_.bUnused && name.empty() ? std::string("unused") : name.utf8_string();
        // The same label again at the same position extends the entry: an msb of 11 and a further
        // length of 8 give 19, with the lsb unchanged. This pairs with incremental lengths.
        if (position < entries.size() && entries[position].strLabel == content_.strLabel) {
            content_.ulMsb = entries[position].ulMsb + currentLength_;
            content_.ulLsb = entries[position].ulLsb;
        } else {
            content_.ulMsb = currentLength_ - 1;
            content_.ulLsb = 0;
        }
    }
    if (entries.size() <= position) {
        // Positions skipped so far get default entries: with one entry present and position 3,
        // entries 1 and 2 are fillers and the new one lands at index 3.
        entries.resize(position);
        entries.push_back(content_);
    } else {
        entries[position] = content_;
    }
}

// Stores one numbered part of the device name, part 0 when no Pos is given. With the append source
// a number joins the text, so "AB" and 12 give "AB12".
void SlaveProfileReader::Read::deviceNameLabel() {
    const Literals& l = literals();
    uint8_t part = 0;
    const size_t at = find(l.posMarker);
    if (at != wxString::npos) {
        cutAfter(at, l.posMarker.length());
        part = static_cast<uint8_t>(decimalValue(text_.Left(require(l.quote))));
    }
    const size_t gt = require(l.greater);
    const size_t end = require(l.labelEnd);
    std::string name = between(text_, gt + 1, end).utf8_string();
    if (matches(l.appendSource)) {
        // The device layout takes the number from the last identifier-sourced length, the profile
        // layout straight from the last identifier line.
        name += std::to_string(deviceLayout_ ? idLengthValue_ : idField());
    }
    setDeviceNamePart(name, part);
}

void SlaveProfileReader::Read::crcPolynomial(uint32_t slot) {
    const Literals& l = literals();
    const size_t at = find(l.crcPoly);
    // The callers have found the opening tag already, so at is valid; only the closing tag can be
    // missing.
    setItem(slot, kItemCrcPolynomial, valueBetween(at + l.crcPoly.length(), require(l.crcPolyEnd)));
}

// Starts with the line after the block's opening line and handles one element per line. The
// profile layout has no sensor positions, so everything goes to the slave's own row and list 0.
void SlaveProfileReader::Read::profileDataBlock() {
    const Literals& l = literals();
    do {
        next();
        if (matches(l.length)) {
            lengthElement(slave_);
        } else if (find(l.crcPoly) != wxString::npos) {
            crcPolynomial(slave_);
        } else if (matches(l.label)) {
            contentLabel(0);
        }
    } while (!matches(l.scdsEnd) && !isLast());
}

// Sensor p of a device holds row slave + highest - p, so a new highest position moves the
// rows of the sensors seen so far up by the difference.
void SlaveProfileReader::Read::moveSensorRows(uint32_t by) {
    // Goes from the highest row down, so that no row is overwritten before it has been copied. For
    // slave 2 with highest sensor 0 and a move by 2, row 2 goes to row 4, then rows 2 and 3 are
    // zeroed.
    for (uint32_t r = highestSensor_ + 1; r-- > 0;) {
        for (const uint32_t it : kMovedItems) {
            setItem(slave_ + r + by, it, item(slave_ + r, it));
        }
    }
    for (uint32_t r = 0; r < by; ++r) {
        for (const uint32_t it : kMovedItems) {
            setItem(slave_ + r, it, 0);
        }
    }
}

void SlaveProfileReader::Read::deviceDataBlock() {
    const Literals& l = literals();
    // Values for a block that does not state them itself; InvCrc and Bissmod elements further down
    // can replace the inversion and the protocol.
    if (matches(l.scds)) {
        setProtocol(0);
        setItem(slot(), kItemControlProtocol, 0);
        setItem(slot(), kItemCrcInverted, 1);
    }
    currentSensor_ = 0;
    const size_t at = find(l.posMarker);
    if (at != wxString::npos) {
        cutAfter(at, l.posMarker.length());
        const uint32_t p = decimalValue(text_.Left(require(l.quote)));
        // Eight content lists and rows: a position above 7 is ignored.
        if (p < kSensorPositions) {
            if (p > highestSensor_) {
                // Has to run before highestSensor_ changes, because the move uses the old value to
                // know which rows are filled. The new highest sensor then gets the slave's own
                // row, which was just zeroed.
                moveSensorRows(p - highestSensor_);
                highestSensor_ = p;
            }
            currentSensor_ = p;
        }
    }
    do {
        next();
        size_t found = wxString::npos;
        if (matches(l.length)) {
            lengthElement(slot());
        } else if (find(l.crcPoly) != wxString::npos) {
            crcPolynomial(slot());
        } else if ((found = find(l.invCrc)) != wxString::npos) {
            const size_t end = require(l.invCrcEnd);
            // Only the lowest bit counts, so 1 and 3 both mean inverted.
            setItem(slot(), kItemCrcInverted, decimalValue(between(text_, found + l.invCrc.length(), end)) & 1u);
        } else if ((found = find(l.bissMod)) != wxString::npos) {
            const size_t end = require(l.bissModEnd);
            const uint32_t mode = decimalValue(between(text_, found + l.bissMod.length(), end));
            // Odd modes select protocol 0 and even ones protocol 1: mode 1 gives 0, mode 2 gives
            // 1.
            setProtocol(mode % 2 == 1 ? 0 : 1);
        } else if (matches(l.label)) {
            contentLabel(currentSensor_);
        }
    } while (!matches(l.sensEnd) && !matches(l.scdsEnd) && !isLast());
}

// The register address of a CRC or label element, as one address or a range a:b. Nothing of it
// is kept; only its shape is required.
void SlaveProfileReader::Read::registerAddress() {
    const Literals& l = literals();
    const size_t quote = find(l.quote);
    const size_t colon = find(l.colon);
    // The caller has cut the opening quote away, so a colon in front of the next quote belongs to
    // a range, which still needs its closing quote behind the colon.
    if (colon != wxString::npos && (quote == wxString::npos || colon < quote)) {
        if (text_.find(l.quote, colon + 1) == wxString::npos) {
            throw ReadFailed{};
        }
    } else {
        require(l.quote);
    }
}

// Stores the number of identifiers used, in the row of the sensor read last. The CRC and label
// elements are only checked for their form, but a malformed one still ends the whole read.
void SlaveProfileReader::Read::registerBlock() {
    const Literals& l = literals();
    do {
        next();
        size_t at = wxString::npos;
        if ((at = find(l.idUsed)) != wxString::npos) {
            setItem(slot(), kItemIdCount, valueBetween(at + l.idUsed.length(), require(l.idUsedEnd)));
        } else if ((at = find(l.crcAddress)) != wxString::npos) {
            cutAfter(at, l.crcAddress.length() + 1);
            registerAddress();
            const size_t gt = require(l.greater);
            // The value is dropped; the call stays for its check, which throws on a bad binary
            // digit.
            valueBetween(gt + 1, require(l.crcPolyEnd));
        } else if ((at = find(l.labelAddress)) != wxString::npos) {
            cutAfter(at, l.labelAddress.length() + 1);
            registerAddress();
        }
    } while (!matches(l.regEnd) && !isLast());
}

// Looks at the current line before moving on, because deviceEntry can stop on a nested device line
// that has not been handled yet. The test for the last line comes before the one for a device, so
// a device that opens on the last line is not entered.
SearchStop SlaveProfileReader::Read::deviceSearch() {
    const Literals& l = literals();
    for (;;) {
        if (deviceLayout_ && matches(l.closing)) {
            return SearchStop::eCLOSING_LINE;
        }
        if (isLast()) {
            return SearchStop::eLAST_LINE;
        }
        if (matches(l.device)) {
            ++level_;
            return SearchStop::eDEVICE;
        }
        if (matches(l.deviceEnd)) {
            --level_;
        }
        next();
    }
}

// Consecutive identifier lines: the device matches when one holds, unless a later one that
// holds excludes it. The line that ends them is read again next.
bool SlaveProfileReader::Read::identifierLines() {
    bool match = false;
    for (;;) {
        next();
        if (!matches(literals().identifier)) {
            break;
        }
        const IdCondition condition = identifierCondition();
        // An exclusion overrides lines that held before it, and the identifier lines behind it are
        // not evaluated.
        if (condition == IdCondition::eREJECTS) {
            match = false;
            break;
        }
        if (condition == IdCondition::eHOLDS) {
            match = true;
        }
    }
    if (line_ > 0) {
        --line_;
    }
    return match;
}

// Starts at depth 1 for the device already opened and counts nested ones, so it stops at the
// closing line of that same device.
void SlaveProfileReader::Read::skipDevice() {
    const Literals& l = literals();
    int32_t depth = 1;
    while (depth > 0 && !isLast()) {
        next();
        if (matches(l.device)) {
            ++depth;
        } else if (matches(l.deviceEnd)) {
            --depth;
        }
    }
}

// The label test comes first because a label met here stands directly in the device and names it;
// labels inside data and register blocks are used up by those blocks' own loops. A block leaves
// its last line current, and deviceEntry then tests that line.
void SlaveProfileReader::Read::bodyLine() {
    const Literals& l = literals();
    if (matches(l.label)) {
        deviceNameLabel();
    } else if (!deviceLayout_) {
        if (matches(l.scds)) {
            profileDataBlock();
        }
    } else if (matches(l.sens) || matches(l.scds)) {
        deviceDataBlock();
    } else if (matches(l.reg)) {
        registerBlock();
    }
}

// From a device's opening line: its identifiers, then its body or skipping it. A nested device
// line ends the body; the device search takes it up.
void SlaveProfileReader::Read::deviceEntry() {
    const Literals& l = literals();
    if (!identifierLines()) {
        --level_;
        skipDevice();
    }
    // Level 0 means the skipped device stood on its own; moving on keeps deviceSearch from
    // counting its closing line a second time. A skipped device inside a matching one leaves the
    // level at 1, and reading goes on with the outer body.
    if (level_ <= 0) {
        next();
        return;
    }
    found_ = false;
    for (;;) {
        next();
        bodyLine();
        if (matches(l.deviceEndOfLine)) {
            --level_;
            found_ = true;
            // The closing line stays current, so deviceSearch sees it again and takes the level to
            // -1. A device that follows at the same depth then only gets to 0, and its body is not
            // read over the match.
            if (level_ <= 0) {
                return;
            }
        }
        if (isLast() || matches(l.device)) {
            return;
        }
    }
}

// The devices from the current line on, each searched, then matched or skipped.
DevicesEnd SlaveProfileReader::Read::devices() {
    for (;;) {
        const SearchStop stop = deviceSearch();
        // The profile layout's search does not stop at the closing line, so the tag counts there
        // when it is on the last line. The layout function then decides by found_ instead of
        // taking the slave as unknown.
        if (stop == SearchStop::eCLOSING_LINE || matches(literals().closing)) {
            return DevicesEnd::eCLOSING_LINE;
        }
        if (stop == SearchStop::eLAST_LINE) {
            return DevicesEnd::eSEARCH_AT_LAST_LINE;
        }
        deviceEntry();
        if (isLast()) {
            return DevicesEnd::eAFTER_DEVICE_AT_LAST_LINE;
        }
    }
}

// Returns true only when the lines ended with a matching device read to its closing line. The
// texts for an unknown slave get false when no profile line was found and true when one was but no
// device matched.
bool SlaveProfileReader::Read::profileLayout() {
    const Literals& l = literals();
    // The lists are emptied even when the file turns out to have no opening line, so contents of
    // an earlier read do not remain.
    clearLists();
    if (!findOpeningLine()) {
        return false;
    }
    bool profileSeen = false;
    for (;;) {
        do {
            next();
        } while (!matches(l.profile) && !isLast());
        if (isLast()) {
            texts_.vSetUnknownSlaveTexts(slave_, false, ids_);
            return false;
        }
        profileSeen = true;
        // Clears the name before the devices are read, since their labels may set only some of its
        // parts.
        setDeviceNamePart(std::string(), 0);
        texts_.vClearDeviceLabelParts(slave_);

        if (devices() == DevicesEnd::eSEARCH_AT_LAST_LINE) {
            texts_.vSetUnknownSlaveTexts(slave_, true, ids_);
            return false;
        }
        if (!isLast() || !profileSeen) {
            continue;
        }
        if (found_) {
            const std::string device = texts_.strGetSlaveLabel(slave_, SlaveTextTables::kDevice, SlaveTextTables::kDetectedTable);
            texts_.vSetSlaveLabel(slave_, SlaveTextTables::kStatus, "Device: " + device + "!", 0,
                                  SlaveTextTables::kDetectedTable);
            return true;
        }
        texts_.vSetUnknownSlaveTexts(slave_, true, ids_);
        return false;
    }
}

// Finds the manufacturer first and reads devices only inside the matching one. Of the texts for an
// unknown slave, false stands for no matching manufacturer and true for a manufacturer without a
// matching device.
bool SlaveProfileReader::Read::deviceLayout() {
    const Literals& l = literals();
    clearLists();
    if (!findOpeningLine()) {
        return false;
    }
    // A starting value; an SCDS line or a Bissmod element in the matching device can change it.
    setProtocol(1);
    for (;;) {
        do {
            next();
        } while (!matches(l.manufacturer) && !matches(l.closing) && !isLast());
        if (isLast() || matches(l.closing)) {
            texts_.vSetUnknownSlaveTexts(slave_, false, ids_);
            return false;
        }
        // Four hexadecimal digits behind the quote: bytes 6 and 7.
        const size_t quote = require(l.quote);
        // An Id of "4321" gives 0x43 and 0x21, to be found in bytes 6 and 7 in that order.
        const uint32_t first = leadingNumber(text_.Mid(quote + 1, 2), 16);
        const uint32_t second = leadingNumber(text_.Mid(quote + 3, 2), 16);
        if (first != ids_[kManufacturerByte] || second != ids_[kManufacturerByte + 1]) {
            // A manufacturer that opens and closes on one line needs no skipping; searching for
            // its end would run into the next manufacturer.
            if (!matches(l.manufacturerEnd)) {
                do {
                    next();
                } while (!matches(l.manufacturerEnd) && !matches(l.closing) && !isLast());
                if (isLast() || matches(l.closing)) {
                    texts_.vSetUnknownSlaveTexts(slave_, false, ids_);
                    return false;
                }
            }
            continue;
        }

        do {
            next();
        } while (!matches(l.plainLabel) && !isLast());
        // The manufacturer's name is the first label without attributes, and it has to be read
        // before devices() moves past it.
        if (matches(l.plainLabel)) {
            const size_t gt = require(l.greater);
            const size_t end = require(l.labelEnd);
            texts_.vSetSlaveLabel(slave_, SlaveTextTables::kManufacturer, between(text_, gt + 1, end).utf8_string(), 0,
                                  SlaveTextTables::kDetectedTable);
            setDeviceNamePart(std::string(), 0);
            texts_.vClearDeviceLabelParts(slave_);
            next();
        }

        const DevicesEnd end = devices();
        if (end == DevicesEnd::eSEARCH_AT_LAST_LINE) {
            texts_.vSetUnknownSlaveTexts(slave_, true, ids_);
            return false;
        }
        if (end == DevicesEnd::eCLOSING_LINE) {
            // Jumping to the last line makes isLast() true, so whatever follows the closing line
            // is ignored and found_ decides the result.
            line_ = lines_ > 0 ? lines_ - 1 : 0;
        }
        if (!isLast()) {
            continue;
        }
        if (!found_) {
            texts_.vSetUnknownSlaveTexts(slave_, true, ids_);
            return false;
        }
        const std::string manufacturer =
            texts_.strGetSlaveLabel(slave_, SlaveTextTables::kManufacturer, SlaveTextTables::kDetectedTable);
        const std::string device = texts_.strGetSlaveLabel(slave_, SlaveTextTables::kDevice, SlaveTextTables::kDetectedTable);
        // This is the row slot() gives for sensor 0. The labels were collected under the slave's
        // own row and are copied here; with a single sensor both rows are the same, which is why
        // the texts are read into strings before the parts are cleared.
        const uint32_t row = slave_ + highestSensor_;
        texts_.vClearDeviceLabelParts(row);
        texts_.vSetSlaveLabel(row, SlaveTextTables::kStatus,
                              "Manufacturer: " + manufacturer + " / Device: " + device + "!", 0,
                              SlaveTextTables::kDetectedTable);
        texts_.vSetSlaveLabel(row, SlaveTextTables::kManufacturer, manufacturer, 0, SlaveTextTables::kDetectedTable);
        texts_.vSetSlaveLabel(row, SlaveTextTables::kDevice, device, 0, SlaveTextTables::kDetectedTable);
        return true;
    }
}

bool SlaveProfileReader::bParseProfileIdFile(uint8_t slave, const uint8_t (&idValues)[8], const wxTextFile& file) {
    // ReadFailed does not leave this function, so a caller cannot tell a malformed file from one
    // without the slave.
    try {
        return Read(*this, slave, idValues, file, false).profileLayout();
    } catch (const ReadFailed&) {
        return false;
    }
}

bool SlaveProfileReader::bParseDeviceIdFile(uint8_t slave, const uint8_t (&idValues)[8], const wxTextFile& file) {
    try {
        return Read(*this, slave, idValues, file, true).deviceLayout();
    } catch (const ReadFailed&) {
        return false;
    }
}
