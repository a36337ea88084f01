#include "foundation/DynamicLibraryPaths.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(DynamicLibrary, LoadsResolvesAndReportsMissingFilesAndSymbols) {
    platform::DynamicLibrary libc;
    ASSERT_TRUE(libc.open("libc.so.6"));
    EXPECT_NE(libc.symbol("strlen"), nullptr);
    EXPECT_EQ(libc.symbol("no_such_symbol_here"), nullptr);

    platform::DynamicLibrary moved(std::move(libc));
    EXPECT_FALSE(libc.isOpen());
    EXPECT_TRUE(moved.isOpen());

    platform::DynamicLibrary absent;
    EXPECT_FALSE(absent.open("libno-such-library-anywhere.so"));
    EXPECT_EQ(absent.symbol("strlen"), nullptr);
}

TEST(DynamicLibrary, KeptLibrariesOutliveEveryOtherHandle) {
    EXPECT_FALSE(platform::keepLoaded("libno-such-library-anywhere.so"));
    ASSERT_TRUE(platform::keepLoaded("libutil.so.1"));
    EXPECT_TRUE(platform::keepLoaded("libutil.so.1"));
    {
        platform::DynamicLibrary other;
        ASSERT_TRUE(other.open("libutil.so.1"));
    }
    // With RTLD_NOLOAD dlopen loads nothing and succeeds only for a library still resident, so a
    // non-null result shows that closing the other handle did not unload it. Success adds a
    // reference, hence the dlclose.
    void* const still = dlopen("libutil.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still != nullptr) {
        dlclose(still);
    }
}

TEST(DynamicLibrary, OwnModulePathIsAbsoluteFile) {
    const std::string path = platform::ownModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
}

TEST(Clock, SleepAdvancesTheMillisecondClock) {
    const auto before = platform::clockMilliseconds();
    platform::sleepMilliseconds(20);
    EXPECT_GE(platform::clockMilliseconds() - before, 20u);
}

TEST(Clock, CoarseClockFollowsTheFineOne) {
    const auto coarse = platform::coarseClockMilliseconds();
    const auto fine = platform::clockMilliseconds();
    platform::sleepMilliseconds(50);
    const auto coarseGone = platform::coarseClockMilliseconds() - coarse;
    // The 10 ms tolerance is added, not subtracted, because the difference is unsigned and would
    // wrap below zero.
    EXPECT_GE(coarseGone + 10, 50u);
    EXPECT_LE(coarseGone, platform::clockMilliseconds() - fine + 10);
}

TEST(Clock, RecordedSleepsTakeThePausesAndTheRealOnesComeBack) {
    {
        platform::RecordedSleeps outer;
        const auto before = platform::clockMilliseconds();
        platform::sleepMilliseconds(500);
        {
            platform::RecordedSleeps inner;
            platform::sleepMilliseconds(200);
            platform::sleepMilliseconds(200);
            EXPECT_EQ(inner.count(200), 2u);
        }
        platform::sleepMilliseconds(7);
        // The four pauses ask for 907 ms together, so staying under 200 shows that none was really
        // slept.
        EXPECT_LT(platform::clockMilliseconds() - before, 200u);
        EXPECT_EQ(outer.pauses(), (std::vector<uint32_t>{500, 7}));
    }
    const auto before = platform::clockMilliseconds();
    platform::sleepMilliseconds(20);
    EXPECT_GE(platform::clockMilliseconds() - before, 20u);
}
