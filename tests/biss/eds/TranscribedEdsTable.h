#pragma once
// The EDS parameter table written out once more, row by row, in the form the data sheet gives
// it: id, name, bit length, part, registers most significant first, the one bit of a one-bit
// parameter, group.

#include <array>
#include <cstdint>
#include <vector>

namespace eds_test {

inline constexpr int wholeBytes = -1;
inline constexpr bool common = false;
inline constexpr bool bp = true;

struct TranscribedParameter {
    uint32_t id;
    const char* name;
    uint32_t bits;
    bool inBpPart;
    std::vector<uint8_t> registers;
    int bit;
    int group;
};

inline const std::array<TranscribedParameter, 97>& transcribedEdsTable() {
    static const std::array<TranscribedParameter, 97> table{{
        {0, "EDS_VER", 8, common, {0}, wholeBytes, 0},
        {1, "EDS_LEN", 8, common, {1}, wholeBytes, 0},
        {2, "USR_STA", 8, common, {2}, wholeBytes, 0},
        {3, "USR_END", 8, common, {3}, wholeBytes, 0},
        {4, "TMA", 8, common, {4}, wholeBytes, 1},
        {5, "TO_MIN", 8, common, {5}, wholeBytes, 1},
        {6, "TO_MAX", 8, common, {6}, wholeBytes, 1},
        {7, "TOS_MIN", 8, common, {7}, wholeBytes, 1},
        {8, "TOS_MAX", 8, common, {8}, wholeBytes, 1},
        {9, "TCLK_MIN", 8, common, {9}, wholeBytes, 1},
        {10, "TCLK_MAX", 8, common, {10}, wholeBytes, 1},
        {11, "TCYC", 8, common, {11}, wholeBytes, 1},
        {12, "TBUSY_S", 8, common, {12}, wholeBytes, 1},
        {13, "BUSY_S", 8, common, {13}, wholeBytes, 1},
        {14, "PON_DLY", 16, common, {14, 15}, wholeBytes, 1},
        {15, "DC_NUM", 8, common, {16}, wholeBytes, 2},
        {16, "SL_NUM", 8, common, {17}, wholeBytes, 2},
        {17, "SL_OFF", 8, common, {18}, wholeBytes, 2},
        {18, "BANK1", 8, common, {20}, wholeBytes, 2},
        {19, "DLEN1", 8, common, {21}, wholeBytes, 2},
        {20, "FORMAT1_STOP", 1, common, {22}, 3, 2},
        {21, "FORMAT1_ALIGN", 1, common, {22}, 1, 2},
        {22, "FORMAT1_TYPE", 1, common, {22}, 0, 2},
        {23, "CPOLY1", 8, common, {23}, wholeBytes, 2},
        {24, "BANK2", 8, common, {24}, wholeBytes, 2},
        {25, "DLEN2", 8, common, {25}, wholeBytes, 2},
        {26, "FORMAT2_STOP", 1, common, {26}, 3, 2},
        {27, "FORMAT2_ALIGN", 1, common, {26}, 1, 2},
        {28, "FORMAT2_TYPE", 1, common, {26}, 0, 2},
        {29, "CPOLY2", 8, common, {27}, wholeBytes, 2},
        {30, "BANK3", 8, common, {28}, wholeBytes, 2},
        {31, "DLEN3", 8, common, {29}, wholeBytes, 2},
        {32, "FORMAT3_STOP", 1, common, {30}, 3, 2},
        {33, "FORMAT3_ALIGN", 1, common, {30}, 1, 2},
        {34, "FORMAT3_TYPE", 1, common, {30}, 0, 2},
        {35, "CPOLY3", 8, common, {31}, wholeBytes, 2},
        {36, "BANK4", 8, common, {32}, wholeBytes, 2},
        {37, "DLEN4", 8, common, {33}, wholeBytes, 2},
        {38, "FORMAT4_STOP", 1, common, {34}, 3, 2},
        {39, "FORMAT4_ALIGN", 1, common, {34}, 1, 2},
        {40, "FORMAT4_TYPE", 1, common, {34}, 0, 2},
        {41, "CPOLY4", 8, common, {35}, wholeBytes, 2},
        {42, "BANK5", 8, common, {36}, wholeBytes, 2},
        {43, "DLEN5", 8, common, {37}, wholeBytes, 2},
        {44, "FORMAT5_STOP", 1, common, {38}, 3, 2},
        {45, "FORMAT5_ALIGN", 1, common, {38}, 1, 2},
        {46, "FORMAT5_TYPE", 1, common, {38}, 0, 2},
        {47, "CPOLY5", 8, common, {39}, wholeBytes, 2},
        {48, "BANK6", 8, common, {40}, wholeBytes, 2},
        {49, "DLEN6", 8, common, {41}, wholeBytes, 2},
        {50, "FORMAT6_STOP", 1, common, {42}, 3, 2},
        {51, "FORMAT6_ALIGN", 1, common, {42}, 1, 2},
        {52, "FORMAT6_TYPE", 1, common, {42}, 0, 2},
        {53, "CPOLY6", 8, common, {43}, wholeBytes, 2},
        {54, "BANK7", 8, common, {44}, wholeBytes, 2},
        {55, "DLEN7", 8, common, {45}, wholeBytes, 2},
        {56, "FORMAT7_STOP", 1, common, {46}, 3, 2},
        {57, "FORMAT7_ALIGN", 1, common, {46}, 1, 2},
        {58, "FORMAT7_TYPE", 1, common, {46}, 0, 2},
        {59, "CPOLY7", 8, common, {47}, wholeBytes, 2},
        {60, "BANK8", 8, common, {48}, wholeBytes, 2},
        {61, "DLEN8", 8, common, {49}, wholeBytes, 2},
        {62, "FORMAT8_STOP", 1, common, {50}, 3, 2},
        {63, "FORMAT8_ALIGN", 1, common, {50}, 1, 2},
        {64, "FORMAT8_TYPE", 1, common, {50}, 0, 2},
        {65, "CPOLY8", 8, common, {51}, wholeBytes, 2},
        {66, "BC_OFF", 8, common, {52}, wholeBytes, 2},
        {67, "BP_VER", 8, bp, {0}, wholeBytes, 0},
        {68, "BP_LEN", 8, bp, {1}, wholeBytes, 0},
        {69, "BP_ID", 16, bp, {2, 3}, wholeBytes, 0},
        {70, "FB1", 8, bp, {4}, wholeBytes, 0},
        {71, "FB2", 8, bp, {5}, wholeBytes, 0},
        {72, "PON_PDL", 8, bp, {6}, wholeBytes, 1},
        {73, "EN_TYP", 8, bp, {8}, wholeBytes, 0},
        {74, "POS_NUM", 8, bp, {9}, wholeBytes, 3},
        {75, "MT_LEN", 8, bp, {10}, wholeBytes, 0},
        {76, "MT_FMT", 8, bp, {11}, wholeBytes, 4},
        {77, "CO_LEN", 8, bp, {12}, wholeBytes, 0},
        {78, "CO_FMT", 8, bp, {13}, wholeBytes, 4},
        {79, "FI_LEN", 8, bp, {14}, wholeBytes, 0},
        {80, "FI_FMT", 8, bp, {15}, wholeBytes, 4},
        {81, "MT_CNT", 32, bp, {16, 17, 18, 19}, wholeBytes, 4},
        {82, "SIP_CNT", 32, bp, {20, 21, 22, 23}, wholeBytes, 4},
        {83, "SIP_RES", 32, bp, {24, 25, 26, 27}, wholeBytes, 4},
        {84, "CPOLY", 32, bp, {28, 29, 30, 31}, wholeBytes, 0},
        {85, "CSTART", 32, bp, {32, 33, 34, 35}, wholeBytes, 0},
        {86, "ABS_ACU", 16, bp, {36, 37}, wholeBytes, 4},
        {87, "REL_ACU", 16, bp, {38, 39}, wholeBytes, 4},
        {88, "SPD_ACU", 16, bp, {40, 41}, wholeBytes, 4},
        {89, "HYST", 16, bp, {42, 43}, wholeBytes, 4},
        {90, "SPD_MAX", 16, bp, {44, 45}, wholeBytes, 5},
        {91, "ACC_MAX", 16, bp, {46, 47}, wholeBytes, 5},
        {92, "TMP_MIN", 16, bp, {48, 49}, wholeBytes, 5},
        {93, "TMP_MAX", 16, bp, {50, 51}, wholeBytes, 5},
        {94, "VLT_MIN", 16, bp, {52, 53}, wholeBytes, 6},
        {95, "VLT_MAX", 16, bp, {54, 55}, wholeBytes, 6},
        {96, "CUR_MAX", 16, bp, {56, 57}, wholeBytes, 6},
    }};
    return table;
}

}  // namespace eds_test
