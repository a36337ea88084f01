#include "qzx/datalib/RegisterFile.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "qzx/datalib/HexRecordLine.h"

namespace datalib {

namespace {

struct FileBytes {
    std::vector<uint8_t> data = std::vector<uint8_t>(kRegisterFileBytes, 0);
    std::vector<bool> present = std::vector<bool>(kRegisterFileBytes, false);
};

RegisterFileResult readFileBytes(const char* file, FileBytes& bytes) {
    HexLineReader reader(file);
    if (!reader.isOpen()) {
        return RegisterFileResult::eCANNOT_OPEN;
    }
    std::string line;
    HexDataRecord record;
    uint32_t slot = 0;
    for (bool first = true;; first = false) {
        const HexLineReader::Line got = reader.next(line);
        if (got == HexLineReader::Line::eEND_OF_FILE) {
            return RegisterFileResult::eOK;
        }
        if (got == HexLineReader::Line::eTOO_LONG) {
            return RegisterFileResult::eFORMAT;
        }
        if (endsWithHexEndRecord(line)) {
            return first ? RegisterFileResult::eFORMAT : RegisterFileResult::eOK;
        }
        if (!parseHexDataRecord(line, record) || record.address + record.count > kRegisterFileBytes) {
            return RegisterFileResult::eFORMAT;
        }
        const uint32_t expected = 16 * slot;
        if (record.address > expected) {
            for (uint32_t at = expected; at < record.address; ++at) {
                bytes.data[at] = 0;
                bytes.present[at] = false;
            }
            slot += (record.address - expected) / 16;
        }
        for (uint32_t i = 0; i < record.count; ++i) {
            bytes.data[record.address + i] = record.bytes[i];
            bytes.present[record.address + i] = true;
        }
        if (!record.checksumMatches) {
            return RegisterFileResult::eFORMAT;
        }
        ++slot;
    }
}

uint32_t presentPrefix(const FileBytes& bytes) {
    uint32_t n = 0;
    while (n < kRegisterFileBytes && bytes.present[n]) {
        ++n;
    }
    return n;
}

}  // namespace

RegisterFileResult loadRegisterFile(const char* file, uint32_t address, uint32_t& count, uint32_t* words, bool whole) {
    FileBytes bytes;
    const RegisterFileResult read = readFileBytes(file, bytes);
    if (read != RegisterFileResult::eOK) {
        return read;
    }
    if (whole) {
        const uint32_t held = presentPrefix(bytes);
        count = held < count ? held : count;
        for (uint32_t i = 0; i < count; ++i) {
            words[i] = bytes.data[i];
        }
        return RegisterFileResult::eOK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Bytes past the arrays are bytes the file cannot hold.
        const uint64_t at = uint64_t{address} + i;
        if (at >= kRegisterFileBytes || !bytes.present[at]) {
            count = i;
            return RegisterFileResult::eFORMAT;
        }
        words[i] = bytes.data[at];
    }
    return RegisterFileResult::eOK;
}

RegisterFileResult saveRegisterFile(const char* file, uint32_t address, uint32_t count, const uint32_t* words) {
    if (uint64_t{address} + count > kRegisterFileBytes) {
        return RegisterFileResult::eOUT_OF_RANGE;
    }
    std::vector<uint8_t> image(address + count, 0xFF);
    FileBytes existing;
    if (readFileBytes(file, existing) == RegisterFileResult::eOK) {
        const uint32_t held = presentPrefix(existing);
        if (held > image.size()) {
            image.resize(held);
        }
        std::copy(existing.data.begin(), existing.data.begin() + held, image.begin());
    }
    for (uint32_t i = 0; i < count; ++i) {
        image[address + i] = static_cast<uint8_t>(words[i]);
    }

    std::string text;
    text.reserve((image.size() / 16 + 2) * 45);
    for (size_t at = 0; at < image.size(); at += 16) {
        const size_t n = image.size() - at < 16 ? image.size() - at : 16;
        appendHexDataRecord(text, static_cast<uint16_t>(at), image.data() + at, n);
    }
    appendHexEndRecord(text);
    try {
        platform::replaceFile(file != nullptr ? file : "", text);
    } catch (const std::system_error&) {
        return RegisterFileResult::eCANNOT_CREATE;
    }
    return RegisterFileResult::eOK;
}

}  // namespace datalib
