/*
 * Maps a physical interface to its text, using the enumerator's number as array index, so table
 * order must match the enumeration.
 */
#include "biss/Protocol.h"

#include <array>

namespace biss {

namespace {

constexpr std::array<const char*, 4> physicalInterfaceNames{"TTL", "CMOS", "RS422", "LVDS"};

}  // namespace

const char* physicalInterfaceName(PhysicalInterface physicalInterface) {
    const auto index = static_cast<uint32_t>(physicalInterface);
    return index < physicalInterfaceNames.size() ? physicalInterfaceNames[index] : "";
}

}  // namespace biss
