/*
 * Checks the texts kept per slave and kind in a detected and an active table. A detected device
 * name is joined from numbered parts, while the other texts are replaced whole. Slaves and kinds
 * beyond the limits are ignored on writing and read as empty, and copies into fixed buffers are
 * cut between UTF-8 characters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qz/src/SlaveTextTables.h"

namespace {

constexpr uint32_t kDetected = SlaveTextTables::kDetectedTable;
constexpr uint32_t kActive = SlaveTextTables::kActiveTable;
constexpr uint32_t kDevice = SlaveTextTables::kDevice;

TEST(SlaveTextTables, DeviceNameIsTheConcatenationOfItsParts) {
    SlaveTextTables t;
    t.vSetSlaveLabel(1, kDevice, "C", 2, kDetected);  // pads parts 0 and 1, appends
    EXPECT_EQ(t.strGetSlaveLabel(1, kDevice, kDetected), "C");
    t.vSetSlaveLabel(1, kDevice, "A", 0, kDetected);  // replaces part 0
    t.vSetSlaveLabel(1, kDevice, "B", 1, kDetected);
    EXPECT_EQ(t.strGetSlaveLabel(1, kDevice, kDetected), "ABC");
    t.vSetSlaveLabel(1, kDevice, "D", 3, kDetected);  // exactly 3 parts: appended
    EXPECT_EQ(t.strGetSlaveLabel(1, kDevice, kDetected), "ABCD");
    // Clearing drops the parts but not the joined name, so the next part starts a new name: "E"
    // and not "EBCD".
    t.vClearDeviceLabelParts(1);
    EXPECT_EQ(t.strGetSlaveLabel(1, kDevice, kDetected), "ABCD");  // the name stays
    t.vSetSlaveLabel(1, kDevice, "E", 0, kDetected);
    EXPECT_EQ(t.strGetSlaveLabel(1, kDevice, kDetected), "E");
    // The active table and the other kinds are replaced whole, part or not.
    t.vSetSlaveLabel(1, kDevice, "X", 2, kActive);
    // Table number 7 is not the detected table and is treated as the active one.
    t.vSetSlaveLabel(1, kDevice, "Y", 1, 7);
    EXPECT_EQ(t.strGetSlaveLabel(1, kDevice, kActive), "Y");
    t.vSetSlaveLabel(1, SlaveTextTables::kStatus, "S", 4, kDetected);
    EXPECT_EQ(t.strGetSlaveLabel(1, SlaveTextTables::kStatus, kDetected), "S");
    EXPECT_EQ(t.strGetSlaveLabel(1, SlaveTextTables::kStatus, kActive), "");
}

TEST(SlaveTextTables, SlavesAboveSevenAndKindsAboveTwoAreNoTexts) {
    SlaveTextTables t;
    t.vSetSlaveLabel(8, kDevice, "A", 0, kDetected);
    t.vSetSlaveLabel(0, 3, "A", 0, kDetected);
    t.vClearDeviceLabelParts(200);
    const uint8_t ids[8] = {};
    t.vSetUnknownSlaveTexts(8, false, ids);
    EXPECT_EQ(t.strGetSlaveLabel(8, kDevice, kDetected), "");
    EXPECT_EQ(t.strGetSlaveLabel(0, 3, kDetected), "");
    for (uint32_t kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(t.strGetSlaveLabel(0, kind, kDetected), "");
    }
}

TEST(SlaveTextTables, CopiesIntoCallerBuffersStopAtNinetyNineCharacters) {
    char buffer[kSlaveTextBufferSize + 8];
    std::memset(buffer, '#', sizeof buffer);
    vCopySlaveText(std::string(150, 'a'), buffer);
    EXPECT_EQ(std::strlen(buffer), 99u);
    // Index 99 holds the terminator, so index 100 is the first byte that must stay untouched.
    EXPECT_EQ(buffer[100], '#');
    vCopySlaveText("short", buffer);
    EXPECT_STREQ(buffer, "short");
    // A two-byte character across the limit is left out whole.
    std::string text(98, 'b');
    // With 98 bytes in place, the two-byte character would end at byte 100, one past the limit of
    // 99.
    text += "\xC3\xB6tail";
    vCopySlaveText(text, buffer);
    EXPECT_EQ(std::string(buffer), std::string(98, 'b'));
    vCopySlaveText("x", nullptr);
}

}  // namespace
