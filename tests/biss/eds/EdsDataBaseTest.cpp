/*
 * Checks the EDS parameter data base against a transcribed table, then the ways of reaching an
 * entry. Each table row is looked up by its id, and the entry's nested areas are flattened into a
 * register list and a bit list for the comparison. The other tests go in through named references,
 * the bank list and convertEdsParam, partly comparing addresses to prove that these lead to the
 * very objects in the map. The last one fixes the text an entry streams as.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "biss/eds/EdsDataBase.h"
#include "biss/eds/EdsPart.h"
#include "foundation/VxException.h"
#include "tests/biss/eds/TranscribedEdsTable.h"

namespace {

using biss::eds::DataBase;

// Registers of a parameter, most significant first, and the bit range each covers.
struct Walked {
    std::vector<uint8_t> registers;
    // First and last bit within the register at the same index of registers; the two vectors grow
    // together.
    std::vector<std::pair<uint32_t, uint32_t>> bits;
};

Walked walkedOf(const DataBase::EdsParameter& p) {
    Walked w;
    for (const auto& area : p.areas) {
        for (const auto& r : area.registerAreas) {
            w.registers.push_back(r.address);
            w.bits.emplace_back(r.firstBit, r.lastBit);
        }
    }
    return w;
}

TEST(EdsDataBase, EveryParameterIsAsTheDataSheetGivesIt) {
    const auto& parameters = DataBase::parameters();
    // The loop below goes from the table to the data base and would miss a surplus entry, so the
    // count is checked first.
    ASSERT_EQ(parameters.size(), 97u);
    for (const eds_test::TranscribedParameter& t : eds_test::transcribedEdsTable()) {
        SCOPED_TRACE(t.name);
        const auto it = parameters.find(t.id);
        ASSERT_NE(it, parameters.end());
        const DataBase::EdsParameter& p = it->second;
        EXPECT_EQ(p.id, static_cast<int64_t>(t.id));
        EXPECT_EQ(p.getLabel(), t.name);
        EXPECT_EQ(p.bitLength, t.bits);
        EXPECT_EQ(p.profile, t.inBpPart ? DataBase::bp : DataBase::common);
        EXPECT_EQ(p.group, t.group);
        EXPECT_EQ(p.getDefaultValue(), 0u);
        EXPECT_EQ(p.getResetValue(), 0u);
        ASSERT_EQ(p.areas.size(), 1u);
        // One area fills the value from its top bit down to bit 0, for example 15 to 0 for a
        // 16-bit parameter.
        EXPECT_EQ(p.areas[0].firstValueBit, t.bits - 1);
        EXPECT_EQ(p.areas[0].lastValueBit, 0u);
        const Walked w = walkedOf(p);
        EXPECT_EQ(w.registers, t.registers);
        for (const auto& bits : w.bits) {
            // A parameter of whole bytes covers bits 7 to 0 in each of its registers; otherwise
            // first and last are the same single bit.
            if (t.bit == eds_test::wholeBytes) {
                EXPECT_EQ(bits, std::make_pair(7u, 0u));
            } else {
                EXPECT_EQ(bits, std::make_pair(static_cast<uint32_t>(t.bit), static_cast<uint32_t>(t.bit)));
            }
        }
    }
}

TEST(EdsDataBase, NamedReferencesReachTheirParameters) {
    EXPECT_EQ(&DataBase::COMMON::EDS_VER.get(), &DataBase::parameters().at(0));
    EXPECT_EQ(DataBase::COMMON::PON_DLY->getLabel(), "PON_DLY");
    EXPECT_EQ(DataBase::COMMON::BC_OFF.id(), 66);
    EXPECT_EQ(DataBase::BP13::BP_VER.id(), 67);
    // The label has no trailing underscore. The bare name is a macro of <cstdio>, which would be
    // substituted in a member called that.
    EXPECT_EQ(DataBase::BP13::TMP_MAX_->getLabel(), "TMP_MAX");
    EXPECT_EQ(DataBase::BP13::CUR_MAX.id(), 96);
    const DataBase::EdsParameter& mtCnt = DataBase::BP13::MT_CNT;
    EXPECT_EQ(mtCnt.bitLength, 32u);

    std::vector<std::string> banks;
    for (const DataBase::ParameterRef& bank : DataBase::bpAddresses) {
        banks.push_back(bank->getLabel());
    }
    EXPECT_EQ(banks, (std::vector<std::string>{"BANK1", "BANK2", "BANK3", "BANK4", "BANK5", "BANK6", "BANK7",
                                               "BANK8"}));
}

// The references are constants: usable where nothing has been built yet.
static_assert(DataBase::COMMON::FORMAT8_TYPE.id() == 64);
// Evaluated while compiling, so a wrong id, or a reference that is no constant expression, stops
// the build.
static_assert(DataBase::bpAddresses[7].id() == 60);

TEST(EdsDataBase, ConvertEdsParamFindsIdsAndNamesTheMissingOne) {
    EXPECT_EQ(&biss::eds::convertEdsParam(81), &DataBase::BP13::MT_CNT.get());
    // 97 is the first id after the last one, 96. The message prints the id unsigned, so 0xFFFFFFFF
    // appears as 4294967295.
    for (const uint32_t id : {97u, 1000u, 0xFFFFFFFFu}) {
        try {
            static_cast<void>(biss::eds::convertEdsParam(id));
            ADD_FAILURE() << id;
        } catch (const qarn::InvalidParameter& e) {
            EXPECT_EQ(e.details, "Invalid EDS-parameter: id = " + std::to_string(id) + ".");
        }
    }
}

TEST(EdsDataBase, StreamsLabelLengthAndRegisters) {
    // The brackets hold register addresses, most significant first. A one-bit parameter such as
    // FORMAT3_ALIGN shows its register, 30, but not which bit.
    const struct {
        const DataBase::EdsParameter& parameter;
        const char* text;
    } cases[] = {
        {DataBase::COMMON::PON_DLY, "PON_DLY: len = 16(14,15)"},
        {DataBase::COMMON::FORMAT3_ALIGN, "FORMAT3_ALIGN: len = 1(30)"},
        {DataBase::BP13::MT_CNT, "MT_CNT: len = 32(16,17,18,19)"},
        {DataBase::COMMON::EDS_VER, "EDS_VER: len = 8(0)"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        out << c.parameter;
        EXPECT_EQ(out.str(), c.text);
    }
}

}  // namespace
