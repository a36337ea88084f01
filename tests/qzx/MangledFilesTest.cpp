// Damaged copies of good parameter and register files fed to both loaders: each gives one of its
// codes, writes no word past the caller's count, and (under ASan in CI) nothing past an array.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qzx/QZXdata/QZXDataClass.h"
#include "tests/platform/TempFolder.h"

namespace {

using qzx_test::readFile;
using qzx_test::writeFile;

// Truncations, single-character replacements, and dropped, repeated and swapped lines.
std::vector<std::string> mangledCopies(const std::string& text, size_t step) {
    // Each visited position yields twelve copies: one truncation, ten replacements and one
    // insertion. A replacement may equal the character already there, so some copies are undamaged
    // and load normally.
    std::vector<std::string> copies;
    const char replacements[] = {':', '0', 'F', 'f', 'G', '\r', '\n', '\0', '1', ' '};
    for (size_t at = 0; at < text.size(); at += step) {
        copies.push_back(text.substr(0, at));
        for (const char c : replacements) {
            std::string copy = text;
            copy[at] = c;
            copies.push_back(copy);
        }
        std::string longer = text;
        // 300 extra characters make a line far longer than a record of the writer, to press on any
        // line buffer in the loaders.
        longer.insert(at, 300, 'A');
        copies.push_back(longer);
    }
    // Offsets at which lines start. A text ending in a line feed also gets its own size as last
    // offset, so starts[i + 1] is the end of line i, line feed included.
    std::vector<size_t> starts = {0};
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        starts.push_back(at + 1);
    }
    // Every seventh line is dropped, then doubled in place, then copied to the front of the text,
    // where its address is out of order.
    for (size_t i = 0; i + 1 < starts.size(); i += 7) {
        const std::string line = text.substr(starts[i], starts[i + 1] - starts[i]);
        copies.push_back(text.substr(0, starts[i]) + text.substr(starts[i + 1]));
        copies.push_back(text.substr(0, starts[i]) + line + text.substr(starts[i]));
        copies.push_back(line + text);
    }
    return copies;
}

TEST(MangledFiles, BothLoadersGiveCodesOnly) {
    qzx_test::TempFolder folder;
    const std::string params = folder.file("params.hex");
    const std::string registers = folder.file("registers.hex");

    QZXDataClass source;
    for (uint32_t e = 0; e < 128; ++e) {
        ASSERT_EQ(source.eSetRamValue(e, e * 3 + 1), eQZX_OK);
    }
    ASSERT_EQ(source.eSaveParam(params.c_str()), eQZX_OK);
    std::vector<uint32_t> words(40);
    for (uint32_t i = 0; i < words.size(); ++i) {
        // Values 0xF0 down to 0xC9: each fits in a byte and none equals the filler FF.
        words[i] = 0xF0 - i;
    }
    uint32_t count = static_cast<uint32_t>(words.size());
    ASSERT_EQ(source.eSaveRegister(registers.c_str(), 0, &count, words.data()), eQZX_OK);

    const std::set<QZX_ErrorEnum> paramCodes = {eQZX_OK, eQZX_INVALID_VALUE, eQZX_FILE_FORMAT,
                                                eQZX_PARAM_FILE_INCOMPLETE};
    const std::set<QZX_ErrorEnum> registerCodes = {eQZX_OK, eQZX_FILE_FORMAT};
    const std::string mangled = folder.file("mangled.hex");
    size_t tried = 0;

    for (const std::string& copy : mangledCopies(readFile(params), 37)) {
        writeFile(mangled, copy);
        // A new object per copy, so that nothing loaded from an earlier copy can hide or cause a
        // failure.
        QZXDataClass data;
        ASSERT_EQ(data.eSetRamValue(105, 0x4C), eQZX_OK);
        const QZX_ErrorEnum result = data.eLoadParam(mangled.c_str());
        EXPECT_EQ(paramCodes.count(result), 1u) << result;
        uint32_t version = 0;
        ASSERT_EQ(data.eGetRamValue(105, &version), eQZX_OK);
        // The loader must leave register 105 alone, whatever code it returns. The source held 105
        // * 3 + 1 = 0x13C there, so a load that stored the file's byte would show 0x3C.
        EXPECT_EQ(version, 0x4Cu);
        ++tried;
    }
    for (const std::string& copy : mangledCopies(readFile(registers), 3)) {
        writeFile(mangled, copy);
        const QZXDataClass data;
        for (const bool whole : {false, true}) {
            // One word of room beyond the count shows a write past it.
            std::vector<uint32_t> out(41, 0xEEEE);
            // The count goes in as the room available and comes back as a result, so it is set
            // again before each call.
            uint32_t n = 40;
            const QZX_ErrorEnum result = data.eLoadRegister(mangled.c_str(), 0, &n, out.data(), whole);
            EXPECT_EQ(registerCodes.count(result), 1u) << result;
            EXPECT_LE(n, 40u);
            EXPECT_EQ(out[40], 0xEEEEu);
        }
        ++tried;
    }
    // Guards against a run that proves nothing: empty source files would give no copies, and both
    // loops would pass without a single load.
    EXPECT_GT(tried, 1000u);
}

}  // namespace
