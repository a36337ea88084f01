/*
 * Checks the KQ4 field table from three sides: literal addresses and bit ranges of selected
 * fields, structural rules for the whole parameter list and its group maps, and what fields do to
 * register containers and streams. A field maps a range of value bits onto register areas, the
 * highest value bits first. The write tests start from an empty container, so a wrong shift, mask
 * or byte order shows as a wrong number. Some fields share register bits, so there the order of
 * writes matters.
 */
#include "biss/master/kq4/Kq4ParameterMap.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using biss::master::Kq4ParameterMap;
using Registers = chip::RegisterMap<unsigned char, unsigned char>;

// One expected table row. The areas must stand in the field's own order, since they are compared
// index by index, with the area for the highest value bits first.
struct FieldCase {
    Kq4ParameterMap::Field const& field;
    char const* label;
    unsigned int firstValueBit;
    unsigned int lastValueBit;
    std::vector<chip::RegisterArea<unsigned char, unsigned char>> areas;
};

// Spot checks across the table: literal addresses and bit ranges.
std::vector<FieldCase> fieldCases() {
    using M = Kq4ParameterMap;
    // GRAYS3 and LSTOP3 name the same bit of 0xC8, and CMD covers the upper two of the three
    // SLAVEID bits in 0xE5, so equal or overlapping areas are valid here.
    return {
        {M::SCDATA1, "SCDATA1", 63, 0,
         {{0x07, 7, 0}, {0x06, 7, 0}, {0x05, 7, 0}, {0x04, 7, 0}, {0x03, 7, 0}, {0x02, 7, 0}, {0x01, 7, 0},
          {0x00, 7, 0}}},
        {M::SCDATA8, "SCDATA8", 63, 0,
         {{0x3F, 7, 0}, {0x3E, 7, 0}, {0x3D, 7, 0}, {0x3C, 7, 0}, {0x3B, 7, 0}, {0x3A, 7, 0}, {0x39, 7, 0},
          {0x38, 7, 0}}},
        {M::IDS, "IDS", 7, 0, {{0x80, 7, 0}}},
        {M::RDATA64, "RDATA64", 7, 0, {{0xBF, 7, 0}}},
        {M::GRAYS3, "GRAYS3", 0, 0, {{0xC8, 7, 7}}},
        {M::LSTOP3, "LSTOP3", 0, 0, {{0xC8, 7, 7}}},
        {M::ENSCD5, "ENSCD5", 0, 0, {{0xD0, 6, 6}}},
        {M::SCDLEN8, "SCDLEN8", 5, 0, {{0xDC, 5, 0}}},
        {M::SELCRCS2, "SELCRCS2", 0, 0, {{0xC5, 7, 7}}},
        {M::SCRCLEN7, "SCRCLEN7", 6, 0, {{0xD9, 6, 0}}},
        {M::SCRCPOLY1, "SCRCPOLY1", 7, 1, {{0xC1, 6, 0}}},
        {M::SCRCSTART8, "SCRCSTART8", 15, 0, {{0xDF, 7, 0}, {0xDE, 7, 0}}},
        {M::WNR, "WNR", 0, 0, {{0xE2, 7, 7}}},
        {M::REGADR, "REGADR", 6, 0, {{0xE2, 6, 0}}},
        {M::REGNUM, "REGNUM", 5, 0, {{0xE3, 5, 0}}},
        {M::CHSEL, "CHSEL", 2, 1, {{0xE4, 1, 0}}},
        {M::SLAVEID, "SLAVEID", 2, 0, {{0xE5, 5, 3}}},
        {M::CMD, "CMD", 1, 0, {{0xE5, 5, 4}}},
        {M::HOLDCDM, "HOLDCDM", 0, 0, {{0xE5, 0, 0}}},
        {M::FREQR, "FREQR", 2, 0, {{0xE6, 7, 5}}},
        {M::FREQS, "FREQS", 4, 0, {{0xE6, 4, 0}}},
        {M::FREQAGS, "FREQAGS", 7, 0, {{0xE8, 7, 0}}},
        {M::REVISION, "REVISION", 7, 0, {{0xEA, 7, 0}}},
        {M::CFGCH1, "CFGCH1", 1, 0, {{0xED, 1, 0}}},
        {M::ACTnSENS, "ACTnSENS", 8, 1, {{0xEF, 7, 0}}},
        {M::nERR, "nERR", 0, 0, {{0xF0, 7, 7}}},
        {M::EOT, "EOT", 0, 0, {{0xF0, 0, 0}}},
        {M::SVALID4, "SVALID4", 0, 0, {{0xF1, 7, 7}}},
        {M::SVALID5, "SVALID5", 0, 0, {{0xF2, 1, 1}}},
        {M::REGBYTES, "REGBYTES", 5, 0, {{0xF3, 5, 0}}},
        {M::INSTR, "INSTR", 2, 0, {{0xF4, 3, 1}}},
        {M::AGS, "AGS", 0, 0, {{0xF4, 0, 0}}},
        {M::CFGIF, "CFGIF", 1, 0, {{0xF5, 3, 2}}},
        {M::CDS1, "CDS1", 0, 0, {{0xF8, 1, 1}}},
        {M::SWBANKFAILS, "SWBANKFAILS", 0, 0, {{0xFB, 0, 0}}},
    };
}

TEST(Kq4ParameterMap, FieldsHoldTheirLiteralAddressesAndBitRanges) {
    for (FieldCase const& c : fieldCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.field.getLabel(), c.label);
        EXPECT_EQ(c.field.getDefaultValue(), 0u);
        EXPECT_EQ(c.field.getResetValue(), 0u);
        EXPECT_EQ(c.field.area.firstValueBit, c.firstValueBit);
        EXPECT_EQ(c.field.area.lastValueBit, c.lastValueBit);
        // A differing count ends the test here, because the loop below indexes registerAreas up to
        // the expected size.
        ASSERT_EQ(c.field.area.count, c.areas.size());
        for (std::size_t i = 0; i < c.areas.size(); ++i) {
            EXPECT_EQ(c.field.area.registerAreas[i].address, c.areas[i].address) << "area " << i;
            EXPECT_EQ(c.field.area.registerAreas[i].firstBit, c.areas[i].firstBit) << "area " << i;
            EXPECT_EQ(c.field.area.registerAreas[i].lastBit, c.areas[i].lastBit) << "area " << i;
        }
    }
}

TEST(Kq4ParameterMap, ParametersListsAllFieldsOnceInOrder) {
    auto const& all = Kq4ParameterMap::PARAMETERS;
    ASSERT_EQ(all.size(), 196u);
    EXPECT_EQ(all.front(), &Kq4ParameterMap::SCDATA1);
    EXPECT_EQ(all.back(), &Kq4ParameterMap::SWBANKFAILS);
    // Sets drop duplicates: 196 distinct pointers mean no field is listed twice, and 196 distinct
    // labels below mean no two fields share a name.
    EXPECT_EQ(std::set<Kq4ParameterMap::Parameter const*>(all.begin(), all.end()).size(), 196u);
    std::set<std::string> labels;
    for (auto const* field : all) {
        labels.insert(field->getLabel());
    }
    EXPECT_EQ(labels.size(), 196u);
}

TEST(Kq4ParameterMap, EveryAreaRunsDownwardAndCoversTheValueWidth) {
    for (auto const* p : Kq4ParameterMap::PARAMETERS) {
        // The cast is not checked at run time, so it relies on each entry of PARAMETERS being a
        // Field.
        auto const& field = static_cast<Kq4ParameterMap::Field const&>(*p);
        SCOPED_TRACE(field.getLabel());
        unsigned int bits = 0;
        std::set<unsigned char> addresses;
        for (auto const& area : field.area) {
            EXPECT_GE(area.firstBit, area.lastBit);
            EXPECT_LE(area.firstBit, 7u);
            bits += area.firstBit - area.lastBit + 1;
            addresses.insert(area.address);
        }
        // Register bits and value bits must match in number, or a write would lose bits or leave
        // some unset: ACTnSENS has value bits 8 to 1 for eight register bits.
        EXPECT_EQ(bits, field.area.firstValueBit - field.area.lastValueBit + 1);
        EXPECT_EQ(addresses.size(), field.area.count);
    }
}

TEST(Kq4ParameterMap, GroupMapsHoldExactlyTheirKeys) {
    struct GroupCase {
        char const* prefix;
        Kq4ParameterMap::Group const& group;
        int keys;
    };
    using M = Kq4ParameterMap;
    GroupCase const groups[] = {
        {"SCDATA", M::SCDATA, 8},   {"RDATA", M::RDATA, 64},     {"GRAYS", M::GRAYS, 8},
        {"LSTOP", M::LSTOP, 8},     {"ENSCD", M::ENSCD, 8},      {"SCDLEN", M::SCDLEN, 8},
        {"SELCRCS", M::SELCRCS, 8}, {"SCRCLEN", M::SCRCLEN, 8},  {"SCRCPOLY", M::SCRCPOLY, 8},
        {"SCRCSTART", M::SCRCSTART, 8}, {"SVALID", M::SVALID, 8},
    };
    for (GroupCase const& g : groups) {
        SCOPED_TRACE(g.prefix);
        // Size n, first key 1 and last key n together leave only the keys 1 to n, without a gap.
        // ASSERT also keeps begin() and rbegin() off an empty map.
        ASSERT_EQ(g.group.size(), static_cast<std::size_t>(g.keys));
        EXPECT_EQ(g.group.begin()->first, 1);
        EXPECT_EQ(g.group.rbegin()->first, g.keys);
        EXPECT_EQ(g.group.count(0), 0u);
        for (auto const& [key, field] : g.group) {
            // Ties each key to its own field: a map with two entries swapped would pass the size
            // and key checks above.
            EXPECT_EQ(field.getLabel(), g.prefix + std::to_string(key));
        }
    }
    // Data channel n lies 4 registers after channel n - 1; register byte n at 0x80 + n - 1.
    EXPECT_EQ(M::SCDLEN.at(2).getRegisterAddresses(), std::vector<unsigned char>{0xC4});
    EXPECT_EQ(M::RDATA.at(33).getRegisterAddresses(), std::vector<unsigned char>{0xA0});
    EXPECT_THROW(M::SVALID.at(9), std::out_of_range);
}

TEST(Kq4ParameterMap, WritesThroughMultiRegisterAndOffsetFields) {
    Registers start;
    Kq4ParameterMap::SCRCSTART1.setInRegisterContainer(start, 0x1234);
    // The whole map is compared, so this also shows that no other register was created; the low
    // byte 0x34 lies at the lower address.
    EXPECT_EQ(start.registers, (std::map<unsigned char, unsigned char>{{0xC2, 0x34}, {0xC3, 0x12}}));

    Registers channel2;
    // Value bit 1 lands in register bit 0, so 0x04 is stored as 0x04 >> 1 = 0x02, while 0x01
    // further down has only the unmapped bit 0 set and gives 0x00.
    Kq4ParameterMap::ACTnSENS.setInRegisterContainer(channel2, 0x04);
    EXPECT_EQ(channel2.getRegisterValue(0xEF), 0x02);
    Registers channel0;
    Kq4ParameterMap::ACTnSENS.setInRegisterContainer(channel0, 0x01);
    EXPECT_EQ(channel0.getRegisterValue(0xEF), 0x00);

    Registers poly;
    Kq4ParameterMap::SCRCPOLY1.setInRegisterContainer(poly, 0x43);
    // 0x43 loses its bit 0 and moves down by one to 0x21. The mask limits the check to the seven
    // bits of the field, and SCRCLEN1 then reads those same bits without the shift.
    EXPECT_EQ(poly.getRegisterValue(0xC1) & 0x7F, 0x21);
    EXPECT_EQ(Kq4ParameterMap::SCRCLEN1.getFromRegisterContainer(poly), 0x21u);
    EXPECT_EQ(Kq4ParameterMap::SCRCPOLY1.getFromRegisterContainer(poly), 0x42u);  // value bit 0 has no register bit

    Registers data;
    Kq4ParameterMap::SCDATA2.setInRegisterContainer(data, 0x0102030405060708ull);
    EXPECT_EQ(data.getRegisterValue(0x08), 0x08);
    EXPECT_EQ(data.getRegisterValue(0x0F), 0x01);
    EXPECT_EQ(Kq4ParameterMap::SCDATA2.getFromRegisterContainer(data), 0x0102030405060708ull);
}

TEST(Kq4ParameterMap, OverlappingFieldsShareTheirBits) {
    Registers e5;
    Kq4ParameterMap::SLAVEID.setInRegisterContainer(e5, 7);
    // SLAVEID = 7 sets bits 5 to 3, giving 0x38. CMD = 0 then clears bits 5 and 4 and must leave
    // bit 3, so 0x08 remains. In the reverse order the register would end as 0x38.
    Kq4ParameterMap::CMD.setInRegisterContainer(e5, 0);
    EXPECT_EQ(e5.getRegisterValue(0xE5), 0x08);
    EXPECT_EQ(Kq4ParameterMap::IDA_TEST.getFromRegisterContainer(e5), 1u);

    Registers c0;
    Kq4ParameterMap::GRAYS1.setInRegisterContainer(c0, 1);
    EXPECT_EQ(Kq4ParameterMap::LSTOP1.getFromRegisterContainer(c0), 1u);
    EXPECT_EQ(Kq4ParameterMap::IDS.getRegisterAddresses(), Kq4ParameterMap::RDATA1.getRegisterAddresses());
}

TEST(Kq4ParameterMap, MaskedRegistersOfTheFrequencyFieldsMergeIntoOneRegister) {
    // The mask covers only register bits 4 to 0, so a write of FREQS keeps the FREQR bits 7 to 5:
    // 3 << 5 = 0x60, then 0x60 | 4 = 0x64.
    auto const freqs = Kq4ParameterMap::FREQS.getMaskedRegistersForValue(4);
    ASSERT_EQ(freqs.size(), 1u);
    EXPECT_EQ(freqs.at(0xE6).value, 0x04);
    EXPECT_EQ(freqs.at(0xE6).mask, 0x1F);
    Registers e6;
    Kq4ParameterMap::FREQR.setInRegisterContainer(e6, 3);
    Kq4ParameterMap::FREQS.setInRegisterContainer(e6, 4);
    EXPECT_EQ(e6.getRegisterValue(0xE6), 0x64);
}

TEST(Kq4ParameterMap, TextFormListsTheRegisterAddresses) {
    struct TextCase {
        Kq4ParameterMap::Parameter const& field;
        char const* text;
    };
    TextCase const cases[] = {
        {Kq4ParameterMap::SCRCSTART1, "SCRCSTART1: (195,194)"},
        {Kq4ParameterMap::EOT, "EOT: (240)"},
        {Kq4ParameterMap::SCDATA1, "SCDATA1: (7,6,5,4,3,2,1,0)"},
    };
    // Decimal whatever base the caller set, and the caller's flags kept.
    for (TextCase const& c : cases) {
        // With hex, showbase and uppercase left in force, 195 would print as 0XC3, so the output
        // has to choose decimal itself.
        for (auto const base : {std::ios_base::dec, std::ios_base::hex, std::ios_base::oct}) {
            SCOPED_TRACE(testing::Message() << c.text << " base " << base);
            std::ostringstream out;
            // The second argument clears the old base and format bits first; without it dec and
            // hex would both be set.
            out.setf(base | std::ios_base::showbase | std::ios_base::uppercase, std::ios_base::basefield |
                                                                                 std::ios_base::showbase |
                                                                                 std::ios_base::uppercase);
            std::ios_base::fmtflags const flags = out.flags();
            out << c.field;
            EXPECT_EQ(out.str(), c.text);
            EXPECT_EQ(out.flags(), flags);
        }
    }
}

}  // namespace
