#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ChipParameter.h"
#include "foundation/ChipRegister.h"

namespace {

using RegisterMap = chip::RegisterMap<uint8_t, uint8_t>;
using Masked = chip::RegisterMaskedValue<uint8_t>;
using Area = chip::RegisterArea<uint8_t, uint8_t>;
using DynParameter = chip::Parameter_dyn<uint8_t, uint64_t, uint8_t>;
using BaseParameter = chip::Parameter_base<uint8_t, uint64_t, uint8_t, 8u,
                                           chip::ParameterArea_base<uint8_t, uint8_t, 8u>>;
using Parameter = chip::Parameter<uint8_t, uint64_t, uint8_t>;

// Counts the accesses that reach the plain read and write.
class CountingRegisters : public chip::RegisterInterface<uint8_t, uint8_t> {
public:
    using chip::RegisterInterface<uint8_t, uint8_t>::setRegisterValue;
    void setRegisterValue(const uint8_t& address, uint8_t value) override {
        ++writes;
        image.setRegisterValue(address, value);
    }
    uint8_t getRegisterValue(const uint8_t& address) const override {
        ++reads;
        return image.getRegisterValue(address);
    }
    RegisterMap image;
    int writes = 0;
    mutable int reads = 0;
};

// Constant tables: built at compile time, no code runs at start.
constexpr BaseParameter kPonDly{"PON_DLY", {15, 0, {{14, 7, 0}, {15, 7, 0}}}};
constexpr BaseParameter kOneBit{"FLAG", {0, 0, {{0xF0, 3, 3}}}};
constexpr BaseParameter kScdata{
    "SCDATA1",
    {63, 0, {{0x07, 7, 0}, {0x06, 7, 0}, {0x05, 7, 0}, {0x04, 7, 0}, {0x03, 7, 0}, {0x02, 7, 0}, {0x01, 7, 0},
             {0x00, 7, 0}}}};
static_assert(kPonDly.area.count == 2 && kPonDly.area.registerAreas[1].address == 15);
static_assert(kPonDly.area.registerAreas[5].firstBit == 7 && kPonDly.area.registerAreas[5].lastBit == 0);
static_assert(kPonDly.label == "PON_DLY" && kPonDly.defaultValue == 0 && kPonDly.resetValue == 0);

const DynParameter& dynPonDly() {
    static const DynParameter p("PON_DLY", 16, {{15, 0, {{14, 7, 0}, {15, 7, 0}}}});
    return p;
}

TEST(RegisterMap, ReadOfUnwrittenAddressGivesZeroAndLeavesMapEmpty) {
    const RegisterMap registers;
    EXPECT_EQ(registers.getRegisterValue(0x42), 0);
    EXPECT_TRUE(registers.empty());
    EXPECT_EQ(registers.extraWord, 0u);
}

TEST(RegisterMap, MaskedWritesKeepBitsOutsideTheMask) {
    RegisterMap registers;
    registers.setRegisterValue(0x10, 0xA5);
    registers.setRegisterValue(0x10, 0x0F, 0x3C);
    EXPECT_EQ(registers.getRegisterValue(0x10), 0x8D);  // 0xA5 with bits 2..5 from 0x0F
    registers.setRegisterValue(0x10, Masked{0xFF, 0x01});
    EXPECT_EQ(registers.getRegisterValue(0x10), 0x8D);
    registers.setRegisterValue(0x10, Masked{0x00, 0x80});
    EXPECT_EQ(registers.getRegisterValue(0x10), 0x0D);
    registers.setRegisterValue(0x10, 0x33);  // plain write overwrites
    EXPECT_EQ(registers.getRegisterValue(0x10), 0x33);
    EXPECT_EQ(registers.size(), 1u);
}

TEST(RegisterMap, MaskZeroStillReadsAndWrites) {
    RegisterMap registers;
    registers.setRegisterValue(0x20, 0xFF, 0x00);
    ASSERT_TRUE(registers.contains(0x20));  // created with 0
    EXPECT_EQ(registers.getRegisterValue(0x20), 0x00);

    CountingRegisters counting;
    counting.setRegisterValue(0x21, 0xFF, 0x00);
    EXPECT_EQ(counting.reads, 1);
    EXPECT_EQ(counting.writes, 1);
}

TEST(ChipParameter, PonDlyIsMostSignificantByteFirst) {
    for (const Parameter* p : {static_cast<const Parameter*>(&dynPonDly()), static_cast<const Parameter*>(&kPonDly)}) {
        RegisterMap registers;
        p->setInRegisterContainer(registers, 0x1234);
        EXPECT_EQ(registers.registers, (std::map<uint8_t, uint8_t>{{14, 0x12}, {15, 0x34}}));
        EXPECT_EQ(p->getMaskedRegistersForValue(0x1234),
                  (std::map<uint8_t, Masked>{{14, Masked{0x12, 0xFF}}, {15, Masked{0x34, 0xFF}}}));
        EXPECT_EQ(p->getFromRegisterContainer(registers), 0x1234u);
        EXPECT_EQ(p->getValueFromRegisters(registers.registers), 0x1234u);
        EXPECT_EQ(p->getRegisterAddresses(), (std::vector<uint8_t>{14, 15}));
        EXPECT_EQ(p->getLabel(), "PON_DLY");
        EXPECT_EQ(p->getDefaultValue(), 0u);
        EXPECT_EQ(p->getResetValue(), 0u);
    }
}

TEST(ChipParameter, OneBitFieldKeepsTheOtherRegisterBits) {
    RegisterMap registers;
    registers.setRegisterValue(0xF0, 0xF7);
    kOneBit.setInRegisterContainer(registers, 1);
    EXPECT_EQ(registers.getRegisterValue(0xF0), 0xFF);
    kOneBit.setInRegisterContainer(registers, 0);
    EXPECT_EQ(registers.getRegisterValue(0xF0), 0xF7);
    EXPECT_EQ(kOneBit.getFromRegisterContainer(registers), 0u);
    registers.setRegisterValue(0xF0, 0x08);
    EXPECT_EQ(kOneBit.getFromRegisterContainer(registers), 1u);
    EXPECT_EQ(kOneBit.getMaskedRegistersForValue(1), (std::map<uint8_t, Masked>{{0xF0, Masked{0x08, 0x08}}}));
}

TEST(ChipParameter, OnlyTheWalkedBitsMatter) {
    RegisterMap registers;
    kPonDly.setInRegisterContainer(registers, 0xFFFF0000ABCDull);  // bits above 15 are ignored
    EXPECT_EQ(registers.registers, (std::map<uint8_t, uint8_t>{{14, 0xAB}, {15, 0xCD}}));
    kOneBit.setInRegisterContainer(registers, 0xFEull);  // bit 0 is 0
    EXPECT_EQ(registers.getRegisterValue(0xF0), 0x00);
    registers.setRegisterValue(0xF0, 0xFF);
    EXPECT_EQ(kOneBit.getFromRegisterContainer(registers), 1u);  // the other seven bits read as nothing
}

TEST(ChipParameter, SixtyFourBitsOverEightRegisters) {
    RegisterMap registers;
    kScdata.setInRegisterContainer(registers, 0x0123456789ABCDEFull);
    EXPECT_EQ(registers.registers, (std::map<uint8_t, uint8_t>{{0, 0xEF},
                                                               {1, 0xCD},
                                                               {2, 0xAB},
                                                               {3, 0x89},
                                                               {4, 0x67},
                                                               {5, 0x45},
                                                               {6, 0x23},
                                                               {7, 0x01}}));
    EXPECT_EQ(kScdata.getValueFromRegisters(registers.registers), 0x0123456789ABCDEFull);
    EXPECT_EQ(kScdata.getRegisterAddresses(), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(ChipParameter, OneMaskedAccessPerRegisterArea) {
    CountingRegisters registers;
    kScdata.setInRegisterContainer(registers, 1);
    EXPECT_EQ(registers.reads, 8);
    EXPECT_EQ(registers.writes, 8);
    registers.reads = 0;
    EXPECT_EQ(kScdata.getFromRegisterContainer(registers), 1u);
    EXPECT_EQ(registers.reads, 8);
}

TEST(ChipParameter, SpreadOverPartialRegistersAndSeveralParameterAreas) {
    // 12-bit value: bits 11..8 in register 0x30 bits 5..2, bits 7..0 split over 0x31 bits 1..0 and
    // 0x32 bits 7..2; a second parameter area places value bits 15..12 in register 0x33 bits 3..0.
    const DynParameter p("SPLIT", 16,
                         {{11, 0, {{0x30, 5, 2}, {0x31, 1, 0}, {0x32, 7, 2}}}, {15, 12, {{0x33, 3, 0}}}});
    RegisterMap registers{{0x30, 0xFF}, {0x31, 0xFF}, {0x32, 0xFF}, {0x33, 0xFF}};
    p.setInRegisterContainer(registers, 0x5A3C);
    // 0xA3C = 1010 0011 1100: 1010 -> 0x30[5:2]; 00 -> 0x31[1:0]; 111100 -> 0x32[7:2]; 0x5 -> 0x33[3:0]
    EXPECT_EQ(registers.registers,
              (std::map<uint8_t, uint8_t>{{0x30, 0xEB}, {0x31, 0xFC}, {0x32, 0xF3}, {0x33, 0xF5}}));
    EXPECT_EQ(p.getFromRegisterContainer(registers), 0x5A3Cu);
    EXPECT_EQ(p.getValueFromRegisters(registers.registers), 0x5A3Cu);
    EXPECT_EQ(p.getMaskedRegistersForValue(0x5A3C),
              (std::map<uint8_t, Masked>{{0x30, Masked{0x28, 0x3C}},
                                         {0x31, Masked{0x00, 0x03}},
                                         {0x32, Masked{0xF0, 0xFC}},
                                         {0x33, Masked{0x05, 0x0F}}}));
    EXPECT_EQ(p.getRegisterAddresses(), (std::vector<uint8_t>{0x30, 0x31, 0x32, 0x33}));
}

TEST(ChipParameter, UpwardAreaWalksValueBitsUpward) {
    // First register area runs upward: the value index steps +1 from firstValueBit.
    const DynParameter p("UP", 4, {{0, 3, {{0x40, 4, 7}}}});
    RegisterMap registers;
    p.setInRegisterContainer(registers, 0x9);  // value bit k -> register bit 4 + k
    EXPECT_EQ(registers.getRegisterValue(0x40), 0x90);
    EXPECT_EQ(p.getFromRegisterContainer(registers), 0x9u);
}

TEST(ChipParameter, AreaEndsWhereTheValueReachesItsLastBit) {
    // Register area 7..0 but only value bits 3..0: the walk stops after register bit 4.
    const DynParameter p("SHORT", 4, {{3, 0, {{0x50, 7, 0}}}});
    EXPECT_EQ(p.getMaskedRegistersForValue(0xF), (std::map<uint8_t, Masked>{{0x50, Masked{0xF0, 0xF0}}}));
    RegisterMap registers{{0x50, 0x0F}};
    p.setInRegisterContainer(registers, 0x5);
    EXPECT_EQ(registers.getRegisterValue(0x50), 0x5F);
    EXPECT_EQ(p.getFromRegisterContainer(registers), 0x5u);
}

TEST(ChipParameter, MissingRegistersReadAsZeroOrRaiseFromAPlainMap) {
    RegisterMap registers{{14, 0x12}};
    EXPECT_EQ(kPonDly.getFromRegisterContainer(registers), 0x1200u);
    EXPECT_EQ(registers.size(), 1u);  // reading does not create registers
    EXPECT_THROW(static_cast<void>(kPonDly.getValueFromRegisters(registers.registers)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(dynPonDly().getValueFromRegisters({})), std::out_of_range);

    const DynParameter none("NONE", 0, {});
    EXPECT_EQ(none.getValueFromRegisters({}), 0u);
    EXPECT_TRUE(none.getRegisterAddresses().empty());
    EXPECT_TRUE(none.getMaskedRegistersForValue(~0ull).empty());
    constexpr BaseParameter noAreas{"EMPTY", {7, 0, {}}};
    EXPECT_EQ(noAreas.getValueFromRegisters({}), 0u);
}

// A register image that refuses one address, as the EDS parts do above 63.
class RefusingRegisters : public RegisterMap {
public:
    using RegisterMap::setRegisterValue;
    void setRegisterValue(const uint8_t& address, uint8_t value) override {
        if (address == 15) throw std::invalid_argument("refused");
        RegisterMap::setRegisterValue(address, value);
    }
};

TEST(ChipParameter, RegisterImageFailuresPassThrough) {
    RefusingRegisters registers;
    EXPECT_THROW(kPonDly.setInRegisterContainer(registers, 0x1234), std::invalid_argument);
}

}  // namespace
