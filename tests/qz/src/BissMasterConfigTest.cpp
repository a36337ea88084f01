// The master configuration on the KQ3 chip model's registers: wanted values from the
// settings and frame parameters, their verified write, the reverse, and the listing file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qz/src/BissClass.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"
#include "tests/qz/src/MasterRig.h"
#include "tests/qzx/HexFileLines.h"

namespace {

using ::testing::IsEmpty;

// Register addresses of the written frames, in order.
std::vector<uint8_t> writtenRegisters() {
    // A window of nine bytes slides over each USB transfer. 0x11 is the MPSSE opcode for clocking
    // bytes out, and 02 00 is its length field, low byte first, holding the count minus one: three
    // bytes follow, of which the first is 0x02 and the second the address. The bound at + 8 keeps
    // w[at + 4] inside the transfer and skips a match that has fewer than four bytes after the
    // address.
    std::vector<uint8_t> addresses;
    for (const std::vector<uint8_t>& w : ftemu::writes()) {
        for (size_t at = 0; at + 8 < w.size(); ++at) {
            if (w[at] == 0x11 && w[at + 1] == 0x02 && w[at + 2] == 0x00 && w[at + 3] == 0x02) {
                addresses.push_back(w[at + 4]);
            }
        }
    }
    // Repeats are kept and the order is that of the transfers, so a caller can compare sequence
    // and count.
    return addresses;
}

// A test sets wanted values in the master's configuration, lets eWriteMasterParams carry them to
// the chip model, and then looks at the chip's registers with peek, past the master.
class MasterConfig : public ::testing::Test {
protected:
    // The chip model with the identification, selected through the FTDI adapter.
    void open(uint8_t version, uint8_t revision) {
        // The identification comes before select, so the chip already bears it when the master
        // first talks to it. The tests differ in layout by this pair: 131/0 and 131/1 place the
        // mode bit differently.
        rig.chip().setIdentification(version, revision);
        // A failed ASSERT here leaves open() alone; the calling test goes on with its next line.
        ASSERT_EQ(rig.select(master, 4), eBISS_OK);
    }
    // The length counts the CRC bits too: 26 with polynomial 0x43 is 20 data bits and 6 CRC bits.
    // These calls change wanted values, and the chip sees them at the next eWriteMasterParams.
    void slave(uint32_t index, uint32_t length, uint32_t polynomial, uint32_t start, uint32_t inverted = 0) {
        BissConfigClass& c = master.config();
        c.eSetSlaveValue(index, 0, length, 0);
        c.eSetSlaveValue(index, 1, polynomial, 0);
        c.eSetSlaveValue(index, 2, inverted, 0);
        c.eSetSlaveValue(index, 7, start, 0);
    }
    // Runs after each test of the fixture, so a test that provokes a misuse on purpose has to
    // reset the chip's counters before it ends.
    void TearDown() override {
        EXPECT_EQ(rig.chip().misuseCount(), 0u);
        EXPECT_THAT(ftemu::protocolErrors(), IsEmpty());
    }

    // Declared before the master, so the master is destroyed first, while the rig still exists.
    qztest::MasterRig rig;
    BissClass master;
};

TEST_F(MasterConfig, SlaveWithItsCrcOnABasicMaster) {
    open(131, 0);
    slave(0, 26, 0x43, 0);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    EXPECT_EQ(rig.chip().peek(0xC0), 0x53);  // 26 - 6 + 63
    // The polynomial goes in without its lowest bit: 0x43 >> 1 = 0x21. That leaves bit 7 free for
    // the inversion flag.
    EXPECT_EQ(rig.chip().peek(0xC1), 0x21);
    EXPECT_EQ(rig.chip().peek(0xC2), 0x80);  // BiSS on this master: bit 7 of 0xC2
    EXPECT_EQ(rig.chip().peek(0xE6), 0x44);
    EXPECT_EQ(rig.chip().peek(0xE8), 0x7C);
    EXPECT_EQ(rig.chip().peek(0xF5), 0x01);
    // The order is part of the check: 0xF5, 0xE6 and 0xE8 go ahead of the channel registers, which
    // stop at 0xCB, three groups of four.
    EXPECT_EQ(writtenRegisters(), (std::vector<uint8_t>{0xF5, 0xE6, 0xE8, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6,
                                                        0xC7, 0xC8, 0xC9, 0xCA, 0xCB}));  // no 0xEC..0xEE

    slave(0, 26, 0x43, 0, 1);
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    // 0x21 with the inversion flag in bit 7: 0x21 + 0x80.
    EXPECT_EQ(rig.chip().peek(0xC1), 0xA1);

    // This master takes the CRC off the length whatever the start value; the chip checks
    // none with a start value of 1.
    slave(0, 26, 0x43, 1);
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    EXPECT_EQ(rig.chip().peek(0xC0), 0x53);
    EXPECT_EQ(rig.chip().peek(0xC1), 0);

    // SSI moves the mode bit to 0xC0 bit 7.
    master.config().eSetSetting(2, 2);
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    // Both registers are checked, because the bit has to leave 0xC2 as well as appear in 0xC0.
    EXPECT_EQ(rig.chip().peek(0xC0), 0x80 + 0x53);
    EXPECT_EQ(rig.chip().peek(0xC2), 0x00);
}

TEST_F(MasterConfig, CrcStartValueOneReadsTheWholeFrameAsData) {
    open(131, 1);
    slave(0, 26, 0x43, 1);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    // Bits 5..0 hold the length minus one and bit 6 is set for a channel in use, hence the 63: 26
    // + 63 = 64 + 25.
    EXPECT_EQ(rig.chip().peek(0xC0), 89);  // 26 + 63: checked by the host
    EXPECT_EQ(rig.chip().peek(0xC1), 0);
    EXPECT_EQ(rig.chip().peek(0xC2), 0);
    // Going back to start value 0 on the same master shows that the CRC comes off the length
    // again: 20 + 63 = 0x53.
    slave(0, 26, 0x43, 0);
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    EXPECT_EQ(rig.chip().peek(0xC0), 0x53);
    EXPECT_EQ(rig.chip().peek(0xC1), 0x21);
}

TEST_F(MasterConfig, LongDataSlaveLendsTheNextChannelToItsCrc) {
    open(132, 0);
    // 70 bits are 64 of data and 6 of CRC. The length field ends at 64, so the CRC needs a channel
    // of its own, here channel 1 with its registers from 0xC4.
    slave(0, 70, 0x43, 1);
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    EXPECT_EQ(rig.chip().peek(0xC0), 127);  // 70 - 6 + 63
    EXPECT_EQ(rig.chip().peek(0xC4), 69);   // 6 + 63
    EXPECT_EQ(master.lGetLongDataChannel(), 1);
    uint32_t v = 0;
    EXPECT_EQ(master.eGetMasterRegister(0xC4, &v), eBISS_OK);
    EXPECT_EQ(v, 69u);
}

TEST_F(MasterConfig, LongDataSlaveOnTheLastChannelIsRefusedBeforeAnyWrite) {
    open(132, 0);
    slave(7, 70, 0x43, 1);
    // The transfers made by open() are dropped, so the count below belongs to the refused write
    // alone.
    ftemu_clear_records();
    EXPECT_EQ(master.eWriteMasterParams(false), eBISS_INVALID_VALUE);
    EXPECT_EQ(rig.transfers(), 0u);
    uint32_t v = 1;
    // Each channel takes four registers from 0xC0, so a channel 8 would begin at 0xC0 + 4 x 8 =
    // 0xE0. v starts at 1 so that the 0 must come from the call.
    EXPECT_EQ(master.eGetMasterRegister(0xE0, &v), eBISS_OK);
    EXPECT_EQ(v, 0u);  // no channel 8 in the wanted values
}

TEST_F(MasterConfig, ModeBytesFollowTheProtocol) {
    struct Case {
        uint32_t protocol;
        uint8_t mode;
    };
    open(132, 0);
    // Each slot has two mode bits and each byte four slots: 0xAA is 10 four times, 0x55 is 01 four
    // times. Neighbouring cases differ, so the write with skip still has to change both bytes
    // every time.
    for (const Case c : {Case{2, 0xAA}, Case{0, 0x55}, Case{1, 0x00}}) {
        SCOPED_TRACE(c.protocol);
        ASSERT_EQ(master.config().eSetSetting(2, c.protocol), eBISS_OK);
        ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
        EXPECT_EQ(rig.chip().peek(0xEC), 1);
        EXPECT_EQ(rig.chip().peek(0xED), c.mode);
        EXPECT_EQ(rig.chip().peek(0xEE), c.mode);
    }
}

TEST_F(MasterConfig, UnchangedConfigurationWithSkipTransfersNothing) {
    open(132, 0);
    slave(0, 26, 0x43, 0);
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    ftemu_clear_records();
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    EXPECT_EQ(rig.transfers(), 0u);
    // Without skip every register is written and read back again.
    ASSERT_EQ(master.eWriteMasterParams(false), eBISS_OK);
    // 0xF5, 0xE6 and 0xE8, then four registers for each of eight channels, then 0xEC to 0xEE: 38
    // writes.
    EXPECT_EQ(writtenRegisters().size(), 2u + 1 + 32 + 3);
}

TEST_F(MasterConfig, WritingTheParametersDropsTheCachedStreams) {
    open(131, 0);
    uint8_t data[24];
    master.usb().eReadScd(data, nullptr, 3, 4, 4, 0, 0, nullptr);
    // The read has to leave a built stream behind; without this check the true after the write
    // would prove nothing.
    EXPECT_FALSE(master.usb().bGetRebuild(2));
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_OK);
    EXPECT_TRUE(master.usb().bGetRebuild(2));
}

TEST_F(MasterConfig, RegisterThatReadsBackOtherwiseGives12AndIsWrittenAgain) {
    open(2, 1);  // the basic chip has no 0xEC: the 1 written reads back 0
    ASSERT_EQ(master.eWriteMasterParams(true), eBISS_COMM_FAILED);
    // The value kept is the one read back, not the one written. It still differs from the wanted
    // 1, so the second call writes 0xEC again in spite of skip.
    EXPECT_EQ(master.ulGetLastSeen(0xEC), 0u);
    EXPECT_EQ(rig.chip().counters().reservedBitWrites, 1u);
    ftemu_clear_records();
    EXPECT_EQ(master.eWriteMasterParams(true), eBISS_COMM_FAILED);
    const std::vector<uint8_t> again = writtenRegisters();
    EXPECT_THAT(again, ::testing::Contains(0xEC));
    // The writes to 0xEC count as misuse, which TearDown would otherwise report.
    rig.chip().resetCounters();
}

TEST_F(MasterConfig, SettingsReadBackFromTheRegisters) {
    open(131, 0);
    rig.chip().poke(0xC0, 0x53);
    rig.chip().poke(0xC1, 0x21);
    rig.chip().poke(0xC2, 0x80);
    // 0x65 is 011 00101 in binary: the upper three bits come back as 3 in setting 5, the lower
    // five as 5 in setting 4.
    rig.chip().poke(0xE6, 0x65);
    rig.chip().poke(0xF5, 0x01);
    ASSERT_EQ(master.eReadMasterParams(), eBISS_OK);
    const BissConfigClass& c = master.config();
    uint32_t v = 0;
    c.eGetSlaveParam(0, 2, &v);
    EXPECT_EQ(v, 20u);  // bits 5..0 plus 1
    c.eGetSlaveValue(0, 1, &v, 0);
    EXPECT_EQ(v, 0x21u);  // bits 6..0 as they are, not the polynomial
    c.eGetSlaveParam(0, 5, &v);
    EXPECT_EQ(v, 1u);  // 0xC2 bit 7 on this master
    c.eGetSetting(4, &v);
    EXPECT_EQ(v, 5u);
    c.eGetSetting(5, &v);
    EXPECT_EQ(v, 3u);
    c.eGetSetting(3, &v);
    EXPECT_EQ(v, 1u);
    // Channel 1 was not poked: its length reads as 0, without the plus 1 that channel 0 gets.
    c.eGetSlaveParam(1, 2, &v);
    EXPECT_EQ(v, 0u);
}

TEST_F(MasterConfig, SettingsReadBackOfTheModeBytes) {
    open(132, 0);
    rig.chip().poke(0xED, 0x1B);  // slots 3..0: 00 01 10 11
    rig.chip().poke(0xEE, 0x40);  // slot 7: 01
    ASSERT_EQ(master.eReadMasterParams(), eBISS_OK);
    const BissConfigClass& c = master.config();
    const uint32_t expected5[] = {1, 0, 1, 0, 0, 0, 0, 1};  // the even bit of each slot
    // The odd bit of each slot. Slot 1 holds 10, so it has a 1 here and a 0 in the row above; slot
    // 0 holds 11 and has a 1 in both.
    const uint32_t expected4[] = {1, 1, 0, 0, 0, 0, 0, 0};
    for (uint32_t j = 0; j < 8; ++j) {
        // 9 can't come from a single bit, so a getter that left its output alone would show.
        uint32_t v5 = 9;
        uint32_t v4 = 9;
        c.eGetSlaveParam(j, 5, &v5);
        c.eGetSlaveParam(j, 4, &v4);
        EXPECT_EQ(v5, expected5[j]) << j;
        EXPECT_EQ(v4, expected4[j]) << j;
    }
}

TEST(MasterListing, MasterNeverIdentified) {
    const qzx_test::TempFolder folder;
    const std::string file = folder.file("master.txt");
    BissClass master;
    ASSERT_EQ(master.eSaveMasterConfig(file.c_str()), eBISS_OK);
    const std::string text = qzx_test::readFile(file);
    const std::vector<std::string> lines = qzx_test::crlfLines(text);
    // 48 lines for 0xC0 to 0xEF, where line n stands for register 0xC0 + n, and a last one for
    // 0xF5.
    ASSERT_EQ(lines.size(), 49u);
    // The raw text is compared once to pin the line ending. This 49 is the length of the first
    // line with its CR and LF, not the line count above.
    EXPECT_EQ(text.substr(0, 49), "Adr.: 0xC0\tValue: 0x00\tSL1 / Config Sensor Data\r\n");
    EXPECT_EQ(lines[1], "Adr.: 0xC1\tValue: 0x00\tSL1 / Config Sensor Data CRC");
    EXPECT_EQ(lines[2], "Adr.: 0xC2\tValue: 0x00\tSL1 / Config Data Conversion");
    EXPECT_EQ(lines[3], "Adr.: 0xC3\tValue: 0x00\tSL1 / Reserved");
    EXPECT_EQ(lines[31], "Adr.: 0xDF\tValue: 0x00\tSL8 / Reserved");
    EXPECT_EQ(lines[32], "Adr.: 0xE0\tValue: 0x00\tReserved");
    EXPECT_EQ(lines[34], "Adr.: 0xE2\tValue: 0x00\tWNR / REGADR");
    EXPECT_EQ(lines[38], "Adr.: 0xE6\tValue: 0x44\tFrequency Division");
    EXPECT_EQ(lines[40], "Adr.: 0xE8\tValue: 0x7C\tFrequency Division AGS");
    EXPECT_EQ(lines[44], "Adr.: 0xEC\tValue: 0x00\tReserved");
    EXPECT_EQ(lines[45], "Adr.: 0xED\tValue: 0x55\tReserved");
    EXPECT_EQ(lines[48], "Adr.: 0xF5\tValue: 0x01\tCLKENI (Test Modes)");
}

TEST(MasterListing, WantedValuesOfTheSlaves) {
    const qzx_test::TempFolder folder;
    const std::string file = folder.file("master.txt");
    BissClass master;
    master.config().eSetSlaveValue(7, 0, 26, 0);
    master.config().eSetSlaveValue(7, 1, 0x43, 0);
    ASSERT_EQ(master.eSaveMasterConfig(file.c_str()), eBISS_OK);
    const std::vector<std::string> lines = qzx_test::crlfLines(qzx_test::readFile(file));
    ASSERT_EQ(lines.size(), 49u);
    EXPECT_EQ(lines[28], "Adr.: 0xDC\tValue: 0x53\tSL8 / Config Sensor Data");
    EXPECT_EQ(lines[29], "Adr.: 0xDD\tValue: 0x21\tSL8 / Config Sensor Data CRC");
}

TEST(MasterListing, FileThatCannotBeWrittenGives5AndTheOldFileStays) {
    const qzx_test::TempFolder folder;
    BissClass master;
    EXPECT_EQ(master.eSaveMasterConfig(folder.file("no/such/folder.txt").c_str()), eBISS_INVALID_INDEX);
    EXPECT_EQ(master.eSaveMasterConfig(nullptr), eBISS_INVALID_INDEX);

    // No name leaves nothing behind in the working folder either.
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    // A file created under a relative or empty name would now land in the temporary folder, where
    // entries() finds it. The checks up to the change back are EXPECTs, so a failed one doesn't
    // skip the restoring.
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(master.eSaveMasterConfig(nullptr), eBISS_INVALID_INDEX);
    EXPECT_EQ(master.eSaveMasterConfig(""), eBISS_INVALID_INDEX);
    EXPECT_TRUE(folder.entries().empty());
    // The old working folder returns before the temporary one goes out of scope.
    std::filesystem::current_path(workingFolder);

    const std::string file = folder.file("master.txt");
    qzx_test::writeFile(file, "old listing\r\n");
    // The first line alone takes 49 bytes, so 49 lines can't fit in 256 and the saving fails
    // partway rather than at the opening.
    const int outcome = qzx_test::runWithFileSizeLimit(256, [&] {
        return static_cast<int>(master.eSaveMasterConfig(file.c_str()));
    });
    EXPECT_EQ(outcome, static_cast<int>(eBISS_INVALID_INDEX));
    EXPECT_EQ(qzx_test::readFile(file), "old listing\r\n");
    // Nothing but the old file remains, so a partly written helper file would fail here too.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"master.txt"}));
}

}  // namespace
