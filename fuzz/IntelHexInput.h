/*
 * Parses the bytes into a copy of a small known image and then follows one of three ways: a
 * refused text, a text whose blocks cannot be extracted, or a round trip through a second image. A
 * broken expectation aborts through require, and other exception types pass to the caller.
 */
#pragma once
// One fuzz input as an Intel HEX text: a failure leaves the image; blocks that come out are
// written and read back as the same blocks.

#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "files/IntelHex.h"

namespace qzx_fuzz {

inline void checkIntelHex(const uint8_t* data, size_t size) {
    using fileFormat::IntelHex;
    using namespace fileFormat::intelHex;
    // Starts non-empty, so that a partial overwrite shows in the comparison.
    const IntelHex original({{0x10, {1, 2, 3}}}, IntelHexVariant::I16HEX, 8);
    const std::string before = to_string(original);
    IntelHex image = original;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        in >> image;
    } catch (const ParsingError&) {
        require(to_string(image) == before && image.variant() == IntelHexVariant::I16HEX &&
                    image.recordLength() == 8,
                "a failed read changed the image");
        return;
    } catch (const InvalidChecksum&) {
        require(to_string(image) == before, "a failed read changed the image");
        return;
    }
    require(image.to_chars_size() == to_string(image).size(), "text size");
    const std::string read = to_string(image);
    DataBlocks blocks;
    try {
        blocks = image.getData();
    } catch (const InvalidData&) {
        require(to_string(image) == read, "getData changed the image");
        return;
    }
    // Blocks are compared, not text, because variant and record length here may differ from those
    // read.
    const IntelHex written(blocks, IntelHexVariant::I32HEX, 16);
    std::istringstream again(to_string(written));
    IntelHex back;
    again >> back;
    require(back.getData() == blocks, "blocks written and read back differ");
}

}  // namespace qzx_fuzz
