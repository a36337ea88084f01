#pragma once
// One named content (field) of a slave's single-cycle data value.

#include <cstdint>
#include <string>

struct ScdContentClass {
    std::string strLabel;
    bool bUnused = false;
    bool bZero = false;       // stands for leading zero bits
    uint32_t ulLength = 0;    // bits
    uint32_t ulRange = 0;     // distinct values; 0: not given
    uint32_t ulOffset = 0;
    std::string strUnit;

    bool operator==(const ScdContentClass& other) const {
        return strLabel == other.strLabel && bUnused == other.bUnused && bZero == other.bZero &&
               ulLength == other.ulLength && ulRange == other.ulRange && ulOffset == other.ulOffset &&
               strUnit == other.strUnit;
    }
    bool operator!=(const ScdContentClass& other) const { return !(*this == other); }
};
