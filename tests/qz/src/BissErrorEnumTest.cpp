// Result codes of the older library: one row per code, in code order, with its name.

#include <gtest/gtest.h>

#include <iterator>

#include "qz/src/BissErrorEnum.h"

namespace {

TEST(BissErrorEnum, TableHoldsEveryCodeOnceInOrder) {
    ASSERT_EQ(std::size(kBissErrors), 24u);
    for (uint32_t i = 0; i < std::size(kBissErrors); ++i) {
        EXPECT_EQ(kBissErrors[i].code, i);
        EXPECT_FALSE(kBissErrors[i].name.empty());
    }
}

TEST(BissErrorEnum, NamesByCode) {
    static_assert(bissErrorName(eBISS_OK) == "eBISS_OK");
    EXPECT_EQ(bissErrorName(4), "eBISS_INVALID_INTERFACE");
    EXPECT_EQ(bissErrorName(18), "eBISS_USBIO_WARNING");
    EXPECT_EQ(bissErrorName(23), "eBISS_EDS_CHECKSUM");
    EXPECT_TRUE(bissErrorName(24).empty());
}

}  // namespace
