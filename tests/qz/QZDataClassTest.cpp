/*
 * Tests the in-memory register image of the QZ device and its exchange with Intel HEX files, with
 * no chip involved. The first group sets parameters through the object and compares all 128
 * registers with a separately written bit table, so stray changes show up as well as missing ones.
 * The file group runs on a fixture with its own folder: it saves, loads, damages or blocks files
 * and then checks the result code, the registers and what is left on disk. Small helpers read
 * registers and build records whose bytes reveal their own address.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qz/QZDataClass.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"
#include "tests/qzx/HexFileLines.h"

namespace {

using qzx_test::byteRange;
using qzx_test::crlfLines;
using qzx_test::hexRecord;
using qzx_test::hexText;
using qzx_test::readFile;
using qzx_test::writeFile;

// The start value 0xDEADBEEF is no register byte, so a call that fails to write its output shows
// in the comparison as well as in the result code.
uint32_t ram(const QZDataClass& data, uint32_t address) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetRamValue(address, &value), eQZ_OK);
    return value;
}

std::vector<uint32_t> image(const QZDataClass& data) {
    std::vector<uint32_t> regs;
    for (uint32_t r = 0; r < QZDataClass::kRamEntries; ++r) {
        regs.push_back(ram(data, r));
    }
    return regs;
}

TEST(QZDataModel, NewObjectHoldsTheDefaults) {
    QZDataClass data;
    EXPECT_EQ(image(data), std::vector<uint32_t>(128, 0));
    for (uint32_t i = 0; i < QZDataClass::kCfgValues; ++i) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(data.eGetCfgValue(i, &value), eQZ_OK);
        // Configuration value 6 is the one default that is not zero.
        EXPECT_EQ(value, i == 6 ? 9u : 0u) << "configuration value " << i;
    }
    for (uint32_t i = 0; i < QZDataClass::kInternalValues; ++i) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(data.eGetInternalValue(i, &value), eQZ_OK);
        EXPECT_EQ(value, 0u);
    }
}

// The chip's bit table written out register by register: setting a parameter to all ones on a
// clear image sets exactly these bits.
struct ParamBits {
    uint32_t parameter;
    std::vector<std::pair<uint32_t, uint8_t>> masks;  // register, bits
};

// Registers within a row are listed in ascending order, because the test compares the first entry
// with the first register reported by eSetParam and the number of entries with the reported count.
std::vector<ParamBits> chipBitTable() {
    std::vector<ParamBits> rows = {
        {4, {{4, 0xFF}, {5, 0xFF}, {6, 0xFF}}},  {5, {{7, 0xFF}, {8, 0xF8}}},
        {6, {{8, 0x07}, {9, 0xF8}}},             {7, {{10, 0xFF}, {11, 0xFF}, {12, 0xFF}}},
        {8, {{13, 0xFF}, {14, 0xF8}}},           {9, {{14, 0x07}, {15, 0xF8}}},
        {10, {{16, 0x80}}},  {11, {{16, 0x78}}}, {12, {{16, 0x04}}},  {13, {{16, 0x03}, {17, 0xC0}}},
        {14, {{17, 0x3F}}},  {15, {{18, 0x80}}}, {16, {{18, 0x40}}},  {17, {{18, 0x20}}},
        {18, {{18, 0x10}}},  {19, {{18, 0x0C}}}, {20, {{18, 0x02}}},  {21, {{18, 0x01}}},
        {22, {{19, 0xFF}}},  {23, {{20, 0x80}}}, {24, {{20, 0x70}}},  {25, {{20, 0x04}}},
        {26, {{20, 0x02}}},  {27, {{20, 0x01}}}, {28, {{21, 0x80}}},  {29, {{21, 0x40}}},
        {30, {{20, 0x08}}},  {31, {{21, 0x3C}}}, {32, {{21, 0x03}}},  {33, {{22, 0xFF}}},
        {34, {{23, 0xFF}}},  {35, {{24, 0xFF}}}, {48, {{26, 0x0F}}},  {53, {{27, 0x03}}},
        {75, {{105, 0xFF}}},
    };
    for (uint32_t p = 0; p < 4; ++p) {
        rows.push_back({p, {{p, 0xFF}}});
    }
    for (uint32_t i = 0; i < 8; ++i) {
        // The mask runs from bit 7 down: i = 0 gives 0x80, so parameter 36 is the top bit of
        // register 25, and i = 7 gives 0x01, so parameter 43 is its lowest.
        const auto bit = static_cast<uint8_t>(0x80u >> i);
        rows.push_back({36 + i, {{25, bit}}});
        rows.push_back({59 + i, {{96, bit}}});
        rows.push_back({67 + i, {{104, bit}}});
        rows.push_back({76 + i, {{120 + i, 0xFF}}});
        if (i < 4) {
            rows.push_back({44 + i, {{26, bit}}});
            // Register 27 starts at bit 5: parameters 49 to 52 take 0x20, 0x10, 0x08 and 0x04, and
            // the two bits below belong to parameter 53.
            rows.push_back({49 + i, {{27, static_cast<uint8_t>(0x20u >> i)}}});
            rows.push_back({54 + i, {{46 + i, 0xFF}}});
        }
    }
    return rows;
}

TEST(QZDataModel, EveryParameterCoversItsBitsOfTheChipTable) {
    const std::vector<ParamBits> rows = chipBitTable();
    // 35 literal rows, 4 from the first loop, 32 from the second and 12 from its inner branch make
    // 83; with parameter 58 that covers the indexes 0 to 83.
    ASSERT_EQ(rows.size(), 83u);  // all but the empty parameter 58
    for (const ParamBits& row : rows) {
        SCOPED_TRACE("parameter " + std::to_string(row.parameter));
        // The field width is not listed separately but counted from the masks: parameter 5 has
        // 0xFF and 0xF8, so 8 + 5 = 13 bits and a largest value of 0x1FFF.
        uint32_t width = 0;
        for (const auto& [reg, mask] : row.masks) {
            width += static_cast<uint32_t>(__builtin_popcount(mask));
        }
        QZDataClass data;
        uint8_t first = 0xEE;
        uint8_t count = 0xEE;
        // Shifting a 32-bit value by 32 is undefined in C++, so a full-width field needs its own
        // branch.
        const uint32_t ones = width == 32 ? ~0u : (1u << width) - 1;
        ASSERT_EQ(data.eSetParam(row.parameter, ones, &first, &count), eQZ_OK);
        std::vector<uint32_t> expected(128, 0);
        for (const auto& [reg, mask] : row.masks) {
            expected[reg] = mask;
        }
        // The object is new for each row, so comparing the whole image also catches bits set
        // outside the parameter's own masks.
        EXPECT_EQ(image(data), expected);
        EXPECT_EQ(first, row.masks.front().first);
        EXPECT_EQ(count, row.masks.size());
        uint32_t value = 0;
        ASSERT_EQ(data.eGetParam(row.parameter, &value), eQZ_OK);
        EXPECT_EQ(value, ones);
        // One more than the field holds is refused and changes nothing.
        if (width < 32) {
            EXPECT_EQ(data.eSetParam(row.parameter, ones + 1, nullptr, nullptr), eQZ_INVALID_VALUE);
            EXPECT_EQ(image(data), expected);
        }
    }
}

TEST(QZDataModel, MultiRegisterParametersGoMostSignificantFirst) {
    QZDataClass data;
    uint8_t first = 0;
    uint8_t count = 0;
    ASSERT_EQ(data.eSetParam(4, 0x123456, &first, &count), eQZ_OK);
    EXPECT_EQ(ram(data, 4), 0x12u);
    EXPECT_EQ(ram(data, 5), 0x34u);
    EXPECT_EQ(ram(data, 6), 0x56u);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(count, 3);
    uint32_t value = 0;
    ASSERT_EQ(data.eGetParam(4, &value), eQZ_OK);
    EXPECT_EQ(value, 0x123456u);

    // Parameter 6 shares registers 8 and 9 with 5 and 7's neighbours: only its bits change.
    ASSERT_EQ(data.eSetRamValue(8, 0x50), eQZ_OK);
    ASSERT_EQ(data.eSetRamValue(9, 0x05), eQZ_OK);
    // The presets leave exactly the bits of parameter 6 clear: 0x50 | 0x07 = 0x57 in register 8
    // and 0x05 | 0xF8 = 0xFD in register 9.
    ASSERT_EQ(data.eSetParam(6, 0xFF, &first, &count), eQZ_OK);
    EXPECT_EQ(ram(data, 8), 0x57u);
    EXPECT_EQ(ram(data, 9), 0xFDu);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(count, 2);
    // Writing 0xA5 over all ones shows that a field is cleared before it is set; merely OR-ing the
    // value in would leave 0x57 and 0xFD.
    ASSERT_EQ(data.eSetParam(6, 0xA5, nullptr, nullptr), eQZ_OK);
    EXPECT_EQ(ram(data, 8), 0x55u);   // 101 in bits 2..0
    EXPECT_EQ(ram(data, 9), 0x2Du);   // 00101 in bits 7..3
    ASSERT_EQ(data.eGetParam(6, &value), eQZ_OK);
    EXPECT_EQ(value, 0xA5u);
}

TEST(QZDataModel, ValuesTooWideAndSingleRegisterFields) {
    QZDataClass data;
    // Parameter 13 has two bits in register 16 and two in register 17, so 15 is its largest value.
    EXPECT_EQ(data.eSetParam(13, 16, nullptr, nullptr), eQZ_INVALID_VALUE);
    EXPECT_EQ(image(data), std::vector<uint32_t>(128, 0));
    // 0x8F has bits 6 to 4 clear, the field of parameter 24. Value 7 fills them to 0xFF, and value
    // 2 then gives 0x8F | 0x20 = 0xAF.
    ASSERT_EQ(data.eSetRamValue(20, 0x8F), eQZ_OK);
    uint8_t first = 0;
    uint8_t count = 0;
    ASSERT_EQ(data.eSetParam(24, 7, &first, &count), eQZ_OK);
    EXPECT_EQ(ram(data, 20), 0xFFu);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(data.eSetParam(24, 2, nullptr, nullptr), eQZ_OK);
    EXPECT_EQ(ram(data, 20), 0xAFu);
}

TEST(QZDataModel, TheEmptyParameterReadsZeroAndTouchesRegisterZeroOnly) {
    QZDataClass data;
    ASSERT_EQ(data.eSetRamValue(0, 0xFF), eQZ_OK);
    uint32_t value = 0xDEADBEEF;
    ASSERT_EQ(data.eGetParam(58, &value), eQZ_OK);
    EXPECT_EQ(value, 0u);
    uint8_t first = 0xEE;
    uint8_t count = 0xEE;
    // A field of no bits accepts only 0. The call still reports one register, number 0, although
    // its contents stay 0xFF, so a caller that sends the reported range would send register 0
    // unchanged.
    ASSERT_EQ(data.eSetParam(58, 0, &first, &count), eQZ_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ram(data, 0), 0xFFu);
    EXPECT_EQ(data.eSetParam(58, 1, nullptr, nullptr), eQZ_INVALID_VALUE);
}

TEST(QZDataModel, IndexesOutOfRangeChangeNothing) {
    QZDataClass data;
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetParam(84, &value), eQZ_INVALID_INDEX);
    EXPECT_EQ(data.eSetParam(84, 0, nullptr, nullptr), eQZ_INVALID_INDEX);
    EXPECT_EQ(data.eGetRamValue(128, &value), eQZ_INVALID_ADDRESS);
    // The getters differ on a bad index: eGetParam and eGetRamValue leave the output alone, while
    // eGetCfgValue and eGetInternalValue set it to 0. That is why the marker is put back before
    // the last one.
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(data.eSetRamValue(128, 1), eQZ_INVALID_ADDRESS);
    EXPECT_EQ(data.eGetCfgValue(10, &value), eQZ_INVALID_INDEX);
    EXPECT_EQ(value, 0u);
    value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetInternalValue(3, &value), eQZ_INVALID_INDEX);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(data.eSetCfgValue(10, 1), eQZ_INVALID_INDEX);
    EXPECT_EQ(data.eSetInternalValue(3, 1), eQZ_INVALID_INDEX);
    EXPECT_EQ(image(data), std::vector<uint32_t>(128, 0));
}

TEST(QZDataModel, BitWidthsBeyondTheFrameAreKeptAsGiven) {
    // Multi-turn and single-turn widths (values 8 and 9) are the caller's; the model stores
    // any of them, also widths that no 64-bit frame holds.
    QZDataClass data;
    for (const uint32_t width : {0u, 32u, 64u, 65u, 0xFFFFFFFFu}) {
        ASSERT_EQ(data.eSetCfgValue(8, width), eQZ_OK);
        ASSERT_EQ(data.eSetCfgValue(9, width), eQZ_OK);
        uint32_t multi = 0;
        uint32_t single = 0;
        ASSERT_EQ(data.eGetCfgValue(8, &multi), eQZ_OK);
        ASSERT_EQ(data.eGetCfgValue(9, &single), eQZ_OK);
        EXPECT_EQ(multi, width);
        EXPECT_EQ(single, width);
    }
}

TEST(QZDataModel, FieldWalksLeavingTheImageWriteNothing) {
    QZDataClass data;
    uint8_t count = 0;
    // Sixteen bits from bit 7 of register 127 need two registers. The upper byte lands in 127, the
    // lower one has no place and is dropped, yet the count still says 2. Reading the same field
    // back gives 0xFF00, the absent half as zero.
    data.vUpdateData(127, 7, 16, 0xFFFF, &count, 1);  // goes on into register 128
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ram(data, 127), 0xFFu);
    EXPECT_EQ(data.ulExtractData(127, 7, 16, 1), 0xFF00u);
    EXPECT_EQ(data.ulExtractData(200, 7, 8, 0), 0u);
}

class QZParamFile : public ::testing::Test {
protected:
    qzx_test::TempFolder folder;
    // Initialised from folder, so it has to be declared after it.
    const std::string file = folder.file("qz.hex");

    QZ_ErrorEnum loadLines(QZDataClass& data, const std::vector<std::string>& lines) {
        writeFile(file, hexText(lines));
        return data.eLoadParam(file.c_str());
    }
};

// n records of 16 bytes from address 0, record a holding bytes 16a + 1 .. 16a + 16.
std::vector<std::string> paramRecords(uint32_t n) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < n; ++i) {
        // Register r is thus given r + 1, up to 128 in register 127. No byte is zero, so a
        // register that was cleared or never loaded can be told from one that was.
        lines.push_back(hexRecord(16 * i, byteRange(16 * i + 1, 16)));
    }
    return lines;
}

TEST_F(QZParamFile, FreshObjectSavesTheLiteralLowerCaseFile) {
    QZDataClass data;
    ASSERT_EQ(data.eSaveParam(file.c_str()), eQZ_OK);
    const std::string text = readFile(file);
    const std::vector<std::string> lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(lines[0], ":1000000000000000000000000000000000000000f0");
    EXPECT_EQ(lines[3], ":100030000000a5000000000000000000000000001b");
    EXPECT_EQ(lines[7], ":100070000000000000000000000000000000000080");
    EXPECT_EQ(lines[8], ":00000001FF");
    // The 0xA5 in register 50 is set by saving and stays in the object too: a new object holds 0
    // there.
    EXPECT_EQ(ram(data, 50), 0xA5u);
}

TEST_F(QZParamFile, SavingReplacesAnOldFileKeepingItsPermissions) {
    // A saved file has 8 records of 45 bytes and an end record of 13, line ends included, 373 in
    // all. The longer old file would leave a tail if it were overwritten without being shortened.
    writeFile(file, std::string(2000, 'x'));
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    QZDataClass data;
    ASSERT_EQ(data.eSaveParam(file.c_str()), eQZ_OK);
    EXPECT_EQ(crlfLines(readFile(file)).size(), 9u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // No helper file may remain beside the saved one.
    EXPECT_EQ(folder.entries(), std::set<std::string>{"qz.hex"});
}

// Saving through a symbolic link writes the file it names; the link stays.
TEST_F(QZParamFile, SavingThroughALinkWritesItsTarget) {
    const std::string target = folder.file("target.hex");
    writeFile(target, "old contents\r\n");
    const std::string link = folder.file("link.hex");
    std::filesystem::create_symlink("target.hex", link);
    QZDataClass data;
    ASSERT_EQ(data.eSaveParam(link.c_str()), eQZ_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(crlfLines(readFile(target)).size(), 9u);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"link.hex", "target.hex"}));
}

TEST_F(QZParamFile, SavedFileLoadsBackTheSameRegisters) {
    QZDataClass saved;
    for (uint32_t r = 0; r < 128; ++r) {
        ASSERT_EQ(saved.eSetRamValue(r, (r * 37 + 11) & 0xFF), eQZ_OK);
    }
    ASSERT_EQ(saved.eSaveParam(file.c_str()), eQZ_OK);
    QZDataClass loaded;
    ASSERT_EQ(loaded.eLoadParam(file.c_str()), eQZ_OK);
    EXPECT_EQ(image(loaded), image(saved));
    // The loop gave register 50 the value (50 * 37 + 11) & 0xFF = 0x45. Saving replaced it with
    // 0xA5 in the object as well as in the file, which is why the two images still match.
    EXPECT_EQ(ram(loaded, 50), 0xA5u);
}

TEST_F(QZParamFile, RecordsAfterAGapClearTheSkippedRegisters) {
    QZDataClass data;
    for (uint32_t r = 0; r < 128; ++r) {
        // The value 0xEE makes sure that zeros found in the gap come from the load and not from
        // the defaults.
        ASSERT_EQ(data.eSetRamValue(r, 0xEE), eQZ_OK);
    }
    std::vector<std::string> lines = paramRecords(8);
    lines.erase(lines.begin() + 1);                                   // no record for 0x10
    // Repeating the last record brings the file back to eight records and shows that an address
    // may occur twice.
    lines.push_back(hexRecord(0x70, byteRange(0x71, 16)));            // eighth record again
    ASSERT_EQ(loadLines(data, lines), eQZ_OK);
    for (uint32_t r = 0; r < 128; ++r) {
        EXPECT_EQ(ram(data, r), r >= 0x10 && r < 0x20 ? 0u : r + 1) << "register " << r;
    }
}

TEST_F(QZParamFile, MalformedFilesGiveFormatErrorsAndKeepWhatWasStored) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        QZ_ErrorEnum result;
        uint32_t keptUpTo;  // registers 0 .. keptUpTo - 1 hold the file's bytes
    };
    std::vector<std::string> endThird = paramRecords(2);
    endThird.push_back(":00000001FF");
    std::vector<std::string> badChecksum = paramRecords(8);
    // The third record is damaged, yet the table expects 48 registers: its bytes are stored before
    // the checksum is judged. A wrong type, a short line or an overlong line is noticed earlier,
    // so there only the 16 registers of the first record remain.
    badChecksum[2] = hexRecord(0x20, byteRange(0x21, 16), 0, 1);
    std::vector<std::string> badType = paramRecords(8);
    badType[1] = hexRecord(0x10, byteRange(0x11, 16), 1);
    std::vector<std::string> shortLine = paramRecords(8);
    shortLine[1].resize(30);
    std::vector<std::string> tooLong = paramRecords(8);
    // A record has 43 characters, so this line grows to 283.
    tooLong[1] += std::string(240, '0');
    const Case cases[] = {
        {"end record as third line", endThird, eQZ_FILE_FORMAT, 32},
        {"wrong checksum", badChecksum, eQZ_FILE_FORMAT, 48},
        {"record type 01", badType, eQZ_FILE_FORMAT, 16},
        {"line shorter than its count", shortLine, eQZ_FILE_FORMAT, 16},
        {"line over 255 characters", tooLong, eQZ_FILE_FORMAT, 16},
        {"five records only", paramRecords(5), eQZ_FILE_FORMAT, 80},
        {"empty file", {}, eQZ_FILE_FORMAT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZDataClass data;
        EXPECT_EQ(loadLines(data, c.lines), c.result);
        for (uint32_t r = 0; r < 128; ++r) {
            EXPECT_EQ(ram(data, r), r < c.keptUpTo ? r + 1 : 0u) << "register " << r;
        }
    }
}

TEST_F(QZParamFile, RecordRunningPastTheImageStoresUpToRegister127AndGivesSeven) {
    QZDataClass data;
    std::vector<std::string> lines = paramRecords(7);
    // The record covers 0x78 to 0x87. Its first eight bytes, 0xA0 to 0xA7, fit; the rest makes the
    // load fail with the value error instead of the format error.
    lines.push_back(hexRecord(0x78, byteRange(0xA0, 16)));
    EXPECT_EQ(loadLines(data, lines), eQZ_INVALID_VALUE);
    for (uint32_t r = 0x70; r < 0x78; ++r) {
        EXPECT_EQ(ram(data, r), 0u) << "register " << r;  // the gap before the record
    }
    for (uint32_t r = 0x78; r < 0x80; ++r) {
        EXPECT_EQ(ram(data, r), r - 0x78 + 0xA0) << "register " << r;
    }
    EXPECT_EQ(ram(data, 0x6F), 0x70u);
}

TEST_F(QZParamFile, UpperCaseDigitsLoadToo) {
    QZDataClass data;
    std::vector<std::string> lines = paramRecords(8);
    // An end record after eight data records is accepted, whereas the same line in third place is
    // a format error.
    lines.push_back(":00000001FF");
    ASSERT_EQ(loadLines(data, lines), eQZ_OK);
    EXPECT_EQ(ram(data, 127), 128u);
}

TEST_F(QZParamFile, MissingFilesGiveNine) {
    QZDataClass data;
    EXPECT_EQ(data.eLoadParam(folder.file("absent.hex").c_str()), eQZ_FILE_OPEN_FAILED);
    EXPECT_EQ(data.eLoadParam(nullptr), eQZ_FILE_OPEN_FAILED);
    // A folder exists under its path but counts as a file that cannot be opened.
    EXPECT_EQ(data.eLoadParam(folder.path().string().c_str()), eQZ_FILE_OPEN_FAILED);
}

TEST_F(QZParamFile, SaveThatCannotCreateItsFileGivesNineAndKeepsTheOldFile) {
    QZDataClass data;
    EXPECT_EQ(data.eSaveParam(folder.file("no-such-folder/qz.hex").c_str()), eQZ_FILE_OPEN_FAILED);
    EXPECT_EQ(data.eSaveParam(nullptr), eQZ_FILE_OPEN_FAILED);
    EXPECT_EQ(data.eSaveParam(""), eQZ_FILE_OPEN_FAILED);

    const std::string old = "old contents\r\n";
    writeFile(file, old);
    // The limit of 100 bytes is below the 373 a save needs, so the write fails part way. The old
    // contents must survive and no partial file may be left, which rules out truncating the old
    // file before the new one is complete.
    const int outcome = qzx_test::runWithFileSizeLimit(100, [&] { return static_cast<int>(data.eSaveParam(file.c_str())); });
    EXPECT_EQ(outcome, eQZ_FILE_OPEN_FAILED);
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"qz.hex"});

    // A folder in the file's place stays a folder.
    const std::string dir = folder.file("dir.hex");
    std::filesystem::create_directory(dir);
    EXPECT_EQ(data.eSaveParam(dir.c_str()), eQZ_FILE_OPEN_FAILED);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

}  // namespace

namespace {

// File names are bytes. One that is no UTF-8 text cannot be handed to the file layer unchanged:
// it must be refused, never turned into the name of another file.
TEST_F(QZParamFile, FileNamesReachTheFileByteForByte) {
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the f of the next part would join \xbc.
    const std::string utf8 = folder.file("Pr\xc3\xbc" "fung.hex");
    QZDataClass saved;
    ASSERT_EQ(saved.eSetRamValue(7, 0x5A), eQZ_OK);
    ASSERT_EQ(saved.eSaveParam(utf8.c_str()), eQZ_OK);
    QZDataClass loaded;
    ASSERT_EQ(loaded.eLoadParam(utf8.c_str()), eQZ_OK);
    EXPECT_EQ(ram(loaded, 7), 0x5Au);

    // The same name with the one character as a single byte names another, absent file.
    const std::string latin1 = folder.file("Pr\xfc" "fung.hex");
    const std::string before = readFile(utf8);
    QZDataClass other;
    EXPECT_EQ(other.eSaveParam(latin1.c_str()), eQZ_FILE_OPEN_FAILED);
    EXPECT_EQ(other.eLoadParam(latin1.c_str()), eQZ_FILE_OPEN_FAILED);
    EXPECT_EQ(ram(other, 7), 0u);
    // Unchanged contents and an unchanged folder listing show that the refused name was neither
    // converted to the UTF-8 one nor created as a new file.
    EXPECT_EQ(readFile(utf8), before);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"Pr\xc3\xbc" "fung.hex"});
}

}  // namespace
