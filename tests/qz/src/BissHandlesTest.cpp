// The handle functions of the older library: the 256-slot table, argument checks, the
// slave count that follows the frame lengths, and the second layer's code mapping.

#include <gtest/gtest.h>

#include <vector>

#include "qz/src/BissClass.h"
#include "qz/src/BissHandles.h"

namespace {

// The table is the process's own: each test runs in a process of its own (one CTest case per
// test) and so starts with no handle issued.
class Handles : public testing::Test {
protected:
    uint32_t open() {
        uint32_t h = 0;
        EXPECT_EQ(BISSM_Open(&h), eBISS_OK);
        opened.push_back(h);
        return h;
    }
    void TearDown() override {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
            BISSM_Close(*it);
        }
    }
    std::vector<uint32_t> opened;
};

TEST_F(Handles, FreedSlotsBelowTheHighestAreNotReused) {
    EXPECT_EQ(open(), 1u);
    EXPECT_EQ(open(), 2u);
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(BISSM_Close(2), eBISS_OK);
    EXPECT_EQ(open(), 4u);
    EXPECT_EQ(BISSM_Close(4), eBISS_OK);
    EXPECT_EQ(BISSM_Close(3), eBISS_OK);
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(BISSM_Close(2), eBISS_INVALID_HANDLE);  // closed already
}

TEST_F(Handles, AllSlotsIssuedGives1WithoutOverrunningTheTable) {
    for (uint32_t i = 1; i <= 256; ++i) {
        ASSERT_EQ(open(), i);
    }
    uint32_t h = 77;
    EXPECT_EQ(BISSM_Open(&h), eBISS_INVALID_HANDLE);
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(BISSM_Close(256), eBISS_OK);
    opened.pop_back();
    EXPECT_EQ(open(), 256u);
}

TEST_F(Handles, ArgumentChecks) {
    EXPECT_EQ(BISSM_SetInterface(9, 7, ""), eBISS_INVALID_INTERFACE);  // before the handle
    EXPECT_EQ(BISSM_SetInterface(9, 0, ""), eBISS_INVALID_HANDLE);
    EXPECT_EQ(BISSM_SetInterface(0, 0, ""), eBISS_INVALID_HANDLE);
    EXPECT_EQ(BISSM_SetInterface(257, 0, ""), eBISS_INVALID_HANDLE);
    uint32_t v = 9;
    EXPECT_EQ(BISSM_GetInterface(9, &v), eBISS_INVALID_HANDLE);
    EXPECT_EQ(v, 0u);
    v = 9;
    EXPECT_EQ(BISSM_GetComParam(9, 3, &v), eBISS_INVALID_HANDLE);
    EXPECT_EQ(v, 0u);

    const uint32_t h = open();
    v = 9;
    EXPECT_EQ(BISSM_GetComParam(h, 18, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(BISSM_SetComParam(h, 0, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_SetComParam(h, 18, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_SetComParam(h, 2, 3), eBISS_INVALID_VALUE);
    EXPECT_EQ(BISSM_SetComParam(h, 2, 2), eBISS_OK);
    EXPECT_EQ(BISSM_GetComParam(h, 2, &v), eBISS_OK);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(BISSM_SetFrameParam(h, 8, 0, 1), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_SetFrameParam(h, 0, 8, 1), eBISS_INVALID_INDEX);
    v = 9;
    EXPECT_EQ(BISSM_GetFrameParam(h, 0, 8, &v), eBISS_INVALID_INDEX);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(BISSM_GetInterface(h, &v), eBISS_OK);
    EXPECT_EQ(v, 0u);
}

TEST_F(Handles, SlaveCountFollowsTheHighestFrameLength) {
    const uint32_t h = open();
    ASSERT_EQ(BISSM_SetFrameParam(h, 0, 0, 26), eBISS_OK);
    ASSERT_EQ(BISSM_SetFrameParam(h, 1, 0, 13), eBISS_OK);
    const BissClass& master = *bissm::pGetObject(h);
    ASSERT_EQ(BISSM_SetFrameParam(h, 2, 0, 20), eBISS_OK);
    EXPECT_EQ(master.ulGetSlaveCount(), 3u);
    uint32_t length = 0;
    EXPECT_EQ(BISSM_GetFrameParam(h, 2, 0, &length), eBISS_OK);
    EXPECT_EQ(length, 20u);
    ASSERT_EQ(BISSM_SetFrameParam(h, 2, 0, 0), eBISS_OK);
    EXPECT_EQ(master.ulGetSlaveCount(), 2u);
    ASSERT_EQ(BISSM_SetFrameParam(h, 1, 0, 0), eBISS_OK);
    ASSERT_EQ(BISSM_SetFrameParam(h, 0, 0, 0), eBISS_OK);
    EXPECT_EQ(master.ulGetSlaveCount(), 1u);  // the last count stays
    EXPECT_EQ(bissm::pGetObject(h + 1), nullptr);
    // More contents than records the library makes room for: refused, nothing changed.
    EXPECT_EQ(BISSM_SetFrameParam(h, 0, 3, 65), eBISS_INVALID_VALUE);
    EXPECT_EQ(BISSM_SetFrameParam(h, 0, 3, 64), eBISS_OK);
}

TEST(HandleLibrary, DllVersionWithoutHandleAndTheLoaderThatDoesNothing) {
    uint32_t version[2] = {0, 0};
    EXPECT_EQ(BISSM_GetDLLVersion(version), eBISS_OK);
    EXPECT_EQ(version[0], 4u);
    EXPECT_EQ(version[1], 5u);
    version[0] = version[1] = 0;
    EXPECT_EQ(BISSM2_GetDLLVersion(version), eBISS_OK);
    EXPECT_EQ(version[1], 5u);
    EXPECT_EQ(BISSM_LoadEdsImage(0, "none.hex"), eBISS_OK);
}

TEST(HandleLibrary, CodeMappingOfTheSecondLayer) {
    const uint32_t expected[] = {0, 1, 3, 3, 2, 7, 7, 7, 12, 12, 12, 12, 4, 9, 10, 11, 12, 12, 12, 12, 12, 12, 12, 12};
    for (uint32_t code = 0; code < std::size(expected); ++code) {
        EXPECT_EQ(bissm::eMapErrorCode(code), expected[code]) << code;
    }
    EXPECT_EQ(bissm::eMapErrorCode(0xFFFFFFFF), 12u);
}

TEST_F(Handles, SecondLayerOpenWithAFailingInterfaceKeepsTheHandle) {
    uint32_t h = 0;
    // No parallel-port driver is found here: the interface's code, mapped.
    const uint32_t result = BISSM2_Open(1, "378", 0, 0, &h);
    opened.push_back(h);
    EXPECT_EQ(h, 1u);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(result, bissm::eMapErrorCode(BISSM_SetInterface(h, 1, "378")));
    uint32_t v = 9;
    EXPECT_EQ(BISSM_GetInterface(h, &v), eBISS_OK);  // still open
    EXPECT_EQ(BISSM2_Close(99), 1u);
}

}  // namespace
