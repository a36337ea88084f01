#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "biss/eds/EdsDataBase.h"
#include "biss/eds/SimpleEDSconnector.h"
#include "foundation/VxException.h"

namespace {

using biss::eds::DataBase;
using biss::eds::SimpleEDSconnector;

// Bytes 0..62 counting up from `first`, byte 63 their 8-bit sum.
std::vector<uint8_t> soundPart(uint8_t first) {
    std::vector<uint8_t> bytes(64);
    std::iota(bytes.begin(), bytes.end() - 1, first);
    bytes[63] = static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end() - 1, 0u));
    return bytes;
}

TEST(SimpleEDSconnector, StartsWithTwoZeroPartsThatAreSound) {
    const SimpleEDSconnector eds;
    EXPECT_EQ(eds.getPart(DataBase::common), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(eds.getPart(DataBase::bp), std::vector<uint8_t>(64, 0));
}

TEST(SimpleEDSconnector, SetPartReplacesTheSelectedPartOnly) {
    SimpleEDSconnector eds;
    const std::vector<uint8_t> bytes = soundPart(0x40);
    eds.setPart(DataBase::bp, bytes);
    EXPECT_EQ(eds.getPart(DataBase::bp), bytes);
    EXPECT_EQ(eds.getPart(static_cast<DataBase::Profile_t>(7)), bytes);  // any non-zero profile is BP
    EXPECT_EQ(eds.getPart(DataBase::common), std::vector<uint8_t>(64, 0));
    // Register writes carry on from the new checksum.
    eds.setRegisterValue(biss::eds::EdsAddress{1, 0}, 0x41);
    EXPECT_EQ(eds.getRegisterValue(biss::eds::EdsAddress{1, 63}), static_cast<uint8_t>(bytes[63] + 1));
}

TEST(SimpleEDSconnector, SetPartRefusesWrongSizesAndChecksumsAndKeepsThePart) {
    SimpleEDSconnector eds;
    const std::vector<uint8_t> kept = soundPart(1);
    eds.setPart(DataBase::common, kept);

    for (const size_t size : {63u, 65u, 0u}) {
        std::vector<uint8_t> bytes = soundPart(9);
        bytes.resize(size);
        try {
            eds.setPart(DataBase::common, bytes);
            ADD_FAILURE() << size;
        } catch (const qarn::InvalidValue& e) {
            EXPECT_EQ(e.details, "Incompatible EDS Profile data.");
        }
    }
    std::vector<uint8_t> offByOne = soundPart(9);
    ++offByOne[63];
    try {
        eds.setPart(DataBase::common, offByOne);
        ADD_FAILURE() << "checksum one off accepted";
    } catch (const qarn::InvalidEdsCheckSum& e) {
        EXPECT_EQ(e.code, 23);
        EXPECT_EQ(e.details, "");
    }
    EXPECT_EQ(eds.getPart(DataBase::common), kept);
}

TEST(SimpleEDSconnector, ParametersGoToThePartOfTheirProfile) {
    SimpleEDSconnector eds;
    eds.setParameter(DataBase::BP13::MT_CNT, 0x0102030405ull);  // above 32 bits: dropped
    EXPECT_EQ(eds.getParameter(DataBase::BP13::MT_CNT), 0x02030405u);
    EXPECT_EQ(eds.bpPart().getRegisterValue(16), 0x02);
    EXPECT_EQ(eds.commonPart().getRegisterValue(16), 0x00);
    eds.setParameter(DataBase::COMMON::DC_NUM, 3);
    EXPECT_EQ(eds.commonPart().getRegisterValue(16), 3);
}

TEST(CalculateChecksum, SumsEveryByteButTheLast) {
    EXPECT_EQ(biss::eds::calculateChecksum(std::vector<uint8_t>(64, 0xFF)), 63u * 0xFFu);
    EXPECT_EQ(biss::eds::calculateChecksum(std::vector<uint8_t>{1, 2, 200}), 3u);
    EXPECT_EQ(biss::eds::calculateChecksum(std::vector<uint8_t>{}), 0u);
    SimpleEDSconnector eds;
    eds.setRegisterValue(biss::eds::EdsAddress{0, 62}, 0xF0);
    eds.setRegisterValue(biss::eds::EdsAddress{0, 0}, 0x20);
    EXPECT_EQ(biss::eds::calculateChecksum(eds.commonPart()), 0x110u);
    EXPECT_EQ(eds.commonPart().getRegisterValue(63), 0x10);
}

TEST(EdsAddressOf, SplitsBeforeNarrowing) {
    EXPECT_EQ(biss::eds::edsAddressOf(69, biss::eds::EdsAccess::reading), (biss::eds::EdsAddress{1, 5}));
    EXPECT_EQ(biss::eds::edsAddressOf(127, biss::eds::EdsAccess::writing), (biss::eds::EdsAddress{1, 63}));
    try {
        static_cast<void>(biss::eds::edsAddressOf(16389, biss::eds::EdsAccess::writing));
        ADD_FAILURE() << "bank 256 accepted";
    } catch (const qarn::InvalidAddress& e) {
        EXPECT_EQ(e.details, "Writing to invalid Eds-Bank Address '256'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
}

}  // namespace
