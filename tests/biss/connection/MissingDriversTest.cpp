// Interface selection where the drivers are not what they should be: no FTDI D2XX library on
// the search path, and a libusb of another major version.

#include <gtest/gtest.h>

#include "ConnectionFixture.h"

namespace {

using namespace connection_test;

class MissingDrivers : public ConnectionTest {
protected:
    uint32_t interfaceOf(uint32_t handle) {
        uint32_t type = 0xDEAD;
        EXPECT_EQ(BISS_GetInterface(handle, &type), 0);
        return type;
    }
};

TEST_F(MissingDrivers, NoD2xxLibraryIsADriverNotFound) {
    const uint32_t h = openConnection();
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 2);
    EXPECT_EQ(status().details, "");
    EXPECT_EQ(interfaceOf(h), 0u);
}

// Reported with code 0 the failed selection would pass for a success.
TEST_F(MissingDrivers, AnUnsupportedLibusbIsAnInterfaceNotFoundWithItsText) {
    const uint32_t h = openConnection();
    for (const uint32_t type : {5u, 6u}) {
        EXPECT_EQ(BISS_SetInterface(h, type, ""), 3) << type;
        EXPECT_EQ(status().details, "libusb version not supported");
        EXPECT_EQ(interfaceOf(h), 0u);
        uint32_t version = 0xDEAD;
        uint32_t revision = 0xDEAD;
        BISS_GetComParam(h, eBISS_MASTER_VERSION, &version);
        BISS_GetComParam(h, eBISS_MASTER_REVISION, &revision);
        EXPECT_EQ(version, 0u);
        EXPECT_EQ(revision, 0u);
        EXPECT_EQ(Snapshot::of(h), Snapshot::of(openConnection()));
    }
}

}  // namespace
