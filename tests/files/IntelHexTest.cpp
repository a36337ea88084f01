/*
 * Checks Intel HEX handling in both directions: blocks of bytes keyed by address become records
 * and text, and text becomes records and blocks again. Most cases go through hexOf and readHex,
 * and chaining the two gives round trips that must return the blocks they started from. Reading
 * and decoding are tested as two stages: the stream operator rejects a malformed line and must
 * leave the image alone, while getData rejects well-formed records whose type, base or address
 * cannot be used.
 */
#include "files/IntelHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/foundation/ExceptionMessage.h"
#include "tests/qzx/HexFileLines.h"

namespace {

using fileFormat::IntelHex;
using fileFormat::intelHex::DataBlocks;
using fileFormat::intelHex::IntelHexVariant;
using fileFormat::intelHex::RecordType;
using qzx_test::byteRange;
using qzx_test::crlfLines;
using qzx_test::hexRecord;
using qzx_test::hexText;
using qzx_test::messageOf;

std::string hexOf(const DataBlocks& blocks, IntelHexVariant variant = IntelHexVariant::I32HEX,
                  uint32_t recordLength = 16) {
    return to_string(IntelHex(blocks, variant, recordLength));
}

// Starts from an empty image, so what it returns comes from the text alone. Parsing errors pass
// through to the caller.
IntelHex readHex(const std::string& text) {
    std::istringstream in(text);
    IntelHex image;
    in >> image;
    return image;
}

TEST(IntelHexBuild, LiteralRecords) {
    EXPECT_EQ(hexOf({}), ":00000001FF\r\n");
    // The last byte brings the sum of the record's bytes to 0 modulo 256: 03+01+00+00+01+02+03 is
    // 0x0A, so the checksum is F6.
    EXPECT_EQ(hexOf({{0x100, {1, 2, 3}}}), ":03010000010203F6\r\n:00000001FF\r\n");
    EXPECT_EQ(crlfLines(hexOf({{0, byteRange(0, 20)}})),
              (std::vector<std::string>{hexRecord(0x0000, byteRange(0, 16)), hexRecord(0x0010, byteRange(16, 4)),
                                        ":00000001FF"}));
    // I32HEX splits 0x12345 into a base record with the upper 16 bits, 0x0001, and a data record
    // at the lower 16 bits, 0x2345.
    const auto i32 = crlfLines(hexOf({{0x12345, {7}}}));
    EXPECT_EQ(i32.at(0), ":020000040001F9");
    EXPECT_EQ(i32.at(1), hexRecord(0x2345, {7}));
    // I16HEX counts its base in units of 16 bytes: 0x12345 becomes base 0x1234 and offset 5, since
    // 0x1234 * 16 + 5 = 0x12345.
    const auto i16 = crlfLines(hexOf({{0x12345, {7}}}, IntelHexVariant::I16HEX));
    EXPECT_EQ(i16.at(0), ":020000021234B6");
    EXPECT_EQ(i16.at(1), hexRecord(0x0005, {7}));
    // A record may not cross a 64 KiB boundary, because its address field has 16 bits. Two bytes
    // fit at 0xFFFE and 0xFFFF, then a new base is needed before the other two go to offset 0.
    EXPECT_EQ(crlfLines(hexOf({{0xFFFE, {0xAA, 0xBB, 0xCC, 0xDD}}})),
              (std::vector<std::string>{":02FFFE00AABB9C", ":020000040001F9", ":02000000CCDD55", ":00000001FF"}));
    // I08HEX up to its last address.
    EXPECT_EQ(crlfLines(hexOf({{0xFFFF, {1}}}, IntelHexVariant::I08HEX)).at(0), hexRecord(0xFFFF, {1}));
}

TEST(IntelHexBuild, RecordLengthAndGaps) {
    // 300 bytes at 255 a record give 255 + 45. The gap up to 0x1000 starts a new record instead of
    // being filled, and the end record makes four.
    const IntelHex image({{0, byteRange(0, 300)}, {0x1000, {9}}}, IntelHexVariant::I08HEX, 255);
    ASSERT_EQ(image.records().size(), 4u);
    EXPECT_EQ(image.records()[0].byteCount, 255);
    EXPECT_EQ(image.records()[1].byteCount, 45);
    EXPECT_EQ(image.records()[1].address, 255);
    EXPECT_EQ(image.records()[2].address, 0x1000);
    EXPECT_EQ(image.records()[3].type, RecordType::EndOfFile);
    // A record length the byte count cannot hold, or none.
    for (const uint32_t length : {0u, 256u}) {
        EXPECT_THROW(IntelHex({{0, {1}}}, IntelHexVariant::I32HEX, length), std::invalid_argument) << length;
    }
}

TEST(IntelHexBuild, AddressesBeyondTheVariant) {
    EXPECT_EQ(messageOf<std::overflow_error>([] { hexOf({{0x10000, {1}}}, IntelHexVariant::I08HEX); }),
              "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed size = 64KiB");
    // The segment base reaches on past 0xFFFFF within its 64 KiB.
    EXPECT_EQ(crlfLines(hexOf({{0xFFFFF, {1, 2}}}, IntelHexVariant::I16HEX)).at(1), hexRecord(0x000F, {1, 2}));
    // A block may not start here: 0x100000 would need segment 0x10000, which no longer fits the
    // 16-bit base. The block at 0xFFFFF still works with segment 0xFFFF and offsets 0x0F and 0x10.
    EXPECT_EQ(messageOf<std::overflow_error>([] { hexOf({{0x100000, {1}}}, IntelHexVariant::I16HEX); }),
              "IntelHex variant I16HEX don't support addresses > 0xFFFFF -> max allowed size = 1MiB");
    // A block running past the 32-bit space, not wrapped to address 0.
    EXPECT_EQ(messageOf<std::overflow_error>([] { hexOf({{0xFFFFFFFE, {1, 2, 3}}}); }),
              "IntelHex variant I32HEX don't support addresses > 0xFFFFFFFF -> max allowed size = 4GiB");
    // The last byte lies exactly on 0xFFFFFFFF, so this is the highest block of two bytes that is
    // accepted.
    EXPECT_EQ(crlfLines(hexOf({{0xFFFFFFFE, {1, 2}}})).at(0), ":02000004FFFFFC");
    // A value outside the enumeration. It is noticed only when an address needs a base record, so
    // the block at 0x100 below is still written.
    const auto unknown = static_cast<IntelHexVariant>(3);
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { hexOf({{0x10000, {1}}}, unknown); }),
              "Unknown IntelHex variant");
    EXPECT_EQ(hexOf({{0x100, {1, 2, 3}}}, unknown), ":03010000010203F6\r\n:00000001FF\r\n");
}

TEST(IntelHexBuild, OverlappingBlocksBelowTheBaseKeepTheirAddresses) {
    // The second block starts below the base the first one moved to.
    const DataBlocks blocks{{0xFFF0, std::vector<uint8_t>(0x20, 0x11)}, {0xFFF8, {0x22, 0x22}}};
    // Offset 8 is 0xFFF8 - 0xFFF0. Writing the first block up to 0x1000F moves the base to
    // 0x10000; without a step back to base 0, the two 0x22 bytes would land at 0x1FFF8.
    std::vector<uint8_t> expected(0x20, 0x11);
    expected[8] = expected[9] = 0x22;
    EXPECT_EQ(readHex(hexOf(blocks)).getData(), (DataBlocks{{0xFFF0, expected}}));
}

TEST(IntelHexBuild, CountsVariantAndTextSize) {
    // Two bytes fit below 0x10000 and the other 38 split into 16 + 16 + 6, which makes four data
    // records around one base record.
    const IntelHex i32({{0xFFFE, byteRange(0, 40)}}, IntelHexVariant::I32HEX, 16);
    EXPECT_EQ(i32.countRecordTypes(),
              (std::map<RecordType, size_t>{{RecordType::Data, 4}, {RecordType::EndOfFile, 1},
                                            {RecordType::ExtendedLinearAddress, 1}}));
    EXPECT_EQ(i32.identifyIntelHexVariant(), IntelHexVariant::I32HEX);
    EXPECT_EQ(IntelHex({{0x12345, {1}}}, IntelHexVariant::I16HEX, 16).identifyIntelHexVariant(),
              IntelHexVariant::I16HEX);
    // The variant is derived from the records present, not from the one the image was built with:
    // address 0x10 needs no base record, so the answer is I08HEX.
    EXPECT_EQ(IntelHex({{0x10, {1}}}, IntelHexVariant::I32HEX, 16).identifyIntelHexVariant(), IntelHexVariant::I08HEX);
    EXPECT_EQ(IntelHex().identifyIntelHexVariant(), IntelHexVariant::I08HEX);
    // Start address records decide too, even without a base record: type 5 means I32HEX and type 3
    // means I16HEX.
    EXPECT_EQ(readHex(hexText({hexRecord(0, {0, 1, 0x23, 0x45}, 5)})).identifyIntelHexVariant(), IntelHexVariant::I32HEX);
    EXPECT_EQ(readHex(hexText({hexRecord(0, {0, 1, 0x23, 0x45}, 3)})).identifyIntelHexVariant(), IntelHexVariant::I16HEX);
    // The predicted size must equal the length of the real text, for an image with a base record,
    // for an empty one and for the longest records.
    for (const IntelHex& image : {i32, IntelHex(), IntelHex({{0, byteRange(0, 255)}}, IntelHexVariant::I08HEX, 255)}) {
        EXPECT_EQ(image.to_chars_size(), to_string(image).size());
    }
    EXPECT_EQ(to_string(i32.records()[1]), ":020000040001F9\r\n");
    EXPECT_EQ(fileFormat::to_basic_string<wchar_t>(IntelHex({}, IntelHexVariant::I32HEX, 16)), L":00000001FF\r\n");
}

TEST(IntelHexRead, AcceptedTexts) {
    const std::string record = hexRecord(0x100, {0xAB, 0xCD, 0xEF});
    std::string lower = record;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string upper = hexText({record, ":00000001FF"});
    const DataBlocks expected{{0x100, {0xAB, 0xCD, 0xEF}}};
    // Upper or lower case digits, CR LF or LF alone, and a last line with no line end or just a CR
    // are accepted. Writing the image again gives upper case and CR LF in each case.
    for (const std::string& text : {upper, lower + "\n:00000001ff\n", record + "\r\n:00000001FF",
                                   record + "\n:00000001FF\r"}) {
        const IntelHex image = readHex(text);
        EXPECT_EQ(image.getData(), expected) << text;
        EXPECT_EQ(image.records().size(), 2u);
        EXPECT_EQ(to_string(image), upper);
    }
    // Whatever the file, the image is I32HEX with 16 bytes a record.
    const IntelHex segmented = readHex(hexText({":020000021234B6", ":00000001FF"}));
    EXPECT_EQ(segmented.variant(), IntelHexVariant::I32HEX);
    EXPECT_EQ(segmented.recordLength(), 16u);
}

TEST(IntelHexRead, StopsAtTheEndRecordOrAtTheEndOfTheStream) {
    std::istringstream in(hexText({":0100000001FE", ":00000001FF"}) + "not read");
    IntelHex image;
    in >> image;
    EXPECT_EQ(image.records().size(), 2u);
    // The first line takes 13 + 2 characters and the end record 11 + 2, together 28. The line end
    // after the end record is consumed, the text behind it is not.
    EXPECT_EQ(in.tellg(), 28);
    // No end record: what was read; a record cut off by the end is dropped.
    const IntelHex cut = readHex(hexText({":0100000001FE"}) + ":0300000001");
    EXPECT_EQ(cut.records().size(), 1u);
    EXPECT_EQ(cut.getData(), (DataBlocks{{0, {1}}}));
    EXPECT_TRUE(readHex("").records().empty());
    // A stream that has failed already gives nothing and leaves the image.
    std::istringstream failed(hexText({":0100000001FE"}));
    failed.setstate(std::ios::failbit);
    // Neither I08HEX nor 4 is what a read sets, so a read that reset the image before looking at
    // the stream state would show here.
    IntelHex kept({{7, {7}}}, IntelHexVariant::I08HEX, 4);
    failed >> kept;
    EXPECT_EQ(kept.getData(), (DataBlocks{{7, {7}}}));
    EXPECT_EQ(kept.variant(), IntelHexVariant::I08HEX);
    // A lone record mark counts as a record cut off by the end of the stream, so it is dropped
    // without an error.
    EXPECT_TRUE(readHex(":").records().empty());
}

TEST(IntelHexRead, ErrorsLeaveTheImage) {
    struct Case {
        std::string text;
        const char* kind;
    };
    const std::string good = ":0100000001FE";
    // A CR must be followed by LF unless the text ends there, and neither blanks nor empty lines
    // may stand before a record mark. The right checksum for the last case is FE, as 01 + 01 = 02.
    const Case cases[] = {
        {good + "\r\r\n", "BadLineEnd"},
        {good + "\r:00000001FF\r\n", "BadLineEnd"},
        {good + " \r\n", "BadLineEnd"},
        {" " + good + "\r\n", "NoRecordMarkFound"},
        {good + "\r\n\r\n:00000001FF\r\n", "NoRecordMarkFound"},
        {":01000000G1FE\r\n", "InvalidHexChar"},
        {":0100000001FD\r\n", "InvalidChecksum"},
    };
    for (const Case& c : cases) {
        // Built with a variant and record length that differ from the I32HEX and 16 of a
        // successful read, so that a partial overwrite would be visible in them as well as in the
        // data.
        IntelHex image({{0x40, {5, 6}}}, IntelHexVariant::I16HEX, 8);
        const std::string before = to_string(image);
        std::istringstream in(c.text);
        // Stays "none" when nothing is thrown, which fails the comparison below; an exception of a
        // type not listed here ends the test as a failure.
        std::string caught = "none";
        try {
            in >> image;
        } catch (const fileFormat::intelHex::BadLineEnd&) {
            caught = "BadLineEnd";
        } catch (const fileFormat::intelHex::NoRecordMarkFound&) {
            caught = "NoRecordMarkFound";
        } catch (const fileFormat::intelHex::InvalidHexChar&) {
            caught = "InvalidHexChar";
        } catch (const fileFormat::intelHex::InvalidChecksum&) {
            caught = "InvalidChecksum";
        }
        EXPECT_EQ(caught, c.kind) << c.text;
        EXPECT_EQ(to_string(image), before);
        EXPECT_EQ(image.variant(), IntelHexVariant::I16HEX);
        EXPECT_EQ(image.recordLength(), 8u);
    }
    EXPECT_THROW(fileFormat::intelHex::parseHexDigit('g'), fileFormat::intelHex::ParsingError);
    EXPECT_EQ(fileFormat::intelHex::parseHexDigit('f'), 15);
}

TEST(IntelHexData, BasesAndRecordTypes) {
    // Both bases count as they stand.
    EXPECT_EQ(readHex(hexText({hexRecord(0, {0x10, 0x00}, 2), hexRecord(0, {0x00, 0x01}, 4), hexRecord(0x22, {7}),
                               hexRecord(0, {0, 1, 0x23, 0x45}, 5), hexRecord(0, {0, 1, 0x23, 0x45}, 3), ":00000001FF"}))
                  .getData(),
              (DataBlocks{{0x20022, {7}}}));
    // Base 0xFFFF0000 plus 0xFFFE puts the second byte on 0xFFFFFFFF, the last address that is
    // still valid.
    EXPECT_EQ(readHex(hexText({hexRecord(0, {0xFF, 0xFF}, 4), hexRecord(0xFFFE, {1, 2})})).getData(),
              (DataBlocks{{0xFFFFFFFE, {1, 2}}}));
    // Bases of the wrong size (three bytes for type 4, one for type 2), an unknown type 6, and
    // addresses that pass 32 bits. In the last case the two bases already add up to 0x1000EFFF0.
    const std::vector<std::string> invalid = {
        hexText({hexRecord(0, {0, 1, 2}, 4)}),
        hexText({hexRecord(0, {1}, 2)}),
        hexText({hexRecord(0, {1}, 6)}),
        // A byte beyond the 32-bit space, not wrapped to address 0.
        hexText({hexRecord(0, {0xFF, 0xFF}, 4), hexRecord(0xFFFF, {1, 2})}),
        hexText({hexRecord(0, {0xFF, 0xFF}, 4), hexRecord(0, {0xFF, 0xFF}, 2), hexRecord(0xFFFF, {1})}),
    };
    for (const std::string& text : invalid) {
        // Reading must succeed, since the lines themselves are well formed. The error comes only
        // when getData interprets the records.
        const IntelHex image = readHex(text);
        EXPECT_THROW(image.getData(), fileFormat::intelHex::InvalidData) << text;
    }
}

TEST(IntelHexData, BlocksJoinAndLaterRecordsWin) {
    struct Case {
        std::vector<std::string> records;
        DataBlocks blocks;
    };
    // Example of a join on both sides: 0x11 with three bytes covers 0x11 to 0x13, replaces the 3
    // at 0x12 and touches the block at 0x14, giving 7, 7, 7, 5 from 0x11. A record without data
    // creates no block.
    const Case cases[] = {
        {{hexRecord(0x10, {1, 2}), hexRecord(0x12, {3}), hexRecord(0x20, {4})},
         {{0x10, {1, 2, 3}}, {0x20, {4}}}},
        // Out of order: a record touching a later block joins it.
        {{hexRecord(0x12, {3}), hexRecord(0x10, {1, 2})}, {{0x10, {1, 2, 3}}}},
        // Overlaps: the later record's bytes win.
        {{hexRecord(0x10, {1, 2, 3, 4}), hexRecord(0x11, {9, 9})}, {{0x10, {1, 9, 9, 4}}}},
        {{hexRecord(0x12, {3, 4}), hexRecord(0x20, {5}), hexRecord(0x10, {8, 8, 8, 8, 8})},
         {{0x10, {8, 8, 8, 8, 8}}, {0x20, {5}}}},
        {{hexRecord(0x12, {3}), hexRecord(0x14, {5}), hexRecord(0x11, {7, 7, 7})}, {{0x11, {7, 7, 7, 5}}}},
        {{hexRecord(0x10, {}), hexRecord(0x11, {1})}, {{0x11, {1}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readHex(hexText(c.records)).getData(), c.blocks) << hexText(c.records);
    }
}

TEST(IntelHexData, WrittenImagesReadBackAsTheirBlocks) {
    // The second block runs from 0xFFF0 to 0x1001F, so each round trip has to change the base in
    // the middle of a block.
    const DataBlocks blocks{{0, byteRange(0, 20)}, {0xFFF0, byteRange(1, 0x30)}, {0x12345678, {1, 2, 3}}};
    for (const auto variant : {IntelHexVariant::I32HEX, IntelHexVariant::I16HEX}) {
        DataBlocks reachable = blocks;
        // 0x12345678 lies beyond what a segment base can reach; building the image with it would
        // throw.
        if (variant == IntelHexVariant::I16HEX) {
            reachable.erase(0x12345678);
        }
        for (const uint32_t length : {1u, 16u, 32u, 255u}) {
            EXPECT_EQ(readHex(hexOf(reachable, variant, length)).getData(), reachable);
        }
    }
}

}  // namespace
