// The adapter firmware over the KQ3 chip model, without USB: request bytes in, the
// replies and stream blocks it sends out.

#include "sim/biss/SlaveChain.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/usbio/UsbioFirmware.h"

#include "UsbioRequests.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace usbiotest;




class UsbioFirmwareTest : public testing::Test {
protected:
    UsbioFirmwareTest() : chain(std::make_shared<biss_sim::SlaveChain>(1)), firmware(chip) {
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        chain->slave(0).setPosition(0x123456);
    }

    // The whole request as one transfer, packets of the firmware's packet size.
    std::vector<Bytes> exchange(const Bytes& bytes, std::size_t packetSize = 512) {
        for (std::size_t at = 0; at < bytes.size(); at += packetSize) {
            const std::size_t end = std::min(bytes.size(), at + packetSize);
            firmware.receive(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end)),
                             end - at < packetSize);
        }
        std::vector<Bytes> out;
        while (auto data = firmware.takeIn()) {
            out.push_back(*data);
        }
        return out;
    }

    void configureSlaveChannel() {
        ASSERT_EQ(exchange(request(0x25, {{0xC0, kChannelSdlen26}, {0xC1, kChannelCrc6Inverted}, {0xE6, kClock2MHz}}))
                      .size(),
                  1u);
    }

    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip chip;
    sim::usbio::UsbioFirmware firmware;
};

TEST_F(UsbioFirmwareTest, ShortFormReadsTheStatusRegisterIntoByte5) {
    const std::vector<Bytes> out = exchange({0x00, 0x00, 0x15, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Bytes{0x00, 0x00, 0x15, 0x1F, 0xF0, chip.peek(0xF0), 0xFF, 0xFF}));
    EXPECT_EQ(chip.peek(0xF0) & 0x01, 0x01) << "EOT: nothing runs";
}

TEST_F(UsbioFirmwareTest, ReadReplyEchoesTheFirstAddressInByte6AndValuesAt7Plus2i) {
    chip.setIdentification(0x52, 0x04);
    const std::vector<Bytes> out = exchange({0x04, 0x00, 0x15, 0x1F, 0xEB, 0x00, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 2u * 2 + 8);
    EXPECT_EQ(out[0][6], 0xEB);
    EXPECT_EQ(out[0][7], 0x52);
    EXPECT_EQ(out[0][9], 0x04);
    EXPECT_EQ(out[0][5], chip.peek(0xF0));
    EXPECT_TRUE(firmware.registerWrites().empty());
}

TEST_F(UsbioFirmwareTest, WriteRepliesWithTheRegistersReadBack) {
    // FREQ takes the value; VERSION is read-only and reads back unchanged.
    const std::vector<Bytes> out = exchange(request(0x25, {{0xE6, 0x04}, {0xEB, 0x77}}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Bytes{0x04, 0x00, 0x25, 0x1F, 0xF0, chip.peek(0xF0), 0xE6, 0x04, 0xEB, 0x02, 0xFF, 0xFF}));
    EXPECT_EQ(chip.peek(0xE6), 0x04);
    EXPECT_EQ(firmware.registerWrites(), (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0xE6, 0x04}, {0xEB, 0x77}}));
}

TEST_F(UsbioFirmwareTest, BissStartGivesASecondReplyOnceTheInstructionReadsZero) {
    configureSlaveChannel();
    const std::vector<Bytes> out = exchange({0x02, 0x00, 0x25, 0x1F, 0xF4, 0x10, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0][6], 0xF4);
    EXPECT_EQ(out[0][7], 0x10) << "INIT still runs";
    EXPECT_EQ(out[0][5] & 0x01, 0x00) << "EOT clear";
    EXPECT_EQ(out[1][6], 0xF4);
    EXPECT_EQ(out[1][7], 0x00);
    EXPECT_EQ(out[1][5] & 0x81, 0x81) << "no error, end of transmission";
}

TEST_F(UsbioFirmwareTest, AnInstructionThatNeverEndsGivesNoSecondReply) {
    chip.attachLine(nullptr);
    const std::vector<Bytes> out = exchange({0x02, 0x00, 0x25, 0x1F, 0xF4, 0x10, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][7], 0x10);
}

TEST_F(UsbioFirmwareTest, BreakNeedsNoSecondReply) {
    const std::vector<Bytes> out = exchange(request(0x25, {{0xF4, 0x80}}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][7], 0x00);
}

TEST_F(UsbioFirmwareTest, SingleCycleRequestReadsTheDataRegistersInsteadOfWritingThem) {
    configureSlaveChannel();
    const Bytes scd = request(0x25, {{0xF4, 0x04}, {0x00, 0x00}, {0x01, 0x00}, {0x02, 0x00}, {0x08, 0x00}});
    const std::vector<Bytes> out = exchange(scd);
    ASSERT_EQ(out.size(), 2u);
    // First reply: the frame still shifts in, so the data read 0.
    EXPECT_EQ(out[0][7], 0x04);
    EXPECT_EQ((Bytes{out[0][9], out[0][11], out[0][13], out[0][15]}), (Bytes{0, 0, 0, 0}));
    // Second reply: 0x123456 with nE and nW set, low byte first.
    EXPECT_EQ(out[1][7], 0x00);
    EXPECT_EQ((Bytes{out[1][8], out[1][9], out[1][10], out[1][11], out[1][12], out[1][13]}),
              (Bytes{0x00, 0x5B, 0x01, 0xD1, 0x02, 0x48}));
    EXPECT_EQ(out[1][15], 0x00) << "no second slave";
    EXPECT_EQ(chip.misuseCount(), 0u) << "no data register written, none read while shifting";
}

// The slave register read as the master object runs it: the engine's settings in one
// write, 0xF4 := 0x09, the second reply once REGCMD has ended, the bytes from 0x80.
TEST_F(UsbioFirmwareTest, RegisterEngineCommandAnswersWhenItEnds) {
    configureSlaveChannel();
    for (std::uint8_t i = 0; i < 4; ++i) {
        chain->slave(0).setRegisterValue(static_cast<std::uint8_t>(0x42 + i), static_cast<std::uint8_t>(0xA0 + i));
    }
    ASSERT_EQ(exchange(request(0x25, {{0xE2, 0x42}, {0xE3, 0x03}, {0xE4, 0x01}, {0xE5, 0xC0}, {0xE8, 99}})).size(), 1u);
    const std::vector<Bytes> started = exchange(request(0x25, {{0xF4, 0x09}}));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0][7] & 0x08, 0x08) << "REGCMD runs";
    EXPECT_EQ(started[1][7], 0x01) << "REGCMD done, AGS goes on";
    EXPECT_EQ(started[1][5] & 0x04, 0x04) << "end of register access";

    const std::vector<Bytes> data = exchange(request(0x15, {{0x80, 0}, {0x81, 0}, {0x82, 0}, {0x83, 0}, {0xF3, 0}}));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ((Bytes{data[0][7], data[0][9], data[0][11], data[0][13]}), (Bytes{0xA0, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(data[0][15] & 0x1F, 4) << "bytes moved";
}

TEST_F(UsbioFirmwareTest, RequestsAreFramedByTheirLengthByteAcrossPackets) {
    // 28 pairs: 64 bytes, one full packet at full speed; the reply of 64 bytes needs a
    // zero-length packet to end the host's transfer.
    firmware.setMaxPacketSize(64);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    for (std::uint8_t i = 0; i < 28; ++i) {
        pairs.emplace_back(static_cast<std::uint8_t>(0xC0 + i), 0x00);
    }
    const Bytes read28 = request(0x15, pairs);
    ASSERT_EQ(read28.size(), 64u);
    const std::vector<Bytes> out = exchange(read28, 64);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 64u);
    EXPECT_TRUE(out[1].empty());

    // 59 pairs: two full packets and a short one; the 126-byte reply ends by itself.
    pairs.clear();
    for (std::uint8_t i = 0; i < 59; ++i) {
        pairs.emplace_back(i, 0x00);
    }
    const std::vector<Bytes> long59 = exchange(request(0x15, pairs), 64);
    ASSERT_EQ(long59.size(), 1u);
    EXPECT_EQ(long59[0].size(), 126u);
    EXPECT_EQ(firmware.rejectedRequests(), 0u);
}

TEST_F(UsbioFirmwareTest, MalformedOrCutRequestsAreDroppedWithoutReply) {
    const std::vector<Bytes> cases = {
        {0x02, 0x00, 0x15, 0x1E, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // mark
        {0x02, 0x00, 0x33, 0x1F, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // command
        {0x02, 0x00, 0x15, 0x1F, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0x00},  // trailer
        {0x01, 0x00, 0x15, 0x1F, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF},        // odd length
        {0x04, 0x00, 0x15, 0x1F, 0xF0, 0x00},                          // transfer ends inside
    };
    for (const Bytes& bytes : cases) {
        EXPECT_TRUE(exchange(bytes).empty());
    }
    EXPECT_EQ(firmware.rejectedRequests(), cases.size());
    EXPECT_EQ(exchange({0x00, 0x00, 0x15, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF}).size(), 1u) << "in step again";
}

TEST_F(UsbioFirmwareTest, ReplyFaults) {
    firmware.dropReplies(1);
    EXPECT_TRUE(exchange(request(0x15, {{0xEB, 0}})).empty());
    // The second reply of an instruction alone.
    firmware.dropReplies(1, 1);
    std::vector<Bytes> instruction = exchange(request(0x25, {{0xF4, 0x01}}));
    ASSERT_EQ(instruction.size(), 1u);
    EXPECT_EQ(instruction[0][6], 0xF4);
    // Stopping ends the automatic frames; the second reply comes once the last has ended.
    instruction = exchange(request(0x25, {{0xF4, 0x00}}));
    ASSERT_EQ(instruction.size(), 2u) << "nothing dropped any more";
    EXPECT_EQ(instruction[0][5] & 0x01, 0x00);
    EXPECT_EQ(instruction[1][5] & 0x01, 0x01);

    firmware.echoOtherAddressFirst(0x42);
    std::vector<Bytes> out = exchange(request(0x15, {{0xEB, 0}}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0][6], 0x42);
    EXPECT_EQ(out[1][6], 0xEB);

    firmware.shortenNextReply(7);
    out = exchange(request(0x15, {{0xEB, 0}, {0xEA, 0}}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 7u);
}

class UsbioFirmwareStream : public UsbioFirmwareTest {
protected:
    void SetUp() override {
        configureSlaveChannel();
        // 10 kHz automatic frames.
        ASSERT_EQ(exchange(request(0x25, {{0xE8, 99}})).size(), 1u);
    }
    // B = 3 data bytes: frames of 22 bytes, 23 to a block.
    void start() {
        EXPECT_TRUE(exchange(request(0xA7, {{0xF4, 0x01}, {0x00, 0x00}, {0x01, 0x00}, {0x02, 0x00}})).empty());
    }
    Bytes block() {
        firmware.inRequested();
        auto data = firmware.takeIn();
        return data ? *data : Bytes{};
    }
    static std::uint32_t counter(const Bytes& block, std::size_t frame) {
        const std::size_t at = frame * 22 + 4;
        return static_cast<std::uint32_t>(block[at] << 24 | block[at + 1] << 16 | block[at + 2] << 8 | block[at + 3]);
    }
};

TEST_F(UsbioFirmwareStream, FramesOf2BPlus16BytesFillA512ByteBlock) {
    start();
    const Bytes first = block();
    ASSERT_EQ(first.size(), 512u);
    for (std::size_t frame = 0; frame < 23; ++frame) {
        const std::size_t at = frame * 22;
        EXPECT_EQ((Bytes{first[at], first[at + 1], first[at + 2], first[at + 3]}), (Bytes{0x06, 0x00, 0xA7, 0x1F}));
        EXPECT_EQ(counter(first, frame), frame);
        EXPECT_EQ(first[at + 8], 0xF0);
        EXPECT_EQ(first[at + 9] & 0x80, 0x80) << "no error";
        EXPECT_EQ((Bytes{first[at + 12], first[at + 13], first[at + 14], first[at + 15], first[at + 16], first[at + 17]}),
                  (Bytes{0x00, 0x5B, 0x01, 0xD1, 0x02, 0x48}))
            << "data byte j at 13 + 2j";
        EXPECT_EQ((Bytes{first[at + 18], first[at + 19], first[at + 20], first[at + 21]}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    }
    EXPECT_EQ(Bytes(first.begin() + 23 * 22, first.end()), Bytes(512 - 23 * 22, 0x00));
    EXPECT_EQ(counter(block(), 0), 23u) << "the count runs on into the next block";
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(UsbioFirmwareStream, LostAndFlaggedFramesAndTheCounterStart) {
    firmware.setStreamCounterStart(10);
    firmware.loseStreamFrames(2, 3);
    firmware.flagStreamFrame(1, 0x40);
    start();
    const Bytes first = block();
    EXPECT_EQ(counter(first, 0), 10u);
    EXPECT_EQ(counter(first, 1), 11u);
    EXPECT_EQ(first[1 * 22 + 9], 0x40);
    EXPECT_EQ(counter(first, 2), 15u) << "frames 2 to 4 lost";
}

TEST_F(UsbioFirmwareStream, AnInstructionWriteOfZeroEndsTheStream) {
    start();
    EXPECT_EQ(block().size(), 512u);
    const std::vector<Bytes> out = exchange(request(0x25, {{0xF4, 0x00}}));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0][6], 0xF4);
    EXPECT_FALSE(firmware.streaming());
    EXPECT_EQ(chip.peek(0xF4), 0x00);
    EXPECT_TRUE(block().empty());
    EXPECT_EQ(firmware.streamBlocks(), 1u);
}

TEST_F(UsbioFirmwareStream, NoBlockWhileTheChipRunsNoFrames) {
    chip.attachLine(nullptr);
    start();
    EXPECT_TRUE(block().empty());
    EXPECT_TRUE(block().empty()) << "not tried again before the next request";
}

}  // namespace
