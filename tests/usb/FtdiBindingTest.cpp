// The D2XX binding against the emulated driver: what reaches the driver, and
// what comes back.

#include "FtdiEmulatorTestSupport.h"
#include "usb/Ftdi.h"

#include <functional>

namespace {

using ftdi_test::EmulatorTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FtdiBinding = EmulatorTest;

TEST_F(FtdiBinding, LoadsTheLibraryTheTestControls) {
    ftemu_set_library_version(0x00030201);
    Ftdi ftdi;
    unsigned int version = 0;
    EXPECT_EQ(ftdi.getLibraryVersion(&version), 0u);
    EXPECT_EQ(version, 0x00030201u);
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_GetLibraryVersion"));
    EXPECT_EQ(Ftdi::_ftd2xxLibPath, std::vector<std::string>{"libftd2xx.so"});
}

TEST_F(FtdiBinding, OpenPassesTheDescriptionAndOpenByDescription) {
    Ftdi ftdi;
    EXPECT_EQ(ftdi.open("KQ3U A"), 0u);
    EXPECT_TRUE(ftdi.isOpen());
    const auto calls = ftemu::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "FT_OpenEx");
    EXPECT_EQ(calls[0].text, "KQ3U A");
    EXPECT_THAT(calls[0].args, ElementsAre(2u));
    EXPECT_EQ(ftdi.close(), 0u);
}

TEST_F(FtdiBinding, OpenOfAnAbsentDeviceReturnsTheDriverStatus) {
    ftemu_set_presence(0, FTEMU_ABSENT);
    Ftdi ftdi;
    EXPECT_EQ(ftdi.open("KQ3U A"), static_cast<Ftdi::Status>(FTEMU_DEVICE_NOT_FOUND));
    EXPECT_FALSE(ftdi.isOpen());
    EXPECT_EQ(ftdi.open("KQ3U B"), static_cast<Ftdi::Status>(FTEMU_DEVICE_NOT_FOUND));
}

TEST_F(FtdiBinding, CloseCallsTheDriverOnlyForAnOpenHandle) {
    Ftdi ftdi;
    EXPECT_EQ(ftdi.close(), 0u);
    EXPECT_THAT(ftemu::calls(), IsEmpty());

    ASSERT_EQ(ftdi.open("KQ3U A"), 0u);
    EXPECT_EQ(ftdi.close(), 0u);
    EXPECT_EQ(ftdi.close(), 0u);
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_OpenEx", "FT_Close"));
    EXPECT_EQ(ftemu::state().open, 0);
}

TEST_F(FtdiBinding, DestructorLeavesTheDeviceOpen) {
    {
        Ftdi ftdi;
        ASSERT_EQ(ftdi.open("KQ3U A"), 0u);
    }
    EXPECT_EQ(ftemu::state().open, 1);
    EXPECT_THAT(ftemu::callNames(), ElementsAre("FT_OpenEx"));
}

// One row per operation: the call, the driver function and the integer
// arguments that must reach it unchanged (32-bit values stay whole).
struct PassThrough {
    const char* function;
    std::function<Ftdi::Status(Ftdi&)> call;
    std::vector<uint64_t> args;
};

TEST_F(FtdiBinding, EveryOperationPassesItsArgumentsAndStatusUnchanged) {
    unsigned char byte = 0;
    unsigned int word = 0;
    unsigned int rx = 0, tx = 0, events = 0;
    uint32_t wide = 0;
    char serial[16];
    char description[64];
    unsigned char buffer[8] = {0x80, 0x00, 0x00};
    const std::vector<PassThrough> rows = {
        {"FT_Read", [&](Ftdi& f) { return f.read(buffer, 5, &word); }, {5}},
        {"FT_Write", [&](Ftdi& f) { return f.write(buffer, 3, &word); }, {3}},
        {"FT_Purge", [](Ftdi& f) { return f.purge(0xF0000003u); }, {0xF0000003u}},
        {"FT_SetTimeouts", [](Ftdi& f) { return f.setTimeouts(0x89ABCDEFu, 7); }, {0x89ABCDEFu, 7}},
        {"FT_GetQueueStatus", [&](Ftdi& f) { return f.getQueueStatus(&word); }, {}},
        {"FT_SetLatencyTimer", [](Ftdi& f) { return f.setLatencyTimer(200); }, {200}},
        {"FT_SetBitMode", [](Ftdi& f) { return f.setBitMode(0xAB, 0x40); }, {0xAB, 0x40}},
        {"FT_GetBitMode", [&](Ftdi& f) { return f.getBitMode(&byte); }, {}},
        {"FT_GetDeviceInfo",
         [&](Ftdi& f) { return f.getDeviceInfo(&wide, &word, serial, description, nullptr); }, {}},
        {"FT_GetDriverVersion", [&](Ftdi& f) { return f.getDriverVersion(&word); }, {}},
        {"FT_ResetDevice", [](Ftdi& f) { return f.resetDevice(); }, {}},
        {"FT_SetUSBParameters", [](Ftdi& f) { return f.setUsbParameters(64, 0xFFFFFFFFu); },
         {64, 0xFFFFFFFFu}},
        {"FT_SetBaudRate", [](Ftdi& f) { return f.setBaudRate(3000000); }, {3000000}},
        {"FT_SetDataCharacteristics", [](Ftdi& f) { return f.setDataCharacteristics(8, 2, 4); },
         {8, 2, 4}},
        {"FT_SetFlowControl", [](Ftdi& f) { return f.setFlowControl(0xABCD, 0x11, 0x13); },
         {0xABCD, 0x11, 0x13}},
        {"FT_SetChars", [](Ftdi& f) { return f.setChars(1, 2, 3, 255); }, {1, 2, 3, 255}},
        {"FT_GetModemStatus", [&](Ftdi& f) { return f.getModemStatus(&wide); }, {}},
        {"FT_SetRts", [](Ftdi& f) { return f.setRts(); }, {}},
        {"FT_ClrRts", [](Ftdi& f) { return f.clrRts(); }, {}},
        {"FT_GetStatus", [&](Ftdi& f) { return f.getStatus(&rx, &tx, &events); }, {}},
        {"FT_GetLibraryVersion", [&](Ftdi& f) { return f.getLibraryVersion(&word); }, {}},
    };

    Ftdi ftdi;
    ASSERT_EQ(ftdi.open("KQ3U A"), 0u);
    ASSERT_EQ(ftdi.setBitMode(0, 2), 0u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.function);
        ftemu_clear_records();
        EXPECT_EQ(row.call(ftdi), 0u);
        // A driver failure comes back as its own status.
        const auto status = static_cast<uint32_t>(100 + i);
        ftemu_fail_calls(row.function, 0, 1, status);
        EXPECT_EQ(row.call(ftdi), status);

        const auto calls = ftemu::calls();
        ASSERT_EQ(calls.size(), 2u);
        for (const auto& call : calls) {
            EXPECT_EQ(call.function, row.function);
            EXPECT_EQ(call.args, row.args);
            if (row.function != std::string("FT_GetLibraryVersion")) {
                EXPECT_EQ(call.adapter, 0u);
            }
        }
    }
    EXPECT_EQ(ftdi.close(), 0u);
}

TEST_F(FtdiBinding, ReadAndWriteReportTheMovedByteCount) {
    Ftdi ftdi;
    ASSERT_EQ(ftdi.open("KQ3U A"), 0u);
    ASSERT_EQ(ftdi.setBitMode(0, 2), 0u);
    unsigned char request[] = {0x80, 0x5A, 0xFF, 0x81, 0x87};
    unsigned int written = 0;
    EXPECT_EQ(ftdi.write(request, sizeof request, &written), 0u);
    EXPECT_EQ(written, sizeof request);
    unsigned int waiting = 0;
    EXPECT_EQ(ftdi.getQueueStatus(&waiting), 0u);
    EXPECT_EQ(waiting, 1u);
    unsigned char reply[4] = {};
    unsigned int received = 0;
    EXPECT_EQ(ftdi.read(reply, 4, &received), 0u);
    EXPECT_EQ(received, 1u);
    EXPECT_EQ(reply[0], 0x5A);
    EXPECT_EQ(ftdi.close(), 0u);
}

}  // namespace
