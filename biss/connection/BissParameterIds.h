#pragma once
// Numbering of the communication parameters and of the per-slave frame parameters, shared
// by the BISS_* functions, the connection record and the configuration file.

#include <cstdint>

enum BISS_ComParamEnum : uint32_t {
    eBISS_MASTER_VERSION = 0,
    eBISS_MASTER_REVISION = 1,
    eBISS_PROTOCOL = 2,
    eBISS_OPTION3 = 3,
    eBISS_FREQ_MASTER = 4,
    eBISS_FREQ_REG = 5,
    eBISS_FREQ_AGS = 6,
    eBISS_SCD_REG_SLAVE = 7,
    eBISS_SCD_REG_ADR = 8,
    eBISS_SCD_REG_WRITE = 9,
    eBISS_SCD_REG_DATA = 10,
    eBISS_REDUCED_FRAMES = 11,
    eBISS_SSI_WRITE_TIMEOUT = 12,
    eBISS_MAX_SLAVECNT = 13,
    eBISS_MAX_REGCNT = 14,
    eBISS_OPTION15 = 15,
    eBISS_FREQ_AGS_REG = 16,
    eBISS_EDS_START_BANK = 17,
    eBISS_OPTION18 = 18,
    eBISS_PHYS_INTERFACE = 19,
    eBISS_SLAVE_COUNT = 20,
    eBISS_OPTION21 = 21,
    eBISS_OPTION22 = 22,
    eBISS_HOLD_CDM = 23,
};

inline constexpr uint32_t BISS_COM_PARAM_COUNT = 24;

enum BISS_FrameParamEnum : uint32_t {
    eBISS_FRAME_TOTAL_LENGTH = 0,
    eBISS_FRAME_CRC_POLYNOMIAL = 1,
    eBISS_FRAME_CRC_INVERTED = 2,
    eBISS_FRAME_CONTENT_COUNT = 3,
    eBISS_FRAME_RESERVED4 = 4,
    eBISS_FRAME_SLAVE_NUMBER = 5,
    eBISS_FRAME_OPTION6 = 6,
    eBISS_FRAME_CRC_START = 7,
    eBISS_FRAME_GRAY = 8,
    eBISS_FRAME_GRAY_UPPER_BIT = 9,
    eBISS_FRAME_GRAY_LOWER_BIT = 10,
    eBISS_FRAME_OPTION11 = 11,
};

inline constexpr uint32_t BISS_FRAME_PARAM_COUNT = 12;
inline constexpr uint32_t BISS_FRAME_SLAVE_COUNT = 8;
