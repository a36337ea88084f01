#pragma once
// Running the independent readers and writers of the file tests.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace qzx_test {

// Standard output of a command built by the tests from fixed parts and temporary paths.
inline std::string outputOf(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return "";
    }
    std::string output;
    std::array<char, 4096> chunk{};
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0;) {
        output.append(chunk.data(), got);
    }
    return output;
}

inline std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

}  // namespace qzx_test
