#pragma once
// One data content of a slave as a slave profile file describes it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ScdContentXmlClass {
    std::string strLabel;
    bool bUnused = false;
    bool bZero = false;  // leading zero bits, folded into the next slave
    uint32_t ulMsb = 0;
    uint32_t ulLsb = 0;
    uint32_t ulRange = 0;  // distinct values; 0: not given
    uint32_t ulOffset = 0;
    std::string strUnit;
};

// One list per sensor position of a device; the profile-identifier layout uses list 0 only.
inline constexpr uint32_t kSensorPositions = 8;
using ScdContentXmlLists = std::array<std::vector<ScdContentXmlClass>, kSensorPositions>;
