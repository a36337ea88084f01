// The QZ_* exports of the shipped library without adapters: the handle table and the checks
// that run before a device is reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qz/QZinterface.h"

namespace {

// Handles this test opened, closed at its end, so that every test starts with none open.
class Handles {
public:
    ~Handles() {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            QZ_Close(*it);
        }
    }
    uint32_t add() {
        uint32_t h = 0;
        EXPECT_EQ(QZ_Open(&h), QZ_RESULT_OK);
        open.push_back(h);
        return h;
    }
    void closed(uint32_t h) { open.erase(std::remove(open.begin(), open.end(), h), open.end()); }

    std::vector<uint32_t> open;
};

TEST(QZHandles, NumbersGrowUntilTheHighestIsClosed) {
    Handles hs;
    EXPECT_EQ(hs.add(), 1u);
    EXPECT_EQ(hs.add(), 2u);
    EXPECT_EQ(hs.add(), 3u);
    EXPECT_EQ(QZ_Close(3), QZ_RESULT_OK);
    hs.closed(3);
    EXPECT_EQ(hs.add(), 3u);
    EXPECT_EQ(QZ_Close(2), QZ_RESULT_OK);
    hs.closed(2);
    EXPECT_EQ(hs.add(), 4u);
    for (const uint32_t bad : {0u, 257u, 2u}) {
        EXPECT_EQ(QZ_Close(bad), QZ_RESULT_HANDLE) << bad;
    }
}

TEST(QZHandles, AFullTableGivesThirteenWithNoHandleWritten) {
    Handles hs;
    for (uint32_t n = 1; n <= 256; ++n) {
        ASSERT_EQ(hs.add(), n);
    }
    uint32_t h = 77;
    EXPECT_EQ(QZ_Open(&h), QZ_RESULT_BISS);
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(QZ_Close(256), QZ_RESULT_OK);
    hs.closed(256);
    EXPECT_EQ(hs.add(), 256u);
}

TEST(QZChecks, TestsBeforeTheHandleInTheirOrder) {
    EXPECT_EQ(QZ_SetParam(5, 84, 0, 0), QZ_RESULT_INDEX);
    EXPECT_EQ(QZ_SetParam(5, 83, 0, 3), QZ_RESULT_INDEX);
    EXPECT_EQ(QZ_SetParam(5, 83, 0, 2), QZ_RESULT_HANDLE);
    uint32_t value = 9;
    EXPECT_EQ(QZ_GetParam(5, 84, &value), QZ_RESULT_INDEX);
    EXPECT_EQ(QZ_SetConfig(5, 10, 0), QZ_RESULT_INDEX);
    EXPECT_EQ(QZ_SetRegister(5, 0, 0, 3), QZ_RESULT_INDEX);
    EXPECT_EQ(QZ_SetInterface(5, 6, ""), QZ_RESULT_INTERFACE);
    EXPECT_EQ(QZ_SetInterface(5, 5, ""), QZ_RESULT_HANDLE);
    for (const uint32_t handle : {0u, 300u}) {
        value = 9;
        EXPECT_EQ(QZ_GetConfig(handle, 1, &value), QZ_RESULT_HANDLE);
        EXPECT_EQ(value, 0u);
        value = 9;
        EXPECT_EQ(QZ_GetInterface(handle, &value), QZ_RESULT_HANDLE);
        EXPECT_EQ(value, 0u);
    }
    Handles hs;
    const uint32_t h = hs.add();
    value = 9;
    EXPECT_EQ(QZ_GetConfig(h, 10, &value), QZ_RESULT_INDEX);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(QZ_GetConfig(h, 6, &value), QZ_RESULT_OK);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(QZ_SetInterface(h, 6, ""), QZ_RESULT_INTERFACE);
    // No adapter driver on the path: neither presence flag is set, and selecting fails.
    EXPECT_EQ(QZ_GetConfig(h, 1, &value), QZ_RESULT_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(QZ_GetConfig(h, 2, &value), QZ_RESULT_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(QZ_SetInterface(h, 4, ""), QZ_RESULT_DRIVER_MISSING);
    EXPECT_EQ(QZ_SetInterface(h, 1, "0x378"), QZ_RESULT_DRIVER_MISSING);
}

TEST(QZChecks, RegisterAddressesUseTheirLowByte) {
    Handles hs;
    const uint32_t h = hs.add();
    EXPECT_EQ(QZ_SetRegister(h, 0x105, 0x1A5, 0), QZ_RESULT_OK);
    uint32_t value = 0;
    EXPECT_EQ(QZ_GetRegister(h, 5, &value), QZ_RESULT_OK);
    EXPECT_EQ(value, 0xA5u);
    value = 0;
    EXPECT_EQ(QZ_GetRegister(h, 0x205, &value), QZ_RESULT_OK);
    EXPECT_EQ(value, 0xA5u);
    value = 7;
    EXPECT_EQ(QZ_GetRegister(h, 128, &value), QZ_RESULT_ADDRESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(QZ_SetRegister(h, 0x180, 1, 0), QZ_RESULT_ADDRESS);
}

TEST(QZChecks, DllVersionWhateverTheState) {
    std::array<uint32_t, 2> v{};
    EXPECT_EQ(QZ_GetDLLVersion(v.data()), QZ_RESULT_OK);
    EXPECT_EQ(v, (std::array<uint32_t, 2>{4, 1}));
}

// Every export: a null pointer gives 5 and writes nothing; a handle that is not open gives 1.
TEST(QZChecks, NullPointersAndBadHandlesOverAllExports) {
    Handles hs;
    const uint32_t h = hs.add();
    const std::string file = ::testing::TempDir() + "qz-never-written.hex";
    std::array<uint32_t, 64> words{};
    uint32_t count = 2;
    using Call = std::function<int32_t(uint32_t handle, bool null)>;
    struct Row {
        const char* name;
        bool pointer;
        Call call;
    };
    uint32_t* const w = words.data();
    const auto ptr = [w](bool null) { return null ? nullptr : w; };
    const auto text = [&file](bool null) { return null ? nullptr : file.c_str(); };
    const Row rows[] = {
        {"Open", true, [&](uint32_t, bool null) { return QZ_Open(ptr(null)); }},
        {"Close", false, [](uint32_t handle, bool) { return QZ_Close(handle); }},
        {"SetInterface", true, [&](uint32_t handle, bool null) { return QZ_SetInterface(handle, 0, null ? nullptr : ""); }},
        {"GetInterface", true, [&](uint32_t handle, bool null) { return QZ_GetInterface(handle, ptr(null)); }},
        {"SetConfig", false, [](uint32_t handle, bool) { return QZ_SetConfig(handle, 0, 1); }},
        {"GetConfig", true, [&](uint32_t handle, bool null) { return QZ_GetConfig(handle, 0, ptr(null)); }},
        {"SetParam", false, [](uint32_t handle, bool) { return QZ_SetParam(handle, 0, 1, 0); }},
        {"GetParam", true, [&](uint32_t handle, bool null) { return QZ_GetParam(handle, 0, ptr(null)); }},
        {"ReadParams", false, [](uint32_t handle, bool) { return QZ_ReadParams(handle); }},
        {"WriteParams", true, [&](uint32_t handle, bool null) { return QZ_WriteParams(handle, 1, ptr(null)); }},
        {"Initialize", false, [](uint32_t handle, bool) { return QZ_Initialize(handle); }},
        {"ReadSens", true, [&](uint32_t handle, bool null) { return QZ_ReadSens(handle, ptr(null)); }},
        {"WriteEeprom", false, [](uint32_t handle, bool) { return QZ_WriteEeprom(handle); }},
        {"GetDLLVersion", true, [&](uint32_t, bool null) { return QZ_GetDLLVersion(ptr(null)); }},
        {"ReadStatusRegister", false, [](uint32_t handle, bool) { return QZ_ReadStatusRegister(handle); }},
        {"ReadErrorRegister", false, [](uint32_t handle, bool) { return QZ_ReadErrorRegister(handle); }},
        {"ReadVersionRegister", false, [](uint32_t handle, bool) { return QZ_ReadVersionRegister(handle); }},
        {"SetRegister", false, [](uint32_t handle, bool) { return QZ_SetRegister(handle, 0, 1, 0); }},
        {"GetRegister", true, [&](uint32_t handle, bool null) { return QZ_GetRegister(handle, 0, ptr(null)); }},
        {"WriteRegister count", true,
         [&](uint32_t handle, bool null) { return QZ_WriteRegister(handle, 0, null ? nullptr : &count, w); }},
        {"WriteRegister data", true,
         [&](uint32_t handle, bool null) { return QZ_WriteRegister(handle, 0, &count, ptr(null)); }},
        {"ReadRegister count", true,
         [&](uint32_t handle, bool null) { return QZ_ReadRegister(handle, 0, null ? nullptr : &count, w); }},
        {"ReadRegister data", true,
         [&](uint32_t handle, bool null) { return QZ_ReadRegister(handle, 0, &count, ptr(null)); }},
        {"SaveParams", true, [&](uint32_t handle, bool null) { return QZ_SaveParams(handle, text(null)); }},
        {"LoadParams", true, [&](uint32_t handle, bool null) { return QZ_LoadParams(handle, text(null)); }},
        {"SaveMasterConfig", true, [&](uint32_t handle, bool null) { return QZ_SaveMasterConfig(handle, text(null)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        words.fill(0xEE);
        count = 2;
        if (r.pointer) {
            EXPECT_EQ(r.call(h, true), QZ_RESULT_INDEX);
            EXPECT_EQ(words[0], 0xEEu);
            EXPECT_EQ(count, 2u);
        }
        const std::string name = r.name;
        if (name != "Open" && name != "GetDLLVersion") {
            for (const uint32_t bad : {0u, h + 1, 257u}) {
                words.fill(0xEE);
                EXPECT_EQ(r.call(bad, false), QZ_RESULT_HANDLE) << bad;
                // Only the interface query writes its 0 on a bad handle.
                EXPECT_EQ(words[0], name == "GetInterface" || name == "GetConfig" ? 0u : 0xEEu);
            }
        }
    }
    EXPECT_FALSE(std::ifstream(file).good());
}

}  // namespace
