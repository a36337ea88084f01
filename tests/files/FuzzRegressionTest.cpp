// Replays the fuzz targets' checks over their seeds and every input they once failed on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ConfigInput.h"
#include "fuzz/IntelHexInput.h"
#include "fuzz/ProfileInput.h"
#include "tests/platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs each fuzz check over the files of its folders, as ordinary tests. The folders are listed
// without their subfolders, each file is read whole, and its bytes go to the check as pointer and
// length. To add a regression, drop a file into the matching folder.
std::vector<fs::path> filesIn(const std::vector<std::string>& folders) {
    std::vector<fs::path> files;
    for (const std::string& folder : folders) {
        // A folder that does not exist is skipped.
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        }
    }
    return files;
}

template <typename Check>
void replay(const std::vector<std::string>& folders, Check check) {
    const std::vector<fs::path> files = filesIn(folders);
    // With wrong paths there would be no input, and the test would pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        // Names the input file in any failure reported inside the check.
        SCOPED_TRACE(file.string());
        const std::string input = qzx_test::readFile(file.string());
        check(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

const std::string kRoot = QZX_SOURCE_ROOT;

TEST(FuzzRegression, ProfileInputs) {
    const std::vector<std::string> folders = {kRoot + "/tests/files/fixtures", kRoot + "/tests/files/regressions/profile"};
    // Both checks see the same inputs.
    replay(folders, qzx_fuzz::checkProfileByProfileId);
    replay(folders, qzx_fuzz::checkProfileByDeviceId);
}

TEST(FuzzRegression, IntelHexInputs) {
    replay({kRoot + "/fuzz/seeds/intelhex", kRoot + "/tests/files/regressions/intelhex"}, qzx_fuzz::checkIntelHex);
}

TEST(FuzzRegression, ConfigInputs) {
    replay({kRoot + "/fuzz/seeds/config", kRoot + "/tests/files/regressions/config"}, qzx_fuzz::checkConfig);
}

}  // namespace
