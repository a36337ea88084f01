/*
 * Reads slave profiles in two XML layouts, one keyed by a 16-bit profile identifier and one by a
 * 48-bit device identifier plus a manufacturer number, and compares what the reader stored. A read
 * starts from a file or from lines built in the test, fills a ProfileRead with texts and items per
 * row and content lists per sensor, and returns whether a device was found. That result and the
 * texts are checked together, because a failed read may still have written something. The last
 * groups cover the choice of layout by file name, file errors, encodings and the static parsing
 * helpers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qz/src/SlaveProfileFile.h"
#include "tests/platform/TempFolder.h"
#include "tests/qz/src/ProfileReadSupport.h"

namespace {

using qz_test::deviceIds;
using qz_test::fixture;
using qz_test::ProfileRead;
using qz_test::profileIds;

constexpr uint32_t kStatus = SlaveTextTables::kStatus;
constexpr uint32_t kMaker = SlaveTextTables::kManufacturer;
constexpr uint32_t kDevice = SlaveTextTables::kDevice;

// Compares one entry of a content list. The label is added to the bit-number messages because a
// list is checked entry by entry and the numbers alone would not tell which one failed.
void expectContent(const ScdContentXmlClass& c, const std::string& label, uint32_t msb, uint32_t lsb) {
    EXPECT_EQ(c.strLabel, label);
    EXPECT_EQ(c.ulMsb, msb) << label;
    EXPECT_EQ(c.ulLsb, lsb) << label;
}

// --- profile-identifier layout ---

TEST(ProfileIdLayout, TypicalFileFillsRowListAndTexts) {
    ProfileRead r;
    ASSERT_TRUE(r.read("typical_profile.xml", 2, profileIds(0x1A2B)));
    EXPECT_EQ(r.text(2, kStatus), "Device: Family Rotary-43!");
    EXPECT_EQ(r.text(2, kDevice), "Family Rotary-43");
    // Item 0 is the data length, item 1 the CRC polynomial and item 2 the flag for an inverted
    // CRC. The first index is the row, here the slave number 2 given to the read.
    EXPECT_EQ(r.item(2, 0), 16u);
    EXPECT_EQ(r.item(2, 1), 0x43u);
    EXPECT_EQ(r.item(2, 2), 1u);
    EXPECT_EQ(r.protocol(), 0u);
    const auto& list = r.lists[0];
    ASSERT_EQ(list.size(), 4u);
    // The four entries cover the 16 bits of item 0 without a gap: 12 bits in 15..4, two in 3..2,
    // then one each for ERR and WRN.
    expectContent(list[0], "ST", 15, 4);
    EXPECT_EQ(list[0].strUnit, "deg");
    // The identifier 0x1A2B is stored high byte first, so byte 1 is 0x2B; 0x2B and 0x1F give 11,
    // and 2 to the power of 11 is 2048.
    EXPECT_EQ(list[0].ulRange, 2048u);  // 2 to the power of byte 1 and 0x1F
    expectContent(list[1], "", 3, 2);
    EXPECT_TRUE(list[1].bUnused);
    expectContent(list[2], "ERR", 1, 1);
    EXPECT_EQ(list[2].ulRange, 2048u);  // one record serves the read: the range stays
    expectContent(list[3], "WRN", 0, 0);
    EXPECT_EQ(list[3].ulOffset, 5u);
    // The unit "deg" of the first entry does not carry over to this one, in contrast to the range,
    // which stays from entry to entry.
    EXPECT_EQ(list[3].strUnit, "");
    for (uint32_t p = 1; p < kSensorPositions; ++p) {
        EXPECT_TRUE(r.lists[p].empty());
    }
    // Other rows and their texts are untouched.
    EXPECT_EQ(r.item(1, 0), 0u);
    EXPECT_EQ(r.text(1, kStatus), "");
}

TEST(ProfileIdLayout, NoIdentifierFileLineAfterLineZeroGivesFalseAndNoText) {
    for (const char* name : {"line0_profile.xml", "oneline_profile.xml"}) {
        SCOPED_TRACE(name);
        ProfileRead r;
        EXPECT_FALSE(r.read(name, 0, profileIds(0x1234)));
        // Not even the unknown-slave texts are written here, unlike the read of
        // noprofile_profile.xml further down, which also returns false but reports an unknown
        // manufacturer.
        for (uint32_t kind = 0; kind < 3; ++kind) {
            EXPECT_EQ(r.text(0, kind), "");
        }
    }
}

TEST(ProfileIdLayout, CommentsAreCutButLinesOfALongCommentAreRead) {
    ProfileRead r;
    ASSERT_TRUE(r.read("comments_profile.xml", 0, profileIds(0x1234)));
    EXPECT_EQ(r.text(0, kDevice), "Commented inside");
}

// One 16-bit profile identifier and whether the read is expected to find a device for it.
struct IdCase {
    uint16_t id;
    bool match;
};

// Reads the file once per identifier, each time into a new ProfileRead, so that nothing stored for
// one identifier can affect the next. The trace prints the identifier in hexadecimal, since the
// conditions are about single bits.
void expectMatches(const char* file, const std::vector<IdCase>& cases) {
    for (const IdCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << file << " id 0x" << std::hex << c.id);
        ProfileRead r;
        EXPECT_EQ(r.read(file, 0, profileIds(c.id)), c.match);
    }
}

// In the first group 0x1A5C fails because its bits 13..12 are 01 where the pattern asks for 10,
// while 0xEA5C passes because only its free top bits differ from 0x2A5C. In the second, 0x80F0
// fails on bit 13, where the digit 3 asks for a 1, and 0xA0F1 fails on bit 0.
TEST(ProfileIdLayout, IdentifierConditions) {
    // Range 13..0 with "0x6A5C": the first digit gives its two low bits (10), bits 15..14 are free.
    expectMatches("range_profile.xml", {{0xEA5C, true}, {0x2A5C, true}, {0x6A5C, true}, {0x1A5C, false}, {0x2A5D, false}});
    // "1-3-000011110000": "-" is any bit, 3 compares its lowest bit.
    expectMatches("binary_profile.xml", {{0xA0F0, true}, {0xF0F0, true}, {0xB0F0, true}, {0x80F0, false}, {0xA0F1, false}});
    // Either identifier line holds; the exclude line that holds later rejects.
    expectMatches("twoids_profile.xml", {{0x1200, true}, {0x5678, true}, {0x1234, false}, {0x9999, false}});
    // Bits outside the 16 fail the condition; the device after them is found.
    expectMatches("bounds_profile.xml", {{0x1234, true}, {0x1235, false}});
}

TEST(ProfileIdLayout, ExcludeWrittenBeforeTheRangeIsNotSeen) {
    ProfileRead r;
    // The order of the lines decides: 0x1234 is found here, while the later exclude line in
    // twoids_profile.xml rejects the same identifier.
    ASSERT_TRUE(r.read("excludebefore_profile.xml", 0, profileIds(0x1234)));
    EXPECT_EQ(r.text(0, kDevice), "Kept");
}

// The stored length and the current length part ways in this file. Item 0 stops at 0 instead of
// wrapping round when 20 is taken from 12, but labels without bit numbers still use the current
// length 12 and so span bits 11..0.
TEST(ProfileIdLayout, LengthsAndContentLabelsWithoutBitNumbers) {
    ProfileRead r;
    ASSERT_TRUE(r.read("lengths_profile.xml", 1, profileIds(0x1234)));
    // 8, then 4 more, then a decremental 20 above the stored 12: length 0, current length 12.
    EXPECT_EQ(r.item(1, 0), 0u);
    const auto& list = r.lists[0];
    ASSERT_EQ(list.size(), 4u);
    expectContent(list[0], "POS", 11, 0);  // the same name again grows by the current length
    expectContent(list[1], "REST", 11, 0);
    // The list had to grow to four entries for position 3, so position 2 exists with default
    // values. It is not marked as unused, which sets it apart from the entry behind it.
    expectContent(list[2], "", 0, 0);      // left new by the label at position 3
    EXPECT_FALSE(list[2].bUnused);
    expectContent(list[3], "unused", 7, 0);
    EXPECT_TRUE(list[3].bUnused);
}

TEST(ProfileIdLayout, IdentifierFieldAsLengthAndNameSuffix) {
    ProfileRead r;
    ASSERT_TRUE(r.read("idsource_profile.xml", 0, profileIds(0x0A47)));
    // Range 15..4 holds 0x0A4; its low 8 bits are 164.
    EXPECT_EQ(r.text(0, kDevice), "Bits 164");
    EXPECT_EQ(r.item(0, 0), 164u);
    // A label without bit numbers takes the whole current length, so 164 bits end at bit 163.
    expectContent(r.lists[0].at(0), "ST", 163, 0);
}

TEST(ProfileIdLayout, MatchCountsOnlyWithTheClosingLineLastOrTheDeviceClosingLast) {
    ProfileRead last;
    EXPECT_TRUE(last.read("devicelast_profile.xml", 0, profileIds(0x1234)));
    EXPECT_EQ(last.text(0, kStatus), "Device: Last!");

    ProfileRead trailing;
    // The device was examined, but its match does not count, and the unknown-device texts are what
    // the caller sees.
    EXPECT_FALSE(trailing.read("lastline_profile.xml", 0, profileIds(0x1234)));
    // The two spaces stand around an empty manufacturer name: the same pattern gives
    // "Manufacturer: Test Maker / Device unknown!" in the other layout.
    EXPECT_EQ(trailing.text(0, kStatus), "Manufacturer:  / Device unknown!");
    EXPECT_EQ(trailing.text(0, kDevice), "Unknown Device");
}

// Two stages of failure give different texts. Without a profile the manufacturer counts as
// unknown; with a profile but no matching device only the device does, and the manufacturer text
// is left out of the unknown message.
TEST(ProfileIdLayout, UnknownSlaveTexts) {
    ProfileRead noProfile;
    EXPECT_FALSE(noProfile.read("noprofile_profile.xml", 3, profileIds(0x1234)));
    EXPECT_EQ(noProfile.text(3, kStatus), "Unknown Manufacturer 0x0000!");
    EXPECT_EQ(noProfile.text(3, kMaker), "Unknown Manufacturer");
    EXPECT_EQ(noProfile.text(3, kDevice), "Unknown Device");

    ProfileRead noDevice;
    EXPECT_FALSE(noDevice.read("nomatch_profile.xml", 3, profileIds(0x1234)));
    EXPECT_EQ(noDevice.text(3, kStatus), "Manufacturer:  / Device unknown!");
    EXPECT_EQ(noDevice.text(3, kDevice), "Unknown Device");
}

TEST(ProfileIdLayout, BadBinaryDigitEndsTheReadWithoutTexts) {
    ProfileRead r;
    // An aborted read differs from one that finds nothing: the status stays empty instead of
    // naming an unknown device, and values stored before the bad digit remain. A caller must
    // therefore go by the return value, not by whether a device name is present.
    EXPECT_FALSE(r.read("missingpiece_profile.xml", 0, profileIds(0x1234)));
    EXPECT_EQ(r.text(0, kStatus), "");
    EXPECT_EQ(r.text(0, kDevice), "Broken");  // written before the failure, kept
    EXPECT_EQ(r.item(0, 2), 1u);
}

TEST(ProfileIdLayout, MissingRequiredPiecesEndTheRead) {
    const char* body[] = {
        "<Length>16",                      // no closing tag
        "<CrcPoly>0x43",                   // no closing tag
        "<Label Pos=\"1>X</Label>",        // Pos without its closing quote
        "<Label Pos=\"1\">X(3</Label>",    // bit numbers without the colon
        "<Label Pos=\"1\">X(3:1</Label>",  // bit numbers without the parenthesis
        "<Label Pos=\"1\">X",              // no "<" behind the name
    };
    for (const char* line : body) {
        SCOPED_TRACE(line);
        ProfileRead r;
        // The lines around the broken one are complete and the identifier matches, which leaves
        // the broken line as the reason for the false result. The empty status shows that the read
        // was aborted, since a completed search without a match would have written the
        // unknown-device text.
        r.lines({"<?xml?>", "<BiSS-Identifier>", "<Profile>", "<Device>", "<Id>0x1234</Id>", "<SCDS>", line, "</SCDS>",
                 "</Device>", "</Profile>", "</BiSS-Identifier>"});
        EXPECT_FALSE(r.readProfileLayout(0, profileIds(0x1234)));
        EXPECT_EQ(r.text(0, kStatus), "");
    }
}

// --- device-identifier layout ---

TEST(DeviceIdLayout, TypicalFileWithTwoSensorsAndARegisterBlock) {
    ProfileRead r;
    // The first number is the 48-bit device identifier, the second the manufacturer number held in
    // bytes 6 and 7 of the identifier bytes.
    ASSERT_TRUE(r.read("typical_idbiss.xml", 2, deviceIds(0x51A0C3000102, 0x5A51)));
    // Sensor 1 in row 2, sensor 0 in row 3; the texts of the device in row 3.
    EXPECT_EQ(r.text(3, kStatus), "Manufacturer: Test Maker / Device: Linear L2!");
    EXPECT_EQ(r.text(3, kMaker), "Test Maker");
    EXPECT_EQ(r.text(3, kDevice), "Linear L2");
    EXPECT_EQ(r.item(3, 0), 26u);
    EXPECT_EQ(r.item(3, 1), 0x43u);
    EXPECT_EQ(r.item(3, 2), 1u);
    EXPECT_EQ(r.item(2, 0), 12u);
    EXPECT_EQ(r.item(2, 1), 0x13u);
    EXPECT_EQ(r.item(2, 2), 0u);
    // Item 6 takes the IdUsed number of the register block. It is found in row 2, the slave number
    // given to the read, while the device texts are in row 3.
    EXPECT_EQ(r.item(2, 6), 2u);
    EXPECT_EQ(r.protocol(), 1u);  // an even Bissmod
    // The content lists are indexed by sensor number, not by row. List 0 covers bits 25..0 and so
    // fits the length 26 in row 3; list 1 covers bits 11..0 and fits the length 12 in row 2.
    ASSERT_EQ(r.lists[0].size(), 2u);
    expectContent(r.lists[0][0], "POS", 25, 2);
    expectContent(r.lists[0][1], "", 1, 0);
    EXPECT_TRUE(r.lists[0][1].bZero);
    EXPECT_TRUE(r.lists[0][1].bUnused);
    ASSERT_EQ(r.lists[1].size(), 1u);
    expectContent(r.lists[1][0], "MT", 11, 0);
    EXPECT_EQ(r.lists[1][0].ulOffset, 7u);
    EXPECT_EQ(r.lists[1][0].strUnit, "mm");
    EXPECT_FALSE(r.lists[1][0].bZero);
}

TEST(DeviceIdLayout, OuterDeviceMatchesAloneAndOtherDevicesAreUnknown) {
    // The family entry holds for every member; a member it does not list leaves its name part.
    ProfileRead family;
    // Only the last byte differs from the typical identifier, 04 instead of 02. The family name
    // "Linear " is kept with its trailing space because no member adds its part, and no contents
    // are stored.
    EXPECT_TRUE(family.read("typical_idbiss.xml", 0, deviceIds(0x51A0C3000104, 0x5A51)));
    EXPECT_EQ(family.text(0, kStatus), "Manufacturer: Test Maker / Device: Linear !");
    EXPECT_TRUE(family.lists[0].empty());

    ProfileRead r;
    // Changing C3 to C4 leaves the family, but the manufacturer number still matches, so the
    // maker's name appears in the status and only the device is unknown.
    EXPECT_FALSE(r.read("typical_idbiss.xml", 0, deviceIds(0x51A0C4000102, 0x5A51)));
    EXPECT_EQ(r.text(0, kStatus), "Manufacturer: Test Maker / Device unknown!");
    EXPECT_EQ(r.text(0, kDevice), "Unknown Device");
}

TEST(DeviceIdLayout, UnknownManufacturerShowsBytesSixAndSeven) {
    ProfileRead r;
    // The device number is the one the typical read finds; the manufacturer number alone makes
    // this read fail.
    EXPECT_FALSE(r.read("typical_idbiss.xml", 0, deviceIds(0x51A0C3000102, 0xABCD)));
    EXPECT_EQ(r.text(0, kStatus), "Unknown Manufacturer 0xABCD!");
    EXPECT_EQ(r.text(0, kMaker), "Unknown Manufacturer");
    EXPECT_EQ(r.text(0, kDevice), "Unknown Device");
}

TEST(DeviceIdLayout, ManufacturerWithAPrefixComparesZeroAndTheNextTwoDigits) {
    ProfileRead r;
    ASSERT_TRUE(r.read("prefix_idbiss.xml", 0, deviceIds(0x123456789ABC, 0x0012)));
    EXPECT_EQ(r.text(0, kStatus), "Manufacturer: Prefixed / Device: Any!");
    EXPECT_EQ(r.item(0, 2), 1u);  // SCDS: inverted CRC, control protocol 0
    EXPECT_EQ(r.protocol(), 0u);
    expectContent(r.lists[0].at(0), "unused", 7, 0);
    EXPECT_TRUE(r.lists[0][0].bUnused);
    ProfileRead other;
    // The low byte 0x12 is the same as in the read that succeeds. The high byte is 0x30 where the
    // comparison wants zero, so the prefix is not simply skipped.
    EXPECT_FALSE(other.read("prefix_idbiss.xml", 0, deviceIds(0x123456789ABC, 0x3012)));
}

TEST(DeviceIdLayout, DevicesAfterTheManufacturersClosingTagAreExamined) {
    ProfileRead r;
    ASSERT_TRUE(r.read("afterclose_idbiss.xml", 0, deviceIds(2, 0x5A51)));
    EXPECT_EQ(r.text(0, kDevice), "After");
}

TEST(DeviceIdLayout, ClosingLineRules) {
    ProfileRead trailing;
    // A trailing line is accepted in this layout, whereas the profile-identifier layout refuses
    // lastline_profile.xml.
    EXPECT_TRUE(trailing.read("trailing_idbiss.xml", 0, deviceIds(1, 0x5A51)));
    ProfileRead last;
    EXPECT_TRUE(last.read("devicelast_idbiss.xml", 0, deviceIds(1, 0x5A51)));
    ProfileRead open;
    EXPECT_FALSE(open.read("noclose_idbiss.xml", 0, deviceIds(1, 0x5A51)));
    EXPECT_EQ(open.text(0, kStatus), "Manufacturer: Test Maker / Device unknown!");
}

TEST(DeviceIdLayout, IdentifierBitsOutsideTheFortyEightFailAndPositionsAboveSevenAreIgnored) {
    ProfileRead r;
    ASSERT_TRUE(r.read("bounds_idbiss.xml", 0, deviceIds(0x000000000100, 0x5A51)));
    EXPECT_EQ(r.text(0, kDevice), "Inside");
    EXPECT_EQ(r.item(0, 0), 5u);
    ASSERT_EQ(r.lists[0].size(), 1u);
    expectContent(r.lists[0][0], "FAR", 4, 0);
    // Only one sensor counts, so it takes the slave's own row and the next row keeps its zero.
    EXPECT_EQ(r.item(1, 0), 0u);
}

TEST(DeviceIdLayout, ThreeSensorsKeepEveryRow) {
    ProfileRead r;
    ASSERT_TRUE(r.read("sensors3_idbiss.xml", 1, deviceIds(1, 0x5A51)));
    // Sensor p in row slave + 2 - p.
    const uint32_t lengths[] = {30, 20, 10};
    const uint32_t polys[] = {0x25, 0x13, 0x43};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.item(1 + i, 0), lengths[i]) << "row " << 1 + i;
        EXPECT_EQ(r.item(1 + i, 1), polys[i]) << "row " << 1 + i;
    }
    EXPECT_EQ(r.text(3, kStatus), "Manufacturer: Test Maker / Device: Three!");
    EXPECT_EQ(r.lists[2].at(0).strLabel, "C");
}

TEST(DeviceIdLayout, RowsBeyondSevenAreNeverWritten) {
    ProfileRead r;
    // With two sensors and slave 7, sensor 1 goes to row 7 and sensor 0 would go to row 8, which
    // does not exist. The read still returns true, so success does not mean that each sensor was
    // stored.
    ASSERT_TRUE(r.read("typical_idbiss.xml", 7, deviceIds(0x51A0C3000102, 0x5A51)));
    EXPECT_EQ(r.item(7, 0), 12u);         // sensor 1
    EXPECT_EQ(r.text(7, kStatus), "");    // the device's texts would go to row 8
    EXPECT_EQ(r.text(8, kStatus), "");
}

// Wraps the body lines in a complete device of manufacturer 0x5A51. The Id line accepts any value
// in bits 15..8, yet its range remains the latest one, which later lines with an identifier source
// depend on.
std::vector<std::string> deviceFile(const std::vector<std::string>& body) {
    std::vector<std::string> lines = {"<?xml?>", "<BiSS-Identifier>", "<Manufacturer Id=\"5A51\">", "<Label>M</Label>",
                                      "<Device>", "<Id Range=\"15:8\">0b--------</Id>"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), {"</Device>", "</Manufacturer>", "</BiSS-Identifier>"});
    return lines;
}

TEST(DeviceIdLayout, IdentifierFieldOfTheLatestRangeAsLengthAndNameSuffix) {
    ProfileRead r;
    // The range 15:8 picks 0x07 out of 0x000000000700. The length written as 0 is replaced by 7,
    // the name gets the suffix 7, and the label X spans bits 6..0.
    r.lines(deviceFile({"<Sens Pos=\"0\">", "<Length source=\"id\">0</Length>", "<Label Pos=\"0\">X</Label>", "</Sens>",
                        "<Label source=\"append_id\">Dev</Label>"}));
    // Identifier bits 15..8 of the 48 lie in byte 4.
    ASSERT_TRUE(r.readDeviceLayout(0, deviceIds(0x000000000700, 0x5A51)));
    EXPECT_EQ(r.item(0, 0), 7u);
    EXPECT_EQ(r.text(0, kDevice), "Dev7");
    expectContent(r.lists[0].at(0), "X", 6, 0);
}

TEST(DeviceIdLayout, RegisterBlockShapesAreRequired) {
    struct Case {
        const char* line;
        bool found;
    };
    const Case cases[] = {
        {"<CrcPoly Adr=\"0x40:0x41\">0x13</CrcPoly>", true},
        {"<CrcPoly Adr=\"64\">0b101</CrcPoly>", true},
        {"<Label Adr=\"0x42:0x45\">Serial</Label>", true},
        {"<CrcPoly Adr=\"0x40:0x41>0x13</CrcPoly>", false},  // no quote after the colon
        {"<CrcPoly Adr=\"0x40\">0b12</CrcPoly>", false},     // bad binary digit
        {"<CrcPoly Adr=\"0x40\">0x13", false},              // no closing tag
        {"<Label Adr=\"0x42>Serial</Label>", false},
        {"<IdUsed>3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProfileRead r;
        // A valid IdUsed line comes before the line under test, so item 6 holds 3 even in the
        // cases where the read then ends with false.
        r.lines(deviceFile({"<Reg>", "<IdUsed>3</IdUsed>", c.line, "</Reg>"}));
        EXPECT_EQ(r.readDeviceLayout(0, deviceIds(0x000000000100, 0x5A51)), c.found);
        EXPECT_EQ(r.item(0, 6), 3u);
    }
}

// --- files ---

TEST(SlaveProfileFiles, FullNameChoosesTheLayout) {
    struct Case {
        const char* path;
        SlaveProfileLayout layout;
    };
    // A layout needs "profile" or "idbiss" in the name itself and .xml at its end.
    const Case cases[] = {
        {"/a/b/slave_profile.xml", SlaveProfileLayout::ePROFILE_ID},
        {"profile.xml", SlaveProfileLayout::ePROFILE_ID},
        {"/x/my_idbiss_list.xml", SlaveProfileLayout::eDEVICE_ID},
        {"profile_idbiss.xml", SlaveProfileLayout::ePROFILE_ID},  // profile is checked first
        {"/profile/idbiss/other.xml", SlaveProfileLayout::eNONE},  // the folder does not count
        {"slave_PROFILE.xml", SlaveProfileLayout::eNONE},         // case-sensitive
        {"slave_profile.xml.bak", SlaveProfileLayout::eNONE},
        {"", SlaveProfileLayout::eNONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slaveProfileLayout(c.path), c.layout) << c.path;
    }
    EXPECT_EQ(slaveProfileLayout(nullptr), SlaveProfileLayout::eNONE);
}

TEST(SlaveProfileFiles, MissingFileGivesNineAndNameOfNeitherLayoutTen) {
    ProfileRead r;
    // Starts as true so that the check below proves that a failed call clears it.
    bool found = true;
    EXPECT_EQ(eReadSlaveProfile(fixture("absent_profile.xml").c_str(), r.reader, 0, profileIds(0).bytes, found),
              eBISS_FILE_OPEN_FAILED);
    EXPECT_FALSE(found);
    // The name absent.txt fits neither layout, yet the result is the one for a missing file:
    // failure to open is reported ahead of an unsuitable name. Only plain.xml gets as far as the
    // format error.
    EXPECT_EQ(eReadSlaveProfile(fixture("absent.txt").c_str(), r.reader, 0, profileIds(0).bytes, found),
              eBISS_FILE_OPEN_FAILED);
    EXPECT_EQ(eReadSlaveProfile(fixture("plain.xml").c_str(), r.reader, 0, profileIds(0).bytes, found),
              eBISS_FILE_FORMAT);
    EXPECT_EQ(eReadSlaveProfile(fixture("").c_str(), r.reader, 0, profileIds(0).bytes, found), eBISS_FILE_OPEN_FAILED);
    EXPECT_EQ(eReadSlaveProfile(nullptr, r.reader, 0, profileIds(0).bytes, found), eBISS_FILE_OPEN_FAILED);
}

// A name that is no UTF-8 text cannot reach the file layer unchanged: it is a missing file,
// never the profile whose name is its UTF-8 form.
TEST(SlaveProfileFiles, NamesReachTheFileByteForByte) {
    qzx_test::TempFolder folder;
    // The literal is split because a hexadecimal escape takes in as many hexadecimal digits as
    // follow, and the f of "fung" would become part of it.
    const std::string utf8 = folder.file("Pr\xc3\xbc" "fung_profile.xml");
    qzx_test::writeFile(utf8, qzx_test::readFile(fixture("typical_profile.xml")));
    ProfileRead named;
    EXPECT_TRUE(named.readPath(utf8, 2, profileIds(0x1A2B)));

    // The single byte 0xFC is the same letter in Latin-1 but not valid UTF-8. The file written
    // above must not be found under this name.
    const std::string latin1 = folder.file("Pr\xfc" "fung_profile.xml");
    ProfileRead other;
    bool found = true;
    EXPECT_EQ(eReadSlaveProfile(latin1.c_str(), other.reader, 2, profileIds(0x1A2B).bytes, found),
              eBISS_FILE_OPEN_FAILED);
    EXPECT_FALSE(found);
    EXPECT_EQ(other.text(2, kDevice), "");
}

TEST(SlaveProfileFiles, EncodingIsDetectedFromTheBytes) {
    const std::string text = qzx_test::readFile(fixture("typical_profile.xml"));
    qzx_test::TempFolder folder;
    // UTF-16 little endian with its byte order mark, and Latin-1 bytes without one.
    std::string utf16 = "\xFF\xFE";
    // Adding a zero high byte gives correct UTF-16 only for characters below 0x80, so the fixture
    // has to stay plain ASCII.
    for (const char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    qzx_test::writeFile(folder.file("utf16_profile.xml"), utf16);
    std::string latin1 = text;
    // The byte 0xF6 followed by a t cannot be UTF-8, which forces the reader to take the file as
    // Latin-1. Texts come out as UTF-8, hence the pair C3 B6 in the expected name.
    latin1.replace(latin1.find("Rotary"), 6, "R\xF6tary");
    qzx_test::writeFile(folder.file("latin1_profile.xml"), latin1);

    ProfileRead wide;
    ASSERT_TRUE(wide.readPath(folder.file("utf16_profile.xml"), 2, profileIds(0x1A2B)));
    EXPECT_EQ(wide.text(2, kDevice), "Family Rotary-43");
    ProfileRead narrow;
    ASSERT_TRUE(narrow.readPath(folder.file("latin1_profile.xml"), 2, profileIds(0x1A2B)));
    EXPECT_EQ(narrow.text(2, kDevice), "Family R\xC3\xB6tary-43");
}

// --- helpers ---

TEST(SlaveProfileValues, ValueSyntax) {
    struct Case {
        const char* text;
        bool error;
        uint32_t value;
    };
    // Only a digit from 2 to 9 in a binary text is an error. A letter there holds its place as a
    // 0, so "0b1a1" is 101, or 5. Hexadecimal and decimal texts end at the first character that
    // does not fit, text without a number gives 0, and a decimal number that is too large gives
    // the highest value.
    const Case cases[] = {
        {"0x1F", false, 31},   {"0x1fZ9", false, 31},  {"0xZZ", false, 0},       {"0b101", false, 5},
        {"0b1a1", false, 5},   {"0b", false, 0},       {"0b102", true, 0},       {"0b19", true, 0},
        {"42", false, 42},     {" 7x", false, 7},      {"-1", false, 0xFFFFFFFF}, {"", false, 0},
        {"abc", false, 0},     {"99999999999", false, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // A start value that no case expects shows that a result of 0 was really stored.
        uint32_t value = 0xDEADBEEF;
        const bool error = SlaveProfileReader::bParseUnsignedText(wxString(c.text), value);
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    uint32_t value = 0;
    EXPECT_FALSE(SlaveProfileReader::bBinaryTextToValue(wxString(std::string(40, '1')), value));
    EXPECT_EQ(value, 0xFFFFFFFFu);  // weights past 32 bits are gone
}

TEST(SlaveProfileValues, IdentifierField) {
    const qz_test::Ids ids = profileIds(0x1A2B);
    const auto& bytes = ids.bytes;
    // The arguments are the highest bit and the number of bits, counted from bit 0 of the 16-bit
    // identifier.
    EXPECT_EQ(SlaveProfileReader::ucExtractIdField(bytes, 7, 8), 0x2B);
    EXPECT_EQ(SlaveProfileReader::ucExtractIdField(bytes, 15, 4), 0x1);
    // The result is one byte, so of a 16-bit field only the low eight bits are left.
    EXPECT_EQ(SlaveProfileReader::ucExtractIdField(bytes, 15, 16), 0x2B);
    EXPECT_EQ(SlaveProfileReader::ucExtractIdField(bytes, 12, 6), 0x34);  // bits 12..7: 110100
    // A field that starts above bit 15, or reaches below bit 0 as 5 bits from bit 3 do, gives 0
    // instead of reading beside the identifier.
    EXPECT_EQ(SlaveProfileReader::ucExtractIdField(bytes, 16, 1), 0);
    EXPECT_EQ(SlaveProfileReader::ucExtractIdField(bytes, 3, 5), 0);
}

}  // namespace
