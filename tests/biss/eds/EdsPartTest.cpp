#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "biss/eds/EdsDataBase.h"
#include "biss/eds/EdsPart.h"
#include "biss/eds/SimpleEdsContainer.h"
#include "foundation/ChipRegister.h"
#include "foundation/VxException.h"

namespace {

using biss::eds::DataBase;
using biss::eds::EdsAddress;
using biss::eds::EdsPart;
using biss::eds::SimpleEdsContainer;

unsigned int sumOfBytes(const EdsPart& part) {
    unsigned int sum = 0;
    for (uint32_t i = 0; i < EdsPart::checkSumAddress; ++i) {
        sum += part.data()[i];
    }
    return sum & 0xFFu;
}

template <typename F>
std::string invalidAddressDetails(F&& f) {
    try {
        f();
    } catch (const qarn::InvalidAddress& e) {
        EXPECT_EQ(e.code, 6);
        EXPECT_EQ(e.category, 3);
        return e.details;
    }
    ADD_FAILURE() << "no qarn::InvalidAddress";
    return {};
}

TEST(EdsPart, ChecksumByteFollowsEveryWriteAsEightBitSum) {
    EdsPart part;
    EXPECT_EQ(part.getRegisterValue(63), 0);
    part.setRegisterValue(0, 0xF0);
    part.setRegisterValue(1, 0x20);  // 0x110 wraps to 0x10
    EXPECT_EQ(part.getRegisterValue(63), 0x10);
    part.setRegisterValue(0, 0x01);  // lowering a byte subtracts the difference
    EXPECT_EQ(part.getRegisterValue(63), 0x21);
    part.setRegisterValue(62, 0xFF);
    EXPECT_EQ(part.getRegisterValue(63), 0x20);
    EXPECT_EQ(part.getRegisterValue(63), sumOfBytes(part));
}

TEST(EdsPart, WriteToChecksumRegisterIsIgnored) {
    EdsPart part;
    part.setRegisterValue(5, 0x33);
    part.setRegisterValue(63, 0x99);
    EXPECT_EQ(part.getRegisterValue(63), 0x33);
    // The inherited masked write reads and writes register 63 the same way: no effect.
    part.setRegisterValue(63, 0x00, 0xFF);
    EXPECT_EQ(part.getRegisterValue(63), 0x33);
}

TEST(EdsPart, MaskedWriteKeepsOtherBitsAndChecksum) {
    EdsPart part;
    part.setRegisterValue(10, 0xA5);
    part.setRegisterValue(10, chip::RegisterMaskedValue<uint8_t>{0x0F, 0x0F});
    EXPECT_EQ(part.getRegisterValue(10), 0xAF);
    EXPECT_EQ(part.getRegisterValue(63), 0xAF);
}

TEST(EdsPart, AddressAbove63RaisesInvalidAddressAndChangesNothing) {
    EdsPart part;
    part.setRegisterValue(3, 7);
    const auto before = part.data();
    EXPECT_EQ(invalidAddressDetails([&] { part.setRegisterValue(64, 1); }), "Invalid Eds Register Address.64");
    EXPECT_EQ(invalidAddressDetails([&] { static_cast<void>(part.getRegisterValue(200)); }),
              "Invalid Eds Register Address.200");
    EXPECT_EQ(invalidAddressDetails([&] { part.setRegisterValue(255, 1, 0xFF); }),
              "Invalid Eds Register Address.255");
    EXPECT_EQ(part.data(), before);
}

TEST(SimpleEdsContainer, BanksSelectCommonAndBpPart) {
    SimpleEdsContainer eds;
    eds.setRegisterValue(EdsAddress{0, 14}, 0x12);
    eds.setRegisterValue(EdsAddress{1, 14}, 0x34);
    EXPECT_EQ(eds.commonPart().getRegisterValue(14), 0x12);
    EXPECT_EQ(eds.bpPart().getRegisterValue(14), 0x34);
    EXPECT_EQ(eds.getRegisterValue(EdsAddress{0, 63}), 0x12);
    EXPECT_EQ(eds.getRegisterValue(EdsAddress{1, 63}), 0x34);
    eds.setRegisterValue(EdsAddress{1, 14}, 0xF0, 0xF0);
    EXPECT_EQ(eds.getRegisterValue(EdsAddress{1, 14}), 0xF4);
}

TEST(SimpleEdsContainer, OtherBanksAndRegistersRaiseInvalidAddress) {
    SimpleEdsContainer eds;
    EXPECT_EQ(invalidAddressDetails([&] { eds.setRegisterValue(EdsAddress{2, 0}, 1); }),
              "Writing to invalid Eds-Bank Address '2'! Only 0 (common-part) and 1 (bp-part) allowed.");
    EXPECT_EQ(invalidAddressDetails([&] { static_cast<void>(eds.getRegisterValue(EdsAddress{255, 0})); }),
              "Reading from invalid Eds-Bank Address '255'! Only 0 (common-part) and 1 (bp-part) allowed.");
    EXPECT_EQ(invalidAddressDetails([&] { eds.setRegisterValue(EdsAddress{1, 64}, 1); }),
              "Invalid Eds Register Address.64");
    EXPECT_EQ(eds.commonPart().data(), EdsPart().data());
    EXPECT_EQ(eds.bpPart().data(), EdsPart().data());
}

TEST(EdsBankRegisterAddress, LinearFormAndOrdering) {
    EXPECT_EQ((EdsAddress{1, 5}.linear()), 69);
    EXPECT_EQ(EdsAddress::fromLinear(69), (EdsAddress{1, 5}));
    EXPECT_TRUE((EdsAddress{0, 63} < EdsAddress{1, 0}));
    EXPECT_FALSE((EdsAddress{1, 0} < EdsAddress{0, 63}));
    EXPECT_TRUE((EdsAddress{1, 2} < EdsAddress{1, 3}));
    std::map<EdsAddress, int> ordered{{{1, 0}, 2}, {{0, 9}, 1}};
    EXPECT_EQ(ordered.begin()->second, 1);
}

// PON_DLY: 16 bits, registers 14 and 15 of the common part, most significant byte first.
TEST(EdsParameter, PonDlyWritesBigEndianIntoPartAndKeepsChecksum) {
    const DataBase::EdsParameter ponDly("PON_DLY", 16, {{15, 0, {{14, 7, 0}, {15, 7, 0}}}}, 14, 1,
                                        DataBase::common);
    EdsPart part;
    ponDly.setInRegisterContainer(part, 0x1234);
    EXPECT_EQ(part.getRegisterValue(14), 0x12);
    EXPECT_EQ(part.getRegisterValue(15), 0x34);
    EXPECT_EQ(part.getRegisterValue(63), 0x46);
    EXPECT_EQ(ponDly.getFromRegisterContainer(part), 0x1234u);
    EXPECT_EQ(ponDly.getDefaultValue(), 0u);
    EXPECT_EQ(ponDly.getResetValue(), 0u);
    EXPECT_EQ(ponDly.bitLength, 16u);
    EXPECT_EQ(ponDly.id, 14);
    // Value bits above the parameter's width are ignored.
    ponDly.setInRegisterContainer(part, 0xABCD0001);
    EXPECT_EQ(part.getRegisterValue(14), 0x00);
    EXPECT_EQ(part.getRegisterValue(15), 0x01);
    EXPECT_EQ(part.getRegisterValue(63), 0x01);
}

TEST(EdsParameter, RegisterAbove63RaisesInvalidAddressFromThePart) {
    const DataBase::EdsParameter broken("BROKEN", 8, {{7, 0, {{64, 7, 0}}}}, 99, 0, DataBase::bp);
    EdsPart part;
    EXPECT_THROW(broken.setInRegisterContainer(part, 1), qarn::InvalidAddress);
    EXPECT_THROW(static_cast<void>(broken.getFromRegisterContainer(part)), qarn::InvalidAddress);
}

}  // namespace
