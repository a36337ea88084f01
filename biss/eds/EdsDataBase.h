#pragma once
// The 97 named EDS parameters: one constant table, from which the parameter objects, the
// map by id and the named references are made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ChipParameter.h"

namespace biss::eds {

class DataBase {
public:
    // Which part a parameter lives in; every non-zero value selects the BP part.
    enum Profile_t : int32_t {
        common = 0,
        bp = 1,
    };

    // Group number 0 to 6, kept with each parameter.
    using Group_t = int32_t;

    // One named EDS parameter: default and reset value 0, walked like every chip parameter.
    class EdsParameter : public chip::Parameter_dyn<uint8_t, uint64_t, uint8_t> {
    public:
        EdsParameter(std::string name, uint32_t bitLength, std::vector<chip::ParameterArea<uint8_t, uint8_t>> areas,
                     int64_t parameterId, Group_t parameterGroup, Profile_t parameterProfile)
            : Parameter_dyn(std::move(name), bitLength, std::move(areas)),
              id(parameterId),
              group(parameterGroup),
              profile(parameterProfile) {}

        int64_t id;
        Group_t group;
        Profile_t profile;
    };

    // Names one parameter of the table. A constant, so it may be used during any static
    // initialisation; the object it names is built on first use.
    class ParameterRef;

    struct COMMON;  // ids 0 to 66
    struct BP13;    // ids 67 to 96

    // The 97 parameters by id.
    static const std::map<int64_t, const EdsParameter&>& parameters();

    // BANK1 to BANK8.
    static const std::array<ParameterRef, 8> bpAddresses;
};

class DataBase::ParameterRef {
public:
    constexpr explicit ParameterRef(int64_t parameterId) : id_(parameterId) {}

    constexpr int64_t id() const { return id_; }
    const EdsParameter& get() const;
    operator const EdsParameter&() const { return get(); }
    const EdsParameter* operator->() const { return &get(); }

private:
    int64_t id_;
};

// The EDS registers of a parameter, most significant first.
struct EdsRegisterList {
    static constexpr size_t capacity = 4;

    uint32_t count = 0;
    std::array<uint8_t, capacity> registers{};

    // More registers than fit make the table fail to compile.
    constexpr EdsRegisterList(std::initializer_list<uint8_t> list) : count(static_cast<uint32_t>(list.size())) {
        if (list.size() > capacity) {
            throw std::length_error("EdsRegisterList: too many registers");
        }
        size_t i = 0;
        for (const uint8_t r : list) {
            registers[i++] = r;
        }
    }
    constexpr const uint8_t* begin() const { return registers.data(); }
    constexpr const uint8_t* end() const { return registers.data() + count; }
};

// Bits 7 to 0 of every register; otherwise the one register bit of a one-bit parameter.
inline constexpr int32_t allBits = -1;

struct EdsParameterRow {
    int64_t id;
    std::string_view name;
    uint32_t bitLength;
    DataBase::Profile_t profile;
    EdsRegisterList registers;
    int32_t bit;
    DataBase::Group_t group;
};

// Row i holds id i.
inline constexpr std::array<EdsParameterRow, 97> edsParameterTable{{
    { 0, "EDS_VER",         8, DataBase::common, {0},               allBits, 0},
    { 1, "EDS_LEN",         8, DataBase::common, {1},               allBits, 0},
    { 2, "USR_STA",         8, DataBase::common, {2},               allBits, 0},
    { 3, "USR_END",         8, DataBase::common, {3},               allBits, 0},
    { 4, "TMA",             8, DataBase::common, {4},               allBits, 1},
    { 5, "TO_MIN",          8, DataBase::common, {5},               allBits, 1},
    { 6, "TO_MAX",          8, DataBase::common, {6},               allBits, 1},
    { 7, "TOS_MIN",         8, DataBase::common, {7},               allBits, 1},
    { 8, "TOS_MAX",         8, DataBase::common, {8},               allBits, 1},
    { 9, "TCLK_MIN",        8, DataBase::common, {9},               allBits, 1},
    {10, "TCLK_MAX",        8, DataBase::common, {10},              allBits, 1},
    {11, "TCYC",            8, DataBase::common, {11},              allBits, 1},
    {12, "TBUSY_S",         8, DataBase::common, {12},              allBits, 1},
    {13, "BUSY_S",          8, DataBase::common, {13},              allBits, 1},
    {14, "PON_DLY",        16, DataBase::common, {14, 15},          allBits, 1},
    {15, "DC_NUM",          8, DataBase::common, {16},              allBits, 2},
    {16, "SL_NUM",          8, DataBase::common, {17},              allBits, 2},
    {17, "SL_OFF",          8, DataBase::common, {18},              allBits, 2},
    {18, "BANK1",           8, DataBase::common, {20},              allBits, 2},
    {19, "DLEN1",           8, DataBase::common, {21},              allBits, 2},
    {20, "FORMAT1_STOP",    1, DataBase::common, {22},              3,       2},
    {21, "FORMAT1_ALIGN",   1, DataBase::common, {22},              1,       2},
    {22, "FORMAT1_TYPE",    1, DataBase::common, {22},              0,       2},
    {23, "CPOLY1",          8, DataBase::common, {23},              allBits, 2},
    {24, "BANK2",           8, DataBase::common, {24},              allBits, 2},
    {25, "DLEN2",           8, DataBase::common, {25},              allBits, 2},
    {26, "FORMAT2_STOP",    1, DataBase::common, {26},              3,       2},
    {27, "FORMAT2_ALIGN",   1, DataBase::common, {26},              1,       2},
    {28, "FORMAT2_TYPE",    1, DataBase::common, {26},              0,       2},
    {29, "CPOLY2",          8, DataBase::common, {27},              allBits, 2},
    {30, "BANK3",           8, DataBase::common, {28},              allBits, 2},
    {31, "DLEN3",           8, DataBase::common, {29},              allBits, 2},
    {32, "FORMAT3_STOP",    1, DataBase::common, {30},              3,       2},
    {33, "FORMAT3_ALIGN",   1, DataBase::common, {30},              1,       2},
    {34, "FORMAT3_TYPE",    1, DataBase::common, {30},              0,       2},
    {35, "CPOLY3",          8, DataBase::common, {31},              allBits, 2},
    {36, "BANK4",           8, DataBase::common, {32},              allBits, 2},
    {37, "DLEN4",           8, DataBase::common, {33},              allBits, 2},
    {38, "FORMAT4_STOP",    1, DataBase::common, {34},              3,       2},
    {39, "FORMAT4_ALIGN",   1, DataBase::common, {34},              1,       2},
    {40, "FORMAT4_TYPE",    1, DataBase::common, {34},              0,       2},
    {41, "CPOLY4",          8, DataBase::common, {35},              allBits, 2},
    {42, "BANK5",           8, DataBase::common, {36},              allBits, 2},
    {43, "DLEN5",           8, DataBase::common, {37},              allBits, 2},
    {44, "FORMAT5_STOP",    1, DataBase::common, {38},              3,       2},
    {45, "FORMAT5_ALIGN",   1, DataBase::common, {38},              1,       2},
    {46, "FORMAT5_TYPE",    1, DataBase::common, {38},              0,       2},
    {47, "CPOLY5",          8, DataBase::common, {39},              allBits, 2},
    {48, "BANK6",           8, DataBase::common, {40},              allBits, 2},
    {49, "DLEN6",           8, DataBase::common, {41},              allBits, 2},
    {50, "FORMAT6_STOP",    1, DataBase::common, {42},              3,       2},
    {51, "FORMAT6_ALIGN",   1, DataBase::common, {42},              1,       2},
    {52, "FORMAT6_TYPE",    1, DataBase::common, {42},              0,       2},
    {53, "CPOLY6",          8, DataBase::common, {43},              allBits, 2},
    {54, "BANK7",           8, DataBase::common, {44},              allBits, 2},
    {55, "DLEN7",           8, DataBase::common, {45},              allBits, 2},
    {56, "FORMAT7_STOP",    1, DataBase::common, {46},              3,       2},
    {57, "FORMAT7_ALIGN",   1, DataBase::common, {46},              1,       2},
    {58, "FORMAT7_TYPE",    1, DataBase::common, {46},              0,       2},
    {59, "CPOLY7",          8, DataBase::common, {47},              allBits, 2},
    {60, "BANK8",           8, DataBase::common, {48},              allBits, 2},
    {61, "DLEN8",           8, DataBase::common, {49},              allBits, 2},
    {62, "FORMAT8_STOP",    1, DataBase::common, {50},              3,       2},
    {63, "FORMAT8_ALIGN",   1, DataBase::common, {50},              1,       2},
    {64, "FORMAT8_TYPE",    1, DataBase::common, {50},              0,       2},
    {65, "CPOLY8",          8, DataBase::common, {51},              allBits, 2},
    {66, "BC_OFF",          8, DataBase::common, {52},              allBits, 2},
    {67, "BP_VER",          8, DataBase::bp,     {0},               allBits, 0},
    {68, "BP_LEN",          8, DataBase::bp,     {1},               allBits, 0},
    {69, "BP_ID",          16, DataBase::bp,     {2, 3},            allBits, 0},
    {70, "FB1",             8, DataBase::bp,     {4},               allBits, 0},
    {71, "FB2",             8, DataBase::bp,     {5},               allBits, 0},
    {72, "PON_PDL",         8, DataBase::bp,     {6},               allBits, 1},
    {73, "EN_TYP",          8, DataBase::bp,     {8},               allBits, 0},
    {74, "POS_NUM",         8, DataBase::bp,     {9},               allBits, 3},
    {75, "MT_LEN",          8, DataBase::bp,     {10},              allBits, 0},
    {76, "MT_FMT",          8, DataBase::bp,     {11},              allBits, 4},
    {77, "CO_LEN",          8, DataBase::bp,     {12},              allBits, 0},
    {78, "CO_FMT",          8, DataBase::bp,     {13},              allBits, 4},
    {79, "FI_LEN",          8, DataBase::bp,     {14},              allBits, 0},
    {80, "FI_FMT",          8, DataBase::bp,     {15},              allBits, 4},
    {81, "MT_CNT",         32, DataBase::bp,     {16, 17, 18, 19},  allBits, 4},
    {82, "SIP_CNT",        32, DataBase::bp,     {20, 21, 22, 23},  allBits, 4},
    {83, "SIP_RES",        32, DataBase::bp,     {24, 25, 26, 27},  allBits, 4},
    {84, "CPOLY",          32, DataBase::bp,     {28, 29, 30, 31},  allBits, 0},
    {85, "CSTART",         32, DataBase::bp,     {32, 33, 34, 35},  allBits, 0},
    {86, "ABS_ACU",        16, DataBase::bp,     {36, 37},          allBits, 4},
    {87, "REL_ACU",        16, DataBase::bp,     {38, 39},          allBits, 4},
    {88, "SPD_ACU",        16, DataBase::bp,     {40, 41},          allBits, 4},
    {89, "HYST",           16, DataBase::bp,     {42, 43},          allBits, 4},
    {90, "SPD_MAX",        16, DataBase::bp,     {44, 45},          allBits, 5},
    {91, "ACC_MAX",        16, DataBase::bp,     {46, 47},          allBits, 5},
    {92, "TMP_MIN",        16, DataBase::bp,     {48, 49},          allBits, 5},
    {93, "TMP_MAX",        16, DataBase::bp,     {50, 51},          allBits, 5},
    {94, "VLT_MIN",        16, DataBase::bp,     {52, 53},          allBits, 6},
    {95, "VLT_MAX",        16, DataBase::bp,     {54, 55},          allBits, 6},
    {96, "CUR_MAX",        16, DataBase::bp,     {56, 57},          allBits, 6},
}};

// Ids in order, common part before BP part, and widths that the registers carry exactly.
constexpr bool edsParameterTableIsSound() {
    for (size_t i = 0; i < edsParameterTable.size(); ++i) {
        const EdsParameterRow& row = edsParameterTable[i];
        const bool wholeBytes = row.bit == allBits && row.bitLength == 8u * row.registers.count;
        const bool oneBit = row.bit >= 0 && row.bit < 8 && row.bitLength == 1 && row.registers.count == 1;
        const bool inPart = (row.profile == DataBase::common) == (row.id <= 66);
        if (row.id != static_cast<int64_t>(i) || !(wholeBytes || oneBit) || !inPart) {
            return false;
        }
        for (const uint8_t r : row.registers) {
            if (r >= 63) {
                return false;
            }
        }
    }
    return true;
}
static_assert(edsParameterTableIsSound(), "edsParameterTable rows out of order or inconsistent");

// A name that is not in the table, or not in that part, does not compile.
constexpr DataBase::ParameterRef parameterNamed(std::string_view name, DataBase::Profile_t profile) {
    for (const EdsParameterRow& row : edsParameterTable) {
        if (row.name == name && row.profile == profile) {
            return DataBase::ParameterRef(row.id);
        }
    }
    throw std::invalid_argument("no such EDS parameter in that part");
}
constexpr DataBase::ParameterRef commonParameter(std::string_view name) { return parameterNamed(name, DataBase::common); }
constexpr DataBase::ParameterRef bpParameter(std::string_view name) { return parameterNamed(name, DataBase::bp); }

struct DataBase::COMMON {
    static constexpr DataBase::ParameterRef EDS_VER = commonParameter("EDS_VER");
    static constexpr DataBase::ParameterRef EDS_LEN = commonParameter("EDS_LEN");
    static constexpr DataBase::ParameterRef USR_STA = commonParameter("USR_STA");
    static constexpr DataBase::ParameterRef USR_END = commonParameter("USR_END");
    static constexpr DataBase::ParameterRef TMA = commonParameter("TMA");
    static constexpr DataBase::ParameterRef TO_MIN = commonParameter("TO_MIN");
    static constexpr DataBase::ParameterRef TO_MAX = commonParameter("TO_MAX");
    static constexpr DataBase::ParameterRef TOS_MIN = commonParameter("TOS_MIN");
    static constexpr DataBase::ParameterRef TOS_MAX = commonParameter("TOS_MAX");
    static constexpr DataBase::ParameterRef TCLK_MIN = commonParameter("TCLK_MIN");
    static constexpr DataBase::ParameterRef TCLK_MAX = commonParameter("TCLK_MAX");
    static constexpr DataBase::ParameterRef TCYC = commonParameter("TCYC");
    static constexpr DataBase::ParameterRef TBUSY_S = commonParameter("TBUSY_S");
    static constexpr DataBase::ParameterRef BUSY_S = commonParameter("BUSY_S");
    static constexpr DataBase::ParameterRef PON_DLY = commonParameter("PON_DLY");
    static constexpr DataBase::ParameterRef DC_NUM = commonParameter("DC_NUM");
    static constexpr DataBase::ParameterRef SL_NUM = commonParameter("SL_NUM");
    static constexpr DataBase::ParameterRef SL_OFF = commonParameter("SL_OFF");
    static constexpr DataBase::ParameterRef BANK1 = commonParameter("BANK1");
    static constexpr DataBase::ParameterRef DLEN1 = commonParameter("DLEN1");
    static constexpr DataBase::ParameterRef FORMAT1_STOP = commonParameter("FORMAT1_STOP");
    static constexpr DataBase::ParameterRef FORMAT1_ALIGN = commonParameter("FORMAT1_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT1_TYPE = commonParameter("FORMAT1_TYPE");
    static constexpr DataBase::ParameterRef CPOLY1 = commonParameter("CPOLY1");
    static constexpr DataBase::ParameterRef BANK2 = commonParameter("BANK2");
    static constexpr DataBase::ParameterRef DLEN2 = commonParameter("DLEN2");
    static constexpr DataBase::ParameterRef FORMAT2_STOP = commonParameter("FORMAT2_STOP");
    static constexpr DataBase::ParameterRef FORMAT2_ALIGN = commonParameter("FORMAT2_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT2_TYPE = commonParameter("FORMAT2_TYPE");
    static constexpr DataBase::ParameterRef CPOLY2 = commonParameter("CPOLY2");
    static constexpr DataBase::ParameterRef BANK3 = commonParameter("BANK3");
    static constexpr DataBase::ParameterRef DLEN3 = commonParameter("DLEN3");
    static constexpr DataBase::ParameterRef FORMAT3_STOP = commonParameter("FORMAT3_STOP");
    static constexpr DataBase::ParameterRef FORMAT3_ALIGN = commonParameter("FORMAT3_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT3_TYPE = commonParameter("FORMAT3_TYPE");
    static constexpr DataBase::ParameterRef CPOLY3 = commonParameter("CPOLY3");
    static constexpr DataBase::ParameterRef BANK4 = commonParameter("BANK4");
    static constexpr DataBase::ParameterRef DLEN4 = commonParameter("DLEN4");
    static constexpr DataBase::ParameterRef FORMAT4_STOP = commonParameter("FORMAT4_STOP");
    static constexpr DataBase::ParameterRef FORMAT4_ALIGN = commonParameter("FORMAT4_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT4_TYPE = commonParameter("FORMAT4_TYPE");
    static constexpr DataBase::ParameterRef CPOLY4 = commonParameter("CPOLY4");
    static constexpr DataBase::ParameterRef BANK5 = commonParameter("BANK5");
    static constexpr DataBase::ParameterRef DLEN5 = commonParameter("DLEN5");
    static constexpr DataBase::ParameterRef FORMAT5_STOP = commonParameter("FORMAT5_STOP");
    static constexpr DataBase::ParameterRef FORMAT5_ALIGN = commonParameter("FORMAT5_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT5_TYPE = commonParameter("FORMAT5_TYPE");
    static constexpr DataBase::ParameterRef CPOLY5 = commonParameter("CPOLY5");
    static constexpr DataBase::ParameterRef BANK6 = commonParameter("BANK6");
    static constexpr DataBase::ParameterRef DLEN6 = commonParameter("DLEN6");
    static constexpr DataBase::ParameterRef FORMAT6_STOP = commonParameter("FORMAT6_STOP");
    static constexpr DataBase::ParameterRef FORMAT6_ALIGN = commonParameter("FORMAT6_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT6_TYPE = commonParameter("FORMAT6_TYPE");
    static constexpr DataBase::ParameterRef CPOLY6 = commonParameter("CPOLY6");
    static constexpr DataBase::ParameterRef BANK7 = commonParameter("BANK7");
    static constexpr DataBase::ParameterRef DLEN7 = commonParameter("DLEN7");
    static constexpr DataBase::ParameterRef FORMAT7_STOP = commonParameter("FORMAT7_STOP");
    static constexpr DataBase::ParameterRef FORMAT7_ALIGN = commonParameter("FORMAT7_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT7_TYPE = commonParameter("FORMAT7_TYPE");
    static constexpr DataBase::ParameterRef CPOLY7 = commonParameter("CPOLY7");
    static constexpr DataBase::ParameterRef BANK8 = commonParameter("BANK8");
    static constexpr DataBase::ParameterRef DLEN8 = commonParameter("DLEN8");
    static constexpr DataBase::ParameterRef FORMAT8_STOP = commonParameter("FORMAT8_STOP");
    static constexpr DataBase::ParameterRef FORMAT8_ALIGN = commonParameter("FORMAT8_ALIGN");
    static constexpr DataBase::ParameterRef FORMAT8_TYPE = commonParameter("FORMAT8_TYPE");
    static constexpr DataBase::ParameterRef CPOLY8 = commonParameter("CPOLY8");
    static constexpr DataBase::ParameterRef BC_OFF = commonParameter("BC_OFF");
};

struct DataBase::BP13 {
    static constexpr DataBase::ParameterRef BP_VER = bpParameter("BP_VER");
    static constexpr DataBase::ParameterRef BP_LEN = bpParameter("BP_LEN");
    static constexpr DataBase::ParameterRef BP_ID = bpParameter("BP_ID");
    static constexpr DataBase::ParameterRef FB1 = bpParameter("FB1");
    static constexpr DataBase::ParameterRef FB2 = bpParameter("FB2");
    static constexpr DataBase::ParameterRef PON_PDL = bpParameter("PON_PDL");
    static constexpr DataBase::ParameterRef EN_TYP = bpParameter("EN_TYP");
    static constexpr DataBase::ParameterRef POS_NUM = bpParameter("POS_NUM");
    static constexpr DataBase::ParameterRef MT_LEN = bpParameter("MT_LEN");
    static constexpr DataBase::ParameterRef MT_FMT = bpParameter("MT_FMT");
    static constexpr DataBase::ParameterRef CO_LEN = bpParameter("CO_LEN");
    static constexpr DataBase::ParameterRef CO_FMT = bpParameter("CO_FMT");
    static constexpr DataBase::ParameterRef FI_LEN = bpParameter("FI_LEN");
    static constexpr DataBase::ParameterRef FI_FMT = bpParameter("FI_FMT");
    static constexpr DataBase::ParameterRef MT_CNT = bpParameter("MT_CNT");
    static constexpr DataBase::ParameterRef SIP_CNT = bpParameter("SIP_CNT");
    static constexpr DataBase::ParameterRef SIP_RES = bpParameter("SIP_RES");
    static constexpr DataBase::ParameterRef CPOLY = bpParameter("CPOLY");
    static constexpr DataBase::ParameterRef CSTART = bpParameter("CSTART");
    static constexpr DataBase::ParameterRef ABS_ACU = bpParameter("ABS_ACU");
    static constexpr DataBase::ParameterRef REL_ACU = bpParameter("REL_ACU");
    static constexpr DataBase::ParameterRef SPD_ACU = bpParameter("SPD_ACU");
    static constexpr DataBase::ParameterRef HYST = bpParameter("HYST");
    static constexpr DataBase::ParameterRef SPD_MAX = bpParameter("SPD_MAX");
    static constexpr DataBase::ParameterRef ACC_MAX = bpParameter("ACC_MAX");
    static constexpr DataBase::ParameterRef TMP_MIN = bpParameter("TMP_MIN");
    static constexpr DataBase::ParameterRef TMP_MAX_ = bpParameter("TMP_MAX");
    static constexpr DataBase::ParameterRef VLT_MIN = bpParameter("VLT_MIN");
    static constexpr DataBase::ParameterRef VLT_MAX = bpParameter("VLT_MAX");
    static constexpr DataBase::ParameterRef CUR_MAX = bpParameter("CUR_MAX");
};

inline constexpr std::array<DataBase::ParameterRef, 8> DataBase::bpAddresses{{
    COMMON::BANK1, COMMON::BANK2, COMMON::BANK3, COMMON::BANK4,
    COMMON::BANK5, COMMON::BANK6, COMMON::BANK7, COMMON::BANK8,
}};

// The parameter of an id; an id not in the table raises qarn::InvalidParameter
// "Invalid EDS-parameter: id = <id>.".
const DataBase::EdsParameter& convertEdsParam(uint32_t id);

// "LABEL: len = N(r1,r2,...)".
std::ostream& operator<<(std::ostream& out, const DataBase::EdsParameter& parameter);

}  // namespace biss::eds
