// The handle functions of the older library: the 256-slot table, argument checks, the
// slave count that follows the frame lengths, and the second layer's code mapping.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz/src/BissClass.h"
#include "qz/src/BissHandles.h"

namespace {

// The table is the process's own: each test runs in a process of its own (one CTest case per
// test) and so starts with no handle issued.
class Handles : public testing::Test {
protected:
    // Issues a handle and notes it for TearDown, which closes whatever a test has left open. A
    // test that calls BISSM_Open by itself has to add the handle to the list.
    uint32_t open() {
        uint32_t h = 0;
        EXPECT_EQ(BISSM_Open(&h), eBISS_OK);
        opened.push_back(h);
        return h;
    }
    void TearDown() override {
        // Closes from the newest handle to the oldest. The results are ignored because a test may
        // have closed some of them already, and a second close answers eBISS_INVALID_HANDLE.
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
    // Slot 2 is free but lies below the open handle 3, so the next handle is 4.
    EXPECT_EQ(open(), 4u);
    EXPECT_EQ(BISSM_Close(4), eBISS_OK);
    EXPECT_EQ(BISSM_Close(3), eBISS_OK);
    // After 4 and 3 are closed, only handle 1 is open. The next one is 3 and not 2: the slot freed
    // earlier in the middle is still passed over.
    EXPECT_EQ(open(), 3u);
    EXPECT_EQ(BISSM_Close(2), eBISS_INVALID_HANDLE);  // closed already
}

TEST_F(Handles, AllSlotsIssuedGives1WithoutOverrunningTheTable) {
    for (uint32_t i = 1; i <= 256; ++i) {
        ASSERT_EQ(open(), i);
    }
    uint32_t h = 77;
    EXPECT_EQ(BISSM_Open(&h), eBISS_INVALID_HANDLE);
    // A failed open leaves the caller's variable as it was, so the result code is the only sign
    // that no handle was issued.
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(BISSM_Close(256), eBISS_OK);
    // The closed handle is taken off the list because the next open() returns 256 again and would
    // otherwise be listed twice.
    opened.pop_back();
    EXPECT_EQ(open(), 256u);
}

TEST_F(Handles, ArgumentChecks) {
    EXPECT_EQ(BISSM_SetInterface(9, 7, ""), eBISS_INVALID_INTERFACE);  // before the handle
    EXPECT_EQ(BISSM_SetInterface(9, 0, ""), eBISS_INVALID_HANDLE);
    // Handles run from 1 to 256. The values 0 and 257 are the nearest numbers on either side and
    // must not reach the table.
    EXPECT_EQ(BISSM_SetInterface(0, 0, ""), eBISS_INVALID_HANDLE);
    EXPECT_EQ(BISSM_SetInterface(257, 0, ""), eBISS_INVALID_HANDLE);
    uint32_t v = 9;
    EXPECT_EQ(BISSM_GetInterface(9, &v), eBISS_INVALID_HANDLE);
    // The getters set the output to 0 before they check the handle, so a caller never sees its old
    // value after an error.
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
    // The reference is taken once and used to the end of the test, which works because the handle
    // keeps its object while it is open.
    const BissClass& master = *bissm::pGetObject(h);
    ASSERT_EQ(BISSM_SetFrameParam(h, 2, 0, 20), eBISS_OK);
    // The count is the number of the highest slave with a length, plus one: slave 2 makes it 3.
    // Setting its length to 0 brings the count down to 2, as slave 1 is then the highest.
    EXPECT_EQ(master.ulGetSlaveCount(), 3u);
    uint32_t length = 0;
    EXPECT_EQ(BISSM_GetFrameParam(h, 2, 0, &length), eBISS_OK);
    EXPECT_EQ(length, 20u);
    ASSERT_EQ(BISSM_SetFrameParam(h, 2, 0, 0), eBISS_OK);
    EXPECT_EQ(master.ulGetSlaveCount(), 2u);
    ASSERT_EQ(BISSM_SetFrameParam(h, 1, 0, 0), eBISS_OK);
    // With slave 1 cleared first the count is already 1. Clearing slave 0 leaves no length at all,
    // and the count does not go on to 0.
    ASSERT_EQ(BISSM_SetFrameParam(h, 0, 0, 0), eBISS_OK);
    EXPECT_EQ(master.ulGetSlaveCount(), 1u);  // the last count stays
    EXPECT_EQ(bissm::pGetObject(h + 1), nullptr);
    // More contents than records the library makes room for: refused, nothing changed.
    EXPECT_EQ(BISSM_SetFrameParam(h, 0, 3, 65), eBISS_INVALID_VALUE);
    EXPECT_EQ(BISSM_SetFrameParam(h, 0, 3, 64), eBISS_OK);
}

TEST_F(Handles, ChecksOfTheAccessFunctions) {
    const uint32_t h = open();
    uint32_t data[4] = {};
    uint32_t count = 0;
    // A count of 0 is refused before anything is accessed, so the checks after this one use a
    // count of 1.
    EXPECT_EQ(BISSM_ReadSlaveRegister(h, 0, 0, 0, &count, data), eBISS_INVALID_BYTE_COUNT);
    count = 1;
    EXPECT_EQ(BISSM_ReadSlaveRegister(h, 0, 8, 0, &count, data), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_WriteSlaveRegister(h, 0, 0, 256, &count, data), eBISS_INVALID_ADDRESS);
    EXPECT_EQ(BISSM_ReadSlaveRegister(h, 2, 0, 0, &count, data), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_SendCommand(h, 1, 4), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_SetEdsParam(h, 81, 0), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_SetEdsRegister(h, 256, 0), eBISS_INVALID_ADDRESS);
    EXPECT_EQ(BISSM_SetEdsRegister(h, 255, 0x5A), eBISS_OK);
    uint32_t v = 0;
    EXPECT_EQ(BISSM_GetEdsRegister(h, 255, &v), eBISS_OK);
    EXPECT_EQ(v, 0x5Au);
    char text[100];
    EXPECT_EQ(BISSM_GetInterfaceInfo(h, 1, text), eBISS_INVALID_INDEX);
    EXPECT_EQ(BISSM_GetSlaveLabel(h, 8, text, text, text), eBISS_INVALID_INDEX);
    // The handle is checked before the pointers are used, which is why five null pointers can be
    // passed here.
    EXPECT_EQ(BISSM_ReadSCD(h + 1, nullptr, nullptr, nullptr, nullptr, nullptr), eBISS_INVALID_HANDLE);
}

// Caller buffers of 100 bytes: a longer label comes back as 99 characters and the zero.
TEST_F(Handles, TextCopiesStayInsideTheirHundredBytes) {
    const uint32_t h = open();
    // Sets the number of contents of slave 0 to one. Labels can only be stored for contents that
    // exist, so content 0 is accepted below and content 1 is refused.
    ASSERT_EQ(BISSM_SetFrameParam(h, 0, 3, 1), eBISS_OK);
    const std::string longLabel(150, 'L');
    ASSERT_EQ(BISSM_SetScdContentLabels(h, 0, 0, longLabel.c_str(), "mm"), eBISS_OK);
    std::vector<char> label(120, '#');
    std::vector<char> unit(120, '#');
    ASSERT_EQ(BISSM_GetScdContentLabels(h, 0, 0, label.data(), unit.data()), eBISS_OK);
    EXPECT_EQ(std::string(label.data()), std::string(99, 'L'));
    // The buffers are longer than the 100 bytes the function may use and are filled with a marker.
    // Index 99 holds the closing zero, so index 100 is the first byte that must stay untouched.
    EXPECT_EQ(label[100], '#');
    EXPECT_EQ(std::string(unit.data()), "mm");
    EXPECT_EQ(BISSM_SetScdContentLabels(h, 0, 1, "x", "y"), eBISS_INVALID_INDEX);  // one content only
}

TEST(HandleLibrary, DllVersionWithoutHandleAndTheLoaderThatDoesNothing) {
    uint32_t version[2] = {0, 0};
    EXPECT_EQ(BISSM_GetDLLVersion(version), eBISS_OK);
    EXPECT_EQ(version[0], 4u);
    EXPECT_EQ(version[1], 5u);
    version[0] = version[1] = 0;
    EXPECT_EQ(BISSM2_GetDLLVersion(version), eBISS_OK);
    EXPECT_EQ(version[1], 5u);
    // Handle 0 is never issued and the file is not looked for, yet the answer is eBISS_OK. A
    // caller cannot take this result as proof that an image was loaded.
    EXPECT_EQ(BISSM_LoadEdsImage(0, "none.hex"), eBISS_OK);
}

TEST(HandleLibrary, CodeMappingOfTheSecondLayer) {
    // The position is the first layer's code and the value is the second layer's. Several codes
    // share one value, so the mapping cannot be turned back. Code 4, for example, becomes 2, while
    // 5, 6 and 7 all become 7.
    const uint32_t expected[] = {0, 1, 3, 3, 2, 7, 7, 7, 12, 12, 12, 12, 4, 9, 10, 11, 12, 12, 12, 12, 12, 12, 12, 12};
    for (uint32_t code = 0; code < std::size(expected); ++code) {
        EXPECT_EQ(bissm::eMapErrorCode(code), expected[code]) << code;
    }
    // Codes past the end of the table fall into the general value 12 and must not be used as an
    // index.
    EXPECT_EQ(bissm::eMapErrorCode(0xFFFFFFFF), 12u);
}

TEST_F(Handles, SecondLayerOpenWithAFailingInterfaceKeepsTheHandle) {
    uint32_t h = 0;
    // No parallel-port driver is found here: the interface's code, mapped.
    const uint32_t result = BISSM2_Open(1, "378", 0, 0, &h);
    // The handle is valid although the open reported an error, so it has to be closed like any
    // other.
    opened.push_back(h);
    EXPECT_EQ(h, 1u);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(result, bissm::eMapErrorCode(BISSM_SetInterface(h, 1, "378")));
    uint32_t v = 9;
    EXPECT_EQ(BISSM_GetInterface(h, &v), eBISS_OK);  // still open
    EXPECT_EQ(BISSM2_Close(99), 1u);
}

TEST(HandleLibrary, CrcWidthOfThePolynomial) {
    struct Case {
        uint32_t polynomial;
        uint32_t width;
    };
    // The odd polynomials have the width of their highest set bit: 0x43 has bit 6 at the top and
    // counts 6. In 0x40 the same bit is the highest but bit 0 is clear, and the width is 5.
    for (const Case& c : {Case{0x43, 6}, Case{0x13, 4}, Case{0x40, 5}, Case{0x190D9, 16}, Case{0, 0}, Case{3, 1}}) {
        EXPECT_EQ(ulCrcWidth(c.polynomial), c.width) << std::hex << c.polynomial;
    }
}

// Every row of the old per-slave parameter numbers: where a value goes and where it is read.
TEST_F(Handles, OldPerSlaveParameterNumbers) {
    const uint32_t h = open();
    const BissClass& master = *bissm::pGetObject(h);
    // These three lambdas read slave 1 straight from the configuration. A setter and getter that
    // shared the same wrong place would agree with each other, so comparing only those two would
    // not be enough.
    const auto value = [&](uint32_t k) {
        uint32_t v = 0;
        master.config().eGetSlaveParam(1, k, &v);
        return v;
    };
    const auto setting = [&](uint32_t k) {
        uint32_t v = 0;
        master.config().eGetSetting(k, &v);
        return v;
    };
    const auto frame = [&](uint32_t k) {
        uint32_t v = 0;
        master.config().eGetSlaveValue(1, k, &v, BissConfigClass::kFrameParameterTable);
        return v;
    };
    enum Where { kValue, kSetting, kFrame };
    struct Row {
        uint32_t type;
        Where where;
        uint32_t index;
        uint32_t v;
    };
    // Each row gives the old number, the kind of storage, the index there and a value to write.
    // The rows that go to a setting change it for the whole master, although the call names a
    // slave.
    const Row rows[] = {{0, kValue, 0, 11},   {1, kSetting, 3, 1}, {2, kValue, 1, 12},   {5, kFrame, 2, 1},
                        {9, kValue, 3, 13},   {13, kValue, 6, 14}, {14, kValue, 7, 15},  {18, kValue, 8, 16},
                        {19, kValue, 9, 17},  {20, kSetting, 4, 3}, {21, kSetting, 5, 2}, {22, kSetting, 6, 40},
                        {23, kSetting, 11, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, r.type, r.v), eBISS_OK);
        EXPECT_EQ(r.where == kValue ? value(r.index) : r.where == kSetting ? setting(r.index) : frame(r.index), r.v);
        // The marker shows whether the getter wrote anything. For number 23 it returns eBISS_OK
        // and leaves the marker in place.
        uint32_t back = 0xABCD;
        ASSERT_EQ(BISSM2_GetSlaveParam(h, 1, r.type, &back), eBISS_OK);
        EXPECT_EQ(back, r.type == 23 ? 0xABCDu : r.v);  // 23 is never read back
    }
    // Data length and polynomial: frame length = value 2 + CRC width.
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 4, 0x43), eBISS_OK);
    EXPECT_EQ(frame(1), 0x43u);
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 3, 20), eBISS_OK);
    EXPECT_EQ(value(2), 20u);
    // 20 data bits and the 6 CRC bits of 0x43 make 26. Changing the polynomial to 0x13 afterwards
    // gives 20 + 4 = 24, so the length is worked out again whichever of the two is set.
    EXPECT_EQ(frame(0), 26u);
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 4, 0x13), eBISS_OK);
    EXPECT_EQ(frame(0), 24u);
    uint32_t v = 0;
    ASSERT_EQ(BISSM2_GetSlaveParam(h, 1, 4, &v), eBISS_OK);
    EXPECT_EQ(v, 0x13u);
    // Setting 2 from values 4 and 5.
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 10, 1), eBISS_OK);
    EXPECT_EQ(setting(2), 2u);
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 10, 0), eBISS_OK);
    EXPECT_EQ(setting(2), 1u);
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 11, 1), eBISS_OK);
    EXPECT_EQ(setting(2), 0u);
    ASSERT_EQ(BISSM2_GetSlaveParam(h, 1, 11, &v), eBISS_OK);
    EXPECT_EQ(v, 1u);
    // 12: 1 while the slave's register mode (frame parameter 4) is 0; its set does nothing.
    ASSERT_EQ(BISSM2_GetSlaveParam(h, 1, 12, &v), eBISS_OK);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(BISSM_SetFrameParam(h, 1, 4, 1), eBISS_OK);
    ASSERT_EQ(BISSM2_GetSlaveParam(h, 1, 12, &v), eBISS_OK);
    EXPECT_EQ(v, 0u);
    // If this call had an effect, setting 0 would have to change the register mode, which the next
    // check finds still at 1.
    ASSERT_EQ(BISSM2_SetSlaveParam(h, 1, 12, 0), eBISS_OK);
    EXPECT_EQ(frame(4), 1u);
    // Numbers without a row: 0, nothing written; a bad slave through the mapping.
    v = 0x77;
    EXPECT_EQ(BISSM2_SetSlaveParam(h, 1, 6, 5), eBISS_OK);
    EXPECT_EQ(BISSM2_GetSlaveParam(h, 1, 6, &v), eBISS_OK);
    EXPECT_EQ(v, 0x77u);
    EXPECT_EQ(BISSM2_SetSlaveParam(h, 8, 0, 1), 7u);
    EXPECT_EQ(BISSM2_GetSlaveParam(h + 1, 0, 0, &v), 1u);
}

TEST_F(Handles, SecondLayerMasterRegisterWithAMaskAndVersionWithoutAMaster) {
    const uint32_t h = open();
    unsigned char version = 9;
    unsigned char revision = 9;
    EXPECT_EQ(BISSM2_GetMasterVersion(h + 1, &version, &revision), 1u);
    EXPECT_EQ(version, 9);
    // No interface: the read fails, nothing is written, the code mapped (4 -> 2).
    EXPECT_EQ(BISSM2_WriteMasterRegister(h, 0xE2, 0x0F, 0x0F), 2u);
    uint32_t v = 5;
    // For a handle that was not issued this getter answers 0, while BISSM2_ReadMasterParams
    // answers 1 for the same handle.
    EXPECT_EQ(BISSM2_GetMasterRegister(h + 1, 0xE2, &v), 0u);
    EXPECT_EQ(BISSM2_ReadMasterParams(h + 1), 1u);
}

}  // namespace
