// The master configuration listing, written into real temporary folders, with the master's
// registers served by the recording stand-in at address XOR 0x5A.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "RecordingMaster.h"
#include "StandInConnection.h"
#include "foundation/CommunicationInterfaceException.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/TempFolder.h"

namespace {

using namespace connection_test;

// Pads to two upper-case digits, so 5 becomes 0x05. The values passed here fit a byte, so the text
// takes five of the eight characters, terminator included.
std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%.2X", value);
    return text;
}

// The listing as the table of the format gives it, for registers holding address XOR 0x5A.
std::string expectedListing() {
    const char* const slaveTexts[] = {" / Config Sensor Data", " / Config Sensor Data CRC",
                                      " / Config Data Conversion", " / Reserved"};
    std::string listing;
    auto line = [&listing](unsigned address, const std::string& description) {
        listing += "Adr.: " + hex2(address) + "\tValue: " + hex2(address ^ 0x5A) + "\t" + description + "\r\n";
    };
    // Four registers for each of eight slaves fill 0xC0 to 0xDF. For k = 3 and r = 1 the address
    // is 0xC0 + 8 + 1 = 0xC9, with the text SL3 / Config Sensor Data CRC.
    for (unsigned k = 1; k <= 8; ++k) {
        for (unsigned r = 0; r < 4; ++r) {
            line(0xC0 + 4 * (k - 1) + r, "SL" + std::to_string(k) + slaveTexts[r]);
        }
    }
    const char* const others[] = {"Reserved", "Reserved", "WNR / REGADR", "REGADR", "CHSEL", "Slave ID",
                                  "Frequency Division", "Reserved", "Frequency Division AGS"};
    unsigned address = 0xE0;
    for (const char* text : others) {
        line(address++, text);
    }
    // Goes on where the nine named texts stopped, so it adds 0xE9 to 0xEF, seven lines. Together
    // with the 32 slave lines, those nine and the last one at 0xF5 that makes 49.
    for (; address <= 0xEF; ++address) {
        line(address, "Reserved");
    }
    line(0xF5, "CLKENI (Test Modes)");
    return listing;
}

class MasterConfigListing : public StandInConnection {
protected:
    void SetUp() override {
        StandInConnection::SetUp();
        script->registers = [](unsigned char a) {
            return std::map<unsigned char, unsigned char>{{a, static_cast<unsigned char>(a ^ 0x5A)}};
        };
    }
    // This name hides the inherited select, so the call has to be qualified to reach it.
    void select() { StandInConnection::select(5); }

    qzx_test::TempFolder folder;
};

TEST_F(MasterConfigListing, FortyNineLinesFromFortyNineRegisterReads) {
    select();
    const std::string file = folder.file("master.txt");
    ASSERT_EQ(BISS_SaveMasterConfig(handle, file.c_str()), 0);
    const std::string listing = qzx_test::readFile(file);
    EXPECT_EQ(listing, expectedListing());
    EXPECT_EQ(listing.substr(0, listing.find('\n') + 1), "Adr.: 0xC0\tValue: 0x9A\tSL1 / Config Sensor Data\r\n");
    EXPECT_EQ(listing.substr(listing.rfind("Adr.")), "Adr.: 0xF5\tValue: 0xAF\tCLKENI (Test Modes)\r\n");
    // An exact count also requires that the two identification reads made on selection are no
    // longer in the record.
    EXPECT_EQ(script->calls.size(), 49u);
    EXPECT_EQ(script->calls.front(), "readMasterRegister 192 1");
    EXPECT_EQ(script->calls.back(), "readMasterRegister 245 1");
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"master.txt"}));
}

TEST_F(MasterConfigListing, ALongerOldFileIsReplacedWhole) {
    select();
    const std::string file = folder.file("master.txt");
    // The listing is a little over 2100 characters long, so writing over the start of this text
    // without cutting off the rest would leave a tail of x.
    qzx_test::writeFile(file, std::string(10000, 'x'));
    ASSERT_EQ(BISS_SaveMasterConfig(handle, file.c_str()), 0);
    EXPECT_EQ(qzx_test::readFile(file), expectedListing());
}

TEST_F(MasterConfigListing, RefusedListingsWriteNoFile) {
    const std::string file = folder.file("master.txt");
    // No interface is selected yet, which is reported as 4, before the file name matters.
    EXPECT_EQ(BISS_SaveMasterConfig(handle, file.c_str()), 4);
    EXPECT_TRUE(folder.entries().empty());

    select();
    const std::string missing = folder.file("no-such-folder/master.txt");
    EXPECT_EQ(BISS_SaveMasterConfig(handle, missing.c_str()), 10);
    EXPECT_EQ(status().details, "Can't open file: " + missing);
    // A null name gives the same code as an empty one, and the message ends after the colon.
    EXPECT_EQ(BISS_SaveMasterConfig(handle, nullptr), 10);
    EXPECT_EQ(status().details, "Can't open file: ");
    EXPECT_EQ(BISS_SaveMasterConfig(handle, ""), 10);
    EXPECT_TRUE(folder.entries().empty());

    // A failing register read ends the listing before the file is touched.
    qzx_test::writeFile(file, "old");
    script->calls.clear();
    script->fault = throwOn("readMasterRegister 228", biss::exception::CommunicationFailed());
    EXPECT_EQ(BISS_SaveMasterConfig(handle, file.c_str()), 12);
    // Registers 192 to 228 make 37 reads. The failing one counts, because it is recorded before it
    // throws.
    EXPECT_EQ(script->calls.size(), 37u);
    EXPECT_EQ(qzx_test::readFile(file), "old");
}

TEST_F(MasterConfigListing, AFailedWriteIsReportedAndKeepsTheOldFile) {
    select();
    const std::string file = folder.file("master.txt");
    qzx_test::writeFile(file, "old listing");
    // The listing is longer than this limit, so the failure comes while writing and not while
    // opening. The callback folds code and message into one int, 0 when both are right, and the
    // check outside looks at that.
    const int result = qzx_test::runWithFileSizeLimit(1000, [&] {
        const int code = BISS_SaveMasterConfig(handle, file.c_str());
        return code == 10 && status().details == "Can't write file: " + file ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qzx_test::readFile(file), "old listing");
    // Neither a partial nor a temporary file may stay beside the old one.
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"master.txt"}));
}

}  // namespace
