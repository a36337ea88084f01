// The QZX chip model on the slave line model: its frame layouts against frames worked out
// by hand, its register roles, the EEPROM store and the switch between SSI and BiSS, with
// the master core's control communication driving the line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "biss/ControlCommunicationEmulation.h"
#include "foundation/CommunicationInterfaceException.h"
#include "sim/biss/SlaveChain.h"
#include "sim/biss/SlaveChainLink.h"
#include "sim/qzx/QzxChip.h"

namespace {

using sim::qzx::QzxChip;
using Bytes = std::vector<unsigned char>;

// "data crc", channels separated by " | ".
std::string lineText(const biss_sim::Frame& frame) {
    std::string out;
    for (const biss_sim::ChannelFrame& c : frame.channels) {
        if (!out.empty()) {
            out += " | ";
        }
        for (unsigned i = c.dataLength; i-- > 0;) {
            out += ((c.data >> i) & 1u) != 0 ? '1' : '0';
        }
        out += ' ';
        for (unsigned i = c.crcWidth; i-- > 0;) {
            out += ((c.crc >> i) & 1u) != 0 ? '1' : '0';
        }
    }
    return out;
}

struct RegisterSetting {
    uint8_t address;
    uint8_t value;
};

struct FrameCase {
    const char* name;
    std::vector<RegisterSetting> registers;
    uint64_t position;
    bool a;
    bool b;
    uint8_t field;
    const char* expected;
};

// Worked by hand from the layout table: code = Gray of the position (binary where said),
// CRC over the data bits, MSB first, start value as given, sent inverted.
const FrameCase frameCases[] = {
    // Special, BiSS: r = 0 (S = 9), no multiturn; A = 1, B = 0 go out inverted as B' = 1, A' = 0.
    {"special S9", {{20, 0x04}}, 0x155, true, false, 0, "11111111110 011110"},
    // r = 3 (S = 12), register 19 = 0x43: multiturn on, code 3 (M = 12); 0xABC123 as 24 bits.
    {"special S12 M12", {{20, 0x1C}, {19, 0x43}}, 0xABC123, false, false, 0, "11111110001000011011001011 110100"},
    // 6-bit field (register 28 bit 2) on version 0x4C: field 0x2A below A' = 1 and B' = 0, CRC 0x190D9.
    {"special with field, CRC 16",
     {{20, 0x0C}, {28, 0x04}},
     0x3FF,
     false,
     true,
     0x2A,
     "100000000001101010 1000111011111000"},
    // The same on version 0x48: CRC 0x43 with start value 0x14 in units of 4, so 5.
    {"special with field, CRC 6, start in quarters",
     {{20, 0x0C}, {28, 0x04}, {30, 0x14}, {105, 0x48}},
     0x3FF,
     false,
     true,
     0x2A,
     "100000000001101010 011101"},
    // Register 20 bit 1 alone: A and B as they are, then register 103 with CRC-4 0x13.
    {"second channel", {{20, 0x02}, {103, 0xC3}}, 0x0F0, true, true, 0, "01000100011 110001 | 11000011 0011"},
    // Binary code (register 18 bit 5), CRC start 0x15.
    {"special binary", {{20, 0x04}, {18, 0x20}, {30, 0x15}}, 0x155, false, false, 0, "10101010111 000101"},
    // Error bit 3 turns the meaning of register 18 bit 5 round: Gray again, and binary without it.
    {"error bit 3, bit 5 set", {{20, 0x04}, {18, 0x20}, {104, 0x08}}, 0x155, false, false, 0, "11111111111 011101"},
    {"error bit 3, bit 5 clear", {{20, 0x04}, {104, 0x08}}, 0x155, false, false, 0, "10101010111 000100"},
    // Plain, r = 2, no extra bits: 11 code bits at 12..2, bits 1 and 0 zero.
    {"plain r2", {{20, 0x10}}, 0x5A5, false, false, 0, "1110111011100 111010"},
    // Plain, r = 6 with both extra bits (register 21 = 0xC0): code at 16..2, B at bit 1, A at bit 0.
    {"plain r6 both extra bits", {{20, 0x30}, {21, 0xC0}}, 0x4321, true, false, 0, "11000101011000101 111111"},
    // Plain, r = 3 with the first extra bit only: code at 12..1, A at bit 0.
    {"plain r3 one extra bit", {{20, 0x18}, {21, 0x80}}, 0xFED, true, false, 0, "1000000110111 101010"},
    // Plain with 12 multiturn bits (register 20 bit 0), r = 0: code of 21 bits at 24..4.
    {"plain M12", {{20, 0x01}}, 0x1ABCDE, false, false, 0, "1011111100010101100010000 110111"},
};

TEST(QzxChipFrame, LayoutsGiveTheHandWorkedFrames) {
    for (const FrameCase& c : frameCases) {
        SCOPED_TRACE(c.name);
        biss_sim::SlaveChain chain(1);
        auto chip = QzxChip::attachTo(chain.slave(0));
        chip->setRegister(20, 0);
        for (const RegisterSetting& r : c.registers) {
            chip->setRegister(r.address, r.value);
        }
        chip->setPosition(c.position);
        chip->setFrameBits(c.a, c.b);
        chip->setFrameField(c.field);
        EXPECT_EQ(lineText(chain.runFrame(false)), c.expected);
    }
}

TEST(QzxChipFrame, PositionIsCutToTheFrameAndTheFieldToSixBits) {
    biss_sim::SlaveChain chain(1);
    auto chip = QzxChip::attachTo(chain.slave(0));
    chip->setRegister(20, 0x0C);
    chip->setRegister(28, 0x04);
    chip->setPosition(0xFC00 | 0x3FF);  // S = 10
    chip->setFrameBits(false, true);
    chip->setFrameField(0xEA);
    EXPECT_EQ(lineText(chain.runFrame(false)), "100000000001101010 1000111011111000");
}

// The chip on a line of its own, reached through the master core's control communication.
class QzxOnLine : public ::testing::Test {
protected:
    biss_sim::SlaveChain chain{1};
    std::shared_ptr<QzxChip> chip = QzxChip::attachTo(chain.slave(0));
    biss_sim::SlaveChainLink link{chain, false};
    biss::ControlCommunicationEmulation master{link};

    Bytes read(uint8_t address, uint8_t count = 1) { return master.readSlaveRegisters(0, address, count); }
    void write(uint8_t address, Bytes values) {
        EXPECT_EQ(master.writeSlaveRegisters(0, address, values), values.size());
    }
};

TEST_F(QzxOnLine, StartsInBissWithItsVersion) {
    EXPECT_TRUE(chip->answersControl());
    EXPECT_EQ(read(105), Bytes{0x4C});
    chip->setVersion(0x48);
    EXPECT_EQ(read(105), Bytes{0x48});
}

TEST_F(QzxOnLine, ConfigurationBankAndEdsBanksBehindRegister64) {
    write(5, {0x11});
    write(64, {2});
    write(5, {0x22, 0x33});
    write(65, {2});
    EXPECT_EQ(chip->registerValue(5), 0x11) << "bank 0 holds the configuration";
    EXPECT_EQ(chain.slave(0).bankRegister(2, 5), 0x22);
    EXPECT_EQ(chain.slave(0).bankRegister(2, 6), 0x33);
    EXPECT_EQ(read(5, 2), (Bytes{0x22, 0x33}));
    EXPECT_EQ(read(65), Bytes{2});
    write(64, {0});
    EXPECT_EQ(read(5), Bytes{0x11});
}

TEST_F(QzxOnLine, ErrorAndVersionRegistersAreReadOnly) {
    chip->setErrorBits(0x08);
    write(104, {0x00});
    write(105, {0x11});
    EXPECT_EQ(read(104, 2), (Bytes{0x08, 0x4C}));
}

TEST_F(QzxOnLine, Register96ReadsTheStatusAndTakesCommands) {
    chip->setStatus(0x41);
    for (const uint8_t command : {3, 0, 6, 7, 255, 4}) {
        write(96, {command});
    }
    EXPECT_EQ(chip->commands(), (std::vector<uint8_t>{3, 0, 6, 4}));
    EXPECT_EQ(read(96), Bytes{0x41}) << "a command leaves the status as it was";
    EXPECT_EQ(chip->eeprom().stores, 0u);
}

TEST_F(QzxOnLine, BusyBitForTheSetNumberOfReadsAfterACommand) {
    chip->setStatus(0x40);
    chip->setBusyReads(3);
    EXPECT_EQ(read(96), Bytes{0x40}) << "busy only after a command";
    write(96, {2});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read(96), Bytes{0x44});
    }
    EXPECT_EQ(read(96), Bytes{0x40});
    EXPECT_EQ(chip->busyReadsLeft(), 0u);

    chip->setBusyReads(QzxChip::busyForever);
    write(96, {1});
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(read(96), Bytes{0x44});
    }
}

TEST_F(QzxOnLine, RefusalAndNoAnswer) {
    chip->setRefusal(true);
    EXPECT_THROW(read(105), biss::exception::RegisterAccessFailed);
    chip->setRefusal(false);
    chip->setNoAnswer(true);
    EXPECT_TRUE(read(105).empty());
    EXPECT_FALSE(chain.runFrame(false).answered);
    chip->setNoAnswer(false);
    EXPECT_EQ(read(105), Bytes{0x4C});
}

TEST_F(QzxOnLine, StoreCommandCopiesTheEepromRegistersAndBanks) {
    for (const uint8_t a : {66, 67, 109, 120, 127}) {
        chip->setRegister(a, static_cast<uint8_t>(a + 1));
    }
    chip->setRegister(68, 0x55);             // not an EEPROM register
    chain.slave(0).setBankRegister(2, 7, 0x77);  // an EDS bank
    chain.slave(0).setBankRegister(0, 7, 0x99);  // the configuration bank
    write(96, {1});
    const sim::qzx::QzxEeprom& e = chip->eeprom();
    EXPECT_EQ(e.stores, 1u);
    EXPECT_EQ(e.registers[66], 67);
    EXPECT_EQ(e.registers[67], 68);
    EXPECT_EQ(e.registers[109], 110);
    EXPECT_EQ(e.registers[120], 121);
    EXPECT_EQ(e.registers[127], 128);
    EXPECT_EQ(e.registers[68], 0);
    EXPECT_EQ(e.banks[2][7], 0x77);
    EXPECT_EQ(e.banks[0][7], 0);
    EXPECT_EQ(chip->commands(), std::vector<uint8_t>{1});
}

TEST_F(QzxOnLine, WritesAfterTheStoreCommandGoIntoTheEepromUntilTheNextCommand) {
    // The host's order: the store command, then 66, 67, 109 and 120..127 one by one.
    chip->setRegister(20, 0x1C);
    write(96, {1});
    write(66, {0x62});
    write(67, {0x2D});
    write(109, {0x1C});
    for (uint8_t a = 120; a <= 127; ++a) {
        write(a, {static_cast<uint8_t>(a - 100)});
    }
    write(70, {0x12});  // no EEPROM register
    const sim::qzx::QzxEeprom& e = chip->eeprom();
    EXPECT_EQ(e.registers[66], 0x62);
    EXPECT_EQ(e.registers[67], 0x2D);
    EXPECT_EQ(e.registers[109], 0x1C);
    EXPECT_EQ(e.registers[120], 20);
    EXPECT_EQ(e.registers[127], 27);
    EXPECT_EQ(e.registers[70], 0);

    write(96, {2});
    write(66, {0x00});
    EXPECT_EQ(e.registers[66], 0x62) << "the next command ends the store";
    EXPECT_EQ(chip->registerValue(66), 0x00);
}

TEST_F(QzxOnLine, InSsiTheChipIsSilentOnCdsButTakesAReducedFrameWriteOf20) {
    chip->setRegister(20, 0x30);  // SSI, r = 6
    chip->setPosition(0x4321);
    EXPECT_FALSE(chip->answersControl());
    EXPECT_TRUE(read(105).empty()) << "no acknowledge, no data";
    EXPECT_EQ(lineText(chain.runFrame(false)), "110001010110001 101111") << "plain layout, 15 code bits";

    master.writeSlaveRegistersViaReducedBissFrames(0, 20, {0x04});
    EXPECT_EQ(chip->registerValue(20), 0x04);
    EXPECT_TRUE(chip->answersControl());
    EXPECT_EQ(read(20), Bytes{0x04});
    // r = 0 in the special layout now: 9 code bits, A' and B'.
    EXPECT_EQ(lineText(chain.runFrame(false)), "11011000111 000010");

    write(20, {0x00});  // and back to SSI over an ordinary write
    EXPECT_FALSE(chip->answersControl());
}

TEST_F(QzxOnLine, StartModeSetsTheInterfaceBitOnly) {
    chip->setRegister(20, 0x33);
    chip->setStartMode(QzxChip::StartMode::biss);
    EXPECT_EQ(chip->registerValue(20), 0x37);
    chip->setStartMode(QzxChip::StartMode::ssi);
    EXPECT_EQ(chip->registerValue(20), 0x33);
    EXPECT_FALSE(chip->answersControl());
}

TEST(QzxChipChain, TwoSlavesNumberedFromTheFarEnd) {
    // Register slave i sends channel N - 1 - i: the chip at the far end is slave 0.
    biss_sim::SlaveChain chain(2, biss_sim::SlaveIds::fromFarEnd);
    auto chip = QzxChip::attachTo(chain.slave(1));
    chip->setPosition(0x155);
    biss_sim::SlaveChainLink link(chain, false);
    biss::ControlCommunicationEmulation master(link);
    EXPECT_EQ(master.readSlaveRegisters(0, 105, 1), Bytes{0x4C});
    EXPECT_EQ(chain.slave(1).accessLog().size(), 1u);
    EXPECT_TRUE(chain.slave(0).accessLog().empty());
    const biss_sim::Frame frame = chain.runFrame(false);
    ASSERT_EQ(frame.channels.size(), 2u);
    EXPECT_EQ(frame.channels[1].dataLength, 11u) << "the chip's channel comes second";
}

}  // namespace
