#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"

#include "SpiFrameProbe.h"
#include "foundation/CommunicationInterfaceException.h"
#include "usb/FtdiMPSSE.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using biss::master::FtdiMpsseKq3RegisterCommunication;
using biss::master::Kq3Registers;
using kq3test::Bytes;
using kq3test::SpiFrameProbe;

constexpr uint32_t kAdapter = 0;
constexpr uint32_t kChipSelectPin = 3;

class Kq3LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ftemu_reset();
        engine = std::make_unique<usb::FtdiMPSSE>();
        link = std::make_unique<FtdiMpsseKq3RegisterCommunication>(*engine);
        ftemu_attach_spi_device(kAdapter, kChipSelectPin, 1, &probe);
        ftemu_clear_records();
    }
    void TearDown() override {
        link.reset();
        engine.reset();
        EXPECT_EQ(ftemu_protocol_error_count(), 0u) << ftemu_protocol_error(0);
        ftemu_reset();
    }

    std::vector<Bytes> frames() const { return probe.mosiFrames(); }
    // Idle ticks between the end of frame a and the start of frame b.
    uint64_t gap(std::size_t a, std::size_t b) const {
        return probe.frames.at(b).selectTime - probe.frames.at(a).deselectTime;
    }

    SpiFrameProbe probe;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<FtdiMpsseKq3RegisterCommunication> link;
};

TEST_F(Kq3LinkTest, ConstructionLeavesPinsAndBusAsTheChipNeedsThem) {
    ftemu_adapter_state state{};
    ASSERT_TRUE(ftemu_get_adapter_state(kAdapter, &state));
    EXPECT_EQ(state.low_direction & 0x13, 0x13);  // clock, data out, pin 4
    EXPECT_EQ(state.low_direction & 0x04, 0x00);  // data in
    // the chip select's direction travels with the first frame
    EXPECT_EQ(state.low_direction & 0x08, 0x00);
    EXPECT_EQ(state.low_value & 0x10, 0x10);      // pin 4 high
    EXPECT_EQ(state.high_direction & 0x02, 0x02);
    EXPECT_EQ(state.high_value & 0x02, 0x00);  // pin 9 low
    EXPECT_EQ(state.clock_divisor, 0);         // 6 MHz
}

TEST_F(Kq3LinkTest, InitSendsTheInstructionFrame) {
    link->init();
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x07, 0x80}}));
}

TEST_F(Kq3LinkTest, WriteSendsOneFramePerRunInOneBatch) {
    link->writeRegisters(Kq3Registers{{0x10, 0x01}, {0x11, 0x02}, {0x20, 0x03}});
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x02, 0x10, 0x01, 0x02}, {0x02, 0x20, 0x03}}));
    EXPECT_EQ(kq3test::writeCalls(), 1u);
    EXPECT_EQ(gap(0, 1), 0u);  // back to back
    EXPECT_TRUE(probe.frames[0].hostReads);
}

TEST_F(Kq3LinkTest, ReadSortsSkipsRepeatsAndTakesValuesFromByteTwoOn) {
    probe.replies = {{0xAA, 0xBB, 0x11, 0x22}, {0xCC, 0xDD, 0x33}};
    const Kq3Registers result = link->readRegisters({0x83, 0x80, 0x81, 0x80});
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x03, 0x80, 0x00, 0x00}, {0x03, 0x83, 0x00}}));
    EXPECT_EQ(result.registers, (std::map<unsigned char, unsigned char>{{0x80, 0x11}, {0x81, 0x22}, {0x83, 0x33}}));
    EXPECT_EQ(kq3test::writeCalls(), 1u);
}

TEST_F(Kq3LinkTest, ReadOfTheTopTwoRegistersIsOneRun) {
    link->readRegisters({0xFE, 0xFF});
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x03, 0xFE, 0x00, 0x00}}));
}

TEST_F(Kq3LinkTest, EmptyRequestsSendNothing) {
    link->writeRegisters(Kq3Registers{});
    EXPECT_TRUE(link->readRegisters({}).empty());
    EXPECT_TRUE(link->readMultiCycleRegisters({0xF0}, 0).empty());
    link->writeRegistersSequence(std::vector<Kq3Registers>{});
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(ftemu_call_count(), 0u);
}

TEST_F(Kq3LinkTest, FrameBuildersIntoABuffer) {
    const unsigned char values[] = {0xA1, 0xA2, 0xA3};
    EXPECT_EQ(FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(nullptr, 0, 0x40, values, 3), 5u);
    unsigned char small[4] = {};
    try {
        FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(small, 4, 0x40, values, 3);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "write data transfer buffer to small");
    }
    unsigned char exact[5] = {};
    EXPECT_EQ(FtdiMpsseKq3RegisterCommunication::generateWriteDataTransferRequest(exact, 5, 0x40, values, 3), 5u);
    EXPECT_EQ(Bytes(exact, exact + 5), (Bytes{0x02, 0x40, 0xA1, 0xA2, 0xA3}));

    unsigned char read[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_THROW(FtdiMpsseKq3RegisterCommunication::generateReadDataTransferRequest(read, 3, 0x10, 2),
                 std::overflow_error);
    EXPECT_EQ(FtdiMpsseKq3RegisterCommunication::generateReadDataTransferRequest(read, 4, 0x10, 2), 4u);
    EXPECT_EQ(Bytes(read, read + 4), (Bytes{0x03, 0x10, 0x00, 0x00}));
}

TEST_F(Kq3LinkTest, SingleFrames) {
    probe.replies = {{}, {0x00, 0x00, 0x5A, 0x5B}, {0x00, 0x81}};
    link->comWriteData(0xE6, {0x24});
    EXPECT_EQ(link->comReadData(0x40, 2), (Bytes{0x5A, 0x5B}));
    EXPECT_EQ(link->comReadStatus(), 0x81);
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x02, 0xE6, 0x24}, {0x03, 0x40, 0x00, 0x00}, {0x05, 0x00}}));
}

TEST_F(Kq3LinkTest, TimedWriteCyclesWithoutPauseRunBackToBack) {
    const unsigned char address = 0xF4;
    const unsigned char values[] = {0x04, 0x02, 0x04, 0x02, 0x06};
    EXPECT_EQ(link->writeRegistersSequence(&address, values, 1, 5, 0.0), 5u);
    ASSERT_EQ(frames(), (std::vector<Bytes>{{0x02, 0xF4, 0x04},
                                            {0x02, 0xF4, 0x02},
                                            {0x02, 0xF4, 0x04},
                                            {0x02, 0xF4, 0x02},
                                            {0x02, 0xF4, 0x06}}));
    for (std::size_t i = 0; i + 1 < probe.frames.size(); ++i) {
        EXPECT_EQ(gap(i, i + 1), 0u);
        EXPECT_FALSE(probe.frames[i].hostReads);
    }
}

TEST_F(Kq3LinkTest, TimedWriteCyclesPauseAfterEachCycle) {
    const unsigned char addresses[] = {0x10, 0x11, 0x20};
    const unsigned char values[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    EXPECT_EQ(link->writeRegistersSequence(addresses, values, 3, 2, 0.0005), 2u);
    ASSERT_EQ(frames(), (std::vector<Bytes>{{0x02, 0x10, 0xA0, 0xA1},
                                            {0x02, 0x20, 0xA2},
                                            {0x02, 0x10, 0xA3, 0xA4},
                                            {0x02, 0x20, 0xA5}}));
    EXPECT_EQ(gap(0, 1), 0u);
    EXPECT_EQ(gap(1, 2), 3000u);  // 0.5 ms of 6 MHz idle clocks
    EXPECT_EQ(gap(2, 3), 0u);
}

TEST_F(Kq3LinkTest, TimedWriteAndReadCyclesReadAfterThePause) {
    const unsigned char writeAddress = 0xF4;
    const unsigned char writeValues[] = {0x04, 0x02, 0x04};
    const unsigned char readAddresses[] = {0xF3, 0xF4};
    probe.replies = {{}, {0, 0, 0x40, 0x00}, {}, {0, 0, 0x00, 0x00}, {}, {0, 0, 0x40, 0x02}};
    unsigned char readValues[6] = {};
    EXPECT_EQ(link->writeAndReadRegistersSequence(&writeAddress, writeValues, 1, readAddresses, readValues, 2, 3,
                                                  0.0001),
              3u);
    ASSERT_EQ(frames(), (std::vector<Bytes>{{0x02, 0xF4, 0x04},
                                            {0x03, 0xF3, 0x00, 0x00},
                                            {0x02, 0xF4, 0x02},
                                            {0x03, 0xF3, 0x00, 0x00},
                                            {0x02, 0xF4, 0x04},
                                            {0x03, 0xF3, 0x00, 0x00}}));
    EXPECT_EQ(Bytes(readValues, readValues + 6), (Bytes{0x40, 0x00, 0x00, 0x00, 0x40, 0x02}));
    EXPECT_EQ(gap(0, 1), 600u);
    EXPECT_EQ(gap(1, 2), 0u);
    EXPECT_EQ(kq3test::readCalls(), 1u);  // all replies of the batch in one read
}

TEST_F(Kq3LinkTest, WriteAndReadPutsThePauseBetweenWritesAndReads) {
    probe.replies = {{}, {}, {0, 0, 0x40, 0x06}};
    const Kq3Registers result =
        link->writeAndReadRegisters(Kq3Registers{{0xF4, 0x06}, {0xF0, 0x01}}, {0xF4, 0xF3}, 0.0005);
    ASSERT_EQ(frames(), (std::vector<Bytes>{{0x02, 0xF0, 0x01}, {0x02, 0xF4, 0x06}, {0x03, 0xF3, 0x00, 0x00}}));
    EXPECT_EQ(gap(0, 1), 0u);
    EXPECT_EQ(gap(1, 2), 3000u);
    EXPECT_EQ(result.registers, (std::map<unsigned char, unsigned char>{{0xF3, 0x40}, {0xF4, 0x06}}));
}

TEST_F(Kq3LinkTest, MultiCycleReadWaitsForTheStatusBitBeforeEachImage) {
    probe.replies = {{0, 0x00}, {0, 0x02}, {0, 0x01}, {0, 0, 0x11}, {0, 0x01}, {0, 0, 0x22}};
    const std::vector<Kq3Registers> images = link->readMultiCycleRegisters({0x00}, 2);
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x05, 0x00},
                                            {0x05, 0x00},
                                            {0x05, 0x00},
                                            {0x03, 0x00, 0x00},
                                            {0x05, 0x00},
                                            {0x03, 0x00, 0x00}}));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].getRegisterValue(0x00), 0x11);
    EXPECT_EQ(images[1].getRegisterValue(0x00), 0x22);
}

TEST_F(Kq3LinkTest, SequenceOfMapsAtAPeriodStartsEveryFrameAPeriodApart) {
    link->writeRegistersSequence({Kq3Registers{{0x10, 1}, {0x20, 2}}, Kq3Registers{{0x30, 3}, {0x40, 4}}}, 0.001);
    ASSERT_EQ(frames(), (std::vector<Bytes>{{0x02, 0x10, 0x01}, {0x02, 0x20, 0x02}, {0x02, 0x30, 0x03},
                                            {0x02, 0x40, 0x04}}));
    for (std::size_t i = 0; i + 1 < probe.frames.size(); ++i) {
        const uint64_t startToStart = probe.frames[i + 1].selectTime - probe.frames[i].selectTime;
        // 1 ms at 6 MHz, less the adapter's own 6 us per frame
        EXPECT_GE(startToStart, 5960u);
        EXPECT_LE(startToStart, 5964u);
        EXPECT_FALSE(probe.frames[i].hostReads);
    }
}

TEST_F(Kq3LinkTest, RequestsThatCannotBeSentAreRejectedBeforeAnythingGoesOut) {
    EXPECT_THROW(link->writeRegistersSequence({Kq3Registers{{0x10, 1}}, Kq3Registers{}}), std::out_of_range);
    EXPECT_THROW(link->writeRegistersSequence({Kq3Registers{}}, 0.001), std::out_of_range);
    EXPECT_THROW(link->writeAndReadRegisters(Kq3Registers{}, {0xF3}, 0.0), std::out_of_range);
    EXPECT_THROW(link->writeAndReadRegisters(Kq3Registers{{0xF4, 4}}, {}, 0.0), std::out_of_range);
    // Address arrays out of order would put values under the wrong registers.
    const unsigned char descending[] = {0x11, 0x10};
    const unsigned char values[] = {1, 2};
    EXPECT_THROW(link->writeRegistersSequence(descending, values, 2, 1, 0.0), std::invalid_argument);
    const unsigned char repeated[] = {0x10, 0x10};
    unsigned char readValues[2] = {};
    EXPECT_THROW(link->writeAndReadRegistersSequence(values, values, 1, repeated, readValues, 2, 1, 0.0),
                 std::invalid_argument);
    EXPECT_THROW(link->writeRegistersSequence(values, values, 0, 1, 0.0), std::invalid_argument);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(ftemu_call_count(), 0u);
}

TEST_F(Kq3LinkTest, ZeroCyclesStillFlushAndReturnZero) {
    const unsigned char address = 0xF4;
    EXPECT_EQ(link->writeRegistersSequence(&address, nullptr, 1, 0, 0.0), 0u);
    EXPECT_TRUE(frames().empty());
}

TEST_F(Kq3LinkTest, UnpluggedAdapterRaisesATransportError) {
    ftemu_unplug_after(kAdapter, 0);
    EXPECT_THROW(link->writeRegisters(Kq3Registers{{0xF4, 0x80}}), communication_interface::Exception);
    ftemu_replug(kAdapter);
    probe.frames.clear();
    link->writeRegisters(Kq3Registers{{0xF4, 0x80}});
    EXPECT_EQ(frames(), (std::vector<Bytes>{{0x02, 0xF4, 0x80}}));
}

}  // namespace
