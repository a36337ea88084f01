/*
 * Checks the table that maps each named chip field to register addresses and bit masks, without
 * any chip or link behind it. One part compares selected fields with a list of expected positions,
 * and another moves values through a register container and back. The rest looks at the table as a
 * whole: its order, unique labels, overlapping bits, the numbered groups and the text form. Most
 * field checks go through masksOf, which turns a field into a plain map of masks that can be
 * compared or accumulated.
 */
#include "biss/master/Kq3ParameterMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using biss::master::Kq3ParameterMap;
using Field = Kq3ParameterMap::Parameter;
using Registers = chip::RegisterMap<unsigned char, unsigned char>;

// Where a field's bits lie: register address -> mask, from the chip's register map.
struct FieldCase {
    // A reference and not a copy, so the checks run on the table's own object.
    const Field& field;
    const char* label;
    // Kept apart from the masks because a std::map sorts by address and would lose the walk order,
    // which decides which register receives the high bits of a value.
    std::vector<unsigned char> addresses;  // in walk order, most significant first
    std::map<unsigned char, unsigned char> masks;
};

std::map<unsigned char, unsigned char> masksOf(const Field& field) {
    std::map<unsigned char, unsigned char> masks;
    // A value of all ones touches every register of the field, whatever its width. Only the mask
    // of each entry is used, so the result describes the field's position and not the value.
    for (const auto& [address, masked] : field.getMaskedRegistersForValue(~0ULL)) {
        masks[address] = masked.mask;
    }
    return masks;
}

const std::vector<FieldCase>& fieldCases() {
    // Built once, on the first call, and shared by later callers through the returned reference.
    static const std::vector<FieldCase> cases = {
        // status register 0xF0
        {Kq3ParameterMap::nERR, "nERR", {0xF0}, {{0xF0, 0x80}}},
        {Kq3ParameterMap::nWDERR, "nWDERR", {0xF0}, {{0xF0, 0x40}}},
        {Kq3ParameterMap::nSENSERR, "nSENSERR", {0xF0}, {{0xF0, 0x10}}},
        {Kq3ParameterMap::nREGERR, "nREGERR", {0xF0}, {{0xF0, 0x08}}},
        {Kq3ParameterMap::REGEND, "REGEND", {0xF0}, {{0xF0, 0x04}}},
        {Kq3ParameterMap::EOT, "EOT", {0xF0}, {{0xF0, 0x01}}},
        // 0xF3: CDS and register engine byte count
        {Kq3ParameterMap::CDMTIMEOUT, "CDMTIMEOUT", {0xF3}, {{0xF3, 0x80}}},
        {Kq3ParameterMap::REG, "REG", {0xF3}, {{0xF3, 0x40}}},
        {Kq3ParameterMap::REGBYTES, "REGBYTES", {0xF3}, {{0xF3, 0x1F}}},
        // instruction register 0xF4
        {Kq3ParameterMap::BREAK, "BREAK", {0xF4}, {{0xF4, 0x80}}},
        {Kq3ParameterMap::UCREADSENS, "UCREADSENS", {0xF4}, {{0xF4, 0x40}}},
        {Kq3ParameterMap::SWRAMBANK, "SWRAMBANK", {0xF4}, {{0xF4, 0x20}}},
        {Kq3ParameterMap::INIT, "INIT", {0xF4}, {{0xF4, 0x10}}},
        {Kq3ParameterMap::REGCMD, "REGCMD", {0xF4}, {{0xF4, 0x08}}},
        {Kq3ParameterMap::GETSENS0, "GETSENS0", {0xF4}, {{0xF4, 0x04}}},
        {Kq3ParameterMap::GETSENS1, "GETSENS1", {0xF4}, {{0xF4, 0x02}}},
        {Kq3ParameterMap::AGS, "AGS", {0xF4}, {{0xF4, 0x01}}},
        // MA line control 0xF5
        {Kq3ParameterMap::MAVS, "MAVS", {0xF5}, {{0xF5, 0x20}}},
        {Kq3ParameterMap::MAFS, "MAFS", {0xF5}, {{0xF5, 0x10}}},
        {Kq3ParameterMap::IDDQ, "IDDQ", {0xF5}, {{0xF5, 0x04}}},
        {Kq3ParameterMap::IFTEST, "IFTEST", {0xF5}, {{0xF5, 0x02}}},
        {Kq3ParameterMap::CLKENI, "CLKENI", {0xF5}, {{0xF5, 0x01}}},
        // two fields sharing one register
        {Kq3ParameterMap::FREQR, "FREQR", {0xE6}, {{0xE6, 0xE0}}},
        {Kq3ParameterMap::FREQS, "FREQS", {0xE6}, {{0xE6, 0x1F}}},
        {Kq3ParameterMap::SLAVEID, "SLAVEID", {0xE5}, {{0xE5, 0x38}}},
        {Kq3ParameterMap::REGVERS, "REGVERS", {0xE5}, {{0xE5, 0x40}}},
        // a field spread over several registers, most significant register first
        {Kq3ParameterMap::SCDATA2,
         "SCDATA2",
         {0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08},
         {{0x08, 0xFF}, {0x09, 0xFF}, {0x0A, 0xFF}, {0x0B, 0xFF}, {0x0C, 0xFF}, {0x0D, 0xFF}, {0x0E, 0xFF},
          {0x0F, 0xFF}}},
        // channel 1 / channel 2 pairs
        {Kq3ParameterMap::SDLEN1, "SDLEN1", {0xC0}, {{0xC0, 0x3F}}},
        {Kq3ParameterMap::SDLEN2, "SDLEN2", {0xC4}, {{0xC4, 0x3F}}},
        {Kq3ParameterMap::SENSCRCPOLY1, "SENSCRCPOLY1", {0xC1}, {{0xC1, 0x7F}}},
        {Kq3ParameterMap::SENSCRCPOLY2, "SENSCRCPOLY2", {0xC5}, {{0xC5, 0x7F}}},
        {Kq3ParameterMap::ACTnSENS1, "ACTnSENS1", {0xC0}, {{0xC0, 0x80}}},
        {Kq3ParameterMap::ACTnSENS2, "ACTnSENS2", {0xC4}, {{0xC4, 0x80}}},
        {Kq3ParameterMap::GRAY3, "GRAY3", {0xCA}, {{0xCA, 0x80}}},
        {Kq3ParameterMap::SVALID1, "SVALID1", {0xF1}, {{0xF1, 0x02}}},
        {Kq3ParameterMap::SVALID2, "SVALID2", {0xF1}, {{0xF1, 0x08}}},
        {Kq3ParameterMap::RDATA32, "RDATA32", {0x9F}, {{0x9F, 0xFF}}},
        {Kq3ParameterMap::SL1, "SL1", {0xF8}, {{0xF8, 0x01}}},
        {Kq3ParameterMap::REG1, "REG1", {0xF8}, {{0xF8, 0x02}}},
    };
    return cases;
}

TEST(Kq3ParameterMap, FieldsLieOnTheChipsRegisterBits) {
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.field.getLabel(), c.label);
        EXPECT_EQ(c.field.getRegisterAddresses(), c.addresses);
        EXPECT_EQ(masksOf(c.field), c.masks);
        // These two checks hold for every field in the list above. A field added there with a
        // default or reset value other than 0 would need an expected value of its own.
        EXPECT_EQ(c.field.getDefaultValue(), 0u);
        EXPECT_EQ(c.field.getResetValue(), 0u);
    }
}

TEST(Kq3ParameterMap, ValueBitsLandMostSignificantFirst) {
    Registers registers;
    // The field walks from 0x07 down to 0x00, so the low byte 0x22 ends up in 0x00 and 0x11 in
    // 0x01. The six upper registers are written as 0 and not left out, so a short value also
    // clears what an earlier longer one put there.
    Kq3ParameterMap::SCDATA1.setInRegisterContainer(registers, 0x1122);
    EXPECT_EQ(registers.registers, (std::map<unsigned char, unsigned char>{
                                       {0x00, 0x22}, {0x01, 0x11}, {0x02, 0}, {0x03, 0}, {0x04, 0}, {0x05, 0},
                                       {0x06, 0}, {0x07, 0}}));
    EXPECT_EQ(Kq3ParameterMap::SCDATA1.getFromRegisterContainer(registers), 0x1122u);

    Registers engine;
    Kq3ParameterMap::SLAVEID.setInRegisterContainer(engine, 5);
    Kq3ParameterMap::REGVERS.setInRegisterContainer(engine, 1);
    // Two fields written one after the other into one register must add up: 5 << 3 is 0x28,
    // REGVERS contributes 0x40, and together they make 0x68. The second write must not wipe the
    // first.
    EXPECT_EQ(engine.getRegisterValue(0xE5), 0x68);
    EXPECT_EQ(Kq3ParameterMap::SLAVEID.getFromRegisterContainer(engine), 5u);
}

TEST(Kq3ParameterMap, CrcPolynomialIsStoredWithoutItsLowestBit) {
    Registers registers;
    // 0x43 is 1000011 in binary. Dropping the lowest bit leaves 100001, or 0x21, in the register.
    // Reading shifts it back up but cannot restore the dropped bit, so 0x42 comes out, and a
    // caller comparing polynomials has to allow for that.
    Kq3ParameterMap::SENSCRCPOLY1.setInRegisterContainer(registers, 0x43);
    EXPECT_EQ(registers.registers, (std::map<unsigned char, unsigned char>{{0xC1, 0x21}}));
    EXPECT_EQ(Kq3ParameterMap::SENSCRCPOLY1.getFromRegisterContainer(registers), 0x42u);

    // the neighbour in the same register keeps its bit
    registers.setRegisterValue(0xC1, 0x80);
    Kq3ParameterMap::SENSCRCPOLY1.setInRegisterContainer(registers, 0x43);
    // The 0x80 already there belongs to INVCRCS1, and the polynomial fills only the seven bits
    // below it: 0x80 | 0x21 = 0xA1.
    EXPECT_EQ(registers.getRegisterValue(0xC1), 0xA1);
    EXPECT_EQ(Kq3ParameterMap::INVCRCS1.getFromRegisterContainer(registers), 1u);
}

TEST(Kq3ParameterMap, ListHoldsEveryFieldInTableOrder) {
    const auto& all = Kq3ParameterMap::parameters;
    // A field added to or removed from the table changes this number and the positions below.
    // RDATA1 at 4 and ACTnSENS1 at 36 leave exactly the 32 places that the RDATA fields take.
    ASSERT_EQ(all.size(), 93u);
    EXPECT_EQ(all.front(), &Kq3ParameterMap::SCDATA1);
    EXPECT_EQ(all[3], &Kq3ParameterMap::IDS);
    EXPECT_EQ(all[4], &Kq3ParameterMap::RDATA1);
    EXPECT_EQ(all[36], &Kq3ParameterMap::ACTnSENS1);
    EXPECT_EQ(all[60], &Kq3ParameterMap::FREQS);
    EXPECT_EQ(all[66], &Kq3ParameterMap::nERR);
    EXPECT_EQ(all.back(), &Kq3ParameterMap::SL1);

    std::set<std::string> labels;
    for (const Field* field : all) {
        // insert reports false in second when the label is already in the set, so a label used
        // twice fails and is named in the message.
        EXPECT_TRUE(labels.insert(field->getLabel()).second) << field->getLabel();
    }
}

// Only IDS and RDATA1 name the same bits; any other overlap is a slip in the table.
TEST(Kq3ParameterMap, NoTwoFieldsShareABitExceptIdsAndRdata1) {
    std::map<unsigned char, unsigned char> taken;
    for (const Field* field : Kq3ParameterMap::parameters) {
        // IDS is left out of the running total, since it would collide with RDATA1. The comparison
        // after the loop then pins the exception down: both must cover exactly the same bits.
        if (field == &Kq3ParameterMap::IDS) {
            continue;
        }
        for (const auto& [address, mask] : masksOf(*field)) {
            // An address seen for the first time starts at 0 in the map. After that each mask is
            // tested against the bits collected so far and then merged in, so a clash is reported
            // at the later of the two fields.
            EXPECT_EQ(taken[address] & mask, 0) << field->getLabel() << " at register " << int(address);
            taken[address] = static_cast<unsigned char>(taken[address] | mask);
        }
    }
    EXPECT_EQ(masksOf(Kq3ParameterMap::IDS), masksOf(Kq3ParameterMap::RDATA1));
}

struct GroupCase {
    const Kq3ParameterMap::Group& group;
    const char* prefix;
    int keys;
};

TEST(Kq3ParameterMap, GroupMapsAreKeyedFromOne) {
    const GroupCase groups[] = {
        {Kq3ParameterMap::_scdata, "SCDATA", 3},   {Kq3ParameterMap::_rdata, "RDATA", 32},
        {Kq3ParameterMap::_act_n_sens, "ACTnSENS", 3}, {Kq3ParameterMap::_ensens, "ENSENS", 3},
        {Kq3ParameterMap::_sdlen, "SDLEN", 3},     {Kq3ParameterMap::_invcrcs, "INVCRCS", 3},
        {Kq3ParameterMap::_senscrcpoly, "SENSCRCPOLY", 3}, {Kq3ParameterMap::_gray, "GRAY", 3},
        {Kq3ParameterMap::_svalid, "SVALID", 3},
    };
    for (const GroupCase& g : groups) {
        SCOPED_TRACE(g.prefix);
        ASSERT_EQ(g.group.size(), static_cast<std::size_t>(g.keys));
        EXPECT_EQ(g.group.count(0), 0u);
        EXPECT_EQ(g.group.begin()->first, 1);
        for (const auto& [key, field] : g.group) {
            // The key has to equal the number at the end of the label, so that code picking a
            // channel by number gets the field of that channel. An entry filed under the wrong key
            // fails here.
            EXPECT_EQ(field.getLabel(), g.prefix + std::to_string(key));
        }
    }
    // Addresses are compared and not contents: the group has to refer to the table's own field
    // objects and not to copies of them.
    EXPECT_EQ(&Kq3ParameterMap::_rdata.at(1), &Kq3ParameterMap::RDATA1);
    EXPECT_EQ(Kq3ParameterMap::_rdata.at(32).getRegisterAddresses(), std::vector<unsigned char>{0x9F});
    EXPECT_EQ(&Kq3ParameterMap::_sdlen.at(3), &Kq3ParameterMap::SDLEN3);
    EXPECT_EQ(&Kq3ParameterMap::_svalid.at(3), &Kq3ParameterMap::SVALID3);
}

TEST(Kq3ParameterMap, AddToKeepsTheFirstFieldOfAKey) {
    Kq3ParameterMap::Group group;
    biss::master::add_to(&group, 1)(const_cast<Field*>(&Kq3ParameterMap::SDLEN1));
    // Key 1 is taken by now, so this second entry must be ignored without an error. The address
    // check below shows that SDLEN1 stayed in place and was not overwritten.
    biss::master::add_to(&group, 1)(const_cast<Field*>(&Kq3ParameterMap::SDLEN2));
    biss::master::add_to(&group, 2)(const_cast<Field*>(&Kq3ParameterMap::SDLEN2));
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(&group.at(1), &Kq3ParameterMap::SDLEN1);
    EXPECT_EQ(&group.at(2), &Kq3ParameterMap::SDLEN2);
}

TEST(Kq3ParameterMap, TextFormListsLengthAndRegisters) {
    const std::pair<const Field*, const char*> cases[] = {
        {&Kq3ParameterMap::SDLEN1, "SDLEN1: len = 6(192)"},
        {&Kq3ParameterMap::SCDATA1, "SCDATA1: len = 64(7,6,5,4,3,2,1,0)"},
        {&Kq3ParameterMap::SENSCRCPOLY3, "SENSCRCPOLY3: len = 7(201)"},
    };
    // Decimal whatever base the caller set, and the caller's flags kept.
    for (const auto& [field, text] : cases) {
        for (const auto base : {std::ios_base::dec, std::ios_base::hex, std::ios_base::oct}) {
            SCOPED_TRACE(testing::Message() << text << " base " << base);
            std::ostringstream out;
            // The mask clears the old base before the new one is set, since two base flags at once
            // would not select either. With showbase on, a base that leaked into the output would
            // be visible, for example as 0xc0 in place of 192.
            out.setf(base | std::ios_base::showbase,
                     std::ios_base::basefield | std::ios_base::showbase);
            // The flags are taken after the set-up and before the output, so the last check
            // notices a changed base as well as a lost showbase.
            const std::ios_base::fmtflags flags = out.flags();
            out << *field;
            EXPECT_EQ(out.str(), text);
            EXPECT_EQ(out.flags(), flags);
        }
    }
}

}  // namespace
