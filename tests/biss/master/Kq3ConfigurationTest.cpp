#include "Kq3DriverFixture.h"

#include "biss/master/Kq3ParameterMap.h"
#include "foundation/CommunicationInterfaceException.h"
#include "platform/Clock.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using biss::master::Kq3;
using biss::master::Kq3ParameterMap;
using kq3test::Kq3DriverTest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A request and what the driver makes of it: the raw code it writes, or a refusal.
struct RateCase {
    double request;
    bool accepted;
    unsigned raw;
    double value;
};

TEST_F(Kq3DriverTest, ConstructionWritesTheDefaults) {
    EXPECT_EQ(reg(0xE6), 0x04);  // FREQS 4: 2 MHz, FREQR 0
    EXPECT_EQ(reg(0xE8), 159);   // FREQAGS: 1000 Hz
    EXPECT_EQ(reg(0xED), 0x01);  // BiSS C, no SSI
    for (const uint8_t value : channelBlock()) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_DOUBLE_EQ(kq3->getMasterClock(), 2000000.0);
    EXPECT_DOUBLE_EQ(kq3->getFrameRate(), 1000.0);
    EXPECT_TRUE(kq3->isProtocol(biss::Protocol::bissC));
    EXPECT_TRUE(kq3->isRegisterProtocol(biss::RegisterProtocol::controlCommunication));
    EXPECT_TRUE(kq3->isSsiWriteTimeoutSupported());
    EXPECT_TRUE(kq3->getHardwareSupportedCrcPolynomials().empty());
}

TEST_F(Kq3DriverTest, MasterClockRoundsToTheNearestCodeAndRefusesWhatIsNotWithin1Hz) {
    const RateCase cases[] = {
        {2000000.0, true, 4, 2000000.0},
        {500000.0, true, 17, 500000.0},
        {333333.0, true, 18, 1000000.0 / 3},
        {400000.0, false, 18, 0},  // nearest is 333 333.3 Hz
        {10000000.0, true, 0, 10000000.0},
        {10000000.9, true, 0, 10000000.0},
        {10000001.0, false, 0, 0},  // exactly 1 Hz away
        {62500.5, true, 31, 62500.0},
        {62499.0, false, 31, 0},
        {625000.0, true, 15, 625000.0},
        {0.0, false, 0, 0},
        {-2000000.0, false, 0, 0},
        {kInf, false, 0, 0},
        {kNan, false, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.request);
        const uint8_t before = reg(0xE6);
        const double clockBefore = kq3->getMasterClock();
        ftemu_clear_records();
        if (c.accepted) {
            kq3->setMasterClock(c.request);
            EXPECT_EQ(reg(0xE6) & 0x1F, c.raw);
            EXPECT_DOUBLE_EQ(kq3->getMasterClock(), c.value);
        } else {
            try {
                kq3->setMasterClock(c.request);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "setMasterClock frequency not supported");
            }
            EXPECT_EQ(reg(0xE6), before);
            EXPECT_DOUBLE_EQ(kq3->getMasterClock(), clockBefore);
            EXPECT_EQ(ftemu::callCount("FT_Write"), 0u);
        }
    }
    EXPECT_DOUBLE_EQ(kq3->roundMasterClock(400000.0), 1000000.0 / 3);
}

TEST_F(Kq3DriverTest, FrameRateRoundsOverBothSegments) {
    const RateCase cases[] = {
        {1000.0, true, 159, 1000.0},
        {7812.5, true, 127, 7812.5},
        {1000000.0, true, 0, 1000000.0},
        {250.0, true, 255, 250.0},
        {249.5, true, 255, 250.0},
        {249.0, false, 0, 0},  // 1 Hz below the slowest rate
        {kInf, true, 0, 1000000.0},
        {0.0, false, 0, 0},
        {1000001.0, false, 0, 0},
        {kNan, false, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.request);
        const uint8_t before = reg(0xE8);
        ftemu_clear_records();
        if (c.accepted) {
            kq3->setFrameRate(c.request);
            EXPECT_EQ(reg(0xE8), c.raw);
            EXPECT_DOUBLE_EQ(kq3->getFrameRate(), c.value);
        } else {
            try {
                kq3->setFrameRate(c.request);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "setFrameRate frequency not supported");
            }
            EXPECT_EQ(reg(0xE8), before);
            EXPECT_EQ(ftemu::callCount("FT_Write"), 0u);
        }
    }
}

TEST_F(Kq3DriverTest, RegisterClockDivisorSharesItsRegisterWithTheMasterClock) {
    kq3->setMasterClock(1000000.0);  // FREQS 9
    const RateCase cases[] = {
        {8.0, true, 2, 8.0},   {2.0, true, 0, 2.0},    {256.0, true, 7, 256.0},
        {256.9, true, 7, 256.0}, {6.0, false, 0, 0},    {257.0, false, 0, 0},
        {0.0, false, 0, 0},    {-4.0, false, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.request);
        const uint8_t before = reg(0xE6);
        ftemu_clear_records();
        if (c.accepted) {
            kq3->setBissBRegisterCommunicationClockDivisor(c.request);
            EXPECT_EQ(reg(0xE6), (c.raw << 5) | 9);
            EXPECT_DOUBLE_EQ(kq3->getBissBRegisterCommunicationClockDivisor(), c.value);
        } else {
            try {
                kq3->setBissBRegisterCommunicationClockDivisor(c.request);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
            }
            EXPECT_EQ(reg(0xE6), before);
            EXPECT_EQ(ftemu::callCount("FT_Write"), 0u);
        }
    }
    // the divisor stays when the clock changes
    kq3->setBissBRegisterCommunicationClockDivisor(8.0);
    kq3->setMasterClock(500000.0);
    EXPECT_EQ(reg(0xE6), (2 << 5) | 17);
}

TEST_F(Kq3DriverTest, ProtocolsSetTheModeRegister) {
    struct Case {
        biss::Protocol protocol;
        uint8_t mode;
    };
    const Case cases[] = {{biss::Protocol::ssi, 0x03}, {biss::Protocol::bissB, 0x00}, {biss::Protocol::bissC, 0x01}};
    for (const Case& c : cases) {
        kq3->setProtocol(c.protocol);
        EXPECT_EQ(reg(0xED), c.mode);
        EXPECT_TRUE(kq3->isProtocol(c.protocol));
    }

    kq3->setProtocol(biss::Protocol::ssi);
    kq3->setRegisterProtocol(biss::RegisterProtocol::bissB);
    EXPECT_EQ(reg(0xED), 0x02);
    kq3->setRegisterProtocol(biss::RegisterProtocol::controlCommunication);
    EXPECT_EQ(reg(0xED), 0x03);

    // an unknown protocol is kept without a write
    ftemu_clear_records();
    kq3->setProtocol(static_cast<biss::Protocol>(7));
    EXPECT_EQ(kq3->getProtocol(), static_cast<biss::Protocol>(7));
    EXPECT_EQ(ftemu::callCount("FT_Write"), 0u);
}

TEST_F(Kq3DriverTest, ControlCommunicationIsRefusedOverBissB) {
    kq3->setProtocol(biss::Protocol::bissB);
    kq3->setRegisterProtocol(biss::RegisterProtocol::bissB);
    const uint8_t before = reg(0xED);
    ftemu_clear_records();
    EXPECT_THROW(kq3->setRegisterProtocol(biss::RegisterProtocol::controlCommunication),
                 biss::exception::ProtocolNotSupported);
    EXPECT_THROW(kq3->setRegisterProtocol(static_cast<biss::RegisterProtocol>(2)),
                 biss::exception::ProtocolNotSupported);
    EXPECT_EQ(ftemu::callCount("FT_Write"), 0u);
    EXPECT_EQ(reg(0xED), before);
    EXPECT_TRUE(kq3->isRegisterProtocol(biss::RegisterProtocol::bissB));
}

TEST_F(Kq3DriverTest, OnlyTtlAndRs422LineDrivers) {
    EXPECT_EQ(kq3->getPhysicalInterfaceOptions(),
              (std::set<biss::PhysicalInterface>{biss::PhysicalInterface::ttl, biss::PhysicalInterface::rs422}));
    kq3->configurePhysicalInterface(biss::PhysicalInterface::ttl);
    kq3->configurePhysicalInterface(biss::PhysicalInterface::rs422);
    const std::pair<biss::PhysicalInterface, const char*> refused[] = {
        {biss::PhysicalInterface::cmos, "configure physical interface to a not supported type (CMOS)"},
        {biss::PhysicalInterface::lvds, "configure physical interface to a not supported type (LVDS)"},
        {static_cast<biss::PhysicalInterface>(9), "configure physical interface to a not supported type (9)"},
    };
    for (const auto& [interface, text] : refused) {
        try {
            kq3->configurePhysicalInterface(interface);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), text);
        }
        EXPECT_EQ(kq3->getPhysicalInterface(), biss::PhysicalInterface::rs422);
    }
}

biss::DataChannel channel(uint32_t length, uint32_t polynomial = 0, uint16_t start = 0, uint16_t postXor = 0xFFFF) {
    biss::DataChannel c;
    c.setDataLength(length).setCrcPolynomial(polynomial).setCrcStartValue(start).setCrcPostXor(postXor);
    return c;
}

biss::DataChannel actuator(uint32_t length) {
    biss::DataChannel c = channel(length);
    c.configureAsActuator(true);
    return c;
}

struct ChannelCase {
    const char* name;
    biss::Protocol protocol;
    std::vector<biss::DataChannel> channels;
    std::array<uint8_t, 12> block;  // 0xC0..0xCB as the chip holds them afterwards
};

TEST_F(Kq3DriverTest, DataChannelsBecomeThePhysicalChannelsOfTheChip) {
    const ChannelCase cases[] = {
        {"24 bit, chip-checked inverted CRC-6", biss::Protocol::bissC, {channel(24, 0x43)},
         {0x57, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"30 bit, CRC inverted by post-XOR 0x3F", biss::Protocol::bissC, {channel(30, 0x43, 0, 0x3F)},
         {0x5D, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"30 bit, post-XOR 0x15 checked by the driver", biss::Protocol::bissC, {channel(30, 0x43, 0, 0x15)},
         {0x63, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"30 bit, CRC not inverted", biss::Protocol::bissC, {channel(30, 0x43, 0, 0)},
         {0x5D, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"60 bit with a driver-checked CRC spills into channel 2", biss::Protocol::bissC, {channel(60, 0x43, 1)},
         {0x7B, 0x00, 0, 0, 0x45, 0x00, 0, 0, 0, 0, 0, 0}},
        {"three 40-bit channels", biss::Protocol::bissC, {channel(40, 0x43), channel(40, 0x43), channel(40, 0x43)},
         {0x67, 0xA1, 0, 0, 0x67, 0xA1, 0, 0, 0x67, 0xA1, 0, 0}},
        {"an empty channel takes no physical channel", biss::Protocol::bissC, {channel(0, 0x43), actuator(16)},
         {0xCF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"64 bit without CRC", biss::Protocol::bissC, {channel(64)}, {0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"16-bit CRC is too wide for the chip", biss::Protocol::bissC, {channel(32, 0x18005)},
         {0x40 | 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SSI: every CRC checked by the driver", biss::Protocol::ssi, {channel(24, 0x43)},
         {0x5D, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.name);
        kq3->setProtocol(c.protocol);
        kq3->getDataChannels() = c.channels;
        kq3->initPhysicalDataChannel();
        EXPECT_EQ(channelBlock(), c.block);
        // what the driver remembers is what the chip holds
        for (int i = 0; i < 3; ++i) {
            const auto& record = kq3->physicalDataChannelParameters()[static_cast<std::size_t>(i)];
            EXPECT_EQ(record.SDLEN, c.block[static_cast<std::size_t>(4 * i)] & 0x3F);
            EXPECT_EQ(record.ENSENS, (c.block[static_cast<std::size_t>(4 * i)] >> 6) & 1);
        }
    }
}

TEST_F(Kq3DriverTest, FrameReadListHoldsOnlyTheEnabledChannelsBytes) {
    struct ReadListCase {
        const char* name;
        std::vector<biss::DataChannel> channels;
        std::vector<unsigned char> addresses;
    };
    const ReadListCase cases[] = {
        {"no channel", {}, {0xF0, 0xF1}},
        {"24 bit, chip-checked CRC", {channel(24, 0x43)}, {0xF0, 0xF1, 0x00, 0x01, 0x02, 0x07}},
        {"60 bit, driver-checked CRC in channel 2",
         {channel(60, 0x43, 1)},
         {0xF0, 0xF1, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {"16 bit without CRC after an empty channel", {channel(0), channel(16)}, {0xF0, 0xF1, 0x00, 0x01}},
        {"three 40-bit channels",
         {channel(40, 0x43), channel(40, 0x43), channel(40, 0x43)},
         {0xF0, 0xF1, 0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0F, 0x10, 0x11, 0x12,
          0x13, 0x14, 0x17}},
    };
    for (const ReadListCase& c : cases) {
        SCOPED_TRACE(c.name);
        kq3->getDataChannels() = c.channels;
        kq3->initPhysicalDataChannel();
        EXPECT_EQ(kq3->genSingleCycleRegReadAddresses(), c.addresses);
    }
}

TEST_F(Kq3DriverTest, ChannelsTheChipCannotServeLeaveItsRegistersAsTheyWere) {
    kq3->getDataChannels() = {channel(24, 0x43)};
    kq3->initPhysicalDataChannel();
    const std::array<uint8_t, 12> before = channelBlock();
    const Kq3::PhysicalDataChannels remembered = kq3->physicalDataChannelParameters();

    kq3->getDataChannels() = {channel(40, 0x43), channel(40, 0x43), channel(40, 0x43), channel(40, 0x43)};
    try {
        kq3->initPhysicalDataChannel();
        ADD_FAILURE() << "four channels accepted";
    } catch (const biss::exception::UnsupportedCountOfDataChannels& e) {
        EXPECT_STREQ(e.what(), "Unsupported count of DataChannels");
    }
    EXPECT_EQ(channelBlock(), before);
    EXPECT_EQ(kq3->physicalDataChannelParameters(), remembered);

    // two 60-bit channels with driver-checked CRCs need four physical channels
    kq3->getDataChannels() = {channel(60, 0x43, 1), channel(60, 0x43, 1)};
    EXPECT_THROW(kq3->initPhysicalDataChannel(), biss::exception::UnsupportedCountOfDataChannels);

    kq3->getDataChannels() = {channel(65)};
    try {
        kq3->initPhysicalDataChannel();
        ADD_FAILURE() << "65 bits accepted";
    } catch (const biss::exception::UnsupportedDataChannelLength& e) {
        EXPECT_STREQ(e.what(), "Unsupported DataChannel data bit count");
    }
    EXPECT_EQ(channelBlock(), before);
    EXPECT_EQ(kq3->physicalDataChannelParameters(), remembered);
}

TEST_F(Kq3DriverTest, ChannelListOperations) {
    biss::DataChannel& first = kq3->addDataChannel();
    EXPECT_EQ(first.crcPostXor, 0xFFFF);
    EXPECT_TRUE(first.sensor);
    biss::DataChannel source = channel(13, 0x43);
    source.contents.push_back({"pos", 0, 0, 13, 0, 0, "", ""});
    biss::DataChannel& copy = kq3->addDataChannel(source);
    EXPECT_EQ(copy.contents.size(), 1u);
    EXPECT_EQ(&kq3->getDataChannel(1), &copy);
    EXPECT_THROW(kq3->getDataChannel(2), std::out_of_range);
    EXPECT_THROW(kq3->removeDataChannel(2), std::out_of_range);
    kq3->removeDataChannel(0);
    ASSERT_EQ(kq3->getDataChannels().size(), 1u);
    EXPECT_EQ(kq3->getDataChannel(0).dataLength, 13u);
}

TEST_F(Kq3DriverTest, FrameDurationEstimate) {
    kq3->getDataChannels() = {channel(24, 0x43)};
    EXPECT_NEAR(kq3->approximateFrameDuration(), 0.000058, 1e-12);
}

TEST_F(Kq3DriverTest, WaitThatNeverComesTrueTimesOutAfterItsIntervalNotBefore) {
    const uint64_t start = platform::clockMilliseconds();
    bool timedOut = false;
    try {
        kq3->waitForParameter(Kq3ParameterMap::VERSION, 0x77, 150, 0);
    } catch (const biss::exception::Timeout&) {
        ADD_FAILURE() << "the internal time-out reached a master handler";
    } catch (const Kq3::WaitForParameterTimeout&) {
        timedOut = true;
    }
    EXPECT_TRUE(timedOut);
    EXPECT_GE(platform::clockMilliseconds() - start, 150u);
}

TEST_F(Kq3DriverTest, UnplugMidConfigurationThenTheNextCallWorks) {
    ftemu_unplug_after(kq3test::kAdapter, 0);
    kq3->getDataChannels() = {channel(24, 0x43)};
    EXPECT_THROW(kq3->initPhysicalDataChannel(), communication_interface::Exception);
    ftemu_replug(kq3test::kAdapter);
    kq3->initPhysicalDataChannel();
    EXPECT_EQ(reg(0xC0), 0x57);
    kq3->setMasterClock(1000000.0);
    EXPECT_EQ(reg(0xE6) & 0x1F, 9);
    EXPECT_EQ(kq3->readMasterRegister(0xE6) & 0x1F, 9);
}

}  // namespace
