// The KQ3 driver end to end: FTDI emulator, KQ3 chip model and BiSS slave line model.

#include "ChannelBorders.h"
#include "Kq3DriverFixture.h"

#include "biss/ReadSlaveRegisterCommunicationFlow.h"
#include "biss/master/Kq3ParameterMap.h"
#include "foundation/CommunicationInterfaceException.h"
#include "platform/Clock.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using biss::master::Kq3;
using kq3test::Kq3DriverTest;

// Bit i of the vector becomes bit i of the result, so index 0 is the least significant bit. The
// cast comes before the shift because a narrower type could not hold bits from 32 upwards. The i <
// 64 limit keeps the shift defined, and bits beyond the 64th are left out. An empty vector gives
// 0.
uint64_t valueOf(const BitVector& bits) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits.size && i < 64; ++i) {
        value |= static_cast<uint64_t>(bits.getBit(i)) << i;
    }
    return value;
}

// The line model's default slave: 24-bit position, nE, nW, CRC-6 sent inverted.
biss::DataChannel slaveChannel() {
    biss::DataChannel c;
    // 26 bits are the 24 position bits plus the two status bits. 0x43 has its highest bit at
    // position 6, which makes the CRC 6 bits wide, and the post-XOR 0x3F flips all six of them. A
    // start value of 0 together with a full inversion is a combination the chip can check itself,
    // and the tests that expect a chip verdict depend on that.
    c.setDataLength(26).setCrcPolynomial(0x43).setCrcStartValue(0).setCrcPostXor(0x3F);
    return c;
}

// The fixture takes the chain length in its constructor, but gtest builds fixtures without
// arguments, so a chain of another length needs a class of its own.
class Kq3ThreeSlaves : public Kq3DriverTest {
protected:
    Kq3ThreeSlaves() : Kq3DriverTest(3) {}
};

std::vector<unsigned char> countingBytes(std::size_t n, unsigned char first) {
    std::vector<unsigned char> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST_F(Kq3DriverTest, SingleCycleReadGivesThePositionWithAChipCheckedCrc) {
    chain->slave(0).setPosition(0x123456);
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    // 26 bits fill three registers and two bits of a fourth, hence 0x00 to 0x03. Register 0x07 is
    // on the list because the chip leaves the received CRC there, and 0xF0 and 0xF1 carry the
    // error and valid bits the decoder needs.
    EXPECT_EQ(kq3->genSingleCycleRegReadAddresses(), (std::vector<unsigned char>{0xF0, 0xF1, 0x00, 0x01, 0x02, 0x03, 0x07}));
    kq3->initCommunication();
    // Initialisation runs frames and writes of its own. Both logs are emptied after it, so that
    // the last frame and the first write looked at below belong to the read.
    chip.clearFrameLog();
    ftemu_clear_records();

    const biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();
    ASSERT_EQ(frame.dataChannels.size(), 1u);
    const auto& channel = frame.dataChannels[0];
    EXPECT_EQ(channel.data.size, 26u);
    // The position sits above the two status bits: 0x123456 << 2 is 0x48D158, and with both low
    // bits set the channel reads 0x48D15B.
    EXPECT_EQ(valueOf(channel.data), (0x123456u << 2) | 0x3);  // nE and nW inactive (high)
    EXPECT_TRUE(channel.crcOk);
    EXPECT_FALSE(channel.error);
    // the chip ran one single frame with CDM 0 (after the end of the idle burst)
    ASSERT_FALSE(chip.frameLog().empty());
    EXPECT_EQ(chip.frameLog().back().kind, sim::kq3::FrameKind::Single);
    EXPECT_FALSE(chip.frameLog().back().cdm);
    // the request was the instruction frame 02 F4 04 (GETSENS0 alone) as the first write
    std::vector<uint8_t> firstWrite;
    // The loop ends at the first FT_Write that carries data, since firstWrite is then no longer
    // empty. The data call is made twice, first without a buffer to learn the size and then to
    // fetch the bytes.
    for (uint32_t i = 0; i < ftemu_call_count() && firstWrite.empty(); ++i) {
        ftemu_call call{};
        ftemu_get_call(i, &call);
        if (std::string_view(call.function) == "FT_Write") {
            firstWrite.resize(ftemu_call_data(i, nullptr, 0));
            ftemu_call_data(i, firstWrite.data(), static_cast<uint32_t>(firstWrite.size()));
        }
    }
    const std::vector<uint8_t> request{0x02, 0xF4, 0x04};
    // The request is searched for anywhere in the write, because other bytes may stand before and
    // after it in the same transfer.
    EXPECT_NE(std::search(firstWrite.begin(), firstWrite.end(), request.begin(), request.end()), firstWrite.end());
}

TEST_F(Kq3DriverTest, ChipCheckedCrcFailureShowsInTheFrame) {
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->initCommunication();
    // The fault is set only after initialisation, so the chain starts up with a good CRC and just
    // the read below sees the bad one. Both flags must change: crcOk goes false for the channel,
    // and error reports the sensor error the chip raised.
    chain->slave(0).faults().corruptDataCrc = true;
    const biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();
    ASSERT_EQ(frame.dataChannels.size(), 1u);
    EXPECT_FALSE(frame.dataChannels[0].crcOk);
    EXPECT_TRUE(frame.dataChannels[0].error);
}

TEST_F(Kq3DriverTest, UnplugInTheMiddleOfABurstThenTheNextBurstWorks) {
    chain->slave(0).setPosition(0x77);
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->setFrameRate(10000.0);
    kq3->initCommunication();
    ftemu_unplug_after(kq3test::kAdapter, 40);
    EXPECT_THROW(kq3->readSingleCycleDataFrames(64), communication_interface::Exception);
    ftemu_replug(kq3test::kAdapter);
    // The same driver object goes on after the replug with no new initCommunication call, so
    // whatever the broken burst left behind has to be recovered inside this call. The last frame
    // must read (0x77 << 2) | 3 = 0x1DF.
    const std::vector<biss::SingleCycleDataFrame> frames = kq3->readSingleCycleDataFrames(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(valueOf(frames[2].dataChannels.at(0).data), (0x77u << 2) | 0x3);
}

// Feeds the decoder a register image built by hand, which allows status combinations that would be
// hard to get from a running slave. Two equal channels are configured so that a flag for one
// channel can be told from a flag for the whole frame.
TEST_F(Kq3DriverTest, DecodingOfTheChipsRegisterImage) {
    kq3->getDataChannels() = {slaveChannel(), slaveChannel()};
    kq3->initPhysicalDataChannel();
    biss::master::Kq3Registers image;
    // Registers 0x00 to 0x0F are the data blocks of both channels, eight registers each. All of
    // them are filled because the decoder throws when a register it needs is absent.
    for (unsigned a = 0; a < 16; ++a) {
        image.setRegisterValue(static_cast<unsigned char>(a), 0);
    }
    image.setRegisterValue(0x00, 0x21);
    image.setRegisterValue(0x07, 0xA8);  // the chip's CRC sits in the top 6 bits
    image.setRegisterValue(0xF1, 0x02);  // SVALID1 only
    struct Case {
        uint8_t status;
        bool crcOk0, crcOk1, error;
    };
    // nSENSERR 1: every chip-checked CRC is good; 0: SVALID decides and every channel has the error
    const Case cases[] = {{0x10, true, true, false}, {0x00, true, false, true}};
    // With status 0x10 the second channel counts as good although its SVALID bit is clear. With
    // 0x00 the first channel keeps crcOk through SVALID1 and still has error set, so the two flags
    // must not be derived from each other.
    for (const Case& c : cases) {
        image.setRegisterValue(0xF0, c.status);
        const biss::SingleCycleDataFrame frame = kq3->evaluateSingleCycleResults(image);
        ASSERT_EQ(frame.dataChannels.size(), 2u);
        EXPECT_EQ(valueOf(frame.dataChannels[0].data), 0x21u);
        EXPECT_EQ(frame.dataChannels[0].crcOk, c.crcOk0);
        EXPECT_EQ(frame.dataChannels[1].crcOk, c.crcOk1);
        EXPECT_EQ(frame.dataChannels[0].error, c.error);
        EXPECT_EQ(frame.dataChannels[1].error, c.error);
        // Worked through, 0xA8 >> 2 is 0x2A, and 0x2A ^ 0x3F is 0x15. The CRC is therefore
        // reported with the post-XOR taken off, not as it was on the line.
        EXPECT_EQ(frame.dataChannels[0].crc, 0x15);  // 0xA8 >> 2, inverted in 6 bits
    }
    // Register 0x03 holds bits 24 and 25 of the first channel, the top of its 26 bits. Without it
    // the decoder must throw and not return a shortened value.
    image.registers.erase(0x03);
    try {
        kq3->evaluateSingleCycleResults(image);
        ADD_FAILURE() << "missing register not noticed";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
}

// CRC settings of the slave and of the channel alike; who checks them follows from them.
struct CrcCase {
    uint16_t start;
    uint16_t postXor;
    // True when the driver has to compute the CRC itself, false when the chip's verdict is used.
    bool software;
};

TEST_F(Kq3DriverTest, CrcIsCheckedByTheChipOrByTheDriver) {
    const CrcCase cases[] = {
        {0x15, 0x3F, true},   // a start value the chip cannot check
        {0x00, 0x15, true},   // a post-XOR that is neither 0 nor all ones
        {0x00, 0x00, false},  // sent without inversion: the chip checks it, INVCRCS 0
        {0x00, 0x3F, false},
    };
    for (const CrcCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.postXor));
        biss_sim::DataChannelConfig config = chain->slave(0).dataChannel();
        config.crcStart = c.start;
        config.crcPostXor = c.postXor;
        chain->slave(0).setDataChannel(config);
        chain->slave(0).setPosition(0xABCDE);
        // The previous round ended with the fault switched on. It has to be cleared before the
        // good read of this round.
        chain->slave(0).faults().corruptDataCrc = false;
        biss::DataChannel channel = slaveChannel();
        channel.setCrcStartValue(c.start).setCrcPostXor(c.postXor);
        kq3->getDataChannels() = {channel};
        kq3->initPhysicalDataChannel();
        EXPECT_EQ(kq3->isDataChannelCrcSoftwareChecked(channel), c.software);
        // When the driver checks, the CRC arrives behind the data in the same field: 26 + 6 = 32
        // bits still fit registers 0x00 to 0x03, and the chip's CRC register 0x07 is not needed.
        const std::vector<unsigned char> expectedList =
            c.software ? std::vector<unsigned char>{0xF0, 0xF1, 0x00, 0x01, 0x02, 0x03}
                       : std::vector<unsigned char>{0xF0, 0xF1, 0x00, 0x01, 0x02, 0x03, 0x07};
        EXPECT_EQ(kq3->genSingleCycleRegReadAddresses(), expectedList);
        // data and CRC as one field when the driver checks it
        EXPECT_EQ(kq3->physicalDataChannelParameters()[0].SDLEN, c.software ? 31 : 25);
        kq3->initCommunication();

        biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();
        ASSERT_EQ(frame.dataChannels.size(), 1u);
        // Both ways of checking must give the same 26 bits. In the software case this shows that
        // the six CRC bits were split off again: 0xABCDE gives 0x2AF37B either way.
        EXPECT_EQ(valueOf(frame.dataChannels[0].data), (0xABCDEu << 2) | 0x3);
        EXPECT_TRUE(frame.dataChannels[0].crcOk);

        chain->slave(0).faults().corruptDataCrc = true;
        frame = kq3->readSingleCycleDataFrame();
        EXPECT_FALSE(frame.dataChannels[0].crcOk);
    }
}

// Lengths of 8k + 1 bits take a register more than 8k; CRCs up to 7 bits wide are the
// chip's to check while data and CRC fit 64 bits, wider ones the driver's.
TEST_F(Kq3DriverTest, ChannelBordersDecodeAsTheSlaveSentThem) {
    // The lambda applies each requested change to slave 0, so the helper can alter the slave
    // without knowing the fixture. As an example of the borders, 33 bits take five registers where
    // 32 take four, and a 7-bit CRC leaves room for at most 57 data bits within 64.
    channel_borders::expectSlavesOwnDataAndVerdict(
        *kq3, [this](const std::function<void(biss_sim::Slave&)>& change) { change(chain->slave(0)); },
        channel_borders::everyLength());
}

TEST_F(Kq3ThreeSlaves, ThreeSlavesInThreePhysicalChannels) {
    const uint64_t positions[] = {0x000001, 0x7FFFFF, 0xA5A5A5};
    for (unsigned s = 0; s < 3; ++s) {
        chain->slave(s).setPosition(positions[s]);
        kq3->addDataChannel(slaveChannel());
    }
    chain->slave(1).setError(true);
    kq3->initPhysicalDataChannel();
    kq3->initCommunication();
    const biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();
    ASSERT_EQ(frame.dataChannels.size(), 3u);
    for (unsigned s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        // nE is bit 1 and nW is bit 0, so an active error leaves 0x1, and slave 1 reads 0x1FFFFFD.
        // Its CRC still has to be good, because the slave computes it over the bits it sends, the
        // error bit included.
        const uint64_t errorBits = s == 1 ? 0x1 : 0x3;  // nE low on slave 1
        EXPECT_EQ(valueOf(frame.dataChannels[s].data), (positions[s] << 2) | errorBits);
        EXPECT_TRUE(frame.dataChannels[s].crcOk);
    }
}

TEST_F(Kq3DriverTest, BurstOfFramesDropsTheFirstImage) {
    chain->slave(0).setPosition(0x42);
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->setFrameRate(10000.0);
    kq3->initCommunication();
    // The bursts follow one another on the same driver without a new initialisation, so each must
    // leave the chip ready for the next.
    for (const unsigned n : {1u, 5u, 40u}) {
        SCOPED_TRACE(n);
        const std::vector<biss::SingleCycleDataFrame> frames = kq3->readSingleCycleDataFrames(n);
        ASSERT_EQ(frames.size(), n);
        for (const auto& frame : frames) {
            EXPECT_EQ(valueOf(frame.dataChannels.at(0).data), (0x42u << 2) | 0x3);
            EXPECT_TRUE(frame.dataChannels[0].crcOk);
        }
    }
    EXPECT_EQ(reg(0xF4) & 0x01, 0);  // AGS stopped
}

std::size_t occurrences(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& pattern) {
    std::size_t n = 0;
    // The search resumes one byte after the start of a match, so overlapping matches count too.
    // The pattern must not be empty, since an empty one would match at every position.
    for (auto it = stream.begin();
         (it = std::search(it, stream.end(), pattern.begin(), pattern.end())) != stream.end(); ++it) {
        ++n;
    }
    return n;
}

TEST_F(Kq3DriverTest, BurstCollectsOneImageMoreThanItReturns) {
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->setFrameRate(10000.0);
    kq3->initCommunication();
    const std::vector<uint8_t> agsStart{0x02, 0xF4, 0x21};  // AGS and SWRAMBANK in one write
    const std::vector<uint8_t> statusImage{0x03, 0xF0, 0x00, 0x00};  // first frame of every image
    // A burst of n frames reads n + 1 images, for example six for five frames. Even n = 0 starts
    // AGS, collects one image and returns an empty vector, and AGS must be off again afterwards.
    for (const unsigned n : {0u, 1u, 5u}) {
        SCOPED_TRACE(n);
        // The counts below are per burst, so the record of the previous round has to go first.
        ftemu_clear_records();
        EXPECT_EQ(kq3->readSingleCycleDataFrames(n).size(), n);
        const std::vector<uint8_t> stream = ftemu::written(kq3test::kAdapter);
        EXPECT_EQ(occurrences(stream, agsStart), 1u);
        EXPECT_EQ(occurrences(stream, statusImage), n + 1);
        EXPECT_EQ(reg(0xF4) & 0x01, 0);
    }
}

TEST_F(Kq3DriverTest, NoSlaveAnsweringTimesOutAfterOneSecond) {
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    chain->slave(0).faults().silent = true;
    const uint64_t start = platform::clockMilliseconds();
    try {
        kq3->readSingleCycleDataFrame();
        ADD_FAILURE() << "no time-out";
    } catch (const biss::exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
    }
    EXPECT_GE(platform::clockMilliseconds() - start, 1000u);
    // 0x06 covers GETSENS0 and GETSENS1. Had either stayed set, the chip would still hold a
    // pending frame request after the exception.
    EXPECT_EQ(reg(0xF4) & 0x06, 0);  // BREAK ended the frame
    // The data read in the request's flush came while the frame ran and were dropped.
    EXPECT_EQ(chip.counters().scdataReadsWhileBusy, 5u);
    // TearDown demands a misuse count of zero, and reads of a busy chip are among the counters it
    // prints. The expected ones are cleared here, which also makes TearDown judge the recovery
    // read below on its own.
    chip.resetCounters();
    chain->slave(0).faults().silent = false;
    EXPECT_EQ(kq3->readSingleCycleDataFrame().dataChannels.size(), 1u);
}

TEST_F(Kq3DriverTest, InitCommunicationWithoutAnswerReturnsAfterItsShortWait) {
    chain->slave(0).faults().silent = true;
    const uint64_t start = platform::clockMilliseconds();
    // Unlike a read, this call must come back without an exception when no slave answers. Only the
    // lower bound of the wait is checked, so a slow machine cannot fail the test.
    kq3->initCommunication();
    EXPECT_GE(platform::clockMilliseconds() - start, 50u);
}

struct RegisterCase {
    biss::RegisterProtocol protocol;
    std::size_t bytes;
};

TEST_F(Kq3DriverTest, SlaveRegistersInBothRegisterProtocols) {
    const RegisterCase cases[] = {
        {biss::RegisterProtocol::controlCommunication, 1},  {biss::RegisterProtocol::controlCommunication, 2},
        {biss::RegisterProtocol::controlCommunication, 33}, {biss::RegisterProtocol::controlCommunication, 64},
        {biss::RegisterProtocol::bissB, 1},                 {biss::RegisterProtocol::bissB, 17},
        {biss::RegisterProtocol::bissB, 32},
    };
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->initCommunication();
    unsigned char first = 0x10;
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.protocol)) + ": " + std::to_string(c.bytes));
        kq3->setRegisterProtocol(c.protocol);
        const std::vector<unsigned char> bytes = countingBytes(c.bytes, first);
        // Moving the first byte on by 0x21 gives every address a new value in each round. A write
        // that did not arrive or a read that returned old data therefore shows up as a mismatch.
        first = static_cast<unsigned char>(first + 0x21);
        EXPECT_EQ(kq3->writeSlaveRegisters(0, 0x00, bytes), c.bytes);
        // The slave's own memory is compared before anything is read back. Otherwise a write and a
        // read that were wrong in the same way would cancel out.
        for (std::size_t i = 0; i < c.bytes; ++i) {
            ASSERT_EQ(chain->slave(0).registerValue(static_cast<uint8_t>(i)), bytes[i]) << i;
        }
        EXPECT_EQ(kq3->readSlaveRegisters(0, 0x00, static_cast<unsigned char>(c.bytes)), bytes);
    }
    // reads above 32 bytes go through the chip's engine in parts
    kq3->setRegisterProtocol(biss::RegisterProtocol::bissB);
    std::vector<unsigned char> expected = countingBytes(32, 0xD6);  // the last write, 32 bytes
    const std::vector<unsigned char> older = countingBytes(64, 0x73);  // the 64-byte write
    // The last write replaced registers 0 to 31 only, with 0xD6 upwards. Registers 32 to 63 still
    // hold the second half of the 64-byte write, which begins at 0x73 + 0x20 = 0x93.
    expected.insert(expected.end(), older.begin() + 32, older.end());
    EXPECT_EQ(kq3->readSlaveRegisters(0, 0x00, 64), expected);
}

TEST_F(Kq3DriverTest, CommandReachesTheSlaves) {
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->initCommunication();
    kq3->sendCommand(0x01, 0x03);
    // The whole list is compared, so the command must have been executed exactly once and with
    // nothing else beside it.
    EXPECT_EQ(chain->slave(0).executedCommands(), (std::vector<uint8_t>{0x03}));
}

TEST_F(Kq3DriverTest, QueuedReadCompletesDuringLaterSingleCycleReads) {
    for (uint8_t i = 0; i < 2; ++i) {
        chain->slave(0).setRegisterValue(0x20 + i, static_cast<uint8_t>(0xC0 + i));
    }
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    kq3->initCommunication();
    std::vector<unsigned char> received;
    int calls = 0;
    kq3->startAsynchronousReadSlaveRegisters(0, 0x20, 2, [&](std::vector<unsigned char> bytes) {
        received = std::move(bytes);
        ++calls;
    });
    // Starting the read only queues it. It advances as a side effect of the single cycle reads
    // below, one control bit per frame, and the callback runs from within one of them.
    EXPECT_EQ(kq3->queuedControlCommunications(), 1u);
    chip.clearFrameLog();
    int frames = 0;
    // The limit of 500 frames ends the loop if the callback never comes, and the check of calls
    // then reports it.
    while (calls == 0 && frames < 500) {
        const biss::SingleCycleDataFrame frame = kq3->readSingleCycleDataFrame();
        EXPECT_TRUE(frame.dataChannels.at(0).crcOk);
        ++frames;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, (std::vector<unsigned char>{0xC0, 0xC1}));
    EXPECT_EQ(kq3->queuedControlCommunications(), 0u);

    // One chip frame per read: 14 with CDM 0, the start bit, then the frames of the flow,
    // each with the CDM a flow of its own asks for given the CDS the chip saw.
    const std::vector<sim::kq3::FrameRecord>& log = chip.frameLog();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(frames));
    ASSERT_GT(log.size(), 15u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_FALSE(log[i].cdm) << i;
    }
    EXPECT_TRUE(log[14].cdm);
    // The replica is given the same slave, address and count as the queued read and is then driven
    // by the logged CDS bits alone. It serves as an independent source of the expected CDM
    // sequence.
    biss::ReadSlaveRegisterCommunicationFlow replica(0, 0x20, 2, true);
    std::size_t i = 15;
    for (; i < log.size() && !replica.isComplete(); ++i) {
        // The order matters: the CDM pair for this frame has to be fetched before its CDS is
        // handed over, because lastReceivedCds moves the flow on to the next frame.
        const auto [cdmIfCds0, cdmIfCds1] = replica.nextCdsDependentCdm();
        EXPECT_EQ(log[i].cdm, log[i].cds ? cdmIfCds1 : cdmIfCds0) << i;
        replica.lastReceivedCds(log[i].cds);
    }
    EXPECT_TRUE(replica.isComplete());
    EXPECT_EQ(i, log.size());  // the callback came with the flow's last frame
    EXPECT_EQ(replica.getData(), received);
}

TEST_F(Kq3DriverTest, MasterRegisters) {
    kq3->writeMasterRegister(0xE8, 0x20);
    EXPECT_EQ(reg(0xE8), 0x20);
    kq3->writeMasterRegister(std::map<unsigned char, unsigned char>{{0xE2, 0x85}, {0xE3, 0x03}});
    EXPECT_EQ(kq3->readMasterRegister(0xE2), 0x85);
    const auto two = kq3->readMasterRegister(0xE2, 2);
    EXPECT_EQ(two, (std::map<unsigned char, unsigned char>{{0xE2, 0x85}, {0xE3, 0x03}}));
    // Register addresses wrap at 8 bits, so two registers from 0xFF are 0xFF and 0x00.
    EXPECT_EQ(kq3->readMasterRegister(0xFF, 2).size(), 2u);
    EXPECT_EQ(kq3->readMasterRegister(0xFF, 2).count(0x00), 1u);
    try {
        kq3->readMasterRegister(0x00, 129);
        ADD_FAILURE() << "129 registers read";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "register count to height (is 129)");
    }
}

TEST_F(Kq3DriverTest, BadSlaveAccessesSendNothing) {
    kq3->getDataChannels() = {slaveChannel()};
    kq3->initPhysicalDataChannel();
    ftemu_clear_records();
    try {
        kq3->readSlaveRegisters(8, 0, 1);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid BiSS slave ID (is 8)");
    }
    try {
        kq3->readSlaveRegisters(0, 128, 1);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid BiSS register address (is 128)");
    }
    // a read of 0 bytes and a range past register 127 cannot be asked of a slave; a write
    // of nothing writes nothing
    const std::pair<unsigned char, unsigned char> refused[] = {{100, 29}, {127, 2}, {0, 0}};
    for (const auto& [address, count] : refused) {
        SCOPED_TRACE(int(address));
        EXPECT_THROW(kq3->readSlaveRegisters(0, address, count), biss::exception::NotSupported);
        if (count != 0) {
            EXPECT_THROW(kq3->writeSlaveRegisters(0, address, std::vector<unsigned char>(count, 0)),
                         biss::exception::NotSupported);
        }
    }
    EXPECT_EQ(kq3->writeSlaveRegisters(0, 0, {}), 0u);
    kq3->setRegisterProtocol(biss::RegisterProtocol::bissB);
    // The FT_Write count at the end of the test starts here, after the protocol change, and so
    // covers the BiSS B calls that follow.
    ftemu_clear_records();
    try {
        // 32 registers are the most one BiSS B write takes, while a control communication write
        // accepts 64 in one call.
        kq3->writeSlaveRegisters(0, 0, std::vector<unsigned char>(33, 0));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid number of register: 33, max is 32");
    }
    EXPECT_ANY_THROW(kq3->writeSlaveRegisters(9, 0, {1}));
    EXPECT_THROW(kq3->readSlaveRegisters(0, 100, 29), biss::exception::NotSupported);
    EXPECT_EQ(kq3->writeSlaveRegisters(0, 0, {}), 0u);
    // With BiSS B selected, queueing an asynchronous command is refused at once and the callback
    // is not needed.
    EXPECT_THROW(kq3->startAsynchronousSendCommand(0, 0, [](unsigned short) {}), std::runtime_error);
    EXPECT_EQ(ftemu::callCount("FT_Write"), 0u);
}

TEST_F(Kq3DriverTest, MaLineRegisterHelpers) {
    biss::master::Kq3Registers registers;
    registers.setRegisterValue(0xF5, 0x07);
    Kq3::setForceMaRegister(registers, true);
    // Forcing sets MAVS (0x20) and MAFS (0x10) on top of 0x07, which gives 0x37. Releasing clears
    // both again, and the low three bits, which belong to other fields, must survive both steps.
    // The helpers change only the container passed in.
    EXPECT_EQ(registers.getRegisterValue(0xF5), 0x37);
    Kq3::setReleaseMaRegister(registers);
    EXPECT_EQ(registers.getRegisterValue(0xF5), 0x07);
}

}  // namespace
