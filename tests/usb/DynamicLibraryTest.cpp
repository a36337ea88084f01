// Run-time library loading: the failure family and the folders searched.

#include "foundation/DynamicLibraryException.h"
#include "foundation/DynamicLibraryPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

namespace {

using ::testing::ElementsAre;

TEST(DynamicLibraryException, MessagesNameTheFileOrSymbol) {
    const dynamic_library::LibraryFileNotFoundException file("libfoo.so");
    EXPECT_STREQ(file.what(), "Unable to open dynamic library file: libfoo.so");
    const dynamic_library::UnableToLoadSymbolException symbol("libusb_init");
    EXPECT_STREQ(symbol.what(), "Unable to load dynamic library symbol: libusb_init");

    try {
        throw dynamic_library::LibraryFileNotFoundException("/opt/lib/a.so");
    } catch (const dynamic_library::LibraryNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Unable to open dynamic library file: /opt/lib/a.so");
    }
    static_assert(std::is_base_of_v<dynamic_library::Exception, dynamic_library::LibraryNotFoundException>);
    static_assert(std::is_base_of_v<dynamic_library::Exception, dynamic_library::UnableToLoadSymbolException>);
    static_assert(!std::is_base_of_v<dynamic_library::LibraryNotFoundException,
                                     dynamic_library::UnableToLoadSymbolException>);
    static_assert(std::is_base_of_v<std::exception, dynamic_library::Exception>);
    static_assert(std::has_virtual_destructor_v<dynamic_library::Exception>);
}

TEST(DynamicLibraryPaths, SystemSearchThenTheFolderOfThisModule) {
    const auto& paths = dynamic_library::defaultLibraryDirectoryPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "");
    // The code is linked into this test program, so its own folder is the program's.
    const auto program = std::filesystem::canonical("/proc/self/exe").parent_path();
    EXPECT_TRUE(std::filesystem::equivalent(paths[1], program)) << paths[1];
    // Built once: a second call hands out the same list, still two entries.
    EXPECT_EQ(&dynamic_library::defaultLibraryDirectoryPaths(), &paths);
    EXPECT_EQ(dynamic_library::defaultLibraryDirectoryPaths().size(), 2u);
}

TEST(DynamicLibraryPaths, FolderIsCutBeforeTheLastSlash) {
    EXPECT_EQ(dynamic_library::directoryOfModulePath("/opt/tools/bin/lib.so"), "/opt/tools/bin");
    EXPECT_EQ(dynamic_library::directoryOfModulePath("lib.so"), "lib.so");
    EXPECT_EQ(dynamic_library::directoryOfModulePath(""), "");
    EXPECT_EQ(dynamic_library::directoryOfModulePath("/a/b/"), "/a/b");
    EXPECT_EQ(dynamic_library::joinLibraryPath("", "libusb-1.0.so.0"), "libusb-1.0.so.0");
    EXPECT_EQ(dynamic_library::joinLibraryPath("/opt/lib", "libusb-1.0.so.0"),
              "/opt/lib/libusb-1.0.so.0");
}

}  // namespace
