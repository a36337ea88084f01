#include "files/ConfigXml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "biss/connection/BissHandle.h"
#include "foundation/HexString.h"

namespace biss_lib {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr const char* kRoot = "BiSS-Configuration";
constexpr const char* kComParams = "BISS_ComParamEnum";
constexpr const char* kChannel = "Datachannel";
constexpr const char* kSlaveLabel = "SlaveLabel";
constexpr const char* kManufacturerLabel = "ManufacturerLabel";
constexpr const char* kFrameParams = "BISS_FrameParamEnum";
constexpr const char* kContentLabel = "ContentLabel";
constexpr const char* kValue = "Value";
constexpr const char* kLength = "Len";

constexpr const char* kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
    "<!DOCTYPE BiSS-Configuration SYSTEM \"bisscfg.dtd\">"
    "<BiSS-Configuration Version=\"1.0\"/>";

// A file keeps at most this many contents of a slave.
constexpr size_t kContentsKept = 8;

// What one Datachannel element says.
struct ChannelConfig {
    std::string slaveLabel;
    std::string manufacturerLabel;
    std::vector<uint32_t> frameValues;
    std::vector<std::pair<uint32_t, std::string>> contents;  // length, label
};

struct Config {
    std::vector<uint32_t> comValues;
    std::vector<ChannelConfig> channels;
};

// ---- writing

// An empty text still gets its text node: <SlaveLabel></SlaveLabel>.
XMLElement* appendTextElement(XMLDocument& document, XMLElement& parent, const char* name, const std::string& text) {
    XMLElement* const element = document.NewElement(name);
    element->InsertEndChild(document.NewText(text.c_str()));
    parent.InsertEndChild(element);
    return element;
}

void appendValues(XMLDocument& document, XMLElement& parent, const char* name, const std::vector<uint32_t>& values) {
    XMLElement* const list = document.NewElement(name);
    parent.InsertEndChild(list);
    for (const uint32_t value : values) {
        appendTextElement(document, *list, kValue, qarn::to_hex_string(value, 2, qarn::HexUpperDigits<char>, "0x"));
    }
}

// Contents among the first eight, up to the last that has a length or a label: an empty one
// before it is kept, so that every label loads back into its own content.
std::vector<std::pair<uint32_t, std::string>> contentsToWrite(const std::vector<biss::DataChannelContent>& contents) {
    const auto first = contents.begin();
    auto end = first + static_cast<std::ptrdiff_t>(std::min(contents.size(), kContentsKept));
    while (end != first && std::prev(end)->bitLength == 0 && std::prev(end)->label.empty()) {
        --end;
    }
    std::vector<std::pair<uint32_t, std::string>> written;
    for (auto it = first; it != end; ++it) {
        written.emplace_back(it->bitLength, it->label);
    }
    return written;
}

ChannelConfig channelOf(const biss_2wq::BissHandle& handle, uint32_t slave) {
    ChannelConfig channel;
    if (slave < handle.getSlaveInfos().size()) {
        channel.slaveLabel = handle.getSlaveInfos()[slave].slaveLabel;
        channel.manufacturerLabel = handle.getSlaveInfos()[slave].manufacturerLabel;
    }
    for (uint32_t type = 0; type < BISS_FRAME_PARAM_COUNT; ++type) {
        uint32_t value = 0;
        if (type != eBISS_FRAME_RESERVED4) {
            handle.GetFrameParam(slave, type, &value);
        }
        channel.frameValues.push_back(value);
    }
    if (slave < handle.getDataChannels().size()) {
        channel.contents = contentsToWrite(handle.getDataChannels()[slave].contents);
    }
    return channel;
}

// ---- reading

// Leading blanks and a sign, then digits up to the first other character; no digits give 0.
// Unsigned 32-bit, saturating, so that every value written reads back as it was; a negative
// number reads as 0.
uint32_t readNumber(std::string_view text, unsigned int base) {
    constexpr uint64_t kLargest = 0xFFFFFFFFu;
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = qarn::hexDigitValue(text[at]);
        if (digit < 0 || static_cast<unsigned int>(digit) >= base) {
            break;
        }
        value = std::min(value * base + static_cast<unsigned int>(digit), kLargest + 1);
    }
    if (negative) {
        return 0;
    }
    return static_cast<uint32_t>(std::min(value, kLargest));
}

// The "0x" is taken as read, not checked, as the writer always puts it there.
uint32_t readValue(const XMLElement& element) {
    const char* const text = element.GetText();
    if (text == nullptr || std::strlen(text) < 2) {
        throw std::logic_error("A <Value> element in XML file holds no number");
    }
    return readNumber(std::string_view(text).substr(2), 16);
}

std::vector<uint32_t> readValues(const XMLElement& list) {
    std::vector<uint32_t> values;
    for (const XMLElement* value = list.FirstChildElement(kValue); value != nullptr;
         value = value->NextSiblingElement(kValue)) {
        values.push_back(readValue(*value));
    }
    return values;
}

const XMLElement& requiredChild(const XMLElement& parent, const char* name) {
    const XMLElement* const child = parent.FirstChildElement(name);
    if (child == nullptr) {
        throw XmlElementNotFound(name);
    }
    return *child;
}

std::string textOf(const XMLElement* element) {
    const char* const text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

ChannelConfig readChannel(const XMLElement& element) {
    ChannelConfig channel;
    channel.slaveLabel = textOf(element.FirstChildElement(kSlaveLabel));
    channel.manufacturerLabel = textOf(element.FirstChildElement(kManufacturerLabel));
    channel.frameValues = readValues(requiredChild(element, kFrameParams));
    for (const XMLElement* content = element.FirstChildElement(kContentLabel); content != nullptr;
         content = content->NextSiblingElement(kContentLabel)) {
        const char* const length = content->Attribute(kLength);
        if (length == nullptr) {
            throw XmlElementAttributeNotFound(kContentLabel, kLength);
        }
        channel.contents.emplace_back(readNumber(length, 10), textOf(content));
    }
    return channel;
}

Config readConfig(const std::string& text) {
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw qarn::InvalidFile("Invalid XML file");
    }
    const XMLElement* const root = document.FirstChildElement(kRoot);
    if (root == nullptr) {
        throw XmlElementNotFound(kRoot);
    }
    Config config;
    config.comValues = readValues(requiredChild(*root, kComParams));
    for (const XMLElement* channel = root->FirstChildElement(kChannel); channel != nullptr;
         channel = channel->NextSiblingElement(kChannel)) {
        config.channels.push_back(readChannel(*channel));
    }
    return config;
}

bool carried(uint32_t frameType) { return frameType != eBISS_FRAME_RESERVED4 && frameType != eBISS_FRAME_SLAVE_NUMBER; }

// Raises, in the order the values are applied, what applying them would raise.
void check(const Config& config, const biss_2wq::BissHandle& handle) {
    for (size_t id = 0; id < config.comValues.size(); ++id) {
        const biss_2wq::ComParamValue& parameter =
            biss_2wq::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(id));
        if (!parameter.isReadOnly() && !parameter.checkValue(config.comValues[id])) {
            throw std::domain_error("Invalid Value for Config for Configuration.");
        }
    }
    for (size_t slave = 0; slave < config.channels.size(); ++slave) {
        // A ninth channel is refused even without frame values: there is no ninth slave.
        if (slave >= BISS_FRAME_SLAVE_COUNT) {
            throw qarn::InvalidParameter();
        }
        const std::vector<uint32_t>& values = config.channels[slave].frameValues;
        for (size_t type = 0; type < values.size(); ++type) {
            if (carried(static_cast<uint32_t>(type))) {
                handle.CheckFrameParam(static_cast<uint32_t>(slave), static_cast<uint32_t>(type), values[type]);
            }
        }
    }
}

void apply(const Config& config, biss_2wq::BissHandle& handle) {
    for (size_t id = 0; id < config.comValues.size(); ++id) {
        biss_2wq::ComParamValue& parameter = biss_2wq::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(id));
        if (!parameter.isReadOnly()) {
            parameter.setValue(config.comValues[id]);
        }
    }
    for (uint32_t slave = 0; slave < config.channels.size(); ++slave) {
        const ChannelConfig& channel = config.channels[slave];
        biss::SlaveInfo& info = handle.slaveInfoOf(slave);
        info.slaveLabel = channel.slaveLabel;
        info.manufacturerLabel = channel.manufacturerLabel;
        for (uint32_t type = 0; type < channel.frameValues.size(); ++type) {
            if (carried(type)) {
                handle.SetFrameParam(slave, type, channel.frameValues[type]);
            }
        }
        std::vector<biss::DataChannelContent>& contents = handle.dataChannelOf(slave).contents;
        if (contents.size() < channel.contents.size()) {
            contents.resize(channel.contents.size());
        }
        for (size_t k = 0; k < channel.contents.size(); ++k) {
            contents[k].bitLength = channel.contents[k].first;
            contents[k].label = channel.contents[k].second;
        }
    }
}

}  // namespace

std::string saveConfigToXmlString(const biss_2wq::BissHandle& handle) {
    XMLDocument document;
    document.Parse(kDocumentStart);
    XMLElement& root = *document.RootElement();

    std::vector<uint32_t> comValues;
    for (uint32_t id = 0; id < BISS_COM_PARAM_COUNT; ++id) {
        comValues.push_back(biss_2wq::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(id)).get());
    }
    appendValues(document, root, kComParams, comValues);

    for (uint32_t slave = 0; slave < BISS_FRAME_SLAVE_COUNT; ++slave) {
        const ChannelConfig channel = channelOf(handle, slave);
        XMLElement* const element = document.NewElement(kChannel);
        root.InsertEndChild(element);
        appendTextElement(document, *element, kSlaveLabel, channel.slaveLabel);
        appendTextElement(document, *element, kManufacturerLabel, channel.manufacturerLabel);
        appendValues(document, *element, kFrameParams, channel.frameValues);
        for (const auto& [length, label] : channel.contents) {
            appendTextElement(document, *element, kContentLabel, label)->SetAttribute(kLength, length);
        }
    }

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

void loadConfigFromXmlString(const std::string& text, biss_2wq::BissHandle& handle) {
    const Config config = readConfig(text);
    check(config, handle);
    apply(config, handle);
}

}  // namespace biss_lib
