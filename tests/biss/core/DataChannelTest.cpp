// Data channel records and the cutting of a frame into per-slave data with its CRC check.

#include <gtest/gtest.h>

#include <vector>

#include "biss/DataChannel.h"
#include "biss/Protocol.h"
#include "biss/SingleCycleDataFrame.h"
#include "foundation/CommunicationInterfaceException.h"
#include "sim/biss/SlaveChain.h"

namespace {

using biss::DataChannel;

// A frame's bits with the first received one at the highest index.
BitVector frameVector(const std::vector<bool>& lineBits) {
    // With n bits, line bit i lands at index n - 1 - i, so the first bit on the line becomes the
    // most significant one: 1, 0, 0 reads as 4.
    BitVector v(static_cast<uint32_t>(lineBits.size()));
    for (size_t i = 0; i < lineBits.size(); ++i) {
        v.setBit(static_cast<uint32_t>(lineBits.size() - 1 - i), lineBits[i]);
    }
    return v;
}

TEST(DataChannelRecord, DefaultsAndTheNullChannel) {
    const DataChannel channel;
    EXPECT_EQ(channel.dataLength, 0u);
    EXPECT_EQ(channel.crcPolynomial, 0u);
    EXPECT_EQ(channel.crcStartValue, 0);
    EXPECT_EQ(channel.crcPostXor, 0xFFFF);
    EXPECT_TRUE(channel.sensor);
    EXPECT_FALSE(channel.actuator);
    EXPECT_FALSE(channel.grayEncoding);
    EXPECT_FALSE(channel.scdActuatorStopBit);
    EXPECT_TRUE(channel.contents.empty());

    const DataChannel& null = DataChannel::nullDataChannel();
    EXPECT_EQ(&null, &DataChannel::nullDataChannel());
    EXPECT_EQ(null.crcPostXor, 0);
    // The null channel is shared and const, so a copy is changed. With its post-XOR value raised
    // from 0 to 0xFFFF, the data length, sensor flag and post-XOR value match those of a default
    // channel.
    DataChannel nullWithPostXor = null;
    nullWithPostXor.crcPostXor = 0xFFFF;
    EXPECT_EQ(nullWithPostXor.dataLength, channel.dataLength);
    EXPECT_EQ(nullWithPostXor.sensor, channel.sensor);
    EXPECT_EQ(nullWithPostXor.crcPostXor, channel.crcPostXor);
}

TEST(DataChannelRecord, FluentSettersChainAndCopiesCarryTheContents) {
    DataChannel channel;
    channel.setDataLength(26).setCrcPolynomial(0x43).setCrcStartValue(1).setCrcPostXor(0x3F).setDataGrayEncoding(true);
    channel.contents.push_back({"position", 1, 0, 24, 0, 0, "", "unsigned"});
    // The width is the degree of the polynomial: 0x43 is 1000011 in binary, its top set bit is bit
    // 6, so the CRC has 6 bits.
    EXPECT_EQ(channel.crcWidth(), 6u);
    const DataChannel copy = channel;
    EXPECT_EQ(copy.dataLength, 26u);
    EXPECT_EQ(copy.crcStartValue, 1);
    EXPECT_TRUE(copy.grayEncoding);
    ASSERT_EQ(copy.contents.size(), 1u);
    EXPECT_EQ(copy.contents[0].label, "position");
    EXPECT_EQ(copy.contents[0].bitLength, 24u);
}

TEST(PhysicalInterfaceNames, TheFourLineDrivers) {
    EXPECT_STREQ(biss::physicalInterfaceName(biss::PhysicalInterface::ttl), "TTL");
    EXPECT_STREQ(biss::physicalInterfaceName(biss::PhysicalInterface::cmos), "CMOS");
    EXPECT_STREQ(biss::physicalInterfaceName(biss::PhysicalInterface::rs422), "RS422");
    EXPECT_STREQ(biss::physicalInterfaceName(biss::PhysicalInterface::lvds), "LVDS");
    EXPECT_STREQ(biss::physicalInterfaceName(static_cast<biss::PhysicalInterface>(4)), "");
}

TEST(DataChannelDecoding, CrcCheckUsesStartValueAndPostXor) {
    // 0xA5 followed by its CRC-6 (x^6 + x + 1, start 0) inverted: 0x19.
    const BitVector field = BitVector::fromValue((0xA5u << 6) | 0x19u, 14);
    DataChannel channel;
    channel.setDataLength(8).setCrcPolynomial(0x43);
    struct Case {
        uint16_t start;
        uint16_t postXor;
        bool ok;
    };
    // The plain CRC of 0xA5 is 0x26, and 0x26 ^ 0x3F gives the 0x19 in the field. Post-XOR 0xFFFF
    // passes like 0x3F, so just its low six bits count; start value 0x40 passes because its one
    // set bit lies above the CRC width. With post-XOR 0, 0x26 is compared with 0x19 and fails, and
    // start value 1 leads to another CRC.
    constexpr Case cases[] = {{0, 0xFFFF, true}, {0, 0x3F, true}, {0x40, 0x3F, true}, {0, 0, false}, {1, 0x3F, false}};
    for (const Case& c : cases) {
        channel.setCrcStartValue(c.start).setCrcPostXor(c.postXor);
        const auto decoded = biss::decodeDataChannel(channel, field);
        // Data and CRC are handed out as received whether or not the check passes; crcOk alone
        // carries the verdict.
        EXPECT_EQ(decoded.data, BitVector::fromValue(0xA5, 8));
        EXPECT_EQ(decoded.crc, 0x19);
        EXPECT_EQ(decoded.crcOk, c.ok) << c.start << "/" << c.postXor;
    }
    // Polynomial 0 stands for a channel without a CRC: the field is then just the 8 data bits, crc
    // is 0 and the check counts as passed.
    channel.setCrcPolynomial(0);
    const auto noCrc = biss::decodeDataChannel(channel, BitVector::fromValue(0xA5, 8));
    EXPECT_EQ(noCrc.crc, 0);
    EXPECT_TRUE(noCrc.crcOk);
}

TEST(DataChannelDecoding, FrameOfSeveralSlavesIsCutInChainOrder) {
    biss_sim::SlaveChain chain(3);
    biss_sim::DataChannelConfig a;  // 24 bits + nE + nW, CRC-6 inverted
    biss_sim::DataChannelConfig b;
    b.positionBits = 13;
    b.errorBit = false;
    b.warningBit = false;
    b.crcPolynomial = 0;
    b.grayEncoding = true;
    biss_sim::DataChannelConfig c;
    c.positionBits = 30;
    c.crcPolynomial = 0x11021;  // CRC-16 with start value, not inverted
    c.crcStart = 0xFFFF;
    c.crcPostXor = 0;
    chain.slave(0).setDataChannel(a);
    chain.slave(1).setDataChannel(b);
    chain.slave(2).setDataChannel(c);
    chain.slave(0).setPosition(0xABCDEF);
    chain.slave(1).setPosition(0x1234);
    chain.slave(2).setPosition(0x2BADF00D);
    chain.slave(2).setWarning(true);

    // The four entries take 26 + 6, 0, 13 and 32 + 16 bits, 93 in all. Entry 0 keeps the default
    // post-XOR value 0xFFFF, which matches the inverted CRC of the first slave.
    std::vector<DataChannel> channels(4);
    channels[0].setDataLength(26).setCrcPolynomial(0x43);
    channels[1].setDataLength(0);  // no channel configured for this entry
    channels[2].setDataLength(13).setCrcPolynomial(0);
    channels[3].setDataLength(32).setCrcPolynomial(0x11021).setCrcStartValue(0xFFFF).setCrcPostXor(0);

    biss_sim::Frame frame = chain.runFrame(false);
    // Three trailing bits after the last channel are ignored.
    std::vector<bool> lineBits = frame.dataBits();
    lineBits.insert(lineBits.end(), {false, true, false});
    biss::SingleCycleDataFrame decoded = biss::decodeSingleCycleDataFrame(frameVector(lineBits), channels, 77);
    EXPECT_EQ(decoded.extraWord, 77u);
    // The entry of length 0 uses up no bits and gets no result, so four entries give three results
    // and the last result belongs to channels[3].
    ASSERT_EQ(decoded.dataChannels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(decoded.dataChannels[i].data, BitVector::fromValue(frame.channels[i].data, frame.channels[i].dataLength))
            << i;
        EXPECT_EQ(decoded.dataChannels[i].crc, frame.channels[i].crc) << i;
        EXPECT_TRUE(decoded.dataChannels[i].crcOk) << i;
    }
    // The two lowest bits are nE above nW, both low when active: 3 means neither error nor
    // warning, while the third slave's 2 has nW low because of setWarning(true).
    EXPECT_EQ(decoded.dataChannels[0].data, BitVector::fromValue((0xABCDEFull << 2) | 3u, 26));
    EXPECT_EQ(decoded.dataChannels[1].data, BitVector::fromValue(0x1234u ^ (0x1234u >> 1), 13));  // Gray, as sent
    EXPECT_EQ(decoded.dataChannels[2].data, BitVector::fromValue((0x2BADF00Dull << 2) | 2u, 32));

    // A bad CRC raises no exception: it clears crcOk of the channel concerned and leaves the first
    // channel's verdict alone.
    chain.slave(2).faults().corruptDataCrc = true;
    frame = chain.runFrame(false);
    decoded = biss::decodeSingleCycleDataFrame(frameVector(frame.dataBits()), channels);
    EXPECT_TRUE(decoded.dataChannels[0].crcOk);
    EXPECT_FALSE(decoded.dataChannels[2].crcOk);
}

TEST(DataChannelDecoding, BadChannelsAndShortFramesAreRefusedBeforeCutting) {
    std::vector<DataChannel> channels(2);
    channels[0].setDataLength(8).setCrcPolynomial(0x43);
    channels[1].setDataLength(8).setCrcPolynomial(0x3FFFF);  // a 17-bit CRC
    const BitVector frame(64);
    try {
        biss::decodeSingleCycleDataFrame(frame, channels);
        ADD_FAILURE();
    } catch (const biss::exception::NotSupported& e) {
        EXPECT_STREQ(e.what(), "CRC polynomial wider than 16 bits (is 0x3FFFF)");
    }
    channels[1].setCrcPolynomial(0x43);
    // Two channels of 8 data and 6 CRC bits need 28 bits. One bit less throws; 28 zero bits do
    // not, although the inverted CRC of zero data is 0x3F and so does not match.
    EXPECT_THROW(biss::decodeSingleCycleDataFrame(BitVector(27), channels), biss::exception::CommunicationFailed);
    EXPECT_NO_THROW(biss::decodeSingleCycleDataFrame(BitVector(28), channels));
    // A single field that is too short, 13 bits instead of 14, is reported with a different
    // exception type than a short frame.
    EXPECT_THROW(biss::decodeDataChannel(channels[0], BitVector(13)), std::invalid_argument);
}

}  // namespace
