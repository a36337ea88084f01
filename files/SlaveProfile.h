#pragma once
// One slave's description read from a "BiSS-Identifier" profile file: which ids it answers
// to, its labels and the layout of its single-cycle data.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "biss/DataChannel.h"
#include "files/BissProfileException.h"

namespace tinyxml2 {
class XMLElement;
}
namespace re2 {
class RE2;
}

namespace biss {

class SlaveProfile {
public:
    struct LabelElementData {
        int32_t position = -1;
        std::string type;
        std::string name;
        int32_t msb = -1;
        int32_t lsb = -1;
        std::string source;
    };

    std::vector<std::string> labels;
    std::string manufacturerLabel;
    uint32_t crcPolynomial = 0;
    uint16_t crcPostXor = 0;
    uint16_t crcStartValue = 0;
    uint32_t dataLength = 0;
    std::map<uint32_t, DataChannelContent> contents;
    bool bissMode = true;

    // Both read the open file whole from its start; it stays open and the caller's. No
    // matching device gives an empty profile.
    static SlaveProfile loadFromFileByProfileId(FILE* file, uint16_t profileId);
    static SlaveProfile loadFromFileByDeviceId(FILE* file, uint16_t manufacturerId, uint64_t deviceId);

    static bool computeDeviceElement(const tinyxml2::XMLElement& element, SlaveProfile& profile, uint64_t id,
                                     uint64_t expected, uint64_t mask);
    static void computeScdsElement(const tinyxml2::XMLElement& element, SlaveProfile& profile, uint64_t id,
                                   uint64_t rangeMask);
    static std::vector<LabelElementData> computeLabelElement(const tinyxml2::XMLElement& element);

    // Decimal, "0b" binary or "0x" hexadecimal, unsigned 32-bit; other texts of three or more
    // characters starting with '0' give 0.
    static uint32_t parseUIntValue(const std::string& text);
    // (don't-care mask, value); in the binary form '-' is a don't-care bit.
    static std::pair<uint32_t, uint32_t> parseUIntAndUndefineValue(const std::string& text);

    // "msb:lsb" of an Id's Range, matched over the whole text (linear time: the texts are
    // the file's).
    static const re2::RE2 deviceIdRangeValueRegEx;
};

}  // namespace biss
