// The library's version text, which no export hands out.

#include <gtest/gtest.h>

#include "qzx/QZXVersion.h"

TEST(QzxVersion, TextOfTheLibrary) { EXPECT_EQ(qzx2wq::Version::Get(), "3.17.0.3"); }
