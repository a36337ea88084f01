// Without any libftd2xx.so on the search path.

#include "foundation/DynamicLibraryException.h"
#include "usb/Ftdi.h"
#include "usb/FtdiMPSSE.h"

#include <gtest/gtest.h>

namespace {

TEST(FtdiLibraryAbsent, BindingNamesTheFileItTried) {
    try {
        // Construction alone must load the library, since nothing is called on the object
        // afterwards; any other exception type would escape the catch.
        Ftdi ftdi;
        FAIL() << "loaded a library that is not there";
    } catch (const dynamic_library::LibraryFileNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Unable to open dynamic library file: libftd2xx.so");
    }
}

TEST(FtdiLibraryAbsent, EngineFailsWithTheLoadingError) {
    EXPECT_THROW(usb::FtdiMPSSE engine, dynamic_library::LibraryNotFoundException);
    // The static version query throws nothing without the library and yields a dash.
    EXPECT_EQ(usb::FtdiMPSSE::getDriverVersionString(), "-");
}

}  // namespace
