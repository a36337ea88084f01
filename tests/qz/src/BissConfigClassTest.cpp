// The configuration store: defaults, settings with their codes, per-slave tables, the EDS
// parameter map with the BP-bank move, the image and the CRC routine.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qz/src/BissConfigClass.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"
#include "tests/qzx/HexFileLines.h"

namespace {

// EXPECT_EQ is used because gtest's ASSERT macros cannot stand in a function that returns a value.
// Starting v at 0xDEAD keeps a getter that reports eBISS_OK without writing from passing as a
// stored 0.
uint32_t setting(const BissConfigClass& c, uint32_t index) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(c.eGetSetting(index, &v), eBISS_OK);
    return v;
}

TEST(BissConfigClass, DefaultSettings) {
    const BissConfigClass config;
    for (uint32_t i = 0; i < BissConfigClass::kSettings; ++i) {
        SCOPED_TRACE(i);
        // The settings with a non-zero default are 3 (1), 4 (4), 5 (2), and 6 and 16 (both 124). A
        // new non-zero default has to be added to this chain, since any index not named here is
        // expected to be 0.
        const uint32_t expected = i == 3 ? 1 : i == 4 ? 4 : i == 5 ? 2 : (i == 6 || i == 16) ? 124 : 0;
        EXPECT_EQ(setting(config, i), expected);
    }
}

// Setting 2 takes 2 but not 3, and the refused write must leave the earlier 2 in place. Indexes 0
// and 1 cannot be written, yet both can be read, as the defaults test shows. Index 18 is past the
// end for both directions.
TEST(BissConfigClass, SettingsRefusedWithTheirCodes) {
    BissConfigClass config;
    EXPECT_EQ(config.eSetSetting(0, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSetting(1, 7), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSetting(2, 2), eBISS_OK);
    EXPECT_EQ(config.eSetSetting(2, 3), eBISS_INVALID_VALUE);
    EXPECT_EQ(setting(config, 2), 2u);
    EXPECT_EQ(config.eSetSetting(18, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSetting(6, 0xFFFFFFFF), eBISS_OK);  // stored without a check
    EXPECT_EQ(setting(config, 6), 0xFFFFFFFFu);

    uint32_t v = 0xDEAD;
    EXPECT_EQ(config.eGetSetting(18, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);  // written before the check
}

TEST(BissConfigClass, SlaveTablesAndPerSlaveValues) {
    BissConfigClass config;
    // The same slave and index are written in both tables, with different values, to prove that
    // the tables do not share storage. The third write goes through table number 5 and replaces
    // the 22 in table 0 with 33, while the 11 in table 1 stays.
    EXPECT_EQ(config.eSetSlaveValue(7, 7, 11, 1), eBISS_OK);
    EXPECT_EQ(config.eSetSlaveValue(7, 7, 22, 0), eBISS_OK);
    EXPECT_EQ(config.eSetSlaveValue(7, 7, 33, 5), eBISS_OK);  // any table but 1 is table 0
    uint32_t v = 0;
    EXPECT_EQ(config.eGetSlaveValue(7, 7, &v, 1), eBISS_OK);
    EXPECT_EQ(v, 11u);
    EXPECT_EQ(config.eGetSlaveValue(7, 7, &v, 0), eBISS_OK);
    EXPECT_EQ(v, 33u);
    // Slave 6 with the same index still reads 0, so the writes for slave 7 did not spill into its
    // neighbour.
    EXPECT_EQ(config.eGetSlaveValue(6, 7, &v, 0), eBISS_OK);
    EXPECT_EQ(v, 0u);

    EXPECT_EQ(config.eSetSlaveValue(0, 8, 1, 0), eBISS_INVALID_INDEX);
    // v is set to 0xDEAD again before each refused read, because the getters must overwrite it
    // with 0 even when they return an error.
    v = 0xDEAD;
    EXPECT_EQ(config.eGetSlaveValue(0, 8, &v, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);

    // The per-slave parameters have a range of their own: index 9 is accepted here, while index 8
    // is already refused by the slave value tables above.
    EXPECT_EQ(config.eSetSlaveParam(3, 9, 44), eBISS_OK);
    EXPECT_EQ(config.eGetSlaveParam(3, 9, &v), eBISS_OK);
    EXPECT_EQ(v, 44u);
    EXPECT_EQ(config.eSetSlaveParam(3, 10, 1), eBISS_INVALID_INDEX);
    v = 0xDEAD;
    EXPECT_EQ(config.eGetSlaveParam(3, 10, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
}

// Slave numbers run from 0 to 7. The index passed is a valid 0, so only the slave number can cause
// the refusal.
TEST(BissConfigClass, SlaveNumbersPastTheTablesAreRefusedNotWritten) {
    BissConfigClass config;
    EXPECT_EQ(config.eSetSlaveValue(8, 0, 1, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eSetSlaveParam(8, 0, 1), eBISS_INVALID_INDEX);
    uint32_t v = 0xDEAD;
    EXPECT_EQ(config.eGetSlaveValue(8, 0, &v, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
}

TEST(BissConfigClass, ImageEntries) {
    BissConfigClass config;
    // Only the low eight bits are kept: 0x1A5 is accepted without an error and reads back as 0xA5.
    // An address past 255 gives eBISS_INVALID_ADDRESS, not the index code that settings use.
    EXPECT_EQ(config.eSetImageValue(255, 0x1A5), eBISS_OK);
    uint32_t v = 0;
    EXPECT_EQ(config.eGetImageValue(255, &v), eBISS_OK);
    EXPECT_EQ(v, 0xA5u);  // one register byte
    EXPECT_EQ(config.eSetImageValue(256, 1), eBISS_INVALID_ADDRESS);
    EXPECT_EQ(config.eGetImageValue(256, &v), eBISS_INVALID_ADDRESS);
}

// Expected place of one parameter: the image register where it starts and its width in bits. The
// highest bit and the direction are left out because the test expects 7 and 1 for each of these
// cases.
struct DefCase {
    uint32_t entry;
    uint8_t reg;
    uint8_t width;
};

// With EDS start bank 1 and BP bank 2 the BP part is image bank 1.
constexpr DefCase kDefCases[] = {
    {0, 0, 8},   {13, 13, 8},  {14, 14, 16}, {15, 16, 8},  {17, 18, 8},  {18, 20, 8},
    {50, 52, 8}, {51, 64, 8},  {52, 65, 8},  {53, 66, 16}, {54, 68, 8},  {56, 70, 8},
    {57, 72, 8}, {64, 79, 8},  {65, 80, 32}, {69, 96, 32}, {70, 100, 16}, {80, 120, 16},
};

TEST(BissConfigClass, ParameterMapWithTheBpPartMoved) {
    BissConfigClass config;
    // Both banks must be set before any definition is asked for, since they decide where entries
    // 51 to 80 lie. Entry 51 starts at register 64 here because the BP bank is one above the start
    // bank, and one bank is 64 registers.
    ASSERT_EQ(config.eSetSetting(17, 1), eBISS_OK);
    ASSERT_EQ(config.eSetImageValue(20, 2), eBISS_OK);  // parameter 18, the BP bank
    for (const DefCase& c : kDefCases) {
        SCOPED_TRACE(c.entry);
        BissConfigClass::ParamDef def;
        ASSERT_EQ(config.eGetParamDef(c.entry, &def), eBISS_OK);
        EXPECT_EQ(def.reg, c.reg);
        EXPECT_EQ(def.width, c.width);
        EXPECT_EQ(def.highestBit, 7);
        EXPECT_EQ(def.direction, 1);
    }
    // The index is checked without needing a place for the result, so a null definition pointer is
    // accepted. Entry 80 is the last one, which makes 81 the first refused number.
    EXPECT_EQ(config.eGetParamDef(81, nullptr), eBISS_INVALID_INDEX);
}

TEST(BissConfigClass, BpMoveWrapsInsideTheImage) {
    BissConfigClass config;
    ASSERT_EQ(config.eSetImageValue(20, 6), eBISS_OK);  // start bank 0: four banks on
    BissConfigClass::ParamDef def;
    ASSERT_EQ(config.eGetParamDef(80, &def), eBISS_OK);
    // Entry 80 sits at offset 56 of the BP part. Six banks further on that is 56 + 384 = 440, and
    // 440 - 256 leaves register 184. Without the wrap the number would not fit the register byte.
    EXPECT_EQ(def.reg, (56 + 6 * 64) % 256);
}

TEST(BissConfigClass, BadBpBankRefusesEveryBpEntry) {
    struct Banks {
        uint32_t start;
        uint32_t bp;
    };
    // A BP bank is refused when it is 255, equal to the start bank, or below it. The pair 0 and 0
    // is also the state of a new configuration, so the BP entries cannot be used until a BP bank
    // has been set.
    for (const Banks b : {Banks{1, 255}, Banks{1, 1}, Banks{3, 2}, Banks{0, 0}}) {
        SCOPED_TRACE(testing::Message() << b.start << " " << b.bp);
        BissConfigClass config;
        config.eSetSetting(17, b.start);
        config.eSetImageValue(20, b.bp);
        for (uint32_t e = 51; e <= 80; ++e) {
            EXPECT_EQ(config.eGetParamDef(e, nullptr), eBISS_EDS_BANK) << e;
        }
        // Entry 50 is the last one before the BP part. Its place does not depend on the BP bank,
        // so it stays available with each of these pairs.
        EXPECT_EQ(config.eGetParamDef(50, nullptr), eBISS_OK);
    }
}

TEST(BissConfigClass, CrcOverTheLowBytesOfWords) {
    const BissConfigClass config;
    uint32_t crc = 0xDEAD;
    // With a count of zero the null data pointer is not a problem, and the result is written as 0
    // over the 0xDEAD.
    EXPECT_EQ(config.eCalculateCrc(0x43, nullptr, 0, &crc), eBISS_OK);
    EXPECT_EQ(crc, 0u);

    std::vector<uint32_t> words;
    for (const char c : std::string("123456789")) {
        // The 0xAB in the upper byte is noise: if it entered the division, the result would differ
        // from that of the plain digits.
        words.push_back(0xAB00u | static_cast<uint8_t>(c));  // only the low byte counts
    }
    EXPECT_EQ(config.eCalculateCrc(0x43, words.data(), static_cast<uint32_t>(words.size()), &crc), eBISS_OK);
    EXPECT_EQ(crc, 0x11u);
    // The polynomial counts within bits 15..0.
    EXPECT_EQ(config.eCalculateCrc(0x70043, words.data(), static_cast<uint32_t>(words.size()), &crc), eBISS_OK);
    EXPECT_EQ(crc, 0x11u);
    // No register width: nothing to divide by.
    EXPECT_EQ(config.eCalculateCrc(1, words.data(), 9, &crc), eBISS_OK);
    EXPECT_EQ(crc, 0u);
}

TEST(BissConfigClass, CrcTakesAtMost255Words) {
    const BissConfigClass config;
    std::vector<uint32_t> words(300, 0x5A);
    uint32_t all = 0;
    uint32_t first255 = 0;
    config.eCalculateCrc(0x43, words.data(), 300, &all);
    config.eCalculateCrc(0x43, words.data(), 255, &first255);
    // Words past the 255th are left out of the result. The comparison with 254 words further down
    // shows that the 255th still counts, which fixes the limit exactly.
    EXPECT_EQ(all, first255);
    uint32_t first254 = 0;
    config.eCalculateCrc(0x43, words.data(), 254, &first254);
    EXPECT_NE(first254, first255);
}

uint32_t image(const BissConfigClass& c, uint32_t index) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(c.eGetImageValue(index, &v), eBISS_OK);
    return v;
}

// Reads neighbouring registers in ascending order so that a multi-byte entry can be compared at
// once. The last index, first + count - 1, must stay below 256, or the check inside image() fails.
std::vector<uint32_t> imageRange(const BissConfigClass& c, uint32_t first, uint32_t count) {
    std::vector<uint32_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(image(c, first + i));
    }
    return bytes;
}

TEST(BissConfigEds, SixteenBitEntryMostSignificantByteFirst) {
    BissConfigClass config;
    ASSERT_EQ(config.eSetEdsParam(14, 0x1234), eBISS_OK);
    // The range starts one register before the entry and ends one after it. The zeros at both ends
    // show that only registers 14 and 15 were written, with 0x12 in the lower one.
    EXPECT_EQ(imageRange(config, 13, 4), (std::vector<uint32_t>{0, 0x12, 0x34, 0}));
    uint32_t v = 0;
    EXPECT_EQ(config.eGetEdsParam(14, &v), eBISS_OK);
    EXPECT_EQ(v, 0x1234u);
    // 0x10000 needs 17 bits and the entry has 16, so the write is refused as a whole and not cut
    // down to 0.
    EXPECT_EQ(config.eSetEdsParam(14, 0x10000), eBISS_INVALID_VALUE);
    EXPECT_EQ(config.eGetEdsParam(14, &v), eBISS_OK);
    EXPECT_EQ(v, 0x1234u);  // unchanged
}

TEST(BissConfigEds, BpEntriesLandInTheMovedBankMostSignificantByteFirst) {
    BissConfigClass config;
    ASSERT_EQ(config.eSetSetting(17, 1), eBISS_OK);
    // Entry 18 is stored in register 20, so writing it as a parameter has the same effect as
    // writing the image register. It must come before the entries from 51 on, which are refused
    // while the BP bank is unset.
    ASSERT_EQ(config.eSetEdsParam(18, 2), eBISS_OK);
    EXPECT_EQ(image(config, 20), 2u);

    ASSERT_EQ(config.eSetEdsParam(51, 0xA7), eBISS_OK);
    EXPECT_EQ(image(config, 64), 0xA7u);
    ASSERT_EQ(config.eSetEdsParam(65, 0x89ABCDEF), eBISS_OK);  // the full 32 bits fit
    // Entry 65 fills registers 80 to 83. Registers 79 and 84 are read along with it to show that
    // the 32 bits do not spill over either edge.
    EXPECT_EQ(imageRange(config, 79, 6), (std::vector<uint32_t>{0, 0x89, 0xAB, 0xCD, 0xEF, 0}));
    uint32_t v = 0;
    EXPECT_EQ(config.eGetEdsParam(65, &v), eBISS_OK);
    EXPECT_EQ(v, 0x89ABCDEFu);
    EXPECT_EQ(config.eGetEdsParam(51, &v), eBISS_OK);
    EXPECT_EQ(v, 0xA7u);

    // An image loaded with another BP bank moves the same entries elsewhere.
    ASSERT_EQ(config.eSetImageValue(20, 3), eBISS_OK);
    EXPECT_EQ(config.eGetEdsParam(51, &v), eBISS_OK);
    // The place is worked out anew on each access. With BP bank 3 entry 51 lies at (3 - 1) * 64 =
    // 128, which is still empty. The 0xA7 stays behind in register 64, because changing the bank
    // moves no data.
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(config.eSetImageValue(128, 0x5C), eBISS_OK);
    EXPECT_EQ(config.eGetEdsParam(51, &v), eBISS_OK);
    EXPECT_EQ(v, 0x5Cu);
}

TEST(BissConfigEds, BadEntriesAndBanksChangeNothing) {
    struct Banks {
        uint32_t start;
        uint32_t bp;
    };
    for (const Banks b : {Banks{1, 255}, Banks{1, 1}, Banks{2, 1}}) {
        SCOPED_TRACE(testing::Message() << b.start << " " << b.bp);
        BissConfigClass config;
        config.eSetSetting(17, b.start);
        ASSERT_EQ(config.eSetEdsParam(18, b.bp), eBISS_OK);
        for (uint32_t e = 51; e <= 80; ++e) {
            uint32_t v = 0xDEAD;
            EXPECT_EQ(config.eGetEdsParam(e, &v), eBISS_EDS_BANK) << e;
            EXPECT_EQ(v, 0u);
            EXPECT_EQ(config.eSetEdsParam(e, 1), eBISS_EDS_BANK) << e;
        }
        // After all the refused writes the whole image is checked: the BP bank in register 20 is
        // the only value that may be there.
        for (uint32_t i = 0; i < BissConfigClass::kImageSize; ++i) {
            EXPECT_EQ(image(config, i), i == 20 ? b.bp : 0u) << i;
        }
    }

    BissConfigClass config;
    uint32_t v = 0xDEAD;
    EXPECT_EQ(config.eSetEdsParam(81, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(config.eGetEdsParam(81, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
    // Entry 0 is 8 bits wide, so 0x100 is one above its largest value and must not end up as a 0
    // with eBISS_OK.
    EXPECT_EQ(config.eSetEdsParam(0, 0x100), eBISS_INVALID_VALUE);
    EXPECT_EQ(image(config, 0), 0u);
}

TEST(BissConfigEds, FieldWalkKeepsTheOtherBitsOfEachRegister) {
    BissConfigClass config;
    // The registers start as 0xFF so that both kinds of mistake show: a neighbouring bit that gets
    // cleared, and a field bit that is only ORed in and never set to 0.
    config.eSetImageValue(40, 0xFF);
    config.eSetImageValue(41, 0xFF);
    config.eSetImageValue(39, 0xFF);
    uint8_t count = 0;
    // Bits 3..0 of 40, then 7..4 of 41 (direction 1).
    config.vUpdateData(40, 3, 8, 0x5A, &count, 1);
    EXPECT_EQ(count, 2);
    // The upper half of 0x5A goes into bits 3..0 of register 40, giving 0xF5, and the lower half
    // into bits 7..4 of register 41, giving 0xAF. The count tells how many registers were touched.
    EXPECT_EQ(imageRange(config, 40, 2), (std::vector<uint32_t>{0xF5, 0xAF}));
    EXPECT_EQ(config.ulExtractData(40, 3, 8, 1), 0x5Au);
    // Direction 0 goes on at the next lower register.
    config.vUpdateData(40, 3, 8, 0x3C, &count, 0);
    // The start is again bit 3 of register 40, which takes the 3 of 0x3C. The C now goes into the
    // upper half of register 39, whose lower half stays 0xF.
    EXPECT_EQ(imageRange(config, 39, 2), (std::vector<uint32_t>{0xCF, 0xF3}));
    EXPECT_EQ(config.ulExtractData(40, 3, 8, 0), 0x3Cu);
    // Register numbers wrap as bytes.
    config.vUpdateData(255, 7, 16, 0xBEEF, &count, 1);
    EXPECT_EQ(image(config, 255), 0xBEu);
    EXPECT_EQ(image(config, 0), 0xEFu);
}

class BissConfigFiles : public ::testing::Test {
protected:
    qzx_test::TempFolder folder;
    // This must stay below the folder member: members are initialised in the order they are
    // declared, and the path is built from the folder.
    const std::string file = folder.file("registers.hex");
    BissConfigClass config;

    BISS_ErrorEnum save(uint32_t address, const std::vector<uint32_t>& words) {
        return config.eSaveRegister(file.c_str(), address, static_cast<uint32_t>(words.size()), words.data());
    }
    // count is the number of words wanted on the way in and the number read on the way out.
    // Filling words with 0xEEEE beforehand shows which entries a failed load has left alone.
    BISS_ErrorEnum load(uint32_t address, uint32_t& count, std::vector<uint32_t>& words) {
        words.assign(count, 0xEEEE);
        return config.eLoadRegister(file.c_str(), address, &count, words.data(), false);
    }
};

TEST_F(BissConfigFiles, NewFileThenUpdatedFileThenMissingRange) {
    ASSERT_EQ(save(20, {1, 2, 3, 4, 5}), eBISS_OK);
    // Saving at address 20 pads bytes 0 to 19 with FF. The 25 bytes become one record of 16 and
    // one of 9, and the second holds four padding bytes before the data.
    EXPECT_EQ(qzx_test::readFile(file),
              ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n:09001000FFFFFFFF0102030405DC\r\n:00000001FF\r\n");

    // A save into an existing file replaces only its own range: bytes 0 and 1 change, while the
    // padding and the five values from address 20 stay.
    ASSERT_EQ(save(0, {0xAA, 0xBB}), eBISS_OK);
    uint32_t count = 25;
    std::vector<uint32_t> words;
    ASSERT_EQ(load(0, count, words), eBISS_OK);
    std::vector<uint32_t> expected(25, 0xFF);
    expected[0] = 0xAA;
    expected[1] = 0xBB;
    for (uint32_t i = 0; i < 5; ++i) {
        expected[20 + i] = i + 1;
    }
    EXPECT_EQ(words, expected);

    // Address 30 is past the 25 bytes in the file, so nothing can be read: the count comes back as
    // 0 and the buffer is not touched.
    count = 10;
    EXPECT_EQ(load(30, count, words), eBISS_FILE_FORMAT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(words, std::vector<uint32_t>(10, 0xEEEE));

    // Whole-file mode counts the bytes up to the first gap.
    count = 100;
    words.assign(100, 0);
    EXPECT_EQ(config.eLoadRegister(file.c_str(), 0, &count, words.data(), true), eBISS_OK);
    EXPECT_EQ(count, 25u);
}

TEST_F(BissConfigFiles, CodesOfTheBadInputs) {
    const std::vector<uint32_t> two{1, 2};
    EXPECT_EQ(save(9999, two), eBISS_INVALID_VALUE);  // beyond the 10000 bytes
    EXPECT_FALSE(std::filesystem::exists(file));
    // 9998 + 2 is exactly 10000, the last range that fits. The refused save before it ends one
    // byte later, and it must not leave a new file behind.
    ASSERT_EQ(save(9998, two), eBISS_OK);

    uint32_t count = 2;
    std::vector<uint32_t> words;
    // A range that is only partly in the file still fails, but the count tells how many bytes were
    // found: byte 9999 is there and the next one is not.
    EXPECT_EQ(load(9999, count, words), eBISS_FILE_FORMAT);
    EXPECT_EQ(count, 1u);
    count = 1;
    // Address plus count would wrap to 0 in 32 bits here, so a range check on the plain sum would
    // let this through.
    EXPECT_EQ(load(0xFFFFFFFF, count, words), eBISS_FILE_FORMAT);
    EXPECT_EQ(count, 0u);

    struct Mangled {
        const char* what;
        std::string text;
    };
    const std::vector<uint8_t> seventeen(17, 0x11);
    // The first record starts at 0x2701, which is 9985, so its sixteenth byte would be number
    // 10000, one past the end. Each text also has an end record, so a missing end cannot be the
    // reason for the refusal.
    const Mangled cases[] = {
        {"past byte 9999", qzx_test::hexText({qzx_test::hexRecord(0x2701, std::vector<uint8_t>(16, 1)),
                                              ":00000001FF"})},
        {"17 data bytes", qzx_test::hexText({qzx_test::hexRecord(0, seventeen), ":00000001FF"})},
        {"a line of 256 characters", std::string(256, '0') + "\r\n:00000001FF\r\n"},
        {"bad checksum", qzx_test::hexText({qzx_test::hexRecord(0, {1, 2}, 0, 1), ":00000001FF"})},
        {"end record first", qzx_test::hexText({":00000001FF"})},
        {"type 01 before the end", qzx_test::hexText({qzx_test::hexRecord(0, {1}, 1), ":00000001FF"})},
        {"no colon", qzx_test::hexText({"00000000", ":00000001FF"})},
    };
    for (const Mangled& m : cases) {
        SCOPED_TRACE(m.what);
        qzx_test::writeFile(file, m.text);
        // The count is set anew for each case because a load writes to it, and the helper also
        // sizes the buffer by it.
        count = 1;
        EXPECT_EQ(load(0, count, words), eBISS_FILE_FORMAT);
    }

    count = 1;
    EXPECT_EQ(config.eLoadRegister(folder.file("none.hex").c_str(), 0, &count, words.data(), false),
              eBISS_FILE_OPEN_FAILED);
    // A null name is an empty one: nothing to open, nothing to create.
    EXPECT_EQ(config.eLoadRegister(nullptr, 0, &count, words.data(), false), eBISS_FILE_OPEN_FAILED);
    EXPECT_EQ(config.eSaveRegister(nullptr, 0, 2, two.data()), eBISS_CREATE_FAILED);
    EXPECT_EQ(config.eSaveRegister(folder.file("no/such/folder.hex").c_str(), 0, 2, two.data()),
              eBISS_CREATE_FAILED);
    EXPECT_EQ(config.eLoadRegister(file.c_str(), 0, nullptr, words.data(), false), eBISS_INVALID_VALUE);
}

TEST_F(BissConfigFiles, FailingWriteLeavesTheOldFile) {
    ASSERT_EQ(save(0, {1, 2, 3}), eBISS_OK);
    const std::string before = qzx_test::readFile(file);
    // 2000 bytes give 125 records of 45 characters including the line ends, far above the limit of
    // 256, so the write must break off partway.
    const std::vector<uint32_t> many(2000, 0x77);
    const int outcome = qzx_test::runWithFileSizeLimit(256, [&] {
        return static_cast<int>(config.eSaveRegister(file.c_str(), 0, 2000, many.data()));
    });
    EXPECT_EQ(outcome, static_cast<int>(eBISS_CREATE_FAILED));
    EXPECT_EQ(qzx_test::readFile(file), before);
    // The folder may hold nothing but the old file, so a failed save must not leave a partly
    // written one beside it.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"registers.hex"}));
}

TEST_F(BissConfigFiles, ImageSavedAndReloaded) {
    for (uint32_t i = 0; i < BissConfigClass::kImageSize; ++i) {
        // Each register gets a different value, so an entry saved or loaded at the wrong address
        // shows up.
        config.eSetImageValue(i, 255 - i);
    }
    ASSERT_EQ(config.eSaveImage(file.c_str()), eBISS_OK);
    // 256 bytes at 16 in a record make 16 lines, and the end record is the seventeenth.
    EXPECT_EQ(qzx_test::crlfLines(qzx_test::readFile(file)).size(), 17u);

    BissConfigClass other;
    ASSERT_EQ(other.eLoadImage(file.c_str()), eBISS_OK);
    EXPECT_EQ(imageRange(other, 0, 256), imageRange(config, 0, 256));

    // A file short of the 256 entries changes nothing.
    BissConfigClass untouched;
    untouched.eSetImageValue(0, 0x42);
    qzx_test::writeFile(file, qzx_test::hexText({qzx_test::hexRecord(0, std::vector<uint8_t>(16, 1)), ":00000001FF"}));
    EXPECT_EQ(untouched.eLoadImage(file.c_str()), eBISS_FILE_FORMAT);
    // The short file holds 1 in its first 16 bytes. Register 0 still being 0x42 shows that the
    // image is replaced only once the whole file has been read well.
    EXPECT_EQ(image(untouched, 0), 0x42u);
    EXPECT_EQ(image(untouched, 1), 0u);
}

}  // namespace
