/*
 * Checks saving and loading of register bytes as Intel HEX text, with each byte held in a 32-bit
 * word on the caller's side. The fixture gives each test one file in its own temporary folder, and
 * its helpers save to that file, load a range from it or load it from byte 0 as a whole. Files are
 * made either by the code under test or as hand-built records, so the text format is checked apart
 * from the round trip. Sentinel words such as 0xEEEE show which words a load left alone.
 */
#include "qzx/datalib/RegisterFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"
#include "tests/qzx/HexFileLines.h"

namespace {

using datalib::RegisterFileResult;
using qzx_test::byteRange;
using qzx_test::crlfLines;
using qzx_test::hexRecord;
using qzx_test::hexText;
using qzx_test::readFile;
using qzx_test::writeFile;

// Widens the byte pattern to one word per byte, the form in which the loader hands bytes out.
std::vector<uint32_t> wordRange(uint32_t first, uint32_t count) {
    const std::vector<uint8_t> bytes = byteRange(first, count);
    return {bytes.begin(), bytes.end()};
}

class RegisterFile : public ::testing::Test {
protected:
    // Must stay declared before file: members are initialised in declaration order, and the path
    // is built from this folder.
    qzx_test::TempFolder folder;
    const std::string file = folder.file("registers.hex");

    RegisterFileResult save(uint32_t address, const std::vector<uint32_t>& words) {
        return datalib::saveRegisterFile(file.c_str(), address, static_cast<uint32_t>(words.size()), words.data());
    }

    // Range-mode load of count words; the words not copied stay 0xEEEE.
    RegisterFileResult load(uint32_t address, uint32_t& count, std::vector<uint32_t>& words) {
        // The buffer is sized by the requested count before the call, because the loader then
        // overwrites count with the number of words it copied.
        words.assign(count, 0xEEEE);
        return datalib::loadRegisterFile(file.c_str(), address, count, words.data(), false);
    }

    // Loads in whole mode with room for the largest file and cuts the result to the count that
    // came back. The status check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    std::vector<uint32_t> wholeFile() {
        std::vector<uint32_t> words(datalib::kRegisterFileBytes, 0xEEEE);
        uint32_t count = datalib::kRegisterFileBytes;
        EXPECT_EQ(datalib::loadRegisterFile(file.c_str(), 0, count, words.data(), true), RegisterFileResult::eOK);
        words.resize(count);
        return words;
    }
};

// Saving at byte 20 into a new file gives bytes 0 to 24: one full record of 0xFF, then a record at
// 0x10 with four 0xFF and the five values. Its checksum is the two's complement of the byte sum:
// 0x09 + 0x10 + 4 * 0xFF + 15 = 0x424, so 0x100 - 0x24 = 0xDC.
TEST_F(RegisterFile, SavesIntoANewFileAndKeepsTheOtherBytesOfAnExistingOne) {
    ASSERT_EQ(save(20, {1, 2, 3, 4, 5}), RegisterFileResult::eOK);
    EXPECT_EQ(readFile(file), hexText({":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00", ":09001000FFFFFFFF0102030405DC",
                                       ":00000001FF"}));

    // 0x1AA is stored as 0xAA. The file keeps its 25 bytes, as this save changes just the first
    // two.
    ASSERT_EQ(save(0, {0x1AA, 0xBB}), RegisterFileResult::eOK);  // low bytes
    std::vector<uint32_t> expected(25, 0xFF);
    expected[0] = 0xAA;
    expected[1] = 0xBB;
    for (uint32_t i = 0; i < 5; ++i) {
        expected[20 + i] = i + 1;
    }
    EXPECT_EQ(wholeFile(), expected);

    // Bytes beyond the new words are kept as well: the file grows only where written.
    ASSERT_EQ(save(40, {0x40}), RegisterFileResult::eOK);
    // Bytes 25 to 39 lie between the old end and the new byte and are filled with 0xFF. The 41
    // bytes make records of 16, 16 and 9 bytes, and the end record is the fourth line.
    expected.resize(41, 0xFF);
    expected[40] = 0x40;
    EXPECT_EQ(wholeFile(), expected);
    const std::vector<std::string> lines = crlfLines(readFile(file));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], hexRecord(0x20, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40}));

    // Nothing at all: only the end record.
    const std::string empty = folder.file("empty.hex");
    // With a count of 0 a null word pointer is accepted, and the file is still created.
    ASSERT_EQ(datalib::saveRegisterFile(empty.c_str(), 0, 0, nullptr), RegisterFileResult::eOK);
    EXPECT_EQ(readFile(empty), ":00000001FF\r\n");
}

TEST_F(RegisterFile, RangeLoadStopsAtTheFirstMissingByte) {
    writeFile(file, hexText({hexRecord(0, byteRange(0, 10)), ":00000001FF"}));
    struct Case {
        uint32_t address;
        uint32_t count;
        RegisterFileResult result;
        uint32_t copied;
    };
    // Bytes 0 to 9 exist. Four words from byte 8 therefore copy bytes 8 and 9 and then report a
    // format error, while a count of 0 succeeds. In the last case address + count would wrap to 24
    // in 32 bits, which must not pass for a range inside the file.
    const Case cases[] = {
        {8, 4, RegisterFileResult::eFORMAT, 2},
        {0, 10, RegisterFileResult::eOK, 10},
        {3, 0, RegisterFileResult::eOK, 0},
        {30, 10, RegisterFileResult::eFORMAT, 0},
        {9998, 5, RegisterFileResult::eFORMAT, 0},
        {0xFFFFFFF0u, 40, RegisterFileResult::eFORMAT, 0},
    };
    for (const Case& c : cases) {
        uint32_t count = c.count;
        std::vector<uint32_t> words;
        EXPECT_EQ(load(c.address, count, words), c.result) << c.address;
        EXPECT_EQ(count, c.copied) << c.address;
        for (uint32_t i = 0; i < c.count; ++i) {
            // Both halves matter: the copied words hold the right bytes, and the words after them
            // still carry the sentinel.
            EXPECT_EQ(words[i], i < c.copied ? c.address + i : 0xEEEEu) << c.address << " + " << i;
        }
    }
}

TEST_F(RegisterFile, GapsAreMissingBytesAndWholeModeStopsAtTheFirst) {
    // Records at 0x00 and 0x30: bytes 0x10..0x2F are absent.
    writeFile(file, hexText({hexRecord(0, byteRange(0, 16)), hexRecord(0x30, byteRange(0x30, 4)), ":00000001FF"}));
    // A gap ends a whole-mode load with success, although the record at 0x30 follows it. In range
    // mode the same kind of gap is an error.
    EXPECT_EQ(wholeFile(), wordRange(0, 16));
    uint32_t count = 4;
    std::vector<uint32_t> words;
    EXPECT_EQ(load(0x30, count, words), RegisterFileResult::eOK);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x30, 0x31, 0x32, 0x33}));
    count = 4;
    // Bytes 0x30 and 0x31 lie in the requested range and exist, but copying stops at the missing
    // 0x2E, so the count is 0.
    EXPECT_EQ(load(0x2E, count, words), RegisterFileResult::eFORMAT);
    EXPECT_EQ(count, 0u);

    // Whole mode writes no more words than the caller has room for.
    std::vector<uint32_t> room(4, 0xEEEE);
    // The fifth word is a guard behind the four the loader is told about; the file has 16 bytes to
    // offer from address 0.
    room.push_back(0x5555);
    count = 4;
    EXPECT_EQ(datalib::loadRegisterFile(file.c_str(), 0, count, room.data(), true), RegisterFileResult::eOK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(room[4], 0x5555u);

    // Saving over it keeps only the bytes up to the gap; the rest become 0xFF.
    ASSERT_EQ(save(0x11, {0x99}), RegisterFileResult::eOK);
    // Bytes 0 to 15 survive, the skipped byte 0x10 becomes 0xFF and 0x11 takes the new value,
    // which makes 18 bytes.
    std::vector<uint32_t> expected = wordRange(0, 16);
    expected.push_back(0xFF);
    expected.push_back(0x99);
    EXPECT_EQ(wholeFile(), expected);
}

TEST_F(RegisterFile, MalformedFilesGiveAFormatErrorAndNothingBeyondTheArrays) {
    const std::string good = hexRecord(0, byteRange(0, 16));
    struct Case {
        const char* what;
        std::string text;
    };
    // Several cases begin with a good record that already supplies all 16 requested bytes, so a
    // fault in a later line must still fail the load. Others sit one step past a limit: 9985 + 16
    // reaches byte 10000, and the long line has 256 characters. The type 04 record has a correct
    // checksum, so its type alone is what gets refused.
    const Case cases[] = {
        {"end record first", hexText({":00000001FF"})},
        {"empty line", hexText({good, "", ":00000001FF"})},
        {"no record mark", hexText({good, good.substr(1), ":00000001FF"})},
        {"type 04", hexText({":020000040001F9", good})},
        {"bad checksum", hexText({good, hexRecord(0x10, byteRange(0, 4), 0, 1)})},
        {"17 data bytes", hexText({hexRecord(0, byteRange(0, 17))})},
        {"line over 255 characters", hexText({good + std::string(256 - good.size(), '0')})},
        {"shorter than its byte count", hexText({good.substr(0, good.size() - 1)})},
        {"record past byte 9999", hexText({hexRecord(9985, byteRange(0, 16))})},
        {"record at 0xFFFF", hexText({hexRecord(0xFFFF, byteRange(0, 1))})},
        {"digit that is no hexadecimal", hexText({":1G" + good.substr(3)})},
    };
    for (const Case& c : cases) {
        writeFile(file, c.text);
        // Count is set anew for each case since the loader changes it; both modes have to reject
        // the same text.
        uint32_t count = 16;
        std::vector<uint32_t> words;
        EXPECT_EQ(load(0, count, words), RegisterFileResult::eFORMAT) << c.what;
        uint32_t room = 16;
        words.assign(16, 0);
        EXPECT_EQ(datalib::loadRegisterFile(file.c_str(), 0, room, words.data(), true), RegisterFileResult::eFORMAT)
            << c.what;
    }

    // The last bytes the arrays hold are fine.
    writeFile(file, hexText({hexRecord(9984, byteRange(1, 16)), ":00000001FF"}));
    // The record covers 9984 to 9999 with the values 1 to 16, so the last byte reads 16.
    uint32_t count = 1;
    std::vector<uint32_t> words;
    EXPECT_EQ(load(9999, count, words), RegisterFileResult::eOK);
    EXPECT_EQ(words[0], 16u);
    // Lower-case digits and the longest line read.
    writeFile(file, ":0400000001abcdef94" + std::string(255 - 19, ' ') + "\r\n");
    // The record itself is 19 characters long and the spaces bring the line to exactly 255.
    // Trailing spaces are accepted, and so is a file without an end record.
    count = 4;
    EXPECT_EQ(load(0, count, words), RegisterFileResult::eOK);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x01, 0xAB, 0xCD, 0xEF}));
}

TEST_F(RegisterFile, SaveOutsideTheArraysOrToAnUnwritablePlaceTouchesNoFile) {
    const std::string old = hexText({hexRecord(0, byteRange(0, 3)), ":00000001FF"});
    writeFile(file, old);
    const std::vector<uint32_t> words(2, 0x11);
    // 9999 + 2 passes the end by one byte. In the next call the 32-bit sum would wrap to 1, so the
    // range check must not rely on that sum.
    EXPECT_EQ(datalib::saveRegisterFile(file.c_str(), 9999, 2, words.data()), RegisterFileResult::eOUT_OF_RANGE);
    EXPECT_EQ(datalib::saveRegisterFile(file.c_str(), 0xFFFFFFFFu, 2, words.data()), RegisterFileResult::eOUT_OF_RANGE);
    EXPECT_EQ(readFile(file), old);
    const std::string fresh = folder.file("fresh.hex");
    EXPECT_EQ(datalib::saveRegisterFile(fresh.c_str(), 10000, 1, words.data()), RegisterFileResult::eOUT_OF_RANGE);
    EXPECT_EQ(datalib::saveRegisterFile(fresh.c_str(), 9998, 2, words.data()), RegisterFileResult::eOK);
    EXPECT_EQ(crlfLines(readFile(fresh)).size(), 626u);  // 625 records of 16 bytes and the end

    EXPECT_EQ(datalib::saveRegisterFile(folder.file("none/r.hex").c_str(), 0, 2, words.data()),
              RegisterFileResult::eCANNOT_CREATE);
    EXPECT_EQ(datalib::saveRegisterFile(nullptr, 0, 2, words.data()), RegisterFileResult::eCANNOT_CREATE);
    uint32_t count = 1;
    uint32_t word = 0;
    EXPECT_EQ(datalib::loadRegisterFile(nullptr, 0, count, &word, false), RegisterFileResult::eCANNOT_OPEN);
    EXPECT_EQ(datalib::loadRegisterFile(folder.file("none.hex").c_str(), 0, count, &word, false),
              RegisterFileResult::eCANNOT_OPEN);

    // A full 16-byte record takes 43 characters before its line end, so 200 bytes cannot fit in 64
    // and the write fails part way. The outcome is 0 when the save reports that, and the earlier
    // contents must still be there afterwards.
    const int outcome = qzx_test::runWithFileSizeLimit(64, [&] {
        const std::vector<uint32_t> many(200, 0x22);
        return datalib::saveRegisterFile(file.c_str(), 0, 200, many.data()) == RegisterFileResult::eCANNOT_CREATE ? 0
                                                                                                                    : 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(readFile(file), old);
}

}  // namespace
