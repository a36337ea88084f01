// The KQ4 driver over a register-level stand-in of the adapter: what it writes to the
// chip's registers, what it reads, and how it decides from what it reads.

#include "biss/master/kq4/Kq4.h"

#include "FakeKq4Controller.h"
#include "biss/master/kq4/Kq4ControllerInterface.h"
#include "foundation/BitVector.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/Crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using biss::master::Kq4;
using biss::master::Kq4_Kq5u;
using kq4_test::FakeKq4Controller;
using Bytes = std::vector<unsigned char>;
using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;

// Drives the KQ4 driver against a fake controller that keeps a register bank and logs each write,
// read and burst. A test configures channels, presets bank registers or a hang flag, calls the
// driver, and then compares the logged register values and the returned data or exception. The
// fake finishes INSTR and INIT within the write that starts them, so the driver's waits end at
// once unless frameHangs or initHangs is set. Because the log grows across calls, tests clear it
// before the step whose first write or write count they check.
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// Distinguishes an exception with an empty text, which gives "", from no exception at all, which
// gives the fixed text. Some expectations below rely on that difference.
template <typename Call>
std::string messageOf(Call&& call) {
    try {
        call();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "(no exception)";
}

class Kq4DriverTest : public testing::Test {
protected:
    // Construction already writes the chip's defaults, so the logs are emptied to let each test
    // count from its own first call. The register bank keeps what construction wrote.
    void SetUp() override {
        driver = std::make_unique<Kq4>(&fake);
        fake.writes.clear();
        fake.reads.clear();
    }

    // A sensor channel as the connection layer sets it up.
    biss::DataChannel& channel(unsigned int length, unsigned int polynomial = 0, unsigned short postXor = 0xFFFF) {
        // The post-XOR decides who checks a CRC: with a polynomial set, the default 0xFFFF leaves
        // the check to the chip, while 0x0000 makes the driver read the CRC as data and check it
        // in software.
        return driver->addDataChannel().setDataLength(length).setCrcPolynomial(polynomial).setCrcPostXor(postXor);
    }

    // Declared before the driver, which holds a pointer to it: members are destroyed in reverse
    // order, so the fake outlives the driver.
    FakeKq4Controller fake;
    std::unique_ptr<Kq4> driver;
};

TEST(Kq4Construction, WritesTheDefaultsThenPassesTheInitHandshake) {
    FakeKq4Controller fake;
    Kq4 const driver(&fake);
    // FREQR/FREQS (2 MHz: raw 4), FREQAGS (infinite: raw 124), CFGCH1 1, REGVERS 1, BREAK, INIT.
    std::vector<RegisterMap> const expected{RegisterMap{{0xE6, 0x04}}, RegisterMap{{0xE8, 124}},
                                            RegisterMap{{0xED, 0x01}}, RegisterMap{{0xE5, 0x40}},
                                            RegisterMap{{0xF4, 0x80}}, RegisterMap{{0xF4, 0x10}}};
    // Stops the test on a different count, since the loop indexes both lists. Whole register maps
    // are compared, so an extra register in any write fails too.
    ASSERT_EQ(fake.writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fake.writes[i].registers, expected[i].registers) << "write " << i;
    }
    EXPECT_EQ(fake.clears, 2);
    EXPECT_EQ(driver.getMasterClock(), 2'000'000.0);
    EXPECT_TRUE(std::isinf(driver.getFrameRate()));
    EXPECT_EQ(driver.getProtocol(), biss::Protocol::bissC);
    EXPECT_EQ(driver.getRegisterProtocol(), biss::RegisterProtocol::controlCommunication);
}

TEST(Kq4Construction, AChipThatNeverEndsInitTimesOutAfterBreak) {
    FakeKq4Controller fake;
    // Keeps bit 0x10 of register 0xF4 set after the INIT write, so the constructor waits until it
    // gives up. The fake is a separate object and can still be examined after the constructor has
    // thrown.
    fake.initHangs = true;
    EXPECT_THROW(Kq4 driver(&fake), biss::exception::Timeout);
    EXPECT_EQ(fake.lastWritten(0xF4), 0x80);
}

TEST_F(Kq4DriverTest, MasterClockThroughItsValueMap) {
    struct ClockCase {
        double hertz;
        unsigned char freqs;
    };
    // Up to 15 the pairs follow 10 MHz / (n + 1): n = 4 gives 2 MHz, n = 15 gives 625 kHz. Above
    // that they follow 1 MHz / (n - 15): n = 17 gives 500 kHz, n = 31 gives 62.5 kHz. The half
    // hertz too much in one case shows that the lookup accepts a small deviation.
    for (ClockCase c : {ClockCase{10e6, 0}, ClockCase{5e6, 1}, ClockCase{2e6, 4}, ClockCase{2'000'000.5, 4},
                        ClockCase{625e3, 15}, ClockCase{500e3, 17}, ClockCase{62'500, 31}}) {
        SCOPED_TRACE(c.hertz);
        driver->setMasterClock(c.hertz);
        EXPECT_EQ(fake.lastWritten(0xE6), c.freqs);
    }
    // A refused clock must leave no trace: no register write, and the getter still reports the
    // last accepted value. roundMasterClock is the way to get a supported value first.
    std::size_t const writes = fake.writes.size();
    EXPECT_EQ(messageOf([&] { driver->setMasterClock(2'100'000); }), "setMasterClock frequency not supported");
    EXPECT_EQ(fake.writes.size(), writes);
    EXPECT_EQ(driver->getMasterClock(), 62'500.0);
    EXPECT_DOUBLE_EQ(driver->roundMasterClock(2'100'000), 2'000'000.0);
}

TEST_F(Kq4DriverTest, DivisorSharesRegisterE6WithTheMasterClock) {
    // FREQR sits in the upper three bits and FREQS in the lower five. The pairs fit divisor =
    // 2^(FREQR + 1): 8 gives FREQR 2, so 2 << 5 | 4 = 0x44, and 256 gives FREQR 7, so 0xE0 once
    // FREQS is 0.
    driver->setBissBRegisterCommunicationClockDivisor(8);
    EXPECT_EQ(fake.lastWritten(0xE6), 0x44);  // FREQR 2, FREQS 4
    // Changing only the clock has to keep the divisor's bits, so 0x44 becomes 0x40 and not 0x00.
    driver->setMasterClock(10e6);
    EXPECT_EQ(fake.lastWritten(0xE6), 0x40);
    driver->setBissBRegisterCommunicationClockDivisor(256);
    EXPECT_EQ(fake.lastWritten(0xE6), 0xE0);
    EXPECT_EQ(driver->getBissBRegisterCommunicationClockDivisor(), 256.0);
    EXPECT_EQ(messageOf([&] { driver->setBissBRegisterCommunicationClockDivisor(3); }),
              "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
}

TEST_F(Kq4DriverTest, FrameRateThroughItsValueMap) {
    struct RateCase {
        double hertz;
        unsigned char freqags;
    };
    // Small values follow 1 MHz / (n + 1). From 128 on the step is coarser, 32 kHz / (n - 127):
    // 159 gives 32000 / 32 = 1000 Hz and 255 gives 32000 / 128 = 250 Hz. 124 and 125 are special
    // codes for an infinite rate and for rate 0.
    for (RateCase c : {RateCase{INFINITE, 124}, RateCase{0, 125}, RateCase{1e6, 0}, RateCase{500e3, 1},
                       RateCase{1000, 159}, RateCase{250, 255}}) {
        SCOPED_TRACE(c.hertz);
        driver->setFrameRate(c.hertz);
        EXPECT_EQ(fake.lastWritten(0xE8), c.freqags);
    }
    EXPECT_EQ(driver->getFrameRate(), 250.0);
    EXPECT_EQ(messageOf([&] { driver->setFrameRate(1234); }), "setFrameRate frequency not supported");
    EXPECT_EQ(fake.lastWritten(0xE8), 255);
}

TEST_F(Kq4DriverTest, ProtocolsWriteTheirFields) {
    struct ProtocolCase {
        biss::Protocol protocol;
        unsigned char cfgch1;
    };
    // BiSS C comes twice in a row to show that choosing the protocol already in force is harmless.
    for (ProtocolCase c : {ProtocolCase{biss::Protocol::bissB, 0}, ProtocolCase{biss::Protocol::ssi, 2},
                           ProtocolCase{biss::Protocol::bissC, 1}, ProtocolCase{biss::Protocol::bissC, 1}}) {
        driver->setProtocol(c.protocol);
        EXPECT_EQ(fake.lastWritten(0xED), c.cfgch1);
        EXPECT_TRUE(driver->isProtocol(c.protocol));
    }
    driver->setRegisterProtocol(biss::RegisterProtocol::bissB);
    EXPECT_EQ(fake.lastWritten(0xE5), 0x00);
    driver->setRegisterProtocol(biss::RegisterProtocol::controlCommunication);
    EXPECT_EQ(fake.lastWritten(0xE5), 0x40);
}

TEST_F(Kq4DriverTest, PhysicalInterfaceSetsTheAdaptersTtlFlagOnly) {
    // The line driver belongs to the adapter and not to the chip, so the count of register writes
    // must stay the same through both accepted switches.
    std::size_t const writes = fake.writes.size();
    driver->configurePhysicalInterface(biss::PhysicalInterface::ttl);
    EXPECT_TRUE(fake.ttl);
    driver->configurePhysicalInterface(biss::PhysicalInterface::rs422);
    EXPECT_FALSE(fake.ttl);
    EXPECT_EQ(driver->getPhysicalInterface(), biss::PhysicalInterface::rs422);
    EXPECT_EQ(fake.writes.size(), writes);
    EXPECT_EQ(messageOf([&] { driver->configurePhysicalInterface(biss::PhysicalInterface::cmos); }),
              "configure physical interface to a not supported type (CMOS)");
    EXPECT_EQ(messageOf([&] { driver->configurePhysicalInterface(biss::PhysicalInterface::lvds); }),
              "configure physical interface to a not supported type (LVDS)");
    EXPECT_EQ(driver->getPhysicalInterfaceOptions(),
              (std::set<biss::PhysicalInterface>{biss::PhysicalInterface::ttl, biss::PhysicalInterface::rs422}));
}

// Registers C0 + 4k (GRAYS/ENSCD/SCDLEN) and C1 + 4k (SELCRCS, SCRCPOLY or SCRCLEN)
// of the physical channels after initPhysicalDataChannel.
struct ChannelRegisters {
    // Bit 7 is the Gray flag, bit 6 enables the channel, and the lower six bits hold the length
    // minus one: 30 bits give 0x40 | 29 = 0x5D.
    unsigned char first;
    // With bit 7 set, the lower bits hold the polynomial without its lowest term: 0x43 >> 1 =
    // 0x21, so 0xA1. With bit 7 clear they hold the CRC length.
    unsigned char second;
};

// k counts from 1, four registers apart: channel 4 is read from 0xCC and 0xCD. It looks at the
// last write only, so it has to be called before the driver writes anything else.
ChannelRegisters channelRegisters(FakeKq4Controller const& fake, int k) {
    auto const& map = fake.writes.back();
    return {map.getRegisterValue(static_cast<unsigned char>(0xC0 + 4 * (k - 1))),
            map.getRegisterValue(static_cast<unsigned char>(0xC1 + 4 * (k - 1)))};
}

TEST_F(Kq4DriverTest, ChipCheckedCrcByPolynomialOrByLength) {
    channel(30, 0x43);
    driver->initPhysicalDataChannel();
    ASSERT_EQ(fake.writes.size(), 1u);  // one write for all eight channels
    EXPECT_EQ(fake.writes.back().size(), 33u);  // 8 x 4 channel registers and ACTnSENS
    EXPECT_EQ(channelRegisters(fake, 1).first, 0x40 | 29);
    EXPECT_EQ(channelRegisters(fake, 1).second, 0x80 | 0x21);
    EXPECT_EQ(channelRegisters(fake, 2).first, 0x00);

    // The same channel on the other driver class selects the CRC by length: polynomial 0x43 has
    // degree 6, so the register holds 6 instead of 0xA1.
    FakeKq4Controller newer;
    Kq4_Kq5u kq5(&newer);
    kq5.addDataChannel().setDataLength(30).setCrcPolynomial(0x43);
    kq5.initPhysicalDataChannel();
    EXPECT_EQ(channelRegisters(newer, 1).first, 0x40 | 29);
    EXPECT_EQ(channelRegisters(newer, 1).second, 6);  // SELCRCS 0, SCRCLEN 6
}

TEST_F(Kq4DriverTest, SoftwareCheckedCrcIsReadAsData) {
    // A zero post-XOR moves the CRC check into software, so the chip has to deliver the CRC bits
    // as part of the data.
    channel(30, 0x43, 0x0000);
    // 64 data and 6 CRC bits exceed the 64 bits of one physical channel, so this channel takes
    // two, and the next one moves on to physical channel 4.
    channel(64, 0x43, 0x0000);
    biss::DataChannel& start = channel(12, 0x43, 0x0000);
    start.setCrcStartValue(0x2A);
    driver->initPhysicalDataChannel();
    EXPECT_EQ(channelRegisters(fake, 1).first, 0x40 | 35);  // 30 data + 6 CRC bits
    EXPECT_EQ(channelRegisters(fake, 1).second, 0x00);
    EXPECT_EQ(channelRegisters(fake, 2).first, 0x40 | 63);  // 64 data bits ...
    EXPECT_EQ(channelRegisters(fake, 3).first, 0x40 | 5);   // ... and a channel of 6 CRC bits
    EXPECT_EQ(channelRegisters(fake, 4).first, 0x40 | 17);
    // The start value is written for physical channel 4, at 0xC2 + 4 * 3 = 0xCE, although this
    // channel's CRC is checked in software.
    EXPECT_EQ(fake.writes.back().getRegisterValue(0xCE), 0x2A);  // SCRCSTART4 low byte
}

TEST_F(Kq4DriverTest, ChannelFlagsAndEmptyChannels) {
    driver->setProtocol(biss::Protocol::ssi);
    channel(13).setDataGrayEncoding(true);
    // The 8-bit channel behind it therefore lands on physical channel 2, and its actuator bit has
    // to follow that number and not its place in the driver's list.
    channel(0);  // takes no physical channel
    channel(8).configureAsActuator(true).configureAsSensor(false);
    driver->initPhysicalDataChannel();
    EXPECT_EQ(channelRegisters(fake, 1).first, 0x80 | 0x40 | 12);
    EXPECT_EQ(channelRegisters(fake, 2).first, 0x40 | 7);
    // ACTnSENS value bit k stands for physical channel k: channel 2 is register bit 1.
    EXPECT_EQ(fake.writes.back().getRegisterValue(0xEF), 0x02);
}

TEST_F(Kq4DriverTest, ChannelLimits) {
    // One more than the eight physical channels; the channels are counted before anything is
    // written.
    for (int i = 0; i < 9; ++i) {
        channel(8);
    }
    EXPECT_EQ(messageOf([&] { driver->initPhysicalDataChannel(); }), "Unsupported count of DataChannels");
    EXPECT_THROW(driver->initPhysicalDataChannel(), biss::exception::UnsupportedCountOfDataChannels);
    // The nine channels have to go first, or the count would be refused before the length of 65 is
    // looked at.
    driver->getDataChannels().clear();
    channel(65);
    EXPECT_THROW(driver->initPhysicalDataChannel(), biss::exception::UnsupportedDataChannelLength);
    EXPECT_EQ(messageOf([&] { driver->initPhysicalDataChannel(); }), "Unsupported DataChannel data bit count");
    // Both refusals come before the first register write, so a bad configuration leaves the chip
    // as it was.
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(Kq4DriverTest, DataChannelsAreKeptInOrder) {
    // The reference is used up before the next addDataChannel call, so the test does not depend on
    // it staying valid while the list grows.
    biss::DataChannel const& fresh = driver->addDataChannel();
    EXPECT_EQ(fresh.crcPostXor, 0xFFFF);
    EXPECT_TRUE(fresh.sensor);
    biss::DataChannel copy;
    copy.setDataLength(17);
    EXPECT_EQ(driver->addDataChannel(copy).dataLength, 17u);
    EXPECT_EQ(driver->getDataChannel(1).dataLength, 17u);
    EXPECT_THROW(driver->getDataChannel(2), std::out_of_range);
    driver->removeDataChannel(0);
    EXPECT_EQ(driver->getDataChannels().size(), 1u);
}

TEST_F(Kq4DriverTest, MasterRegisters) {
    fake.bank[0x42] = 0x99;
    EXPECT_EQ(driver->readMasterRegister(0x42), 0x99);
    EXPECT_EQ(messageOf([&] { driver->readMasterRegister(0x80, 129); }), "register count to height (is 129)");
    // Only the first call reached the adapter; the count of 129 was refused before any read.
    EXPECT_TRUE(fake.reads.size() == 1);
    auto const run = driver->readMasterRegister(0xFE, 4);
    // Addresses are eight bits wide and wrap: 0xFE + 2 is 0x00.
    EXPECT_EQ(fake.reads.back(), (Bytes{0xFE, 0xFF, 0x00, 0x01}));
    // The adapter's reply adds 0xF0 to whatever was asked for, hence five registers for a count of
    // four.
    EXPECT_EQ(run.size(), 5u);  // with the status register
    driver->writeMasterRegister(0x12, 0x34);
    EXPECT_EQ(fake.writes.back().registers, (std::map<unsigned char, unsigned char>{{0x12, 0x34}}));
    driver->writeMasterRegister({{0x01, 0x02}, {0x03, 0x04}});
    EXPECT_EQ(fake.writes.back().size(), 2u);
}

// Single frames: what is read, and how the registers become a frame.

TEST_F(Kq4DriverTest, SingleFrameWithAChipCheckedCrc) {
    channel(24, 0x43);
    driver->initPhysicalDataChannel();
    // Data registers are filled from the low end: the bytes 0x56, 0x34, 0x12 at 0x00 to 0x02 form
    // 0x123456.
    fake.bank[0x00] = 0x56;
    fake.bank[0x01] = 0x34;
    fake.bank[0x02] = 0x12;
    fake.bank[0x07] = 0x2B;
    fake.bank[0xF1] = 0x02;  // SVALID1
    // Drops the channel configuration from the log, so that front() is the write that starts the
    // frame.
    fake.writes.clear();
    biss::SingleCycleDataFrame const frame = driver->readSingleCycleDataFrame();
    EXPECT_EQ(fake.writes.front().registers, (std::map<unsigned char, unsigned char>{{0xF4, 0x04}}));  // INSTR 2
    // The read is cut to the channel: 24 bits need three data registers, 0x07 holds the CRC the
    // chip received, and 0xF4 comes last.
    EXPECT_EQ(fake.reads.back(), (Bytes{0xF1, 0x00, 0x01, 0x02, 0x07, 0xF4}));
    ASSERT_EQ(frame.dataChannels.size(), 1u);
    EXPECT_EQ(frame.dataChannels[0].data.get<std::uint32_t>(0), 0x123456u);
    EXPECT_EQ(frame.dataChannels[0].data.size, 24u);
    EXPECT_TRUE(frame.dataChannels[0].crcOk);
    EXPECT_EQ(frame.dataChannels[0].crc, 0x2B);
    EXPECT_FALSE(frame.dataChannels[0].error);
    EXPECT_TRUE(frame.dataChannels[0].flags.empty());

    // The CRC verdict follows the chip's SVALID1 bit: the data and CRC registers are unchanged,
    // and crcOk still turns false. Clearing bit 4 of the status register (0xFD to 0xED) sets the
    // channel's error flag.
    fake.bank[0xF1] = 0x00;
    fake.bank[0xF0] = 0xED;  // nSCDERR 0
    biss::SingleCycleDataFrame const bad = driver->readSingleCycleDataFrame();
    EXPECT_FALSE(bad.dataChannels[0].crcOk);
    EXPECT_TRUE(bad.dataChannels[0].error);
}

TEST_F(Kq4DriverTest, SingleFrameWithASoftwareCheckedCrc) {
    channel(0);
    channel(24, 0x43, 0x0000);
    driver->initPhysicalDataChannel();
    std::uint32_t const data = 0xABCDEF;
    std::uint16_t const crc = biss::calculateCRC(0x43, BitVector::fromValue(data, 24), 0, 0);
    // The position is sent before its CRC, so the six CRC bits end up lowest: a 30-bit field,
    // which takes four data registers.
    std::uint64_t const field = (static_cast<std::uint64_t>(data) << 6) | crc;
    for (unsigned char i = 0; i < 4; ++i) {
        fake.bank[i] = static_cast<unsigned char>(field >> (8 * i));
    }
    biss::SingleCycleDataFrame frame = driver->readSingleCycleDataFrame();
    // Register 0x07 is not read here, because the CRC arrives inside the data field.
    EXPECT_EQ(fake.reads.back(), (Bytes{0xF1, 0x00, 0x01, 0x02, 0x03, 0xF4}));
    ASSERT_EQ(frame.dataChannels.size(), 1u);  // the empty channel gives no entry
    EXPECT_EQ(frame.dataChannels[0].data.get<std::uint32_t>(0), data);
    EXPECT_EQ(frame.dataChannels[0].crc, crc);
    EXPECT_TRUE(frame.dataChannels[0].crcOk);

    // Bit 0 of the field belongs to the CRC, so the position is intact and only the comparison
    // fails.
    fake.bank[0x00] ^= 0x01;
    frame = driver->readSingleCycleDataFrame();
    EXPECT_FALSE(frame.dataChannels[0].crcOk);
}

TEST_F(Kq4DriverTest, AFrameThatDoesNotEndFails) {
    channel(8);
    driver->initPhysicalDataChannel();
    // INSTR now stays at 2 in register 0xF4, so the driver's wait can only end in its time-out,
    // and the driver has to stop the chip with BREAK (0x80).
    fake.frameHangs = true;
    EXPECT_EQ(messageOf([&] { driver->readSingleCycleDataFrame(); }),
              "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
    EXPECT_EQ(fake.lastWritten(0xF4), 0x80);
}

TEST_F(Kq4DriverTest, QueuedReadRunsOneControlBitPerFrame) {
    // A queued flow makes progress only through the single frames read below: each one carries one
    // control bit in its INSTR value, 2 for CDM 0 and 1 for CDM 1.
    channel(8);
    driver->initPhysicalDataChannel();
    std::vector<unsigned char> received;
    bool done = false;
    driver->startAsynchronousReadSlaveRegisters(0, 0x10, 1, [&](std::vector<unsigned char> bytes) {
        received = std::move(bytes);
        done = true;
    });
    std::vector<int> instructions;
    for (int frame = 0; frame < 16; ++frame) {
        fake.writes.clear();
        driver->readSingleCycleDataFrame();
        instructions.push_back((fake.writes.front().getRegisterValue(0xF4) >> 1) & 7);
        // While a flow is queued, the frame's read ends with the register that holds the slave's
        // answer bit instead of 0xF4.
        EXPECT_EQ(fake.reads.back().back(), 0xF8);  // CDS1 while a flow is queued
    }
    // 14 idle frames (CDM 0), then the start bit (CDM 1), then the flow's first header bit.
    EXPECT_EQ(std::vector<int>(instructions.begin(), instructions.begin() + 14), std::vector<int>(14, 2));
    EXPECT_EQ(instructions[14], 1);
    EXPECT_FALSE(done);
    EXPECT_THROW(driver->startAsynchronousSendCommand(0, 0, [](unsigned short) {}), std::runtime_error);
}

TEST_F(Kq4DriverTest, BurstDiscardsTheFirstFrameAndChecksEveryOther) {
    channel(8);
    driver->initPhysicalDataChannel();
    RegisterMap good{{0xF0, 0xFD}, {0xF1, 0x00}, {0x00, 0x11}};
    good.extraWord = 7;
    // Four replies for three requested frames: the first one is thrown away.
    fake.burstReplies = {good, good, good, good};
    fake.writes.clear();
    auto const frames = driver->readSingleCycleDataFrames(3);
    ASSERT_EQ(fake.bursts.size(), 1u);
    EXPECT_EQ(fake.bursts[0].frames, 4u);
    EXPECT_EQ(fake.bursts[0].addresses, (Bytes{0xF1, 0x00}));
    // 8 data bits plus 6 more clocks at 2 MHz take 7 us; with 40 us on top the period is 47 us.
    // Four periods in milliseconds round to 0, so the expected time-out is 100.
    double const period = (8 + 1 + 5) / 2e6 + 40e-6;
    EXPECT_DOUBLE_EQ(fake.bursts[0].framePeriod, period);
    EXPECT_EQ(fake.bursts[0].timeout, static_cast<std::uint32_t>(std::lround(4 * period * 1000) + 100));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].extraWord, 7u);
    EXPECT_EQ(frames[0].dataChannels[0].data.get<std::uint8_t>(0), 0x11);
    EXPECT_EQ(fake.writes.front().getRegisterValue(0xF4), 0x01);  // AGS 1
    EXPECT_EQ(fake.lastWritten(0xF4), 0x00);                      // AGS 0

    RegisterMap agsError = good;
    agsError.setRegisterValue(0xF0, 0xBD);  // nAGSERR 0
    // The faulty reply has to come second: the first is discarded, so an error placed there would
    // not exercise the check of the kept frames.
    fake.burstReplies = {good, agsError};
    fake.writes.clear();
    EXPECT_THROW(driver->readSingleCycleDataFrames(1), biss::exception::FrameRateFail);
    // AGS 0, BREAK 1, INIT 1 after the failure.
    ASSERT_GE(fake.writes.size(), 3u);
    // The order matters: AGS is switched off before BREAK stops the running frame and INIT
    // restarts the chip.
    EXPECT_EQ(fake.writes[fake.writes.size() - 3].getRegisterValue(0xF4), 0x00);
    EXPECT_EQ(fake.writes[fake.writes.size() - 2].getRegisterValue(0xF4), 0x80);
    EXPECT_EQ(fake.writes.back().getRegisterValue(0xF4), 0x10);

    RegisterMap delayError = good;
    delayError.setRegisterValue(0xF0, 0xDD);  // nDELAYERR 0
    fake.burstReplies = {good, delayError};
    EXPECT_THROW(driver->readSingleCycleDataFrames(1), biss::exception::CommunicationFailed);

    // Rate 0 means that no automatic frames are started, so a burst could not make progress, and
    // initCommunication refuses it as a configuration error.
    driver->setFrameRate(0);
    EXPECT_THROW(driver->readSingleCycleDataFrames(1), biss::exception::FrameRateFail);
    EXPECT_THROW(driver->initCommunication(), biss::exception::ConfigurationFail);
}

TEST_F(Kq4DriverTest, ABurstFasterThanTheFramesIsRefused) {
    channel(64);
    // 70 bits at 62.5 kHz take 1.12 ms, while 32 kHz asks for a new frame every 31.25 us. The
    // driver has to notice this by calculation, before a burst is requested from the adapter.
    driver->setMasterClock(62'500);  // 70 bits: 1.1 ms per frame
    driver->setFrameRate(32'000);
    EXPECT_THROW(driver->readSingleCycleDataFrames(4), biss::exception::FrameRateFail);
    EXPECT_TRUE(fake.bursts.empty());
}

// Slave registers and commands through the chip's register engine.

TEST_F(Kq4DriverTest, RegisterAccessArgumentsAreChecked) {
    // Each value is the first one beyond its range: slave ids run from 0 to 7, register addresses
    // from 0 to 127 and commands from 0 to 3.
    EXPECT_EQ(messageOf([&] { driver->writeSlaveRegisters(8, 0, {1}); }), "Invalid BiSS slave ID (is 8)");
    EXPECT_EQ(messageOf([&] { driver->readSlaveRegisters(0, 128, 1); }), "Invalid BiSS register address (is 128)");
    EXPECT_EQ(messageOf([&] { driver->sendCommand(0, 4); }), "Invalid BiSS command (is 4)");
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(Kq4DriverTest, WriteProgramsTheRequestAndStartsTheEngine) {
    Bytes data(64);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i + 1);
    }
    // REGBYTES has six bits, so a full block of 64 reads back as 0, the same as no byte at all.
    // The status register tells the two apart; with its error bits inactive, 0 counts as complete.
    EXPECT_EQ(driver->writeSlaveRegisters(3, 100, data), 64u);  // REGBYTES 0 with all status ok: all of them
    ASSERT_EQ(fake.writes.size(), 4u);
    EXPECT_EQ(fake.writes[0].size(), 64u);
    EXPECT_EQ(fake.writes[0].getRegisterValue(0x80), 1);
    EXPECT_EQ(fake.writes[0].getRegisterValue(0xBF), 64);
    RegisterMap const& request = fake.writes[1];
    EXPECT_EQ(request.getRegisterValue(0xE2), 0x80 | 100);  // WNR, REGADR
    // REGNUM holds the count minus one, so 64 bytes fit its six bits as 63.
    EXPECT_EQ(request.getRegisterValue(0xE3), 63);          // REGNUM
    EXPECT_EQ(request.getRegisterValue(0xE5), 0x80 | 0x40 | (3 << 3));  // CTS, REGVERS, SLAVEID
    EXPECT_EQ(request.getRegisterValue(0xE8), 124);         // FREQAGS
    // The request is written completely before a separate write starts the engine, so the engine
    // cannot start on half a request.
    EXPECT_FALSE(request.contains(0xF4));
    // INSTR occupies bits 1 to 3 and AGS bit 0: 4 << 1 | 1 = 0x09.
    EXPECT_EQ(fake.writes[2].getRegisterValue(0xF4), 0x09);  // INSTR 4, AGS 1
    EXPECT_EQ(fake.writes[3].registers, (std::map<unsigned char, unsigned char>{{0xF4, 0x00}}));
}

TEST_F(Kq4DriverTest, LongWritesGoInPiecesOfSixtyFour) {
    std::vector<unsigned int> counts;
    fake.registerBytes = [&counts](unsigned int count) {
        counts.push_back(count);
        return static_cast<unsigned char>(count & 0x3F);
    };
    EXPECT_EQ(driver->writeSlaveRegisters(0, 10, Bytes(65, 0xAA)), 65u);
    // The engine takes at most 64 bytes, so 65 are sent as 64 and 1; the second piece starts at
    // address 10 + 64 = 74.
    EXPECT_EQ(counts, (std::vector<unsigned int>{64, 1}));
    EXPECT_EQ(fake.bank[0xE2], 0x80 | 74);  // the second piece at address + 64

    counts.clear();
    fake.registerBytes = [&counts](unsigned int count) {
        counts.push_back(count);
        // The engine reports only 10 of the 64 bytes done. The driver returns those 10 and must
        // not send the second piece, which would leave a gap in the slave's registers.
        return static_cast<unsigned char>(10);
    };
    EXPECT_EQ(driver->writeSlaveRegisters(0, 10, Bytes(65, 0xAA)), 10u);
    EXPECT_EQ(counts.size(), 1u);
}

TEST_F(Kq4DriverTest, ReadOfCountZeroReadsOneHundredTwentyEightBytes) {
    for (unsigned int i = 0; i < 64; ++i) {
        fake.bank[static_cast<unsigned char>(0x80 + i)] = static_cast<unsigned char>(i);
    }
    // A count of 0 stands for the whole address range, fetched as two blocks of 64.
    Bytes const bytes = driver->readSlaveRegisters(1, 0, 0);
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes[63], 63);
    // The fake's data registers do not change between the two blocks, so the second half repeats
    // the first and ends in 63 again.
    EXPECT_EQ(bytes[127], 63);
    EXPECT_EQ(fake.bank[0xE2], 64);  // second piece: WNR 0, REGADR 64
}

TEST_F(Kq4DriverTest, StatusDecidesWhenNoByteWasTransferred) {
    // REGBYTES 0 is ambiguous, so every outcome below is decided by the status register alone.
    fake.registerBytes = [](unsigned int) { return static_cast<unsigned char>(0); };
    struct StatusCase {
        unsigned char status;
        char const* message;
    };
    // nREGERR 0 with nAGSERR 0; nREGERR 0 alone; frame errors without register error.
    for (StatusCase c : {StatusCase{0xB5, "Write access fail to register address: 0x05"},
                         StatusCase{0xF5, ""}, StatusCase{0xED, ""}}) {
        fake.bank[0xF0] = c.status;
        // An expected "" stands for an exception without text; a call that did not throw would
        // give "(no exception)".
        EXPECT_EQ(messageOf([&] { driver->writeSlaveRegisters(0, 5, {1, 2}); }), c.message);
    }
    fake.bank[0xF0] = 0xB5;
    EXPECT_THROW(driver->writeSlaveRegisters(0, 5, {1}), biss::exception::RegisterAccessFailed);
    EXPECT_EQ(messageOf([&] { driver->readSlaveRegisters(0, 0x1A, 2); }),
              "Read access fail to register address: 0x1A");
    fake.bank[0xF0] = 0xF5;
    EXPECT_THROW(driver->readSlaveRegisters(0, 5, 1), biss::exception::RegisterCommunicationFailed);
    fake.bank[0xF0] = 0xFD;
    // The same REGBYTES 0 with the error bits inactive counts as full success, so all three bytes
    // are reported.
    EXPECT_EQ(driver->writeSlaveRegisters(0, 5, {1, 2, 3}), 3u);
}

TEST_F(Kq4DriverTest, RegisterProtocolOneUsesTheEngineWithoutAgs) {
    driver->setRegisterProtocol(biss::RegisterProtocol::bissB);
    fake.writes.clear();
    EXPECT_EQ(driver->writeSlaveRegisters(2, 7, {0x55}), 1u);
    // Data, request and start: as AGS was never switched on, the closing write that would switch
    // it off is missing.
    ASSERT_EQ(fake.writes.size(), 3u);
    EXPECT_EQ(fake.writes[1].getRegisterValue(0xE5) & 0x40, 0);  // REGVERS 0
    EXPECT_EQ(fake.writes[2].getRegisterValue(0xF4), 0x08);      // INSTR 4, no AGS
    // The same missing end of INSTR gives a message of its own under this register protocol, since
    // a BiSS B slave may simply not answer.
    fake.frameHangs = true;
    EXPECT_EQ(messageOf([&] { driver->writeSlaveRegisters(2, 7, {0x55}); }),
              "No reaction from BiSS-B slave (timeout)");
}

TEST_F(Kq4DriverTest, HoldCdmOnANewerChipRunsInTheEngine) {
    driver->enableHoldCdm();
    EXPECT_TRUE(driver->isHoldCdmActive());
    EXPECT_EQ(driver->writeSlaveRegisters(0, 1, {0x12}), 1u);
    // Register 0xEA holds 4 in the fake by default. With that value the hold is just bit 0 of the
    // request, and the engine does the transfer as usual.
    EXPECT_EQ(fake.writes[1].getRegisterValue(0xE5) & 0x01, 1);  // HOLDCDM in the request
    EXPECT_EQ(fake.writes[2].getRegisterValue(0xF4), 0x09);
}

TEST_F(Kq4DriverTest, HoldCdmOnAnOlderChipClocksEveryBitItself) {
    // Set after the driver was constructed and still effective, so the driver reads this register
    // later than its constructor.
    fake.bank[0xEA] = 3;
    driver->enableHoldCdm();
    EXPECT_EQ(driver->writeSlaveRegisters(0, 1, {0x12}), 1u);
    // Never the engine: only single frames (INSTR 1 or 2), each followed by BREAK.
    int frames = 0;
    for (RegisterMap const& w : fake.writes) {
        if (w.contains(0xF4)) {
            unsigned int const instr = (w.getRegisterValue(0xF4) >> 1) & 7;
            EXPECT_NE(instr, 4u);
            // BREAK (0x80) has INSTR 0 and is left out, so this counts started frames only.
            frames += instr != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(frames, 20);
}

TEST_F(Kq4DriverTest, CommandRequests) {
    struct CommandCase {
        unsigned char mask;
        unsigned char command;
        unsigned char e5;
        unsigned char ids;
    };
    // The slave mask is written with its bits reversed: 0x01 becomes 0x80 and 0x06 becomes 0x60.
    // The command goes to bits 4 and 5 of 0xE5, and bit 3 is set when the mask names a slave; mask
    // 0 is a broadcast.
    for (CommandCase c : {CommandCase{0x00, 0, 0x40, 0x00}, CommandCase{0x01, 2, 0x40 | 0x20 | 0x08, 0x80},
                          CommandCase{0x06, 3, 0x40 | 0x30 | 0x08, 0x60}}) {
        fake.writes.clear();
        EXPECT_EQ(driver->sendCommand(c.mask, c.command), 0);
        ASSERT_EQ(fake.writes.size(), 3u);
        EXPECT_EQ(fake.writes[0].getRegisterValue(0xE5), c.e5);
        EXPECT_EQ(fake.writes[0].getRegisterValue(0x80), c.ids);
        EXPECT_EQ(fake.writes[1].getRegisterValue(0xF4), 0x09);
        EXPECT_EQ(fake.writes[2].getRegisterValue(0xF4), 0x00);
    }
    // A frame error alone fails a command, even though the register error bit is inactive.
    fake.bank[0xF0] = 0xED;  // nSCDERR 0 with nREGERR 1
    EXPECT_THROW(driver->sendCommand(0, 0), biss::exception::CommunicationFailed);
    fake.bank[0xF0] = 0xFD;
    fake.frameHangs = true;
    EXPECT_EQ(messageOf([&] { driver->deactivateDataChannelsOfAllSlaves(); }),
              "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
}

// The failures of the driver's waits and starts, each with its message and the
// registers written on the way out (the last three writes of 0xF4).
class Kq4Exposed : public Kq4 {
public:
    using Kq4::Kq4;
    using Kq4::sendControlCommunication;
};

// One failure: arrange prepares the fake, operation provokes the error, and lastF4Writes lists the
// final values of 0xF4. Only as many writes as the list holds are compared, so an empty list makes
// no claim about them.
struct FailureCase {
    char const* what;
    std::function<void(FakeKq4Controller&)> arrange;
    std::function<void(Kq4Exposed&)> operation;
    std::string message;
    std::vector<int> lastF4Writes;
};

std::vector<FailureCase> failureCases() {
    return {
        {"SSI init: INSTR never back to 0", [](FakeKq4Controller& f) { f.frameHangs = true; },
         [](Kq4Exposed& d) {
             d.setProtocol(biss::Protocol::ssi);
             d.initCommunication();
         },
         "BiSS-C command communication initialisation in SSI mode fail", {0x80}},
        {"CDM only after CDS 1", [](FakeKq4Controller&) {},
         [](Kq4Exposed& d) { d.sendControlCommunication(false, true); },
         "Control communication: CDS dependent CDM mode not supported", {}},
        {"AGS cannot be started",
         [](FakeKq4Controller& f) {
             // Throws only on the first AGS start, which needs the state kept in the mutable
             // lambda; the driver's own clean-up writes then get through. The fake logs a write
             // before calling this hook, so the failed 0x01 still appears in the expected list.
             f.afterWrite = [&f, failed = false](RegisterMap const& written) mutable {
                 if (!failed && written.contains(0xF4) && written.getRegisterValue(0xF4) == 0x01) {
                     failed = true;
                     throw usb::exception::Timeout("libusb transfer timeout");
                 }
             };
         },
         [](Kq4Exposed& d) { d.readSingleCycleDataFrames(2); }, "starting AGS fail", {0x01, 0x00, 0x80}},
        {"REGEND never set", [](FakeKq4Controller& f) { f.bank[0xF0] = 0xF9; },
         [](Kq4Exposed& d) { d.writeSlaveRegisters(0, 5, {1}); },
         "send command: wait for set parameter REGEND (in the BiSS Master IP) has a timeout", {0x00, 0x80, 0x10}},
        {"hold-CDM frame on the older chip never done",
         [](FakeKq4Controller& f) {
             // Value 3 takes the path without the engine, so the frame that hangs is one the
             // driver started itself: 0x02 is INSTR 1, followed by BREAK.
             f.bank[0xEA] = 3;
             f.frameHangs = true;
         },
         [](Kq4Exposed& d) {
             d.enableHoldCdm();
             d.writeSlaveRegisters(0, 1, {0x12});
         },
         "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout", {0x02, 0x80}},
        {"asynchronous command", [](FakeKq4Controller&) {},
         [](Kq4Exposed& d) { d.startAsynchronousSendCommand(0, 0, [](unsigned short) {}); }, "not implemented", {}},
    };
}

TEST(Kq4DriverFailures, EachGivesItsMessageAndLeavesTheChipStopped) {
    for (FailureCase const& c : failureCases()) {
        SCOPED_TRACE(c.what);
        FakeKq4Controller fake;
        Kq4Exposed driver(&fake);
        driver.addDataChannel().setDataLength(8);
        driver.initPhysicalDataChannel();
        // Has to come after the construction and channel setup, which would otherwise run into the
        // prepared failure themselves.
        c.arrange(fake);
        fake.writes.clear();
        EXPECT_EQ(messageOf([&] { c.operation(driver); }), c.message);
        std::vector<int> f4;
        for (RegisterMap const& w : fake.writes) {
            if (w.contains(0xF4)) {
                f4.push_back(w.getRegisterValue(0xF4));
            }
        }
        // Limits the tail to the writes that exist, so a driver that wrote too little gives a
        // failed comparison and not an iterator before the start of the list.
        std::size_t const tail = std::min(f4.size(), c.lastF4Writes.size());
        EXPECT_EQ(std::vector<int>(f4.end() - static_cast<std::ptrdiff_t>(tail), f4.end()), c.lastF4Writes);
    }
}

}  // namespace
