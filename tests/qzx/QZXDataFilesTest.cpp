/*
 * Checks how the QZX data object writes its register image to Intel HEX text files and reads it
 * back, without a chip or adapter. Most tests build record text by hand, store it in a temporary
 * folder, load it and compare the result code and the register image entry by entry. The save
 * tests go the other way and compare the written lines with literal text. A load that ends with an
 * error may already have changed the image, so the tests pin down which entries changed as well as
 * the code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/HexString.h"
#include "qzx/QZXdata/QZXDataClass.h"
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

uint32_t ram(const QZXDataClass& data, uint32_t address) {
    // The start value is a marker: a getter that fails without storing anything leaves a number
    // that no expected byte equals. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetRamValue(address, &value), eQZX_OK);
    return value;
}

uint32_t internal(const QZXDataClass& data, uint32_t index) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.eGetInternalValue(index, &value), eQZX_OK);
    return value;
}

// n records of 16 bytes from address 0, record a holding bytes a + 1 .. a + 16.
std::vector<std::string> paramRecords(uint32_t n) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < n; ++i) {
        // byteRange counts on past 255 in bytes, so entry e holds (e + 1) & 0xFF: entry 0 is 1,
        // entry 254 is 255 and entry 255 is 0.
        lines.push_back(hexRecord(16 * i, byteRange(16 * i + 1, 16)));
    }
    return lines;
}

class QZXParamFile : public ::testing::Test {
protected:
    qzx_test::TempFolder folder;
    // Must stay below folder: members are initialised in the order of their declaration, and this
    // initialiser calls folder.file().
    const std::string file = folder.file("params.hex");

    QZX_ErrorEnum loadText(QZXDataClass& data, const std::string& text) {
        writeFile(file, text);
        return data.eLoadParam(file.c_str());
    }
};

TEST_F(QZXParamFile, FreshObjectSavesTheLiteralFile) {
    QZXDataClass data;
    ASSERT_EQ(data.eSaveParam(file.c_str()), eQZX_OK);
    const std::string text = readFile(file);
    const std::vector<std::string> lines = crlfLines(text);
    // 2048 registers at 16 per record give 128 lines; the configuration record at address 0x0800
    // and the end record make 130.
    ASSERT_EQ(lines.size(), 130u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(lines.front(), ":1000000000000000000000000000000000000000F0");
    // Data byte 5 is 09 in a fresh object. The checksum is the two's complement of the byte sum:
    // 0x10 + 0x08 + 0x09 = 0x21, which gives DF.
    EXPECT_EQ(lines[128], ":1008000000000000000900000000000000000000DF");
    EXPECT_EQ(lines.back(), ":00000001FF");
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(lines[i], hexRecord(16 * i, std::vector<uint8_t>(16, 0)));
    }
}

TEST_F(QZXParamFile, SaveWritesTheCrcAndLowBytesAndReloadKeepsTheChipVersion) {
    QZXDataClass saved;
    for (uint32_t r = 0; r < 2048; ++r) {
        // Because 7 is odd, 256 neighbouring registers all get different values, so a shifted or
        // swapped byte shows up.
        ASSERT_EQ(saved.eSetRamValue(r, (r * 7 + 3) & 0xFF), eQZX_OK);
    }
    ASSERT_EQ(saved.eSetRamValue(3, 0x1AB), eQZX_OK);  // wider than a register: its low byte is saved
    // Differs from the 0x4C set in the loading object below, so a load that took the version from
    // the file would be noticed.
    ASSERT_EQ(saved.eSetRamValue(105, 0x30), eQZX_OK);
    // The pattern would put 0x8F here, which has bit 0x04, parameter 31, set. Loading that would
    // set internal value 1 and break the check for 0 further down.
    ASSERT_EQ(saved.eSetRamValue(20, 0), eQZX_OK);     // parameter 31 clear
    ASSERT_EQ(saved.eSetCfgValue(0, 0x1234), eQZX_OK);
    ASSERT_EQ(saved.eSetInternalValue(2, 0x56), eQZX_OK);
    ASSERT_EQ(saved.eSaveParam(file.c_str()), eQZX_OK);
    uint32_t crc = 0;
    ASSERT_EQ(saved.eGetParam(87, &crc), eQZX_OK);

    const std::vector<std::string> lines = crlfLines(readFile(file));
    ASSERT_EQ(lines.size(), 130u);
    // Nine characters precede the data: the colon, two digits of byte count, four of address and
    // two of type. Register r of a record then starts at 9 + 2 * r, so register 3 is at 9 + 6.
    EXPECT_EQ(lines[0].substr(9 + 6, 2), "AB");
    EXPECT_EQ(lines[3].substr(9 + 4, 4), qarn::to_hex_string(crc, 4));  // registers 50 and 51
    EXPECT_EQ(lines[128].substr(9, 2), "34");
    EXPECT_EQ(lines[128].substr(9 + 2 * 15, 2), "56");

    QZXDataClass loaded;
    ASSERT_EQ(loaded.eSetRamValue(105, 0x4C), eQZX_OK);
    // Set explicitly so that the check after the load shows that a file with parameter 31 clear
    // does not raise it.
    ASSERT_EQ(loaded.eSetInternalValue(1, 0), eQZX_OK);
    ASSERT_EQ(loaded.eLoadParam(file.c_str()), eQZX_OK);
    for (uint32_t r = 0; r < 2048; ++r) {
        if (r != 105) {
            EXPECT_EQ(ram(loaded, r), ram(saved, r) & 0xFF) << r;
        }
    }
    EXPECT_EQ(ram(loaded, 105), 0x4Cu);
    uint32_t value = 0;
    ASSERT_EQ(loaded.eGetParam(4, &value), eQZX_OK);  // still the late layout: registers 52..54
    EXPECT_EQ(value, (ram(loaded, 52) << 16) | (ram(loaded, 53) << 8) | ram(loaded, 54));
    EXPECT_EQ(internal(loaded, 1), 0u);
    ASSERT_EQ(loaded.eGetCfgValue(0, &value), eQZX_OK);
    EXPECT_EQ(value, 0u);  // the configuration record is not read back
}

TEST_F(QZXParamFile, LoadOutcomes) {
    const std::vector<std::string> full = paramRecords(128);
    std::vector<std::string> shortFile = paramRecords(127);
    shortFile.push_back(":00000001FF");
    std::vector<std::string> gap = {full[0], hexRecord(0x40, byteRange(0x41, 16)), ":00000001FF"};
    std::vector<std::string> badChecksum = {full[0], hexRecord(0x10, byteRange(0x11, 16), 0, 1)};
    // The checksum is right (0x02 + 0x04 + 0x01 = 0x07, giving F9), so the record type alone
    // causes the refusal.
    std::vector<std::string> wrongType = {full[0], ":020000040001F9"};
    // 0x07F8 is entry 2040: the first 8 bytes fill entries 2040 to 2047 and the ninth falls
    // outside the image.
    std::vector<std::string> beyondImage = {full[0], hexRecord(0x07F8, byteRange(1, 16))};
    std::vector<std::string> gapBeyondImage = {full[0], hexRecord(0x0810, byteRange(1, 16))};
    std::vector<std::string> tooManyBytes = {full[0], hexRecord(0x10, byteRange(1, 17))};
    // A full record has 43 characters, so 213 zeros make 256, one over the accepted length; the
    // next case adds 212 and reaches exactly 255. There the characters after the checksum are
    // ignored and both records load.
    std::vector<std::string> tooLong = {full[0], full[1] + std::string(255 - full[1].size() + 1, '0')};
    std::vector<std::string> longest = {full[0], full[1] + std::string(255 - full[1].size(), '0')};
    // Drops the checksum and the last digit of the last data byte. None of the record's bytes may
    // be stored, unlike in the bad checksum case.
    std::vector<std::string> cutShort = {full[0], full[1].substr(0, full[1].size() - 3)};
    // Replaces the first digit of the byte count with a colon, the character right after 9 in
    // ASCII, which a careless digit conversion would take for 10.
    std::vector<std::string> badDigit = {full[0], "::" + full[1].substr(2)};
    std::vector<std::string> noEnd = paramRecords(3);

    struct Case {
        const char* what;
        std::string text;
        QZX_ErrorEnum result;
        uint32_t entriesKept;  // entries 0.. loaded from the records
        uint32_t partialFrom = 0;  // entries from here on hold 1, 2, ... of a record cut off at entry 2047
    };
    // Loading succeeds as soon as 2048 entries are filled, with no end record needed and later
    // text ignored. An end record or the end of the text before that gives the incomplete code,
    // yet the entries read so far stay.
    const Case cases[] = {
        {"128 records", hexText(full), eQZX_OK, 2048},
        {"129 records, the rest unread", hexText(full) + hexRecord(0x800, byteRange(0, 16)) + "\r\ngarbage\r\n", eQZX_OK,
         2048},
        {"only the end record", hexText({":00000001FF"}), eQZX_PARAM_FILE_INCOMPLETE, 0},
        {"empty file", "", eQZX_FILE_FORMAT, 0},
        {"first line of 10 characters", hexText({full[0].substr(0, 10)}), eQZX_FILE_FORMAT, 0},
        {"127 records and the end record", hexText(shortFile), eQZX_PARAM_FILE_INCOMPLETE, 127 * 16},
        {"records end without the end record", hexText(noEnd), eQZX_PARAM_FILE_INCOMPLETE, 48},
        // The bytes of a record are stored before its checksum is tested, as are those before entry 2048.
        {"bad checksum", hexText(badChecksum), eQZX_FILE_FORMAT, 32},
        {"type 04", hexText(wrongType), eQZX_FILE_FORMAT, 16},
        {"record beyond entry 2047", hexText(beyondImage), eQZX_INVALID_VALUE, 16, 0x7F8},
        {"gap beyond entry 2047", hexText(gapBeyondImage), eQZX_INVALID_VALUE, 16},
        {"17 data bytes", hexText(tooManyBytes), eQZX_FILE_FORMAT, 16},
        {"line of 256 characters", hexText(tooLong), eQZX_FILE_FORMAT, 16},
        {"line of 255 characters", hexText(longest), eQZX_PARAM_FILE_INCOMPLETE, 32},
        {"line shorter than its byte count", hexText(cutShort), eQZX_FILE_FORMAT, 16},
        {"no hexadecimal digit", hexText(badDigit), eQZX_FILE_FORMAT, 16},
        {"LF line ends", [&] {
             std::string t;
             for (const auto& l : full) t += l + "\n";
             return t;
         }(), eQZX_OK, 2048},
    };
    for (const Case& c : cases) {
        // A new object for each case: entries that no record reached are expected to be 0, which
        // holds only if nothing remains from the case before.
        QZXDataClass data;
        ASSERT_EQ(data.eSetRamValue(105, 0x4C), eQZX_OK);
        EXPECT_EQ(loadText(data, c.text), c.result) << c.what;
        for (uint32_t e = 0; e < 2048; ++e) {
            // Entry 105 keeps the chip version even when a record covers it; the file would have
            // put 0x6A there.
            uint32_t expected = e == 105 ? 0x4C : (e < c.entriesKept ? (e + 1) & 0xFF : 0);
            if (c.partialFrom != 0 && e >= c.partialFrom) {
                // For the record at 0x7F8, entry 2040 must hold 1 and entry 2047 must hold 8.
                expected = e - c.partialFrom + 1;
            }
            if (ram(data, e) != expected) {
                ADD_FAILURE() << c.what << ": entry " << e << " = " << ram(data, e) << ", not " << expected;
                // One report per case is enough; a shifted image would otherwise give up to 2048
                // failures.
                break;
            }
        }
    }
}

TEST_F(QZXParamFile, RecordAfterAGapClearsTheEntriesBetween) {
    QZXDataClass data;
    for (uint32_t e = 0; e < 128; ++e) {
        // A filler other than 0 tells cleared entries from untouched ones.
        ASSERT_EQ(data.eSetRamValue(e, 0xEE), eQZX_OK);
    }
    const std::vector<std::string> lines = {hexRecord(0, byteRange(1, 16)), hexRecord(0x40, byteRange(0x41, 16)),
                                            ":00000001FF"};
    EXPECT_EQ(loadText(data, hexText(lines)), eQZX_PARAM_FILE_INCOMPLETE);
    EXPECT_EQ(ram(data, 15), 16u);
    for (uint32_t e = 16; e < 64; ++e) {
        EXPECT_EQ(ram(data, e), 0u) << e;
    }
    EXPECT_EQ(ram(data, 64), 0x41u);
    // Clearing covers just the gap between two records, entries 16 to 63. Entries after the last
    // record keep their old value.
    EXPECT_EQ(ram(data, 80), 0xEEu);
}

TEST_F(QZXParamFile, LoadedBissModeAsksForTheMasterSetupAgain) {
    // The record at 0x10 starts with register 16, so its fifth byte is register 20, where 0x04 is
    // parameter 31.
    std::vector<std::string> lines = {hexRecord(0, std::vector<uint8_t>(16, 0)),
                                      hexRecord(0x10, {0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                      ":00000001FF"};
    QZXDataClass data;
    // Any value but 0 would do; it makes the reset by the load visible. The reset happens although
    // the file is incomplete.
    ASSERT_EQ(data.eSetInternalValue(2, 5), eQZX_OK);
    EXPECT_EQ(loadText(data, hexText(lines)), eQZX_PARAM_FILE_INCOMPLETE);
    EXPECT_EQ(internal(data, 2), 0u);
    EXPECT_EQ(internal(data, 1), 1u);

    // 0xFB is the complement of 0x04, so a test of the wrong bit in register 20 would take this
    // file for BiSS mode.
    lines[1] = hexRecord(0x10, std::vector<uint8_t>(16, 0xFB));  // every bit but parameter 31
    QZXDataClass clear;
    ASSERT_EQ(clear.eSetInternalValue(2, 5), eQZX_OK);
    EXPECT_EQ(loadText(clear, hexText(lines)), eQZX_PARAM_FILE_INCOMPLETE);
    EXPECT_EQ(internal(clear, 2), 5u);
    EXPECT_EQ(internal(clear, 1), 0u);
}

TEST_F(QZXParamFile, NamesThatCannotBeOpenedOrCreated) {
    QZXDataClass data;
    EXPECT_EQ(data.eLoadParam(folder.file("missing.hex").c_str()), eQZX_FILE_OPEN_FAILED);
    EXPECT_EQ(data.eLoadParam(nullptr), eQZX_FILE_OPEN_FAILED);
    EXPECT_EQ(data.eLoadParam(""), eQZX_FILE_OPEN_FAILED);
    // On Linux a folder can be opened for reading and fails only at the first read, yet the open
    // error is expected here too.
    EXPECT_EQ(data.eLoadParam(folder.path().c_str()), eQZX_FILE_OPEN_FAILED);
    EXPECT_EQ(data.eSaveParam(folder.file("no-such-folder/params.hex").c_str()), eQZX_FILE_CREATE_FAILED);
    EXPECT_EQ(data.eSaveParam(nullptr), eQZX_FILE_CREATE_FAILED);
    EXPECT_EQ(data.eSaveParam(""), eQZX_FILE_CREATE_FAILED);
    // Failed attempts must leave nothing behind, neither an empty file nor the missing folder.
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(QZXParamFile, FailingSaveLeavesTheOldFileByteForByte) {
    const std::string old = hexText({hexRecord(0, byteRange(1, 16)), ":00000001FF"});
    writeFile(file, old);
    // A complete file takes 129 * 45 + 13 = 5818 bytes with its line ends, so the limit of 1024
    // stops the save part of the way through.
    const int outcome = qzx_test::runWithFileSizeLimit(1024, [&] {
        QZXDataClass data;
        return data.eSaveParam(file.c_str()) == eQZX_FILE_CREATE_FAILED ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(readFile(file), old);
    // No partly written file may remain beside the old one.
    EXPECT_EQ(folder.entries(), std::set<std::string>{"params.hex"});
}

TEST(QZXRegisterFile, CodesOfTheQzxLayer) {
    qzx_test::TempFolder folder;
    const std::string file = folder.file("registers.hex");
    const QZXDataClass data;
    const uint32_t words[5] = {1, 2, 3, 4, 5};
    uint32_t count = 5;
    ASSERT_EQ(data.eSaveRegister(file.c_str(), 20, &count, words), eQZX_OK);
    // Registers 0 to 19, below the start address, are filled with FF. The second record therefore
    // has 4 filler bytes and the 5 words, one byte each.
    EXPECT_EQ(readFile(file), hexText({":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":09001000FFFFFFFF0102030405DC",
                                       ":00000001FF"}));
    uint32_t back[5] = {};
    ASSERT_EQ(data.eLoadRegister(file.c_str(), 20, &count, back, false), eQZX_OK);
    EXPECT_EQ(back[4], 5u);
    // The file ends at register 24, so a request for 4 registers from 23 finds two. The count is
    // also an output and reports those 2 along with the error.
    count = 4;
    EXPECT_EQ(data.eLoadRegister(file.c_str(), 23, &count, back, false), eQZX_FILE_FORMAT);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(data.eLoadRegister(folder.file("missing.hex").c_str(), 0, &count, back, false), eQZX_FILE_OPEN_FAILED);
    count = 1;
    EXPECT_EQ(data.eSaveRegister(file.c_str(), 10000, &count, words), eQZX_INVALID_VALUE);
    EXPECT_EQ(data.eSaveRegister(nullptr, 0, &count, words), eQZX_FILE_CREATE_FAILED);
    EXPECT_EQ(data.eSaveRegister(file.c_str(), 0, nullptr, words), eQZX_INVALID_VALUE);
}

}  // namespace
