#pragma once
// Settings passed through biss::Master; the numbers are what crosses the interface.

#include <cstdint>

namespace biss {

// The data channel's protocol: the two BiSS modes and SSI.
enum class Protocol : uint32_t {
    bissC = 0,
    bissB = 1,
    ssi = 2,
};

// How slave registers are reached: 0 control communication over CDM/CDS,
// 1 the master chip's own register communication.
enum class RegisterProtocol : uint32_t {
    controlCommunication = 0,
    bissB = 1,
};

enum class PhysicalInterface : uint32_t {
    ttl = 0,
    cmos = 1,
    rs422 = 2,
    lvds = 3,
};

// Carried in biss::DataChannel; no value is interpreted by the masters.
enum class DataAlignment : uint32_t {};

// "TTL", "CMOS", "RS422", "LVDS"; "" for a value outside the enumeration.
const char* physicalInterfaceName(PhysicalInterface physicalInterface);

}  // namespace biss
