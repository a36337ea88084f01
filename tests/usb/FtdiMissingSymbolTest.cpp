// Against a driver library that lacks FT_GetStatus and FT_Close.

#include "FtdiEmulatorTestSupport.h"
#include "usb/Ftdi.h"

#include <stdexcept>

namespace {

using ftdi_test::EmulatorTest;

template <typename F>
void expectMissing(F&& call, const std::string& function) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), " dynamicLibSym error: " + function);
    }
}

using FtdiMissingSymbol = EmulatorTest;

TEST_F(FtdiMissingSymbol, EachOperationNamesItsOwnFunction) {
    Ftdi ftdi;
    unsigned int rx = 0, tx = 0, events = 0;
    expectMissing([&] { ftdi.getStatus(&rx, &tx, &events); }, "FT_GetStatus");
    // Never opened, yet FT_Close is looked up first.
    expectMissing([&] { ftdi.close(); }, "FT_Close");
    // The object stays usable, and the missing name is looked up again.
    EXPECT_EQ(ftdi.open("KQ3U A"), 0u);
    unsigned int version = 0;
    EXPECT_EQ(ftdi.getDriverVersion(&version), 0u);
    expectMissing([&] { ftdi.getStatus(&rx, &tx, &events); }, "FT_GetStatus");
    expectMissing([&] { ftdi.close(); }, "FT_Close");
    EXPECT_TRUE(ftdi.isOpen());
}

TEST_F(FtdiMissingSymbol, EngineReportsTheMissingFunctionWhenAReplyTimesOut) {
    {
        usb::FtdiMPSSE engine;
        ftemu_set_reply_timing(0, FTEMU_REPLY_WITHHELD, 0);
        const unsigned char read[] = {0x81};
        engine.writeToBuffer(read, 1, 1, false);
        engine.flushWriteBuffer();
        expectMissing([&] { engine.readNextResponse(1); }, "FT_GetStatus");
        EXPECT_EQ(engine.bufferedReplyBytes(), 0u);
    }  // the destructor survives the missing FT_Close
    EXPECT_EQ(ftemu::state().open, 1);
}

}  // namespace
