// The BISS_* functions of the configuration and register files.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "biss/connection/BISS_2WQ_interface.h"
#include "biss/connection/Dispatch.h"
#include "biss/connection/ResultWord.h"
#include "files/ConfigXml.h"
#include "files/IntelHex.h"
#include "platform/AtomicFile.h"

namespace {

using biss_2wq::BissHandle;
using biss_2wq::dispatch;
using fileFormat::IntelHex;
using fileFormat::intelHex::DataBlocks;
using fileFormat::intelHex::IntelHexVariant;

using biss_2wq::textArgument;

// Replaces the file as a whole: a write that fails keeps the old one.
void writeWholeFile(const std::string& name, const std::string& text) {
    std::optional<platform::AtomicFile> file;
    try {
        file.emplace(name);
    } catch (const std::system_error&) {
        throw qarn::InvalidFile("Can't open file: " + name);
    }
    try {
        file->write(text);
        file->commit();
    } catch (const std::system_error&) {
        throw qarn::InvalidFile("Can't write file: " + name);
    }
}

std::ifstream openForReading(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) {
        throw qarn::InvalidFile("Can't open file: " + name);
    }
    return in;
}

std::string readWholeFile(const std::string& name) {
    std::ifstream in = openForReading(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr uint32_t kRegisterRecordLength = 16;

// data[i] := the byte at address + i, 0 where no block holds one (also past 0xFFFFFFFF).
void copyOut(const DataBlocks& blocks, uint32_t address, uint32_t count, uint32_t* data) {
    std::fill_n(data, count, 0u);
    const uint64_t first = address;
    const uint64_t end = first + count;
    for (const auto& [start, bytes] : blocks) {
        const uint64_t from = std::max<uint64_t>(start, first);
        const uint64_t to = std::min<uint64_t>(start + uint64_t{bytes.size()}, end);
        for (uint64_t at = from; at < to; ++at) {
            data[at - first] = bytes[static_cast<size_t>(at - start)];
        }
    }
}

}  // namespace

extern "C" {

int BISS_SaveDLLConfig(uint32_t handle, const char* file) {
    return dispatch(handle, [name = textArgument(file)](const BissHandle& h) {
        writeWholeFile(name, biss_lib::saveConfigToXmlString(h));
    });
}

int BISS_LoadDLLConfig(uint32_t handle, const char* file) {
    return dispatch(handle, [name = textArgument(file)](BissHandle& h) {
        biss_lib::loadConfigFromXmlString(readWholeFile(name), h);
    });
}

int BISS_SaveRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, const uint32_t* data) {
    return dispatch(handle, [name = textArgument(file), address, count, data](const BissHandle&) {
        std::vector<uint8_t> bytes(count);
        if (count != 0) {
            const uint32_t* const words = &biss_2wq::resultWord(data);
            std::transform(words, words + count, bytes.begin(), [](uint32_t word) { return static_cast<uint8_t>(word); });
        }
        const IntelHex image(DataBlocks{{address, std::move(bytes)}}, IntelHexVariant::I32HEX, kRegisterRecordLength);
        writeWholeFile(name, to_string(image));
    });
}

int BISS_LoadRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, uint32_t* data) {
    return dispatch(handle, [name = textArgument(file), address, count, data](const BissHandle&) {
        uint32_t* const words = count != 0 ? &biss_2wq::resultWord(data) : data;
        IntelHex image;
        {
            std::ifstream in = openForReading(name);
            in >> image;
        }
        copyOut(image.getData(), address, count, words);
    });
}

}  // extern "C"
