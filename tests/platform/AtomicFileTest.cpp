/*
 * Checks that a file is replaced as a whole or not at all, through platform::replaceFile in one
 * call and through AtomicFile with write and commit. The tests work in a temporary folder and
 * compare both the target's contents and the folder's entries, so a leftover temporary file counts
 * as a failure. errorOf turns a thrown system_error into its number.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"

namespace {

using qzx_test::readFile;
using qzx_test::TempFolder;
using qzx_test::writeFile;

// 0 stands for "no exception", so a caller can compare with an errno value directly. Exceptions
// other than system_error pass through.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

TEST(AtomicFile, CreatesAndReplacesFilesLeavingNoTemporaryBehind) {
    TempFolder folder;
    const std::string target = folder.file("image.hex");
    platform::replaceFile(target, "first\r\n");
    EXPECT_EQ(readFile(target), "first\r\n");
    platform::replaceFile(target, "");
    EXPECT_EQ(readFile(target), "");
    platform::replaceFile(target, std::string(100000, 'x'));
    EXPECT_EQ(readFile(target), std::string(100000, 'x'));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"image.hex"});
}

TEST(AtomicFile, NothingChangesUntilCommitAndAnUncommittedFileIsDropped) {
    TempFolder folder;
    const std::string target = folder.file("params.hex");
    writeFile(target, "old contents");
    {
        // The block ends without commit, so the destructor has to remove the temporary file and
        // leave the target alone.
        platform::AtomicFile file(target);
        file.write("new ");
        file.write("contents");
        EXPECT_EQ(readFile(target), "old contents");
        EXPECT_EQ(folder.entries().size(), 2u);  // the target and the temporary file beside it
    }
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"params.hex"});

    platform::AtomicFile file(target);
    file.write("new contents");
    file.commit();
    EXPECT_EQ(readFile(target), "new contents");
    EXPECT_NE(errorOf([&] { file.write("more"); }), 0);  // a committed file takes no more data
    EXPECT_EQ(readFile(target), "new contents");
}

TEST(AtomicFile, KeepsPermissionsOfAnExistingFileAndFollowsSymbolicLinks) {
    TempFolder folder;
    const std::string target = folder.file("real.hex");
    writeFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = folder.file("link.hex");
    // The link's relative target is resolved from the folder that holds the link, not from the
    // working directory.
    std::filesystem::create_symlink("real.hex", link);

    platform::replaceFile(link, "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves just the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"link.hex", "real.hex"}));
}

TEST(AtomicFile, ReportsPathsThatCannotBeWritten) {
    TempFolder folder;
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {folder.file("missing-folder/file.hex"), ENOENT},
        {"", ENOENT},
        {folder.path().string(), EISDIR},
        {folder.file("sub/"), EISDIR},
    };
    for (const Case& c : cases) {
        try {
            platform::replaceFile(c.path, "data");
            ADD_FAILURE() << c.path << " was written";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.path;
            // The message must quote the path as it was passed in; for the empty path that means
            // two quotes side by side.
            EXPECT_NE(std::string(e.what()).find("'" + c.path + "'"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(AtomicFile, WriteBeyondTheFileSizeLimitLeavesTheOldFileByteForByte) {
    TempFolder folder;
    const std::string target = folder.file("params.hex");
    const std::string old = "old file\r\n:00000001FF\r\n";
    writeFile(target, old);

    // The body runs in a forked child, where a failed expectation would not reach this process, so
    // it reports through its exit status: 0 for EFBIG, 1 for anything else. The 10000 bytes exceed
    // the limit of 4096, so the write fails partway. The parent checks the folder after the child
    // has ended.
    const int outcome = qzx_test::runWithFileSizeLimit(4096, [&] {
        const int error = errorOf([&] { platform::replaceFile(target, std::string(10000, 'n')); });
        return error == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0) << "the write did not fail with EFBIG";
    EXPECT_EQ(readFile(target), old);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"params.hex"});
}

}  // namespace
