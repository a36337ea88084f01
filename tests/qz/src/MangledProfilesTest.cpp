/*
 * Feeds randomly damaged profile files to the slave profile readers and checks that they stay
 * within their limits. Fixture texts are split into lines, damaged by mangle and parsed either
 * from memory or through a temporary file. The seeds are fixed, but the standard leaves the
 * results of uniform_int_distribution and the order of a directory listing open, so another
 * platform may see other edits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/TempFolder.h"
#include "tests/qz/src/ProfileReadSupport.h"

namespace {

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b". Text after the last newline becomes a line of its own.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        lines.push_back(text.substr(start, at - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Pieces that steer the readers: markers, delimiters and digits.
const char kPieces[] = "<>\"():-/=!x0b19AFZ Pos=\"Range=\"";

void mangle(std::vector<std::string>& lines, std::mt19937& rng) {
    // Returns an index from 0 to n - 1. Zero is handled apart because n - 1 would wrap to the
    // largest size_t.
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const int edits = 1 + static_cast<int>(pick(4));
    // One to four edits are made. The list is checked before each of them because a deletion may
    // have removed the last line, and the reference below needs one.
    for (int e = 0; e < edits && !lines.empty(); ++e) {
        std::string& line = lines[pick(lines.size())];
        switch (pick(7)) {
            case 0:
                if (!line.empty()) {
                    line.erase(pick(line.size()), 1 + pick(3));
                }
                break;
            case 1:
                // The + 1 allows an insertion after the last character, and the - 1 keeps the
                // string's terminating zero from being picked.
                line.insert(pick(line.size() + 1), 1, kPieces[pick(sizeof kPieces - 1)]);
                break;
            case 2:
                line.resize(pick(line.size() + 1));
                break;
            case 3:
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size())));
                break;
            case 4: {
                const std::string copy = line;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size() + 1)), copy);
                break;
            }
            case 5:
                std::swap(line, lines[pick(lines.size())]);
                break;
            default:
                // Large numbers where the file has digits.
                for (char& c : line) {
                    // Each digit has a chance of one in three, and the first one hit becomes a 9
                    // with eight more in front. If the 1 of "16" is hit, the line holds
                    // 9999999996, more than 32 bits can hold.
                    if (c >= '0' && c <= '9' && pick(3) == 0) {
                        c = '9';
                        line.insert(static_cast<size_t>(&c - line.data()), "99999999");
                        // The loop has to end here: the insertion may move the string's buffer,
                        // which leaves c and the loop's iterators invalid.
                        break;
                    }
                }
                break;
        }
    }
}

// Under the sanitizers any read outside a buffer or the identification bytes ends the run.
TEST(MangledProfiles, ReadersNeitherCrashNorLeaveTheirTables) {
    std::vector<std::vector<std::string>> sources;
    for (const auto& entry : std::filesystem::directory_iterator(QZ_PROFILE_FIXTURES)) {
        sources.push_back(splitLines(qzx_test::readFile(entry.path().string())));
    }
    // A wrong or empty fixture folder would otherwise let the loops pass with little or nothing
    // parsed.
    ASSERT_GE(sources.size(), 20u);
    const qz_test::Ids idSets[] = {
        qz_test::profileIds(0x1A2B),
        qz_test::profileIds(0x1234),
        qz_test::deviceIds(0x51A0C3000102, 0x5A51),
        qz_test::deviceIds(1, 0x5A51),
        qz_test::deviceIds(0xFFFFFFFFFFFF, 0xFFFF),
    };
    std::mt19937 rng(20231);
    uint32_t found = 0;
    for (const auto& source : sources) {
        for (int round = 0; round < 150; ++round) {
            std::vector<std::string> lines = source;
            mangle(lines, rng);
            for (const qz_test::Ids& ids : idSets) {
                for (const uint8_t slave : {uint8_t{0}, uint8_t{6}}) {
                    // A new reader and configuration for each identifier set and slave, so that no
                    // match carries over. The two layouts do share one reader, the device layout
                    // running after the profile layout.
                    qz_test::ProfileRead r;
                    r.lines(lines);
                    found += r.readProfileLayout(slave, ids) ? 1 : 0;
                    found += r.readDeviceLayout(slave, ids) ? 1 : 0;
                    for (const auto& list : r.lists) {
                        EXPECT_LE(list.size(), 256u);  // positions are 8 bits
                    }
                }
            }
        }
    }
    EXPECT_GT(found, 0u);  // the mangling leaves enough intact to match now and then
}

// The same through files, as detection reads them.
TEST(MangledProfiles, MangledFilesReadThroughTheirPath) {
    qzx_test::TempFolder folder;
    std::mt19937 rng(7);
    for (const char* name : {"typical_profile.xml", "typical_idbiss.xml"}) {
        const std::vector<std::string> source = splitLines(qzx_test::readFile(qz_test::fixture(name)));
        for (int round = 0; round < 100; ++round) {
            std::vector<std::string> lines = source;
            mangle(lines, rng);
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\r\n";
            }
            const std::string path = folder.file(name);
            qzx_test::writeFile(path, text);
            qz_test::ProfileRead r;
            bool found = false;
            // Damaged content is still expected to return eBISS_OK. Whether the slave was found is
            // left unchecked, since an edit may or may not spoil the match.
            EXPECT_EQ(eReadSlaveProfile(path.c_str(), r.reader, 2, qz_test::deviceIds(0x51A0C3000102, 0x5A51).bytes, found),
                      eBISS_OK);
        }
    }
}

}  // namespace
