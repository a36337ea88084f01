// Our files read by independent readers give our bytes; their files read by us give theirs.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "files/IntelHex.h"
#include "tests/files/CommandOutput.h"
#include "tests/platform/TempFolder.h"
#include "tests/qzx/HexFileLines.h"

namespace {

using qzx_test::outputOf;
using qzx_test::quotedPath;
using fileFormat::IntelHex;
using fileFormat::intelHex::DataBlocks;
using fileFormat::intelHex::IntelHexVariant;

// Compares our Intel HEX reading and writing with a Python script and srec_cat, in both
// directions. Samples are maps from start address to bytes; each is written by one side, read by
// the other, and the resulting map must equal the sample. Both tools' printed output is first
// parsed back into such a map, so blocks have to be split at the same addresses as ours.
std::string bytesHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        text += qarn::to_hex_string(b, 2);
    }
    return text;
}

// The Python reader's lines: start in decimal, then the bytes.
DataBlocks fromPythonLines(const std::string& output) {
    DataBlocks blocks;
    std::istringstream lines(output);
    uint32_t start = 0;
    std::string hex;
    // Ends at the first incomplete pair, so empty output gives an empty map and fails the
    // comparison.
    while (lines >> start >> hex) {
        std::vector<uint8_t>& bytes = blocks[start];
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        }
    }
    return blocks;
}

// srec_cat's ASCII-hex form: "$A<address>," moves, two-digit words are bytes, "$S..." sums.
DataBlocks fromAsciiHex(const std::string& output) {
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    std::istringstream words(output);
    uint32_t address = 0;
    for (std::string word; words >> word;) {
        // Removes the STX and ETX control characters that may be attached to a word.
        while (!word.empty() && (word.front() == '\x02' || word.front() == '\x03')) {
            word.erase(0, 1);
        }
        if (word.rfind("$A", 0) == 0) {
            // Parsing stops at the comma: "$A0100," gives 0x100. Longer words such as the "$S"
            // sums match neither branch and are skipped.
            address = static_cast<uint32_t>(std::stoul(word.substr(2), nullptr, 16));
        } else if (word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) != 0) {
            bytes.emplace_back(address++, static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
        }
    }
    DataBlocks blocks;
    // Joins neighbouring bytes into blocks. Only the block with the highest start is tried, so
    // bytes must come in ascending order: 0xFFF0 with 0x40 bytes goes on at 0x10030, and any other
    // address opens a new block.
    for (const auto& [at, byte] : bytes) {
        auto last = blocks.empty() ? blocks.end() : std::prev(blocks.end());
        if (last != blocks.end() && last->first + last->second.size() == at) {
            last->second.push_back(byte);
        } else {
            blocks[at].push_back(byte);
        }
    }
    return blocks;
}

DataBlocks readOurs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    IntelHex image;
    in >> image;
    return image.getData();
}

// The 33 bytes do not divide by 16 or 32, so the last record is a short one.
const DataBlocks kSamples[] = {
    {{0x100, {1, 2, 3}}},
    {{0, qzx_test::byteRange(0, 20)}, {0x40, {0xFF}}},
    // Across a 64 KiB boundary and far up.
    {{0xFFF0, qzx_test::byteRange(7, 0x40)}, {0x12345678, qzx_test::byteRange(0x80, 33)}},
};

TEST(IntelHexPeers, OurFilesReadByThem) {
    const qzx_test::TempFolder folder;
    int n = 0;
    for (const DataBlocks& blocks : kSamples) {
        const std::string path = folder.file("ours" + std::to_string(n++) + ".hex");
        qzx_test::writeFile(path, to_string(IntelHex(blocks, IntelHexVariant::I32HEX, 16)));
        EXPECT_EQ(fromPythonLines(outputOf("/usr/bin/python3 " + quotedPath(QZX_INTELHEX_PEER) + " read " +
                                           quotedPath(path))),
                  blocks);
        EXPECT_EQ(fromAsciiHex(outputOf("srec_cat " + quotedPath(path) + " -intel -o - -ascii-hex")), blocks);
    }
}

TEST(IntelHexPeers, TheirFilesReadByUs) {
    const qzx_test::TempFolder folder;
    int n = 0;
    for (const DataBlocks& blocks : kSamples) {
        for (const int recordBytes : {16, 32}) {
            const std::string stem = folder.file("theirs" + std::to_string(n++));
            std::string arguments;
            for (const auto& [start, bytes] : blocks) {
                // Decimal start, then hex bytes: the first sample gives " 256 010203".
                arguments += " " + std::to_string(start) + " " + bytesHex(bytes);
            }
            outputOf("/usr/bin/python3 " + quotedPath(QZX_INTELHEX_PEER) + " write " + quotedPath(stem + ".py.hex") +
                     " " + std::to_string(recordBytes) + arguments);
            const std::string written = qzx_test::readFile(stem + ".py.hex");
            // Four bytes, address 0, type 05. The record holds no data, so our reader must accept
            // it without adding a block.
            EXPECT_NE(written.find(":04000005"), std::string::npos) << "a start linear address record";
            EXPECT_EQ(readOurs(stem + ".py.hex"), blocks) << written;

            // srec_cat takes the bytes from an image of ours and writes its own records.
            qzx_test::writeFile(stem + ".in.hex", to_string(IntelHex(blocks, IntelHexVariant::I32HEX, 16)));
            // The start address is passed so that srec_cat also writes a type 05 record.
            outputOf("srec_cat " + quotedPath(stem + ".in.hex") + " -intel -execution-start-address 0x12345 -o " +
                     quotedPath(stem + ".srec.hex") + " -intel -obs=" + std::to_string(recordBytes));
            const std::string theirs = qzx_test::readFile(stem + ".srec.hex");
            EXPECT_NE(theirs.find(":04000005"), std::string::npos) << theirs;
            // Type 04 carries the upper 16 address bits and is expected even for samples below 64
            // KiB.
            EXPECT_NE(theirs.find(":02000004"), std::string::npos) << theirs;
            EXPECT_EQ(readOurs(stem + ".srec.hex"), blocks) << theirs;
        }
    }
}

}  // namespace
