#include "files/SlaveProfile.h"

#include <re2/re2.h>
#include <tinyxml2.h>

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace biss {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

constexpr uint32_t kMaxRangeBit = 47;  // device ids are 48 bits
// Label positions index a list: a larger one would allocate without bound.
constexpr int32_t kMaxLabelPosition = 0xFFFF;

re2::RE2::Options wholeBytePatternOptions() {
    // Every byte is a character, as the file's texts need not be UTF-8.
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    return options;
}

const re2::RE2& labelRegEx() {
    static const re2::RE2 pattern(R"(([^\(]*)(\(([0-9]+):([0-9]+)\)))", wholeBytePatternOptions());
    return pattern;
}

std::string textOf(const XMLElement& element) {
    const char* text = element.GetText();
    return text != nullptr ? text : "";
}

bool hasAttributeValue(const XMLElement& element, const char* name, std::string_view value) {
    const char* found = element.Attribute(name);
    return found != nullptr && value == found;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

BissProfileXmlFileFormatException valueError(const std::string& text, int line) {
    return BissProfileXmlFileFormatException("Parsing error of value " + quoted(text) + " in line " +
                                             std::to_string(line));
}

BissProfileXmlFileFormatException unsupported(const char* what, const XMLAttribute& attribute) {
    return BissProfileXmlFileFormatException(std::string("Parsing error, ") + what + " " +
                                             quoted(attribute.Value()) + " not supported, see line " +
                                             std::to_string(attribute.GetLineNum()));
}

// Digits only (the patterns ensure it); false when they do not fit.
template <typename T>
bool digitsTo(const std::string& digits, T& value) {
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return error == std::errc() && stop == end;
}

uint32_t toUInt32(const std::string& text, int base) {
    const unsigned long long value = std::stoull(text, nullptr, base);
    if (value > std::numeric_limits<uint32_t>::max()) {
        throw std::out_of_range("stoul");
    }
    return static_cast<uint32_t>(value);
}

struct IdRange {
    uint32_t lsb = 0;
    uint64_t fieldMask = 0xFFFF;
    uint64_t mask() const { return fieldMask << lsb; }
};

IdRange idRangeOf(const XMLElement& idElement) {
    const XMLAttribute* attribute = idElement.FindAttribute("Range");
    std::string msbText;
    std::string lsbText;
    if (attribute == nullptr || !re2::RE2::FullMatch(attribute->Value(), SlaveProfile::deviceIdRangeValueRegEx,
                                                     &msbText, &lsbText)) {
        return {};
    }
    uint32_t msb = 0;
    uint32_t lsb = 0;
    if (!digitsTo(msbText, msb) || !digitsTo(lsbText, lsb) || msb > kMaxRangeBit || lsb > kMaxRangeBit ||
        msb < lsb) {
        throw valueError(attribute->Value(), attribute->GetLineNum());
    }
    return {lsb, (uint64_t{1} << (msb - lsb + 1)) - 1};
}

// The id's bits in the range, moved down to bit 0.
uint64_t idBitsInRange(uint64_t id, uint64_t rangeMask) {
    return rangeMask == 0 ? 0 : (id & rangeMask) >> __builtin_ctzll(rangeMask);
}

// All ones over the width of the CRC; CRCs of 16 bits or more are inverted with 0xFFFF.
uint16_t crcAllOnes(uint32_t polynomial) {
    const unsigned int width = DataChannel{}.setCrcPolynomial(polynomial).crcWidth();
    return width >= 16 ? 0xFFFF : static_cast<uint16_t>(0xFFFFu >> (16u - width));
}

void loadDocument(FILE* file, tinyxml2::XMLDocument& document) {
    if (file == nullptr || document.LoadFile(file) != tinyxml2::XML_SUCCESS) {
        throw BissProfileFileLoadException();
    }
}

const XMLElement& requiredChild(const tinyxml2::XMLNode& parent, const char* name) {
    const XMLElement* element = parent.FirstChildElement(name);
    if (element == nullptr) {
        throw BissProfileXmlElementNotFound(name);
    }
    return *element;
}

// Evaluates the Device children in order and stops at the first that matches.
void matchFirstDevice(const XMLElement& parent, SlaveProfile& profile, uint64_t id) {
    for (const XMLElement* device = parent.FirstChildElement("Device"); device != nullptr;
         device = device->NextSiblingElement("Device")) {
        if (SlaveProfile::computeDeviceElement(*device, profile, id, 0, 0)) {
            return;
        }
    }
}

}  // namespace

const re2::RE2 SlaveProfile::deviceIdRangeValueRegEx("([0-9]+):([0-9]+)", wholeBytePatternOptions());

uint32_t SlaveProfile::parseUIntValue(const std::string& text) {
    if (text.size() <= 2 || text[0] != '0') {
        return toUInt32(text, 10);
    }
    if (text[1] == 'b') {
        return toUInt32(text.substr(2), 2);
    }
    if (text[1] == 'x') {
        return toUInt32(text.substr(2), 16);
    }
    return 0;
}

std::pair<uint32_t, uint32_t> SlaveProfile::parseUIntAndUndefineValue(const std::string& text) {
    if (text.size() <= 2 || text[0] != '0' || text[1] != 'b') {
        return {0, parseUIntValue(text)};
    }
    uint32_t dontCare = 0;
    uint32_t value = 0;
    for (const char digit : std::string_view(text).substr(2)) {
        if (((dontCare | value) & 0x80000000u) != 0) {
            throw std::out_of_range("stoul");
        }
        dontCare <<= 1;
        value <<= 1;
        if (digit == '1') {
            value |= 1;
        } else if (digit == '-') {
            dontCare |= 1;
        } else if (digit != '0') {
            throw BissProfileXmlFileFormatException("");
        }
    }
    return {dontCare, value};
}

std::vector<SlaveProfile::LabelElementData> SlaveProfile::computeLabelElement(const XMLElement& element) {
    std::vector<LabelElementData> labels;
    for (const XMLElement* label = element.FirstChildElement("Label"); label != nullptr;
         label = label->NextSiblingElement("Label")) {
        LabelElementData data;
        if (const XMLAttribute* position = label->FindAttribute("Pos")) {
            data.position = std::stoi(position->Value());
            if (data.position > kMaxLabelPosition) {
                throw valueError(position->Value(), position->GetLineNum());
            }
        }
        data.type = label->Attribute("type") != nullptr ? label->Attribute("type") : "";
        data.source = label->Attribute("source") != nullptr ? label->Attribute("source") : "";
        const std::string text = textOf(*label);
        std::string range;
        std::string msb;
        std::string lsb;
        if (re2::RE2::FullMatch(text, labelRegEx(), &data.name, &range, &msb, &lsb)) {
            if (!digitsTo(msb, data.msb) || !digitsTo(lsb, data.lsb) || data.msb < data.lsb) {
                throw valueError(text, label->GetLineNum());
            }
        } else {
            data.name = text;
        }
        labels.push_back(std::move(data));
    }
    return labels;
}

void SlaveProfile::computeScdsElement(const XMLElement& element, SlaveProfile& profile, uint64_t id,
                                      uint64_t rangeMask) {
    const auto idBits = static_cast<uint32_t>(idBitsInRange(id, rangeMask));
    uint32_t running = 0;
    bool inversionOff = false;
    for (const XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string_view name = child->Name();
        const std::string text = textOf(*child);
        const XMLAttribute* source = child->FindAttribute("source");
        if (name == "Length") {
            uint32_t length = text.empty() ? 0 : parseUIntValue(text);
            if (source != nullptr) {
                if (std::string_view(source->Value()) != "id") {
                    throw unsupported("source", *source);
                }
                length = idBits;
            }
            const XMLAttribute* type = child->FindAttribute("type");
            if (type == nullptr) {
                running = length;
            } else if (std::string_view(type->Value()) == "incremental") {
                running += length;
            } else if (std::string_view(type->Value()) == "decremental") {
                if (length > running) {
                    throw BissProfileXmlFileFormatException("Parsing error, length below 0, see line " +
                                                            std::to_string(type->GetLineNum()));
                }
                running -= length;
            } else {
                throw unsupported("type", *type);
            }
        } else if (name == "CrcPoly") {
            profile.crcPolynomial = parseUIntValue(text);
            if (!inversionOff) {
                profile.crcPostXor = crcAllOnes(profile.crcPolynomial);
            }
        } else if (name == "CrcStart") {
            uint32_t start = text.empty() ? 0 : parseUIntValue(text);
            if (source != nullptr) {
                if (std::string_view(source->Value()) != "id") {
                    throw unsupported("source", *source);
                }
                start = idBits;
            }
            profile.crcStartValue = static_cast<uint16_t>(start);
        } else if (name == "InvCrc") {
            inversionOff = text != "1";
            profile.crcPostXor =
                inversionOff ? 0 : (profile.crcPolynomial == 0 ? 0xFFFF : crcAllOnes(profile.crcPolynomial));
        } else if (name == "Bissmod") {
            profile.bissMode = text == "1";
        }
    }
    profile.dataLength += running;
    for (const LabelElementData& label : computeLabelElement(element)) {
        if (label.position < 0) {
            continue;
        }
        DataChannelContent& content = profile.contents[static_cast<uint32_t>(label.position)];
        content.label = label.name;
        content.typeText = label.type;
        content.bitLength += running;
        if (label.msb >= 0 && label.lsb >= 0) {
            content.bitLength = static_cast<uint32_t>(label.msb - label.lsb) + 1;
        }
    }
}

bool SlaveProfile::computeDeviceElement(const XMLElement& element, SlaveProfile& profile, uint64_t id,
                                        uint64_t expected, uint64_t mask) {
    bool positive = false;
    uint64_t nestedExpected = 0;
    uint64_t nestedMask = 0;
    uint64_t rangeMask = 0;
    for (const XMLElement* idElement = element.FirstChildElement("Id"); idElement != nullptr;
         idElement = idElement->NextSiblingElement("Id")) {
        const IdRange range = idRangeOf(*idElement);
        rangeMask = range.mask();
        uint64_t idExpected = expected;
        uint64_t idMask = mask;
        const std::string text = textOf(*idElement);
        if (!text.empty()) {
            const auto [dontCare, value] = parseUIntAndUndefineValue(text);
            idExpected = expected | ((value & range.fieldMask) << range.lsb);
            idMask = (mask | rangeMask) & ~((dontCare & range.fieldMask) << range.lsb);
        }
        if ((id & idMask) != idExpected) {
            continue;
        }
        if (hasAttributeValue(*idElement, "type", "exclude")) {
            return false;
        }
        positive = true;
        nestedMask = idMask;
        nestedExpected = id & idMask;
    }
    if (!positive) {
        return false;
    }

    for (const LabelElementData& label : computeLabelElement(element)) {
        if (label.position < 0) {
            continue;
        }
        const auto position = static_cast<size_t>(label.position);
        if (profile.labels.size() <= position) {
            profile.labels.resize(position + 1);
        }
        profile.labels[position] = label.name;
        if (label.source == "append_id") {
            profile.labels[position] += std::to_string(idBitsInRange(id, rangeMask));
        }
    }
    for (const XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string_view name = child->Name();
        if (name == "SCDS" || name == "Sens") {
            computeScdsElement(*child, profile, id, rangeMask);
        } else if (name == "Device") {
            computeDeviceElement(*child, profile, id, nestedExpected, nestedMask);
        }
    }
    return true;
}

SlaveProfile SlaveProfile::loadFromFileByProfileId(FILE* file, uint16_t profileId) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    loadDocument(file, document);
    const XMLElement& profiles = requiredChild(requiredChild(document, "BiSS-Identifier"), "Profile");
    SlaveProfile profile;
    matchFirstDevice(profiles, profile, profileId);
    return profile;
}

SlaveProfile SlaveProfile::loadFromFileByDeviceId(FILE* file, uint16_t manufacturerId, uint64_t deviceId) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    loadDocument(file, document);
    const XMLElement& root = requiredChild(document, "BiSS-Identifier");
    for (const XMLElement* manufacturer = &requiredChild(root, "Manufacturer"); manufacturer != nullptr;
         manufacturer = manufacturer->NextSiblingElement("Manufacturer")) {
        const char* idText = manufacturer->Attribute("Id");
        if (idText == nullptr || static_cast<uint16_t>(toUInt32(idText, 16)) != manufacturerId) {
            continue;
        }
        SlaveProfile profile;
        if (const XMLElement* label = manufacturer->FirstChildElement("Label")) {
            profile.manufacturerLabel = textOf(*label);
        }
        matchFirstDevice(*manufacturer, profile, deviceId);
        return profile;
    }
    throw BissProfileManufacturerIdNotFound(manufacturerId);
}

}  // namespace biss
