// Finding and loading libusb: the candidate files, and the failures when a file or a
// function is missing or libusb refuses a context.
#include "foundation/DynamicLibraryException.h"
#include "foundation/DynamicLibraryPaths.h"
#include "tests/foundation/ExceptionMessage.h"
#include "platform/DynamicLibrary.h"
#include "usb/AsyncTransfer.h"
#include "usb/LibUsb.h"
#include "usb/LibUsbImp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Folders of the stand-in libraries, each holding its own libusb-1.0.so.0.
const std::string kIncompleteLibUsbFolder = QZX_INCOMPLETE_LIBUSB_DIR;
const std::string kRefusingLibUsbFolder = QZX_REFUSING_LIBUSB_DIR;
const std::string kRecordingLibUsbFolder = QZX_RECORDING_LIBUSB_DIR;

using qzx_test::messageOf;

// Folders form the outer order and names the inner one: two folders with two names give four
// paths, both names of the first folder coming before the second folder.
TEST(LibUsbLoading, CandidatesAreEveryNameInEveryFolderInOrder) {
    EXPECT_EQ(usb::LibUsb::getSharedLibraryPaths({"", "/opt/qzx/lib"}),
              (std::vector<std::string>{"libusb-1.0.so.0", "libusb-1.0.so", "/opt/qzx/lib/libusb-1.0.so.0",
                                        "/opt/qzx/lib/libusb-1.0.so"}));

    // By default: the system's own search, then the folder of the module holding the binding.
    ASSERT_EQ(dynamic_library::defaultLibraryDirectoryPaths().size(), 2u);
    const std::string ownFolder = dynamic_library::defaultLibraryDirectoryPaths()[1];
    // With an empty folder the expected paths below would point at the root directory.
    ASSERT_FALSE(ownFolder.empty());
    EXPECT_EQ(usb::LibUsb::getSharedLibraryPaths(),
              (std::vector<std::string>{"libusb-1.0.so.0", "libusb-1.0.so", ownFolder + "/libusb-1.0.so.0",
                                        ownFolder + "/libusb-1.0.so"}));
    // The process-wide object must search the same default paths in the same order.
    EXPECT_EQ(usb::LibUsb::libUSBImp->candidatePaths(), usb::LibUsb::getSharedLibraryPaths());
}

class LibUsbMissingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from removing each other's
        // folder. The folder itself exists but stays empty, so the missing piece is the library
        // file.
        folder_ = ::testing::TempDir() + "qzx-libusb-absent-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
};

TEST_F(LibUsbMissingFolder, FirstUseNamesTheFirstCandidateAndLaterUsesTryAgain) {
    // With true, loading waits for the first use, so this constructor succeeds although no
    // candidate exists. The error appears when usb::LibUsb needs its context.
    usb::LibUsbImp imp(usb::LibUsb::getSharedLibraryPaths({folder_}), true);
    const std::string expected = "Unable to open dynamic library file: " + folder_ + "/libusb-1.0.so.0";

    EXPECT_EQ(messageOf<dynamic_library::LibraryFileNotFoundException>([&imp]() { usb::LibUsb lib(imp); }),
              expected);
    // Still missing on the next use; and the class family lets a caller catch it broadly.
    EXPECT_EQ(messageOf<dynamic_library::LibraryNotFoundException>([&imp]() { imp.get_version(); }), expected);
}

TEST_F(LibUsbMissingFolder, LoadingAtOnceFailsInTheConstructor) {
    // With false the same paths are tried inside the constructor, and the message is the same as
    // for a late load.
    EXPECT_EQ(messageOf<dynamic_library::LibraryFileNotFoundException>(
                  [this]() { usb::LibUsbImp imp(usb::LibUsb::getSharedLibraryPaths({folder_}), false); }),
              "Unable to open dynamic library file: " + folder_ + "/libusb-1.0.so.0");
}

TEST(LibUsbLoading, AMissingFunctionNamesItsLibusbSymbol) {
    usb::LibUsbImp imp(usb::LibUsb::getSharedLibraryPaths({kIncompleteLibUsbFolder}), true);
    // Succeeds because this library can still create a context; a missing function matters when it
    // is first called.
    usb::LibUsb lib(imp);
    unsigned char ports[7] = {};
    // The null device never reaches libusb, since the symbol lookup fails before the call.
    const auto getPortNumbers = [&lib, &ports]() { lib.get_port_numbers(nullptr, ports, 7); };

    EXPECT_EQ(messageOf<dynamic_library::UnableToLoadSymbolException>(getPortNumbers),
              "Unable to load dynamic library symbol: libusb_get_port_numbers");
    // The slot stays empty: the next call looks again and fails the same way.
    EXPECT_EQ(messageOf<dynamic_library::Exception>(getPortNumbers),
              "Unable to load dynamic library symbol: libusb_get_port_numbers");
}

TEST(LibUsbLoading, ARefusedContextIsALibusbInitError) {
    // Here the library and its functions load, and it is the context creation that fails, hence a
    // plain runtime_error and not one of the dynamic library exceptions.
    usb::LibUsbImp imp(usb::LibUsb::getSharedLibraryPaths({kRefusingLibUsbFolder}), true);
    EXPECT_EQ(messageOf<std::runtime_error>([&imp]() { usb::LibUsb lib(imp); }), "libusb_init error");
}

TEST(LibUsbLoading, TheProcessWideObjectLoadsTheSystemLibusb) {
    usb::LibUsb lib;
    // Has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(lib.get_version(), nullptr);
    EXPECT_EQ(lib.get_version()->major, 1);
    EXPECT_STREQ(lib.strerror(usb::LIBUSB_ERROR_TIMEOUT), "Operation timed out");
}

// The event thread's time-out is a count of microseconds: 0 s and the count, truncated,
// as libusb_handle_events_timeout_completed receives it.
TEST(LibUsbLoading, EventThreadWaitsTheTruncatedMicrosecondsPerCall) {
    const std::string file = kRecordingLibUsbFolder + "/libusb-1.0.so.0";
    usb::LibUsbImp imp({file}, true);
    // A second open of the same file yields the library already loaded in the process, so the
    // recorder reads the values that calls through imp leave there.
    platform::DynamicLibrary recorder;
    ASSERT_TRUE(recorder.open(file));
    using Recorded = int (*)(long*, long*);
    const auto recorded = reinterpret_cast<Recorded>(recorder.symbol("fake_libusb_recorded_timeout"));
    ASSERT_NE(recorded, nullptr);

    struct Case {
        double timeoutUs;
        long seconds;
        long microseconds;
    };
    // 999.9 becomes 999, not 1000, and 0.0 is passed on as a zero wait. 2500000 is split into 2 s
    // and 500000 microseconds, which keeps the microseconds below one second.
    for (const Case c : {Case{500.0, 0, 500}, Case{999.9, 0, 999}, Case{0.0, 0, 0}, Case{2500000.0, 2, 500000}}) {
        SCOPED_TRACE(c.timeoutUs);
        usb::LibUsbImp::async_interrupt_transfer_data record;
        record.length = 64;  // nothing received: the loop runs until stopped
        std::atomic<bool> stop{false};
        long seconds = -1;
        long microseconds = -1;
        // The return value is a running call count that carries over from case to case, so each
        // case compares with its own starting point.
        const int before = recorded(&seconds, &microseconds);
        // The thread works on imp, record and stop through pointers, so it must be joined before
        // they go out of scope. No ASSERT may stand between here and the join: returning early
        // would destroy a joinable thread and terminate the process.
        std::thread events(usb::handle_events_timeout_completed_thread_func, &imp, &record, nullptr, &stop,
                           c.timeoutUs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits for the first recorded call. After 5 s it gives up, and the count check below
        // reports the failure.
        while (recorded(&seconds, &microseconds) == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Must precede the join, as the loop ends on this flag.
        stop = true;
        events.join();
        // Reading again after the join fetches values that no further call of this thread can
        // change.
        EXPECT_GT(recorded(&seconds, &microseconds), before);
        EXPECT_EQ(std::make_pair(seconds, microseconds), std::make_pair(c.seconds, c.microseconds));
    }
}

}  // namespace
