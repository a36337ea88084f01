// Register files: caller words to an Intel HEX file and back, through a connection.

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "foundation/HexString.h"
#include "tests/biss/connection/ConnectionFixture.h"
#include "tests/files/CommandOutput.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"
#include "tests/qzx/HexFileLines.h"

namespace {

using connection_test::ConnectionTest;
using connection_test::status;

// Wider than a byte, so neither a register value from a file nor the 0 of a missing one can be
// mistaken for it.
constexpr uint32_t kCanary = 0xC0FFEE;

// Gives each test an open connection and a path in its own temporary folder. The file does not
// exist until the test saves or writes it, which lets tests check the folder's exact contents.
class RegisterFileTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        handle = openConnection();
        path = folder.file("registers.hex");
    }

    // Saves through the public call and returns the file's text. Some tests call it just to create
    // the file and ignore the result.
    std::string saved(uint32_t address, const std::vector<uint32_t>& words) {
        EXPECT_EQ(BISS_SaveRegister(handle, path.c_str(), address, static_cast<uint32_t>(words.size()), words.data()), 0)
            << status().details;
        return qzx_test::readFile(path);
    }

    // count words from address, with a canary word on either side.
    std::vector<uint32_t> loaded(uint32_t address, uint32_t count, int expectedCode = 0) {
        // The call gets a pointer to the second word, so a write one word too early or too late
        // changes a canary. Words the call leaves alone come back as kCanary, which is how a
        // failed load is shown to have written nothing.
        std::vector<uint32_t> words(count + 2, kCanary);
        EXPECT_EQ(BISS_LoadRegister(handle, path.c_str(), address, count, words.data() + 1), expectedCode)
            << status().details;
        EXPECT_EQ(words.front(), kCanary);
        EXPECT_EQ(words.back(), kCanary);
        return std::vector<uint32_t>(words.begin() + 1, words.end() - 1);
    }

    qzx_test::TempFolder folder;
    uint32_t handle = 0;
    std::string path;
};

std::vector<uint32_t> wordRange(uint32_t first, size_t count) {
    std::vector<uint32_t> words(count);
    std::iota(words.begin(), words.end(), first);
    return words;
}

TEST_F(RegisterFileTest, LiteralFiles) {
    // Without words the file holds just the end record, and the start address leaves no trace in
    // it.
    EXPECT_EQ(saved(0x1234, {}), ":00000001FF\r\n");
    // Only the low byte of each word is a register value.
    EXPECT_EQ(saved(0x100, {0x01, 0x102, 0xFFFFFF03}), ":03010000010203F6\r\n:00000001FF\r\n");
    const std::vector<std::string> lines = qzx_test::crlfLines(saved(0, wordRange(0, 20)));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], qzx_test::hexRecord(0x0000, qzx_test::byteRange(0, 16)));
    EXPECT_EQ(lines[1], qzx_test::hexRecord(0x0010, qzx_test::byteRange(16, 4)));
    EXPECT_EQ(lines[2], ":00000001FF");
    const std::vector<std::string> high = qzx_test::crlfLines(saved(0x12345, {0xAA}));
    EXPECT_EQ(high.at(0), ":020000040001F9");
    EXPECT_EQ(high.at(1), qzx_test::hexRecord(0x2345, {0xAA}));
}

TEST_F(RegisterFileTest, LoadsWhatWasSaved) {
    // Registers 0x40 to 0x5F now hold 0x10 to 0x2F. The loads below shift their window over this
    // block.
    saved(0x40, wordRange(0x10, 32));
    EXPECT_EQ(loaded(0x40, 32), wordRange(0x10, 32));
    // From inside the block, and past its end: 0.
    std::vector<uint32_t> tail = wordRange(0x10 + 20, 12);
    // Loading 20 words from 0x54 finds the last 12 values, 0x24 to 0x2F, and then 8 registers the
    // file does not have.
    tail.resize(20, 0);
    EXPECT_EQ(loaded(0x40 + 20, 20), tail);
    // The window starts 8 registers before the block, so 8 zeros come first, then the values of
    // 0x40 to 0x43. Missing registers are no error on either side.
    std::vector<uint32_t> head(8, 0);
    const std::vector<uint32_t> first = wordRange(0x10, 4);
    head.insert(head.end(), first.begin(), first.end());
    EXPECT_EQ(loaded(0x38, 12), head);
    EXPECT_EQ(loaded(0x40, 0), std::vector<uint32_t>{});
}

TEST_F(RegisterFileTest, IndependentReadersSeeOurBytes) {
    // Across a 64 KiB boundary.
    saved(0xFFF8, wordRange(0x30, 40));
    // The same bytes in both cases of hex digits, because the two outside programs print them
    // differently.
    std::string upper;
    std::string lower;
    for (const uint32_t word : wordRange(0x30, 40)) {
        upper += qarn::to_hex_string(static_cast<uint8_t>(word), 2);
        lower += qarn::to_hex_string(static_cast<uint8_t>(word), 2, "0123456789abcdef");
    }
    // The script must see one block at 65528, not two split at the boundary: 8 bytes lie below
    // 0x10000 and 32 above it.
    EXPECT_EQ(qzx_test::outputOf("/usr/bin/python3 " + qzx_test::quotedPath(QZX_INTELHEX_PEER) + " read " +
                                 qzx_test::quotedPath(path)),
              std::to_string(0xFFF8) + " " + upper + "\n");
    // The offset moves the first byte to address 0, so the binary output has no filler in front.
    // With -v, od prints repeated lines in full instead of shortening them.
    EXPECT_EQ(qzx_test::outputOf("srec_cat " + qzx_test::quotedPath(path) +
                                 " -intel -offset -0xFFF8 -o - -binary | od -An -v -tx1 | tr -d ' \\n'"),
              lower);
}

TEST_F(RegisterFileTest, TheTopOfTheAddressSpace) {
    // The last word goes to 0xFFFFFFFF exactly, so this save still succeeds.
    saved(0xFFFFFFF0, wordRange(0xA0, 16));
    // Words that would lie past 0xFFFFFFFF read 0: no address wraps to 0.
    std::vector<uint32_t> expected = wordRange(0xA8, 8);
    expected.resize(16, 0);
    EXPECT_EQ(loaded(0xFFFFFFF8, 16), expected);

    // The file holds 0x77 at address 0. If the address after 0xFFFFFFFF wrapped, the second word
    // would read 0x77 instead of 0.
    qzx_test::writeFile(path, ":010000007788\r\n:00000001FF\r\n");
    EXPECT_EQ(loaded(0xFFFFFFFF, 2), (std::vector<uint32_t>{0, 0}));

    // A save that would run past the last address is refused, and the old file stays.
    const std::vector<uint32_t> words = wordRange(0, 16);
    EXPECT_EQ(BISS_SaveRegister(handle, path.c_str(), 0xFFFFFFF8, 16, words.data()), 15);
    EXPECT_EQ(status().details,
              "Unhandled runtime error: IntelHex variant I32HEX don't support addresses > 0xFFFFFFFF -> max allowed size = 4GiB");
    EXPECT_EQ(qzx_test::readFile(path), ":010000007788\r\n:00000001FF\r\n");
}

TEST_F(RegisterFileTest, BadFilesLeaveTheWords) {
    struct Case {
        std::string text;
        int code;
    };
    // The first two files fail while their lines are read. The third has valid lines and fails
    // only when its three-byte base is decoded; the result code is the same.
    const Case cases[] = {
        {qzx_test::hexText({qzx_test::hexRecord(0, {1, 2}, 0, 1)}), 15},  // checksum
        {qzx_test::hexText({" " + qzx_test::hexRecord(0, {1, 2})}), 15},
        {qzx_test::hexText({qzx_test::hexRecord(0, {1, 2, 3}, 4), qzx_test::hexRecord(0, {1})}), 15},  // base of 3 bytes
    };
    for (const Case& c : cases) {
        qzx_test::writeFile(path, c.text);
        // The words must still be canaries, so none may be written before the whole file has been
        // read and decoded.
        EXPECT_EQ(loaded(0, 4, c.code), std::vector<uint32_t>(4, kCanary)) << c.text;
    }
    const std::string missing = folder.file("missing.hex");
    uint32_t word = kCanary;
    EXPECT_EQ(BISS_LoadRegister(handle, missing.c_str(), 0, 1, &word), 10);
    EXPECT_EQ(status().details, "Can't open file: " + missing);
    EXPECT_EQ(word, kCanary);
    // A null path is reported like a file that cannot be opened, with an empty name in the
    // message.
    EXPECT_EQ(BISS_LoadRegister(handle, nullptr, 0, 1, &word), 10);
    EXPECT_EQ(status().details, "Can't open file: ");
    // The file has to exist here, so that code 5 can only come from the null word pointer and not
    // from a failed open.
    saved(0, {1});
    EXPECT_EQ(BISS_LoadRegister(handle, path.c_str(), 0, 1, nullptr), 5);
    EXPECT_EQ(BISS_SaveRegister(handle, path.c_str(), 0, 1, nullptr), 5);
    EXPECT_EQ(BISS_SaveRegister(handle, nullptr, 0, 1, &word), 10);
    EXPECT_EQ(status().details, "Can't open file: ");
}

TEST_F(RegisterFileTest, AWriteThatFailsKeepsTheOldFile) {
    qzx_test::writeFile(path, "old");
    const std::vector<uint32_t> words = wordRange(0, 256);
    // 256 words need 16 records of 45 characters plus 13 for the end record, 733 bytes in all, so
    // the limit of 300 is hit partway through the file. The callback returns 0 only if both the
    // code and the message are right.
    const int result = qzx_test::runWithFileSizeLimit(300, [&] {
        const int code = BISS_SaveRegister(handle, path.c_str(), 0, 256, words.data());
        return code == 10 && status().details == "Can't write file: " + path ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qzx_test::readFile(path), "old");
    // Nothing but the old file may remain: a partly written helper file left in the folder would
    // show up here.
    EXPECT_EQ(folder.entries(), std::set<std::string>{"registers.hex"});
}

TEST_F(RegisterFileTest, NeverOpenedHandle) {
    qzx_test::writeFile(path, ":010000007788\r\n:00000001FF\r\n");
    std::vector<uint32_t> words(3, kCanary);
    // The handle is refused with code 1 although the file is valid, and the words stay as they
    // were.
    EXPECT_EQ(BISS_LoadRegister(handle + 50, path.c_str(), 0, 1, words.data() + 1), 1);
    EXPECT_EQ(words, std::vector<uint32_t>(3, kCanary));
    // The refusal must come before the file is created, as the folder check below shows.
    EXPECT_EQ(BISS_SaveRegister(handle + 50, folder.file("other.hex").c_str(), 0, 1, words.data()), 1);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"registers.hex"});
}

}  // namespace
