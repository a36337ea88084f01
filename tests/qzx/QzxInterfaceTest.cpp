// The QZX_* exports of the shipped library as a host calls them: the handle table, the check
// order of the arguments, refusals of null pointers and bad handles over all 38 exports, null
// texts, and old files that a failed save leaves alone. The KQ3U is the emulated one, with a
// QZX chip model on its line.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qzx/QZXinterface.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulatorControl.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/qzx/QzxChip.h"
#include "tests/platform/FileSizeLimit.h"

namespace {

// Output words are preset to this value before a call, so that a word left alone can be told from
// one set to 0.
constexpr uint32_t kCanary = 0xC0FFEE11;
constexpr uint32_t kFtdiAdapter = 0;

// Every handle a test opened is closed after it, so that the next one starts at handle 1.
class QzxExports : public ::testing::Test {
protected:
    // The emulator is reset before anything is attached, so no adapter state of an earlier test
    // remains. The chain has one slave, and the QZX chip model goes onto that slave, index 0. A
    // derived fixture has to run this before its own set-up.
    void SetUp() override {
        ftemu_reset();
        chain = std::make_shared<biss_sim::SlaveChain>(1);
        kq3.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        // An identification the device layer accepts as a KQ4-family master.
        kq3.setIdentification(0x47, 1);
        // spi is declared after kq3 and is therefore destroyed before the chip it was built on.
        spi = std::make_unique<sim::kq3::Kq3SpiDevice>(kq3);
        sim::kq3::attachToAdapter(kFtdiAdapter, *spi);
        qzx = sim::qzx::QzxChip::attachTo(chain->slave(0));
    }

    // Handles are closed while the adapter is still attached, and the detach and reset come last.
    // The misuse check between them runs after every test of the fixture: apart from reserved-bit
    // writes, a single misuse counted by the KQ3 model fails the test.
    void TearDown() override {
        for (const uint32_t handle : opened) {
            // This calls the export directly because close() erases from opened, which would
            // invalidate the loop running over it. The result is not looked at.
            QZX_Close(handle);
        }
        // The sensor configuration's 229 := 0xC0 sets bit 7 of 0xE5, which the KQ3 model holds reserved.
        EXPECT_EQ(kq3.misuseCount() - kq3.counters().reservedBitWrites, 0u);
        sim::kq3::detachFromAdapter(kFtdiAdapter);
        ftemu_reset();
    }

    // The handle is recorded for TearDown even when the open failed; the word is then whatever the
    // call left in it, 0 at the start. A test that expects a refusal calls QZX_Open itself.
    uint32_t open() {
        uint32_t handle = 0;
        EXPECT_EQ(QZX_Open(&handle), QZX_OK);
        opened.push_back(handle);
        return handle;
    }

    void close(uint32_t handle) {
        EXPECT_EQ(QZX_Close(handle), QZX_OK) << handle;
        // Without this, TearDown would close the number a second time. A number that is handed out
        // again later gets recorded afresh by open().
        opened.erase(std::remove(opened.begin(), opened.end(), handle), opened.end());
    }

    // Only the interface is selected here. Nothing is initialized and no chip data is read, and
    // several tests rely on calls being refused in that state.
    uint32_t openOnKq3u() {
        const uint32_t handle = open();
        EXPECT_EQ(QZX_SetInterface(handle, QZX_KQ3U, ""), QZX_OK);
        return handle;
    }

    // If the export fails without writing, the canary is returned, so a comparison by the caller
    // is likely to fail as well.
    static uint32_t config(uint32_t handle, uint32_t index) {
        uint32_t value = kCanary;
        EXPECT_EQ(QZX_GetConfig(handle, index, &value), QZX_OK) << index;
        return value;
    }

    static uint32_t interfaceOf(uint32_t handle) {
        uint32_t type = kCanary;
        EXPECT_EQ(QZX_GetInterface(handle, &type), QZX_OK);
        return type;
    }

    // Handles still open, in the order of opening; open() adds to it and close() takes from it.
    std::vector<uint32_t> opened;
    // Shared with the line model attached to kq3, so the chip placed on slave 0 is the one that
    // the emulated master reaches.
    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip kq3;
    std::unique_ptr<sim::kq3::Kq3SpiDevice> spi;
    std::shared_ptr<sim::qzx::QzxChip> qzx;
};

// Handles are slot numbers plus one. After 1 and 2 are open, closing 2 lets the counter fall back
// and 2 is given again. Closing 1 while 2 is open does not move it, so the next handle is 3 and
// not 1.
TEST_F(QzxExports, HandlesComeFromTheSlotCounter) {
    EXPECT_EQ(open(), 1u);
    EXPECT_EQ(open(), 2u);
    close(2);
    EXPECT_EQ(open(), 2u);
    close(1);
    EXPECT_EQ(open(), 3u);  // slot 0 stays free while a higher one is taken
    // Handle 1 was closed above and its slot was not reused, so a second close has to be refused.
    EXPECT_EQ(QZX_Close(1), QZX_INVALID_HANDLE);
    // Valid handles run from 1 to 256; these are the neighbours on both sides and the largest
    // word.
    for (const uint32_t bad : {0u, 257u, 0xFFFFFFFFu}) {
        EXPECT_EQ(QZX_Close(bad), QZX_INVALID_HANDLE) << bad;
    }
}

TEST_F(QzxExports, ClosingTheTopHandleFreesTheSlotsBelowIt) {
    // Open 1, 2, 3; close 2, then 3: slots 1 and 2 are free again, and 1 is the lowest open.
    open();
    open();
    open();
    close(2);
    close(3);
    // Closing 3 takes the counter back past the gap left by 2. If it went back by one slot only,
    // this open would give 3.
    EXPECT_EQ(open(), 2u);
    EXPECT_EQ(open(), 3u);
}

TEST_F(QzxExports, AllSlotsTakenGives13AndLeavesTheHandleWord) {
    for (uint32_t expected = 1; expected <= 256; ++expected) {
        // ASSERT stops at the first wrong number, as the checks below need all 256 slots taken.
        // TearDown still closes what was recorded.
        ASSERT_EQ(open(), expected);
    }
    uint32_t word = kCanary;
    // Called directly and not through open(), which expects success and would record the canary as
    // a handle.
    EXPECT_EQ(QZX_Open(&word), QZX_BISS_FAILED);
    EXPECT_EQ(word, kCanary);
    // Nothing was recorded: the top slot is free again once its handle closes.
    close(256);
    EXPECT_EQ(open(), 256u);
    close(256);
    close(255);
    // With 256 and 255 closed in turn, the counter has gone back two slots, so 255 comes first
    // again.
    EXPECT_EQ(open(), 255u);
}

// A plain TEST without the fixture: neither an emulated adapter nor an open handle exists when the
// call runs.
TEST(QzxVersionExport, NeedsNoHandle) {
    // One word more than the export fills; the third must keep its canary, which shows that
    // nothing is written past the second.
    uint32_t version[3] = {kCanary, kCanary, kCanary};
    EXPECT_EQ(QZX_GetDLLVersion(version), QZX_OK);
    EXPECT_EQ(version[0], 17u);
    EXPECT_EQ(version[1], 3u);
    EXPECT_EQ(version[2], kCanary);
}

// Calls whose arguments are checked in the fixed order; h is an open handle without chip data.
struct OrderCase {
    const char* what;
    // Rows that test a bad handle ignore the argument and pass 0 themselves.
    std::function<int32_t(uint32_t h)> call;
    int32_t code;
};

// Most rows with handle 0 carry a second wrong argument, and the code returned shows which check
// came first. SetParam(0, 10, 0, 3) gives QZX_INVALID_INDEX although the handle is bad too; with 2
// as the last argument only the handle is wrong, and QZX_INVALID_HANDLE comes back. Moving the
// handle check to the front would break these rows.
TEST_F(QzxExports, ChecksRunInTheirOrderAndChangeNothing) {
    const uint32_t h = openOnKq3u();
    // The Get rows capture this word by reference. It is preset again before each row and must
    // come back unchanged, as a refused read may not write its result.
    uint32_t value = kCanary;
    const OrderCase cases[] = {
        {"SetParam(0, 90, 0, 0)", [](uint32_t) { return QZX_SetParam(0, 90, 0, 0); }, QZX_INVALID_INDEX},
        {"SetParam(0, 10, 0, 3)", [](uint32_t) { return QZX_SetParam(0, 10, 0, 3); }, QZX_INVALID_INDEX},
        {"SetParam(0, 10, 0, 2)", [](uint32_t) { return QZX_SetParam(0, 10, 0, 2); }, QZX_INVALID_HANDLE},
        {"SetParam(0, 124, 0, 0)", [](uint32_t) { return QZX_SetParam(0, 124, 0, 0); }, QZX_INVALID_INDEX},
        {"SetParam(h, 89, 1, 1)", [](uint32_t h) { return QZX_SetParam(h, 89, 1, 1); }, QZX_INVALID_INDEX},
        {"SetParam(h, 96, 1, 1)", [](uint32_t h) { return QZX_SetParam(h, 96, 1, 1); }, QZX_INVALID_INDEX},
        {"SetParam(h, 10, 0, 3)", [](uint32_t h) { return QZX_SetParam(h, 10, 0, 3); }, QZX_INVALID_INDEX},
        {"SetParam(h, 121, 0, 1) before the chip data",
         [](uint32_t h) { return QZX_SetParam(h, 121, 0, 1); }, QZX_INVALID_INDEX},
        {"GetParam(h, 121) before the chip data",
         [&value](uint32_t h) { return QZX_GetParam(h, 121, &value); }, QZX_INVALID_INDEX},
        {"GetParam(0, 124)", [&value](uint32_t) { return QZX_GetParam(0, 124, &value); }, QZX_INVALID_INDEX},
        {"SetConfig(0, 13, 1)", [](uint32_t) { return QZX_SetConfig(0, 13, 1); }, QZX_INVALID_INDEX},
        {"GetConfig(0, 13)", [&value](uint32_t) { return QZX_GetConfig(0, 13, &value); }, QZX_INVALID_INDEX},
        {"SetConfig(h, 10, 2)", [](uint32_t h) { return QZX_SetConfig(h, 10, 2); }, QZX_OK},
        {"SetInterface(0, 7)", [](uint32_t) { return QZX_SetInterface(0, 7, ""); }, QZX_INVALID_INTERFACE},
        {"SetInterface(h, 7)", [](uint32_t h) { return QZX_SetInterface(h, 7, ""); }, QZX_INVALID_INTERFACE},
        {"WriteCommand(0, 7)", [](uint32_t) { return QZX_WriteCommand(0, 7); }, QZX_INVALID_INDEX},
        {"WriteCommand(h, 7)", [](uint32_t h) { return QZX_WriteCommand(h, 7); }, QZX_INVALID_INDEX},
        {"SetEdsParam(h, 97)", [](uint32_t h) { return QZX_SetEdsParam(h, 97, 1); }, QZX_INVALID_INDEX},
        {"SetRegister(0, 0, 1, 3)", [](uint32_t) { return QZX_SetRegister(0, 0, 1, 3); }, QZX_INVALID_INDEX},
        {"SetRegister(h, 0, 1, 3)", [](uint32_t h) { return QZX_SetRegister(h, 0, 1, 3); }, QZX_INVALID_INDEX},
    };
    // Read before the rows run, as the reference for the check at the end.
    const uint32_t config10 = config(h, 10);
    // Drops whatever selecting the interface sent, so that the length checked below counts the
    // rows alone.
    ftemu_clear_records();
    for (const OrderCase& c : cases) {
        value = kCanary;
        EXPECT_EQ(c.call(h), c.code) << c.what;
        EXPECT_EQ(value, kCanary) << c.what;
    }
    // Not a byte reached the adapter, and the object kept its state.
    EXPECT_EQ(ftemu_written_length(kFtdiAdapter), 0u);
    // One row calls SetConfig for index 10 with 2 and gets QZX_OK, yet the value read back has to
    // equal the one from before.
    EXPECT_EQ(config(h, 10), config10);
    EXPECT_EQ(interfaceOf(h), uint32_t{QZX_KQ3U});
}

// Parameter 121 can be used only when the version held in parameter 108 allows it. Among the
// versions tried, 0x4C does. 0xC8 is the larger number and is still refused, so a plain "0x4C or
// above" comparison would not pass. Reading and writing must agree for each version.
TEST_F(QzxExports, LateParameterFollowsTheVersionFamily) {
    const uint32_t h = open();
    uint32_t value = kCanary;
    struct Case {
        uint32_t version;
        int32_t code;
    };
    for (const Case& c : {Case{0x48, QZX_INVALID_INDEX}, Case{0x4B, QZX_INVALID_INDEX}, Case{0x4C, QZX_OK},
                          Case{0xC8, QZX_INVALID_INDEX}}) {
        // The same handle serves all cases, so each version replaces the one before. If this call
        // failed, the two checks after it would test the old version, hence ASSERT.
        ASSERT_EQ(QZX_SetParam(h, 108, c.version, 0), QZX_OK);
        EXPECT_EQ(QZX_GetParam(h, 121, &value), c.code) << c.version;
        EXPECT_EQ(QZX_SetParam(h, 121, 1, 0), c.code) << c.version;
    }
}

// These refusals clear the result word, unlike most others, which leave it alone. The word is set
// back to the canary before each call, so the 0 must come from that call and not from the one
// before.
TEST_F(QzxExports, WritesZeroWhereTheInterfaceSaysSo) {
    const uint32_t h = open();
    uint32_t value = kCanary;
    EXPECT_EQ(QZX_GetEdsParam(h, 97, &value), QZX_INVALID_INDEX);
    EXPECT_EQ(value, 0u);
    value = kCanary;
    EXPECT_EQ(QZX_GetEdsParam(0, 1, &value), QZX_INVALID_HANDLE);
    EXPECT_EQ(value, 0u);
    value = kCanary;
    EXPECT_EQ(QZX_GetInterface(257, &value), QZX_INVALID_HANDLE);
    EXPECT_EQ(value, 0u);
    // A new handle without an interface also reads as 0. The value alone therefore cannot tell a
    // refusal from "none selected"; the return code does.
    EXPECT_EQ(interfaceOf(h), 0u);
}

TEST_F(QzxExports, FailedSensorReadsWriteNothing) {
    const uint32_t h = openOnKq3u();
    // No slave detected yet: the chip data was never read.
    std::array<uint32_t, QZX_SENS_VALUES> values;
    values.fill(kCanary);
    std::array<uint32_t, 3> raw;
    raw.fill(kCanary);
    EXPECT_EQ(QZX_ReadSens(h, values.data()), QZX_BISS_FAILED);
    EXPECT_EQ(QZX_ReadRaw(h, &raw[0], &raw[1], &raw[2]), QZX_BISS_FAILED);
    // Every word is compared, so a result that was filled partly before the failure would be
    // noticed too.
    for (const uint32_t v : values) {
        EXPECT_EQ(v, kCanary);
    }
    for (const uint32_t v : raw) {
        EXPECT_EQ(v, kCanary);
    }
}

// ---- one table over all 38 exports ----

// Pointer arguments of one call, in the order of the signature; each points at its own buffer.
struct Pointers {
    // Null until Buffers::pointers() fills it. The table uses three entries at most, for
    // QZX_ReadRaw.
    std::array<void*, 4> at{};
    // word() and text() give the same buffer, seen as 32-bit words or as characters, depending on
    // what the export takes.
    uint32_t* word(size_t i) const { return static_cast<uint32_t*>(at[i]); }
    char* text(size_t i) const { return static_cast<char*>(at[i]); }
};

// One row of the table. The null-pointer test goes by the pointer count, the bad-handle test by
// the two flags, and both go through the same call.
struct Export {
    const char* name;
    // The null-pointer test nulls the entries 0 to pointers - 1 in turn, so a row has to use the
    // entries from 0 upwards without a gap.
    size_t pointers;     // result and data pointers; texts that may be null are not counted
    // False for QZX_Open and QZX_GetDLLVersion, which the bad-handle test skips.
    bool takesHandle;
    // True for QZX_GetInterface and QZX_GetEdsParam; the other rows must leave all buffers as they
    // were.
    bool zeroOnRefusal;  // the first result word is set to 0 on a bad handle
    std::function<int32_t(uint32_t handle, const Pointers& p)> call;
};

// In-range arguments throughout, so that only the handle or a pointer can be refused.
std::vector<Export> allExports(const std::string& file) {
    // The rows that take a file name capture it by value. The table outlives the argument, which
    // is a temporary in some callers, so a capture by reference would dangle. For calls that read
    // a count or data through a pointer, the canary words serve as input.
    return {
        {"QZX_Open", 1, false, false, [](uint32_t, const Pointers& p) { return QZX_Open(p.word(0)); }},
        {"QZX_Close", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_Close(h); }},
        {"QZX_SetInterface", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_SetInterface(h, 0, ""); }},
        {"QZX_GetInterface", 1, true, true, [](uint32_t h, const Pointers& p) { return QZX_GetInterface(h, p.word(0)); }},
        {"QZX_SetConfig", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_SetConfig(h, 4, 0); }},
        {"QZX_GetConfig", 1, true, false, [](uint32_t h, const Pointers& p) { return QZX_GetConfig(h, 7, p.word(0)); }},
        {"QZX_SwitchToBiss", 2, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_SwitchToBiss(h, 1, p.word(0), p.word(1)); }},
        {"QZX_Initialize", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_Initialize(h); }},
        {"QZX_SetParam", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_SetParam(h, 10, 1, 1); }},
        {"QZX_GetParam", 1, true, false, [](uint32_t h, const Pointers& p) { return QZX_GetParam(h, 10, p.word(0)); }},
        {"QZX_WriteParams", 1, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_WriteParams(h, 1, p.word(0)); }},
        {"QZX_ReadParams", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_ReadParams(h); }},
        {"QZX_ReadStatusRegister", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_ReadStatusRegister(h); }},
        {"QZX_ReadErrorRegister", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_ReadErrorRegister(h); }},
        {"QZX_ReadVersionRegister", 0, true, false,
         [](uint32_t h, const Pointers&) { return QZX_ReadVersionRegister(h); }},
        {"QZX_WriteEeprom", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_WriteEeprom(h); }},
        {"QZX_WriteCommand", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_WriteCommand(h, 2); }},
        {"QZX_ReadRaw", 3, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_ReadRaw(h, p.word(0), p.word(1), p.word(2)); }},
        {"QZX_ReadSens", 1, true, false, [](uint32_t h, const Pointers& p) { return QZX_ReadSens(h, p.word(0)); }},
        {"QZX_SaveParams", 0, true, false, [file](uint32_t h, const Pointers&) { return QZX_SaveParams(h, file.c_str()); }},
        {"QZX_LoadParams", 0, true, false, [file](uint32_t h, const Pointers&) { return QZX_LoadParams(h, file.c_str()); }},
        {"QZX_GetDLLVersion", 1, false, false, [](uint32_t, const Pointers& p) { return QZX_GetDLLVersion(p.word(0)); }},
        {"QZX_SetRegister", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_SetRegister(h, 20, 4, 1); }},
        {"QZX_GetRegister", 1, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_GetRegister(h, 20, p.word(0)); }},
        {"QZX_WriteRegister", 2, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_WriteRegister(h, 20, p.word(0), p.word(1)); }},
        {"QZX_ReadRegister", 2, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_ReadRegister(h, 20, p.word(0), p.word(1)); }},
        {"QZX_SaveRegister", 2, true, false,
         [file](uint32_t h, const Pointers& p) { return QZX_SaveRegister(h, file.c_str(), 0, p.word(0), p.word(1)); }},
        {"QZX_LoadRegister", 2, true, false,
         [file](uint32_t h, const Pointers& p) { return QZX_LoadRegister(h, file.c_str(), 0, p.word(0), p.word(1)); }},
        {"QZX_SetEdsParam", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_SetEdsParam(h, 19, 1); }},
        {"QZX_GetEdsParam", 1, true, true,
         [](uint32_t h, const Pointers& p) { return QZX_GetEdsParam(h, 19, p.word(0)); }},
        {"QZX_ReadEdsParams", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_ReadEdsParams(h); }},
        {"QZX_WriteEdsParams", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_WriteEdsParams(h); }},
        {"QZX_UpdateEDS", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_UpdateEDS(h); }},
        {"QZX_WriteRegisterSSI", 2, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_WriteRegisterSSI(h, 20, p.word(0), p.word(1)); }},
        {"QZX_SetKq3uPins", 0, true, false, [](uint32_t h, const Pointers&) { return QZX_SetKq3uPins(h, 1, 1); }},
        {"QZX_GetKq3uPins", 2, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_GetKq3uPins(h, p.word(0), p.word(1)); }},
        {"QZX_SaveMasterConfig", 0, true, false,
         [file](uint32_t h, const Pointers&) { return QZX_SaveMasterConfig(h, file.c_str()); }},
        {"QZX_GetInterfaceInfo", 1, true, false,
         [](uint32_t h, const Pointers& p) { return QZX_GetInterfaceInfo(h, 0, p.text(0)); }},
    };
}

// Four buffers of canary words (room for 64 words or 256 bytes each).
struct Buffers {
    std::array<std::array<uint32_t, 64>, 4> words{};

    Buffers() {
        for (auto& buffer : words) {
            buffer.fill(kCanary);
        }
    }
    // The default SIZE_MAX equals no index, so every pointer is then valid. Otherwise exactly one
    // entry is null and the others still point at their buffers.
    Pointers pointers(size_t nulled = SIZE_MAX) {
        Pointers p;
        for (size_t i = 0; i < p.at.size(); ++i) {
            p.at[i] = i == nulled ? nullptr : words[i].data();
        }
        return p;
    }
    // Buffers that still hold only canaries (the first word of buffer 0 aside, with skipFirst).
    bool untouched(bool skipFirst = false) const {
        for (size_t i = 0; i < words.size(); ++i) {
            // Only buffer 0 can start at word 1; the buffers 1 to 3 are compared from word 0 in
            // either case.
            for (size_t k = (i == 0 && skipFirst) ? 1 : 0; k < words[i].size(); ++k) {
                if (words[i][k] != kCanary) {
                    return false;
                }
            }
        }
        return true;
    }
};

// Keeps the table complete, since the two tests after it cover only what it lists. No export is
// called here.
TEST_F(QzxExports, TheTableHoldsEveryExportOnce) {
    const std::vector<Export> exports = allExports("unused");
    std::vector<std::string> names;
    for (const Export& e : exports) {
        names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    std::ifstream list(QZX_EXPORTS_FILE);
    // The names are read split at white space and are not sorted here, so the list file has to be
    // in sorted order already. If it cannot be opened, the list is empty and the comparison fails.
    const std::vector<std::string> listed{std::istream_iterator<std::string>(list), {}};
    EXPECT_EQ(names, listed);
    // Catches a name dropped from the table and the list file alike, which the comparison above
    // would accept.
    EXPECT_EQ(names.size(), 38u);
}

TEST_F(QzxExports, BadHandlesAreRefusedWithNothingWritten) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qzx-bad-handles";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "untouched.hex").string();
    // A file left by an earlier run would make the check for its absence fail without cause.
    std::filesystem::remove(file);

    // Opened first and closed after the second handle exists. It is a number in the valid range
    // that was once good, which the range check alone would let through.
    const uint32_t closed = open();
    const uint32_t kept = openOnKq3u();
    close(closed);
    ftemu_clear_records();
    for (const Export& e : allExports(file)) {
        if (!e.takesHandle) {
            continue;
        }
        for (const uint32_t bad : {0u, 257u, closed}) {
            // Fresh buffers for each call, so that a write is blamed on the export and handle that
            // made it.
            Buffers buffers;
            EXPECT_EQ(e.call(bad, buffers.pointers()), QZX_INVALID_HANDLE) << e.name << " handle " << bad;
            EXPECT_TRUE(buffers.untouched(e.zeroOnRefusal)) << e.name << " handle " << bad;
            if (e.zeroOnRefusal) {
                EXPECT_EQ(buffers.words[0][0], 0u) << e.name;
            }
        }
    }
    // The rows that save get this path; a refused handle must stop them before the file is
    // created.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ftemu_written_length(kFtdiAdapter), 0u);
    // The handle that stayed open must not have been touched by calls made with the bad ones.
    EXPECT_EQ(interfaceOf(kept), uint32_t{QZX_KQ3U});
    std::filesystem::remove_all(folder);
}

// The handle is good and the other arguments are in range, so the single null pointer is the only
// reason to refuse. Each counted pointer gets its turn: QZX_ReadRaw is called three times, with
// the first, second and third result null.
TEST_F(QzxExports, NullPointersGive5BeforeAnythingRuns) {
    const uint32_t h = openOnKq3u();
    ftemu_clear_records();
    size_t calls = 0;
    for (const Export& e : allExports("unused.hex")) {
        for (size_t nulled = 0; nulled < e.pointers; ++nulled) {
            Buffers buffers;
            EXPECT_EQ(e.call(h, buffers.pointers(nulled)), QZX_INVALID_INDEX) << e.name << " pointer " << nulled;
            // No exception for the first word is needed here: the exports that clear their result
            // have one pointer only, and that is the null one.
            EXPECT_TRUE(buffers.untouched()) << e.name << " pointer " << nulled;
            ++calls;
        }
    }
    // The sum of the pointer counts in the table. It guards against a count set too low, which
    // would silently skip calls.
    EXPECT_EQ(calls, 27u);
    // No transfer, no new handle, the open one as it was.
    EXPECT_EQ(ftemu_written_length(kFtdiAdapter), 0u);
    EXPECT_EQ(interfaceOf(h), uint32_t{QZX_KQ3U});
    // The table also called QZX_Open with a null pointer. Had that taken a slot, this handle would
    // be h + 2.
    EXPECT_EQ(open(), h + 1);
}

// ---- texts and files ----

class QzxExportFiles : public QzxExports {
protected:
    void SetUp() override {
        QzxExports::SetUp();
        // The folder bears the name of the running test, so tests of this fixture do not share
        // files. It is emptied first, because one test counts the files in it.
        folder = std::filesystem::temp_directory_path() /
                 ("qzx-export-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        QzxExports::TearDown();
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Binary mode keeps the "\r\n" of the old contents as it is on each platform. The stream is a
    // temporary, so the file is flushed and closed when the statement ends, before a save is tried
    // on it.
    static void write(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // A file that does not exist reads as an empty text, so a deleted old file shows up as a
    // difference.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder;
};

// A null file name must end in the ordinary file error of each call, not in a crash.
TEST_F(QzxExportFiles, NullTextsCountAsEmpty) {
    const uint32_t h = open();
    uint32_t count = 1;
    uint32_t data[1] = {0x5A};
    EXPECT_EQ(QZX_SaveParams(h, nullptr), QZX_FILE_CREATE_FAILED);
    EXPECT_EQ(QZX_LoadParams(h, nullptr), QZX_FILE_OPEN_FAILED);
    EXPECT_EQ(QZX_SaveRegister(h, nullptr, 0, &count, data), QZX_FILE_CREATE_FAILED);
    EXPECT_EQ(QZX_LoadRegister(h, nullptr, 0, &count, data), QZX_FILE_OPEN_FAILED);
    // No interface is selected on this handle yet, and that is reported in place of a file error.
    // The same call is repeated at the end with an interface, where it must still fail for want of
    // a file name.
    EXPECT_EQ(QZX_SaveMasterConfig(h, nullptr), QZX_NO_INTERFACE);
    // The device text of the KQ3U is not looked at: null selects it as "" does.
    EXPECT_EQ(QZX_SetInterface(h, QZX_KQ3U, nullptr), QZX_OK);
    EXPECT_EQ(interfaceOf(h), uint32_t{QZX_KQ3U});
    EXPECT_NE(QZX_SaveMasterConfig(h, nullptr), QZX_OK);
}

TEST_F(QzxExportFiles, FailedSavesLeaveTheOldFile) {
    const uint32_t h = openOnKq3u();
    const std::string old = ":00000001FF\r\n";
    // 2048 words, far more than fits into the 13 bytes of the old contents that the limit is set
    // to.
    std::vector<uint32_t> data(2048, 0xA5);
    struct Case {
        const char* what;
        std::string file;
        // The save runs twice, first under the limit and then without it, so it must not use up
        // its inputs. The register case therefore sets its count anew in each call, as the export
        // gets it by pointer.
        std::function<int32_t()> save;
        int32_t failure;
    };
    const Case cases[] = {
        {"SaveParams", path("params.hex"), [&] { return QZX_SaveParams(h, path("params.hex").c_str()); },
         QZX_FILE_CREATE_FAILED},
        {"SaveRegister", path("registers.hex"),
         [&] {
             uint32_t count = static_cast<uint32_t>(data.size());
             return QZX_SaveRegister(h, path("registers.hex").c_str(), 0, &count, data.data());
         },
         QZX_FILE_CREATE_FAILED},
        // The connection layer reports its file failure as a failure of its own.
        {"SaveMasterConfig", path("master.txt"), [&] { return QZX_SaveMasterConfig(h, path("master.txt").c_str()); },
         QZX_BISS_FAILED},
    };
    for (const Case& c : cases) {
        // Each case has its own file, filled with the old contents before the limit applies.
        write(c.file, old);
        // Room for the old file's size only: the new contents cannot be written.
        const int code = qzx_test::runWithFileSizeLimit(old.size(), c.save);
        EXPECT_EQ(code, c.failure) << c.what;
        // The whole contents are compared, so a file cut short or overwritten in part fails just
        // as a missing one does.
        EXPECT_EQ(read(c.file), old) << c.what;
        // Without the limit the same call replaces it.
        EXPECT_EQ(c.save(), QZX_OK) << c.what;
        // Shows that the new contents do differ from the old, without which the check under the
        // limit would prove nothing.
        EXPECT_NE(read(c.file), old) << c.what;
    }
    // One file for each case and nothing else: neither the failed nor the successful saves may
    // leave an extra file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
}

}  // namespace
