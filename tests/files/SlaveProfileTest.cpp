/*
 * Checks how device profiles are looked up in XML and what is extracted from them. Small documents
 * are assembled as strings and read through in-memory files, while fixture files cover the two
 * layouts: devices under a Profile element, found by profile id, and devices under a Manufacturer
 * element, found by manufacturer and device id. The tests go from matching ids, through lengths,
 * CRC settings and number formats, to whole documents, load errors and very large input. A device
 * that is not found gives a default profile, whereas a broken document or value throws.
 */
#include "files/SlaveProfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProfileText.h"
#include "tests/foundation/ExceptionMessage.h"

namespace {

using biss::SlaveProfile;
using qzx_test::byDeviceId;
using qzx_test::byProfileId;
using qzx_test::messageOf;
using qzx_test::profileLayout;

// A layout with one Device holding the given Id elements and a label "hit".
std::string oneDevice(const std::string& ids) {
    return profileLayout("<Device>" + ids + "<Label Pos=\"0\">hit</Label></Device>\n");
}

// Relies on oneDevice always carrying a label: the profile of a search without a match has none,
// so a non-empty list means that the device matched.
bool matches(const std::string& ids, uint16_t profileId) {
    return !byProfileId(oneDevice(ids), profileId).labels.empty();
}

// A device that matches every id, with the given SCDS children.
SlaveProfile withScds(const std::string& scds) {
    return byProfileId(profileLayout("<Device><Id/><SCDS>" + scds + "</SCDS></Device>\n"), 1);
}

// QZX_PROFILE_FIXTURES is a folder path that must be defined as a string when this is compiled.
std::string fixture(const char* name) {
    return std::string(QZX_PROFILE_FIXTURES) + "/" + name;
}

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose
// and the tests can check the pointer first.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

TEST(SlaveProfileIdMatch, IdValuesRangesAndDontCareBits) {
    struct Case {
        const char* ids;
        uint16_t id;
        bool match;
    };
    // Range picks the bits that are compared, and a dash in a binary value marks a bit that may be
    // either. With 2:0 and 0b1-0, id 0xF6 matches: its low bits are 110, the middle one is ignored
    // and the upper ones lie outside the range. An empty Id accepts any number, a device without
    // an Id none.
    const Case cases[] = {
        {"<Id>0x0005</Id>", 0x0005, true},
        {"<Id>0x0005</Id>", 0x0105, false},
        {"<Id Range=\"7:0\">0x0005</Id>", 0x1205, true},
        {"<Id Range=\"7:0\">0x0005</Id>", 0x1206, false},
        {"<Id/>", 0x0000, true},
        {"<Id/>", 0xFFFF, true},
        {"<Id Range=\"2:0\">0b1-0</Id>", 0b100, true},
        {"<Id Range=\"2:0\">0b1-0</Id>", 0b110, true},
        {"<Id Range=\"2:0\">0b1-0</Id>", 0b101, false},
        {"<Id Range=\"2:0\">0b1-0</Id>", 0b010, false},
        {"<Id Range=\"2:0\">0b1-0</Id>", 0xF0 | 0b110, true},
        // No colon: the whole 16 bits.
        {"<Id Range=\"5-0\">0x0005</Id>", 0x0005, true},
        {"<Id Range=\"5-0\">0x0005</Id>", 0x0025, false},
        // A later Id may still match.
        {"<Id>1</Id><Id>2</Id>", 2, true},
        {"<Id>1</Id><Id>2</Id>", 3, false},
        // A holding exclude Id vetoes the device.
        {"<Id/><Id type=\"exclude\">6</Id>", 6, false},
        {"<Id/><Id type=\"exclude\">6</Id>", 7, true},
        {"<Label Pos=\"1\">no id</Label>", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches(c.ids, c.id), c.match) << c.ids << " id " << c.id;
    }
}

TEST(SlaveProfileIdMatch, FirstMatchingDeviceWinsAndExcludedOneIsPassed) {
    // For id 3 the first device matches but excludes itself, so the search must go on to the
    // second. The third accepts any id and would win if the search took the last match instead of
    // the first.
    const std::string text = profileLayout(
        "<Device><Id>3</Id><Id type=\"exclude\">3</Id><Label Pos=\"0\">excluded</Label></Device>\n"
        "<Device><Id>3</Id><Label Pos=\"0\">second</Label></Device>\n"
        "<Device><Id/><Label Pos=\"0\">third</Label></Device>\n");
    EXPECT_EQ(byProfileId(text, 3).labels, std::vector<std::string>{"second"});
    EXPECT_EQ(byProfileId(text, 4).labels, std::vector<std::string>{"third"});
    // No match is not an error. The caller gets a profile with default values, in which BiSS mode
    // is on and nothing is inverted.
    const SlaveProfile none = byProfileId(profileLayout("<Device><Id>9</Id></Device>"), 3);
    EXPECT_TRUE(none.labels.empty());
    EXPECT_EQ(none.dataLength, 0u);
    EXPECT_TRUE(none.bissMode);
    EXPECT_EQ(none.crcPostXor, 0u);
}

TEST(SlaveProfileIdMatch, RangeErrorsNameTheLine) {
    const std::string text = "<BiSS-Identifier>\n<Profile>\n<Device>\n\n<Id Range=\"48:0\">1</Id></Device>\n"
                             "</Profile></BiSS-Identifier>";
    EXPECT_EQ(messageOf<biss::BissProfileXmlFileFormatException>([&] { byProfileId(text, 1); }),
              "Parsing error of value \"48:0\" in line 5");
    // msb below lsb, numbers too long to convert: the same message.
    for (const std::string range : {"3:4", "0:47:", "99999999999999999999:0", "47:48"}) {
        const std::string ids = "<Id Range=\"" + range + "\">1</Id>";
        // The trailing colon keeps this text from matching the range pattern, so it is treated
        // like a missing range and not as an error: id 1 is compared over all 16 bits.
        if (range == "0:47:") {
            EXPECT_TRUE(matches(ids, 1)) << "no match of the pattern: 15:0";
            continue;
        }
        EXPECT_EQ(messageOf<biss::BissProfileXmlFileFormatException>([&] { matches(ids, 1); }),
                  "Parsing error of value \"" + range + "\" in line 3");
    }
}

TEST(SlaveProfileIdMatch, AppendIdAddsTheRangeBitsInDecimal) {
    // Bits 23:16 of 0xABC71234 are 0xC7, appended as 199. The manufacturer's Id attribute is read
    // as hexadecimal without a prefix, so "12" means 0x12. Positions 0 and 1 are filled with empty
    // labels to make room for position 2.
    const SlaveProfile profile = byDeviceId(
        "<BiSS-Identifier><Manufacturer Id=\"12\"><Device><Id Range=\"23:16\"/>"
        "<Label Pos=\"2\" source=\"append_id\">Rev </Label></Device></Manufacturer></BiSS-Identifier>",
        0x12, 0xAB'C7'1234);
    EXPECT_EQ(profile.labels, (std::vector<std::string>{"", "", "Rev 199"}));
}

TEST(SlaveProfileScds, LengthsAndContents) {
    // A plain Length sets the data length and an incremental one adds to it: 16 + 8 = 24.
    const SlaveProfile profile = withScds(
        "<Length>16</Length><Length type=\"incremental\">8</Length>"
        "<Label Pos=\"0\" type=\"MT\">MT(23:0)</Label><Label Pos=\"1\" type=\"ST\">ST</Label>"
        "<Label Pos=\"4\">Status(1:0)</Label><Label>no position</Label>");
    EXPECT_EQ(profile.dataLength, 24u);
    // The label without a position is left out, and the gap between positions 1 and 4 creates no
    // entries.
    ASSERT_EQ(profile.contents.size(), 3u);
    EXPECT_EQ(profile.contents.at(0).label, "MT");
    EXPECT_EQ(profile.contents.at(0).typeText, "MT");
    // MT(23:0) is split into the name and its width, 23 - 0 + 1 = 24 bits.
    EXPECT_EQ(profile.contents.at(0).bitLength, 24u);
    EXPECT_EQ(profile.contents.at(1).label, "ST");
    // A label without a bit range takes the data length as its width.
    EXPECT_EQ(profile.contents.at(1).bitLength, 24u);
    EXPECT_EQ(profile.contents.at(4).label, "Status");
    EXPECT_EQ(profile.contents.at(4).bitLength, 2u);

    EXPECT_EQ(withScds("<Length>20</Length><Length type=\"decremental\">4</Length>").dataLength, 16u);
    // A second plain Length replaces the first instead of adding to it.
    EXPECT_EQ(withScds("<Length>20</Length><Length>4</Length>").dataLength, 4u);
    EXPECT_EQ(withScds("<Length/>").dataLength, 0u);
    // Two elements add up.
    EXPECT_EQ(byProfileId(profileLayout("<Device><Id/><SCDS><Length>10</Length></SCDS>"
                                        "<Sens><Length>6</Length></Sens></Device>"),
                          1)
                  .dataLength,
              16u);
}

TEST(SlaveProfileScds, LengthAndStartFromTheId) {
    // With source "id" the value comes from the bits the Id range selects, and the element's own
    // text, 3, is ignored. Bits 11:4 of 0x0190 are 0x19.
    const SlaveProfile profile = byProfileId(
        profileLayout("<Device><Id Range=\"11:4\"/><SCDS><Length source=\"id\">3</Length>"
                      "<CrcStart source=\"id\"/></SCDS></Device>"),
        0x0190);
    EXPECT_EQ(profile.dataLength, 0x19u);
    EXPECT_EQ(profile.crcStartValue, 0x19u);
    // The start value keeps its low 16 bits; the rest is cut off without an error.
    EXPECT_EQ(withScds("<CrcStart>0x12345</CrcStart>").crcStartValue, 0x2345u);
}

TEST(SlaveProfileScds, CrcInversion) {
    struct Case {
        const char* scds;
        uint32_t polynomial;
        uint16_t postXor;
    };
    // Inversion is on unless InvCrc is 0, and the mask has one bit for each CRC bit: 0x43 is 7
    // bits wide, so its CRC has 6 bits and the mask is 0x3F. Without a polynomial the mask is
    // 0xFFFF. InvCrc and CrcPoly must give the same result in either order.
    const Case cases[] = {
        {"<CrcPoly>0x43</CrcPoly>", 0x43, 0x3F},
        {"<InvCrc>0</InvCrc><CrcPoly>0x43</CrcPoly>", 0x43, 0},
        {"<CrcPoly>0x43</CrcPoly><InvCrc>0</InvCrc>", 0x43, 0},
        {"<InvCrc>1</InvCrc>", 0, 0xFFFF},
        {"<InvCrc>1</InvCrc><CrcPoly>0x43</CrcPoly>", 0x43, 0x3F},
        {"<CrcPoly>0x21</CrcPoly><InvCrc>1</InvCrc>", 0x21, 0x1F},
        {"<CrcPoly>1</CrcPoly>", 1, 0},
        {"<CrcPoly>0x1A2EB</CrcPoly>", 0x1A2EB, 0xFFFF},
        // Wider than 17 bits: still 16 bits of ones.
        {"<CrcPoly>0x80000003</CrcPoly>", 0x80000003, 0xFFFF},
    };
    for (const Case& c : cases) {
        const SlaveProfile profile = withScds(c.scds);
        EXPECT_EQ(profile.crcPolynomial, c.polynomial) << c.scds;
        EXPECT_EQ(profile.crcPostXor, c.postXor) << c.scds;
    }
}

TEST(SlaveProfileScds, BissMode) {
    EXPECT_FALSE(withScds("<Bissmod>0</Bissmod>").bissMode);
    EXPECT_TRUE(withScds("<Bissmod>1</Bissmod>").bissMode);
    // Without a Bissmod element the mode stays on.
    EXPECT_TRUE(withScds("<Length>3</Length>").bissMode);
}

TEST(SlaveProfileScds, UnsupportedAttributesNameTheLine) {
    const std::string prefix = "<BiSS-Identifier>\n<Profile>\n<Device><Id/>\n<SCDS>\n";
    const std::string suffix = "</SCDS></Device></Profile></BiSS-Identifier>";
    struct Case {
        const char* element;
        const char* message;
    };
    // For an unsupported attribute the message names the line the attribute is on, not the one
    // where the tag opens; the line breaks inside the tags tell the two apart. For a negative
    // length it is the line of the element that takes the sum below 0, here 4 - 5.
    const Case cases[] = {
        {"<Length\nsource=\"crc\">1</Length>", "Parsing error, source \"crc\" not supported, see line 6"},
        {"<CrcStart source=\"x\">1</CrcStart>", "Parsing error, source \"x\" not supported, see line 5"},
        {"<Length\n\ntype=\"up\">1</Length>", "Parsing error, type \"up\" not supported, see line 7"},
        // A running length below 0 would wrap the data length.
        {"<Length>4</Length>\n<Length type=\"decremental\">5</Length>", "Parsing error, length below 0, see line 6"},
        {"<Label Pos=\"0\">MT(3:4)</Label>", "Parsing error of value \"MT(3:4)\" in line 5"},
        {"<Label Pos=\"0\">MT(99999999999:0)</Label>", "Parsing error of value \"MT(99999999999:0)\" in line 5"},
        // A label position indexes a list, so an unbounded one is refused.
        {"<Label Pos=\"2000000000\">MT</Label>", "Parsing error of value \"2000000000\" in line 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf<biss::BissProfileXmlFileFormatException>(
                      [&] { byProfileId(prefix + c.element + suffix, 1); }),
                  c.message);
    }
}

TEST(SlaveProfileNumbers, ParseUIntValue) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Covers decimal, 0x and 0b texts up to the largest 32-bit value. A bare 0x counts as 0 and is
    // not rejected.
    const Case cases[] = {
        {"010", 0}, {"07", 7}, {"0x1F", 31}, {"0b101", 5}, {"0", 0}, {"42", 42},
        {"0x", 0}, {"0xffffffff", 0xFFFFFFFF}, {"4294967295", 0xFFFFFFFF}, {"0999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlaveProfile::parseUIntValue(c.text), c.value) << c.text;
    }
    // Text that is not a number throws invalid_argument, while a number that does not fit throws
    // out_of_range. The value -1 belongs to the second group.
    for (const char* text : {"abc", "", "0xG", "0b2"}) {
        EXPECT_THROW(SlaveProfile::parseUIntValue(text), std::invalid_argument) << text;
    }
    // 32 bits, not the 64 of the conversion.
    for (const char* text : {"4294967296", "0x100000000", "-1", "0b111111111111111111111111111111111"}) {
        EXPECT_THROW(SlaveProfile::parseUIntValue(text), std::out_of_range) << text;
    }
}

TEST(SlaveProfileNumbers, ParseIdWithDontCareBits) {
    using Pair = std::pair<uint32_t, uint32_t>;
    // The first number marks the bits that may be either, the second holds the required ones:
    // 0b1-0 has its dash at bit 1 and its one at bit 2, giving 2 and 4.
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefineValue("0b1-0"), (Pair{0b010, 0b100}));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefineValue("0b--"), (Pair{0b11, 0}));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefineValue("0x1F"), (Pair{0, 31}));
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefineValue("12"), (Pair{0, 12}));
    // The text is 0b, 38 zeros and a 1. More than 32 digits are fine as long as the extra leading
    // ones are zeros.
    EXPECT_EQ(SlaveProfile::parseUIntAndUndefineValue(std::string(40, '0').replace(0, 2, "0b") + "1"), (Pair{0, 1}));
    EXPECT_EQ(messageOf<biss::BissProfileXmlFileFormatException>([] { SlaveProfile::parseUIntAndUndefineValue("0b1x"); }),
              "");
    // The dash stands in front of 32 digits, so it marks bit 32, which the 32-bit mask cannot
    // hold.
    EXPECT_THROW(SlaveProfile::parseUIntAndUndefineValue("0b-" + std::string(32, '0')), std::out_of_range);
    // An Id that is no number is not turned into a format error with a line; the conversion's own
    // exception reaches the caller.
    EXPECT_THROW(matches("<Id>five</Id>", 5), std::invalid_argument);
}

TEST(SlaveProfileLoad, ProfileLayoutFixture) {
    const File file(std::fopen(fixture("profile-layout.xml").c_str(), "rb"));
    ASSERT_TRUE(file);
    const SlaveProfile linear = SlaveProfile::loadFromFileByProfileId(file.get(), 0x0305);
    EXPECT_EQ(linear.labels, std::vector<std::string>{"Linear encoder"});
    EXPECT_EQ(linear.dataLength, 24u);
    EXPECT_EQ(linear.crcPolynomial, 0x43u);
    EXPECT_EQ(linear.crcPostXor, 0x3Fu);
    EXPECT_EQ(linear.contents.at(0).bitLength, 24u);
    EXPECT_EQ(linear.contents.at(1).bitLength, 24u);
    // A search by profile id leaves the manufacturer's name empty.
    EXPECT_TRUE(linear.manufacturerLabel.empty());

    // The same open file again: read from its start each time.
    const SlaveProfile rotary = SlaveProfile::loadFromFileByProfileId(file.get(), 0x0004);
    EXPECT_EQ(rotary.labels, std::vector<std::string>{"Rotary encoder"});
    EXPECT_EQ(rotary.dataLength, 32u);
    EXPECT_EQ(rotary.crcPostXor, 0u);
    EXPECT_FALSE(rotary.bissMode);
    EXPECT_TRUE(SlaveProfile::loadFromFileByProfileId(file.get(), 0x0006).labels.empty());
    // The layout must fit the kind of search: this file groups its devices under Profile, so
    // looking for a manufacturer throws.
    EXPECT_EQ(messageOf<biss::BissProfileXmlElementNotFound>(
                  [&] { SlaveProfile::loadFromFileByDeviceId(file.get(), 1, 1); }),
              "No <Manufacturer> element in XML file found");
}

TEST(SlaveProfileLoad, DeviceLayoutFixtureWithNestedDevices) {
    const File file(std::fopen(fixture("device-layout.xml").c_str(), "rb"));
    ASSERT_TRUE(file);
    // Three fields in one number: 0x414243 in the upper 24 bits, which is the 4276803 of the Rev
    // label, then 0x12, and 7 in the low 16 bits, which selects the nested variant.
    const uint64_t deviceId = 0x414243'12'0007;
    const SlaveProfile seven = SlaveProfile::loadFromFileByDeviceId(file.get(), 0x0123, deviceId);
    EXPECT_EQ(seven.manufacturerLabel, "Maker & Sons");
    // Every nested Device is evaluated: the second overwrites label 1.
    EXPECT_EQ(seven.labels, (std::vector<std::string>{"Sensor", "Variant seven", "Rev 4276803"}));
    EXPECT_EQ(seven.dataLength, 7u);
    EXPECT_EQ(seven.crcStartValue, 0x1Fu);

    // Only the low bits change, to 8. The outer device and the revision still match, but the
    // variant does not, so label 1 stays "Family" and the variant's data length is missing.
    const SlaveProfile other = SlaveProfile::loadFromFileByDeviceId(file.get(), 0x0123, deviceId + 1);
    EXPECT_EQ(other.labels, (std::vector<std::string>{"Sensor", "Family", "Rev 4276803"}));
    EXPECT_EQ(other.dataLength, 0u);

    // The manufacturer exists but has no such device: its name is still filled in and nothing is
    // thrown. An unknown manufacturer, checked next, does throw.
    const SlaveProfile unknown = SlaveProfile::loadFromFileByDeviceId(file.get(), 0x0042, deviceId);
    EXPECT_EQ(unknown.manufacturerLabel, "Other maker");
    EXPECT_TRUE(unknown.labels.empty());
    EXPECT_EQ(messageOf<biss::BissProfileManufacturerIdNotFound>(
                  [&] { SlaveProfile::loadFromFileByDeviceId(file.get(), 0x0124, deviceId); }),
              "Manufacturer id 0x0124 in XML file found");
    EXPECT_EQ(messageOf<biss::BissProfileXmlElementNotFound>(
                  [&] { SlaveProfile::loadFromFileByProfileId(file.get(), 1); }),
              "No <Profile> element in XML file found");
}

TEST(SlaveProfileLoad, DocumentErrors) {
    EXPECT_EQ(messageOf<biss::BissProfileXmlElementNotFound>([] { byProfileId("<Other/>", 1); }),
              "No <BiSS-Identifier> element in XML file found");
    EXPECT_EQ(messageOf<biss::BissProfileXmlElementNotFound>([] { byProfileId("<BiSS-Identifier/>", 1); }),
              "No <Profile> element in XML file found");
    // The message shows the id that was asked for, padded to four hex digits, not the one in the
    // document.
    EXPECT_EQ(messageOf<biss::BissProfileManufacturerIdNotFound>(
                  [] { byDeviceId("<BiSS-Identifier><Manufacturer Id=\"1\"/></BiSS-Identifier>", 0x0123, 1); }),
              "Manufacturer id 0x0123 in XML file found");
    EXPECT_THROW(byDeviceId("<BiSS-Identifier><Manufacturer Id=\"xyz\"/></BiSS-Identifier>", 1, 1),
                 std::invalid_argument);
    // Text that does not parse as XML, including an empty document, gives one common message
    // without a line number.
    for (const std::string text : {"<BiSS-Identifier><Profile>", "", "not xml", "<a></b>"}) {
        EXPECT_EQ(messageOf<biss::BissProfileFileLoadException>([&] { byProfileId(text, 1); }), "Load file error")
            << text;
    }
    // A null file is reported like a document that cannot be loaded, so a caller may pass on the
    // result of a failed fopen.
    EXPECT_THROW(SlaveProfile::loadFromFileByProfileId(nullptr, 1), biss::BissProfileFileLoadException);
    const File malformed(std::fopen(fixture("malformed.xml").c_str(), "rb"));
    ASSERT_TRUE(malformed);
    EXPECT_THROW(SlaveProfile::loadFromFileByProfileId(malformed.get(), 5), biss::BissProfileFileLoadException);
}

TEST(SlaveProfileLoad, DeepNestingIsALoadError) {
    std::string devices;
    // Opens 1000 devices inside one another, closed again by the second loop. The document is well
    // formed, so it is the depth alone that makes the load fail.
    for (int i = 0; i < 1000; ++i) {
        devices += "<Device><Id/>";
    }
    for (int i = 0; i < 1000; ++i) {
        devices += "</Device>";
    }
    EXPECT_THROW(byProfileId(profileLayout(devices), 1), biss::BissProfileFileLoadException);
    // Within the parser's limit the nested devices are all walked.
    std::string shallow;
    // Each of the 90 levels adds 1 to the data length, so the total of 90 proves that none was
    // skipped or counted twice.
    for (int i = 0; i < 90; ++i) {
        shallow += "<Device><Id/><SCDS><Length type=\"incremental\">1</Length></SCDS>";
    }
    for (int i = 0; i < 90; ++i) {
        shallow += "</Device>";
    }
    EXPECT_EQ(byProfileId(profileLayout(shallow), 1).dataLength, 90u);
}

TEST(SlaveProfileLoad, HundredThousandCharacterTextsMatchInLinearTime) {
    // Long enough that a pattern matcher recursing once per character could exhaust the stack, and
    // one that backtracks heavily would hardly finish.
    const std::string digits(100000, '7');
    const std::string letters(100000, 'a');
    // Too long to be a number: a format error, not a crash.
    EXPECT_THROW(matches("<Id Range=\"" + digits + ":0\">1</Id>", 1), biss::BissProfileXmlFileFormatException);
    // Letters do not form a range, so the whole 16 bits are compared and id 1 matches.
    EXPECT_TRUE(matches("<Id Range=\"" + letters + "\">1</Id>", 1));
    // The long name has no bit range, so it is kept whole and takes the data length, 3, as its
    // width. The variant with (7:0) must cut off just the range and give 8.
    const SlaveProfile named = withScds("<Length>3</Length><Label Pos=\"0\">" + letters + "</Label>");
    EXPECT_EQ(named.contents.at(0).label, letters);
    EXPECT_EQ(named.contents.at(0).bitLength, 3u);
    const SlaveProfile ranged = withScds("<Label Pos=\"0\">" + letters + "(7:0)</Label>");
    EXPECT_EQ(ranged.contents.at(0).label, letters);
    EXPECT_EQ(ranged.contents.at(0).bitLength, 8u);
    EXPECT_THROW(withScds("<Label Pos=\"0\">x(" + digits + ":0)</Label>"), biss::BissProfileXmlFileFormatException);
}

TEST(SlaveProfileLoad, LabelBytesAreKeptAsTheyAre) {
    // Latin-1 bytes in a label: the pattern treats every byte as a character.
    const std::string name = "Gr\xE4t";
    // The byte 0xE4 followed by "t" is not valid UTF-8 and the document declares no encoding. The
    // byte must still come out unchanged, and the range behind it must still be found: 3 - 0 + 1 =
    // 4 bits.
    const SlaveProfile profile = withScds("<Label Pos=\"0\">" + name + "(3:0)</Label>");
    EXPECT_EQ(profile.contents.at(0).label, name);
    EXPECT_EQ(profile.contents.at(0).bitLength, 4u);
}

}  // namespace
