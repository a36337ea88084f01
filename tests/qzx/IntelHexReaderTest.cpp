// Every kind of file the QZX layer writes, read back by Debian's python3-intelhex.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qzx/QZXdata/QZXDataClass.h"
#include "qzx/datalib/RegisterFile.h"
#include "tests/platform/TempFolder.h"

namespace {

// Debian's own interpreter, which the python3-intelhex package serves; not whatever python3 the
// PATH finds first.
constexpr const char* kPython = "/usr/bin/python3";

// Two upper-case digits per byte with no separator, so {0x0A, 0xB1} gives "0AB1". The results are
// compared with the reader's output as plain strings, so case and spacing must match what the
// script prints.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Runs the reader on the files; its output, or "exit N" when it fails.
std::string readWithIntelHex(const std::vector<std::string>& files) {
    int out[2];
    if (::pipe(out) != 0) {
        return "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe. Its standard error is not
    // redirected, so a Python traceback does not end up in the returned text.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {kPython, QZX_INTELHEX_SCRIPT};
    args.insert(args.end(), files.begin(), files.end());
    // argv holds pointers into the strings of args, so args must be complete before this loop and
    // stay unchanged until the spawn. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // A plain environment: nothing of another interpreter's set-up reaches Debian's.
    char path[] = "PATH=/usr/bin:/bin";
    char locale[] = "LC_ALL=C.UTF-8";
    char* environment[] = {path, locale, nullptr};
    // posix_spawn takes the path as it stands, without a PATH search, and returns the error number
    // itself, with 0 for success.
    const int spawned = ::posix_spawn(&child, kPython, &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    // The parent's own write end has to be closed before this loop. While it is open, read would
    // block after the child's exit instead of returning 0 at end of file.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // Checked after both pipe ends are closed, so a failed spawn leaks no descriptor. There is no
    // child to wait for in that case.
    if (spawned != 0) {
        return "spawn failed";
    }
    // The wait comes after the pipe is drained. A child with more output than the pipe holds would
    // block in its write, and waiting for it first would hang.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return output + "exit " + std::to_string(WEXITSTATUS(status));
    }
    return output;
}

// The bytes a parameter file holds: the image's low bytes, then the configuration record.
std::vector<uint8_t> paramFileBytes(const QZXDataClass& data) {
    // Values are cut to their low byte, as in the saved file: 0x10008 becomes 08.
    std::vector<uint8_t> bytes;
    for (uint32_t e = 0; e < QZXDataClass::kRamEntries; ++e) {
        uint32_t value = 0;
        data.eGetRamValue(e, &value);
        bytes.push_back(static_cast<uint8_t>(value));
    }
    for (uint32_t i = 0; i < QZXDataClass::kCfgValues; ++i) {
        uint32_t value = 0;
        data.eGetCfgValue(i, &value);
        bytes.push_back(static_cast<uint8_t>(value));
    }
    // Internal values 0 to 2 close the record. With 2048 entries and 13 configuration values that
    // makes 2064 bytes, hence the last address 2063 in the expected lines.
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t value = 0;
        data.eGetInternalValue(i, &value);
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

TEST(IntelHexReader, ReadsEveryFileTheQzxLayerWrites) {
    qzx_test::TempFolder folder;
    std::map<std::string, std::string> expected;  // file name -> reader line after the name

    QZXDataClass fresh;
    ASSERT_EQ(fresh.eSaveParam(folder.file("fresh-params.hex").c_str()), eQZX_OK);
    expected["fresh-params.hex"] = "0 2063 " + hexOf(paramFileBytes(fresh));

    QZXDataClass patterned;
    for (uint32_t e = 0; e < QZXDataClass::kRamEntries; ++e) {
        // The low byte is e + 7 modulo 256: entry 1 holds 0x10008 and must be saved as 08.
        ASSERT_EQ(patterned.eSetRamValue(e, e * 0x10001u + 7), eQZX_OK);  // most entries above 0xFF
    }
    for (uint32_t i = 0; i < QZXDataClass::kCfgValues; ++i) {
        ASSERT_EQ(patterned.eSetCfgValue(i, 0x100 * i + 0x40 + i), eQZX_OK);
    }
    ASSERT_EQ(patterned.eSaveParam(folder.file("patterned-params.hex").c_str()), eQZX_OK);
    // Computed after all the setters, because eSetCfgValue can change internal values too, and
    // those are part of the record.
    expected["patterned-params.hex"] = "0 2063 " + hexOf(paramFileBytes(patterned));

    const std::string registers = folder.file("registers.hex");
    const uint32_t five[5] = {1, 2, 3, 4, 5};
    uint32_t count = 5;
    ASSERT_EQ(fresh.eSaveRegister(registers.c_str(), 20, &count, five), eQZX_OK);
    const std::string copy = folder.file("new-registers.hex");
    ASSERT_EQ(fresh.eSaveRegister(copy.c_str(), 20, &count, five), eQZX_OK);
    // A new file starts at address 0 whatever the start of the save: 20 filler bytes FF, then the
    // five values at 20 to 24.
    expected["new-registers.hex"] = "0 24 " + std::string(40, 'F') + "0102030405";
    const uint32_t two[2] = {0xA0, 0x1B1};
    count = 2;
    ASSERT_EQ(fresh.eSaveRegister(registers.c_str(), 0, &count, two), eQZX_OK);
    // The second save goes into the existing file: bytes 0 and 1 are replaced, the other 18 filler
    // bytes and the five old values stay. 0x1B1 is stored as B1.
    expected["registers.hex"] = "0 24 A0B1" + std::string(36, 'F') + "0102030405";

    std::vector<uint32_t> all(datalib::kRegisterFileBytes);
    std::vector<uint8_t> allBytes;
    for (uint32_t i = 0; i < all.size(); ++i) {
        all[i] = i * 31;
        allBytes.push_back(static_cast<uint8_t>(all[i]));
    }
    count = datalib::kRegisterFileBytes;
    ASSERT_EQ(fresh.eSaveRegister(folder.file("full-registers.hex").c_str(), 0, &count, all.data()), eQZX_OK);
    expected["full-registers.hex"] = "0 9999 " + hexOf(allBytes);

    count = 0;
    ASSERT_EQ(fresh.eSaveRegister(folder.file("no-registers.hex").c_str(), 0, &count, nullptr), eQZX_OK);
    expected["no-registers.hex"] = "empty";

    std::vector<std::string> files;
    for (const auto& [name, line] : expected) {
        files.push_back(folder.file(name));
    }
    // Catches a save that left an additional file in the folder as well as one that wrote none.
    ASSERT_EQ(folder.entries().size(), expected.size());

    std::istringstream output(readWithIntelHex(files));
    std::map<std::string, std::string> read;
    for (std::string line; std::getline(output, line);) {
        // Splits at the first space, so the rest keeps its own spaces: "registers.hex 0 24
        // A0B1..." gives the name and "0 24 A0B1...".
        const auto space = line.find(' ');
        read[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    for (const auto& [name, line] : expected) {
        EXPECT_EQ(read[name], line) << name;
    }
    // read[name] above inserts an empty text for a file the reader did not report, which fails
    // there. The size therefore differs here just when the output has lines for other names, such
    // as an error text.
    EXPECT_EQ(read.size(), expected.size()) << output.str();
}

}  // namespace
