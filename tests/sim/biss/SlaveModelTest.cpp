// The BiSS-C slave line model on its own, driven by literal CDM sequences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/biss/LineCrc.h"
#include "LineScript.h"
#include "sim/biss/SlaveChain.h"

namespace {

using biss_sim::ChannelFrame;
using biss_sim::DataChannelConfig;
using biss_sim::Frame;
using biss_sim::SlaveChain;

using namespace bitscript;

// ---- CRCs of the slave side ----

TEST(SlaveLineCrc, ControlCrcMatchesTheWorkedExamples) {
    struct Case {
        uint32_t bits;
        unsigned count;
        uint8_t crc;
    };
    // A register header is 11 bits: a 1, three id bits and seven address bits, hence (1 << 10) |
    // (id << 7) | address. A command is a 0, eight mask bits and two command bits, with slave 0 in
    // the first mask bit, so mask 0x01 is 1 << 9. The CRC is sent inverted: all-zero input gives
    // 0xF, and 0x01 leaves remainder 0x3, which gives 0xC. Leading zeros do not change it, as the
    // 8-bit and 11-bit rows for 0 and 1 show.
    constexpr Case cases[] = {
        {(1u << 10) | 0x42u, 11, 0x7},               // header slave 0, address 0x42
        {(1u << 10) | 0x7Fu, 11, 0xC},               // slave 0, address 0x7F
        {(1u << 10) | (2u << 7), 11, 0x9},           // slave 2, address 0x00
        {0x00, 8, 0xF}, {0x01, 8, 0xC}, {0xA5, 8, 0x4}, {0xFF, 8, 0xB},
        {0x000, 11, 0xF}, {0x001, 11, 0xC}, {0x002, 11, 0x9},  // command, mask 0, commands 0..2
        {1u << 9, 11, 0x2},                           // mask 0x01, command 0
        {(0xFFu << 2) | 3u, 11, 0x9},                 // mask 0xFF, command 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(biss_sim::controlCrc(c.bits, c.count), c.crc) << std::hex << c.bits;
    }
}

// The arguments are polynomial, data, bit count, start value and post-XOR. The polynomial includes
// its top bit, whose position is the CRC width: 0x43 is 1000011, so 6 bits. The post-XOR is
// applied last: 0x26 ^ 0x3F = 0x19. Polynomial 0 means no CRC, and the result stays 0 even with a
// post-XOR of 0xFFFF.
TEST(SlaveLineCrc, DataCrcFollowsPolynomialStartAndPostXor) {
    EXPECT_EQ(biss_sim::dataCrc(0x43, 0xA5, 8, 0, 0), 0x26);
    EXPECT_EQ(biss_sim::dataCrc(0x43, 0xA5, 8, 0, 0x3F), 0x19);
    EXPECT_EQ(biss_sim::dataCrc(0x43, 0xA5, 8, 0x40, 0x3F), 0x19);  // start bits above the width do nothing
    EXPECT_EQ(biss_sim::dataCrc(0x11021, 0x12345, 20, 0xFFFF, 0), 0xBC35);
    EXPECT_EQ(biss_sim::dataCrc(0, 0xA5, 8, 0, 0xFFFF), 0);
    EXPECT_EQ(biss_sim::crcWidth(0x43), 6u);
    EXPECT_EQ(biss_sim::crcWidth(1), 0u);
}

// ---- single-cycle data ----

TEST(SlaveSingleCycleData, DataFieldWithErrorWarningAndInvertedCrc) {
    SlaveChain chain(1);
    biss_sim::Slave& slave = chain.slave(0);
    DataChannelConfig config;
    config.positionBits = 12;
    slave.setDataChannel(config);
    slave.setPosition(0xFABC);  // cut to 12 bits

    ChannelFrame frame = slave.singleCycleData();
    EXPECT_EQ(frame.dataLength, 14u);
    EXPECT_EQ(frame.data, 0x2AF3u);  // 0xABC, nE = 1, nW = 1
    EXPECT_EQ(frame.crcWidth, 6u);
    EXPECT_EQ(frame.crc, 0x36);
    const std::vector<bool> expected{1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, /* CRC */ 1, 1, 0, 1, 1, 0};
    EXPECT_EQ(frame.bits(), expected);

    slave.setError(true);
    frame = slave.singleCycleData();
    EXPECT_EQ(frame.data, 0x2AF1u);
    EXPECT_EQ(frame.crc, 0x30);

    // The fault inverts all six CRC bits, 0x30 to 0x0F, and leaves the data as it was.
    slave.faults().corruptDataCrc = true;
    EXPECT_EQ(slave.singleCycleData().crc, 0x30 ^ 0x3F);
}

// Gray code is the value XORed with itself shifted right by one: 1011 ^ 0101 = 1110. With both
// flags off nothing follows the position, and polynomial 0 leaves the CRC out of bits().
TEST(SlaveSingleCycleData, GrayCodedPositionWithoutFlagsOrCrc) {
    SlaveChain chain(1);
    DataChannelConfig config;
    config.positionBits = 4;
    config.errorBit = false;
    config.warningBit = false;
    config.crcPolynomial = 0;
    config.grayEncoding = true;
    chain.slave(0).setDataChannel(config);
    chain.slave(0).setPosition(0b1011);
    const ChannelFrame frame = chain.slave(0).singleCycleData();
    EXPECT_EQ(frame.data, 0b1110u);
    EXPECT_EQ(frame.crcWidth, 0u);
    EXPECT_EQ(frame.bits(), (std::vector<bool>{1, 1, 1, 0}));
}

// The configuration is changed step by step, so positionBits goes back to a valid 24 before the
// polynomials are tried; otherwise the length check could throw in their place. Polynomial 0 is
// allowed and turns the CRC off, but 1 is refused, since it is set and yet has a width of 0.
TEST(SlaveSingleCycleData, RejectsChannelsItCannotSend) {
    SlaveChain chain(1);
    DataChannelConfig config;
    config.positionBits = 0;
    EXPECT_THROW(chain.slave(0).setDataChannel(config), std::invalid_argument);
    config.positionBits = 63;  // 63 + nE + nW is above 64
    EXPECT_THROW(chain.slave(0).setDataChannel(config), std::invalid_argument);
    config.positionBits = 24;
    config.crcPolynomial = 0x3FFFF;  // CRC 17 bits wide
    EXPECT_THROW(chain.slave(0).setDataChannel(config), std::invalid_argument);
    config.crcPolynomial = 1;
    EXPECT_THROW(chain.slave(0).setDataChannel(config), std::invalid_argument);
}

// Data passes towards the master through the slaves in front, so a silent slave also hides those
// behind it: with slave 1 silent one channel is left, and with slave 0 silent the frame is not
// answered at all.
TEST(SlaveChainFrames, ChannelsInChainOrderUpToTheFirstSilentSlave) {
    SlaveChain chain(3);
    for (unsigned i = 0; i < 3; ++i) {
        chain.slave(i).setPosition(0x100 + i);
    }
    Frame frame = chain.runFrame(false);
    ASSERT_TRUE(frame.answered);
    EXPECT_TRUE(frame.startBit);
    ASSERT_EQ(frame.channels.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(frame.channels[i].data >> 2, 0x100u + i);
    }
    // A default channel is 24 position bits plus nE and nW, then 6 CRC bits, so three slaves give
    // 96 bits.
    EXPECT_EQ(frame.dataBits().size(), 3u * (26 + 6));

    chain.slave(1).faults().silent = true;
    frame = chain.runFrame(false);
    EXPECT_TRUE(frame.answered);
    EXPECT_EQ(frame.channels.size(), 1u);

    chain.slave(0).faults().silent = true;
    frame = chain.runFrame(false);
    EXPECT_FALSE(frame.answered);
    EXPECT_FALSE(frame.startBit);
    EXPECT_TRUE(frame.channels.empty());

    // Assigning an empty Faults clears silent, so the frame is answered again and the wrong start
    // bit is the one fault of slave 0. An answered frame can therefore still have startBit false,
    // and the two must be checked apart.
    chain.slave(0).faults() = {};
    chain.slave(0).faults().wrongStartBit = true;
    frame = chain.runFrame(false);
    EXPECT_TRUE(frame.answered);
    EXPECT_FALSE(frame.startBit);
}

TEST(SlaveChainFrames, ChainHoldsOneToEightSlaves) {
    EXPECT_THROW(SlaveChain(0), std::invalid_argument);
    EXPECT_THROW(SlaveChain(9), std::invalid_argument);
    SlaveChain chain(8);
    EXPECT_EQ(chain.slave(7).id(), 7);
    EXPECT_THROW(chain.slave(8), std::out_of_range);
}

// The first argument is the CDM to send when CDS is 0, the second the one for CDS 1. Slave 0
// acknowledges in this frame, so CDS is 1 and the second value, true, goes out.
TEST(SlaveChainFrames, CdsDependentCdmIsChosenFromTheSameFramesCds) {
    SlaveChain chain(1);
    run(chain, zeros(14) + bits("1"));  // start: the next frame carries the acknowledge of slave 0
    const Frame frame = chain.runFrame(false, true);
    EXPECT_TRUE(frame.cds);
    EXPECT_TRUE(frame.cdm);
}

// ---- registers ----

TEST(SlaveRegisters, BankSelectChoosesTheWindowAndTheFixedAreaStays) {
    SlaveChain chain(1);
    biss_sim::Slave& slave = chain.slave(0);
    slave.setBankRegister(3, 0x05, 0x33);
    slave.setRegisterValue(0x05, 0x11);  // bank 0
    slave.setRegisterValue(0x41, 0x02);  // EDS start bank
    slave.setRegisterValue(0x40, 3);
    EXPECT_EQ(slave.selectedBank(), 3);
    EXPECT_EQ(slave.registerValue(0x05), 0x33);
    EXPECT_EQ(slave.registerValue(0x41), 0x02);
    EXPECT_EQ(slave.bankRegister(0, 0x05), 0x11);
    EXPECT_THROW(slave.registerValue(0x80), std::out_of_range);
    EXPECT_THROW(slave.setBankRegister(0, 64, 0), std::out_of_range);
}

// ---- control channel, frame by frame ----

// Frames after the 14 idle ones of a register read of slave 1, address 0x05.
const std::vector<int> readHeaderOfSlave1 = bits("1  1 001 0000101 0111  1 0 1");

// CDS runs one frame behind CDM. The start bit meets CDS 0, the acknowledges follow in the next
// three frames, and the R bit in frame 17 of the header comes back in frame 18. The slave's start
// bit comes in the frame after the master's last header bit.
TEST(SlaveControlChannel, RegisterReadAnswersOneFrameLate) {
    SlaveChain chain(3);
    chain.slave(1).setRegisterValue(0x05, 0xA5);
    const std::vector<int> cds = run(chain, zeros(14) + readHeaderOfSlave1 + zeros(15));
    const std::vector<int> expected = zeros(14) +
        bits("0  111 000000000000  0 1 0") +  // acknowledges of slaves 0..2, echo of R and W
        bits("1 10100101 0100 0 0");             // start bit, data, CRC, stop bit, end
    EXPECT_EQ(cds, expected);
    EXPECT_FALSE(chain.slave(1).isInControlCommunication());
}

// With three busy frames the slave sends three 0s before its start bit. The script holds CDM at 1
// for those and drops to 0 in the frame that carries the start bit; from there data and CRC run as
// usual.
TEST(SlaveControlChannel, BusySlaveDelaysItsStartBitWhileTheMasterHoldsCdm1) {
    SlaveChain chain(2);
    chain.slave(1).setRegisterValue(0x05, 0xFF);
    chain.slave(1).faults().busyFrames = 3;
    const std::vector<int> cds = run(chain, zeros(14) + readHeaderOfSlave1 + bits("1 1 1 0") + zeros(14));
    const std::vector<int> expected = zeros(14) + bits("0  110 000000000000  0 1 0") + bits("0 0 0 1") +
                                      bits("11111111 1011 0 0");
    EXPECT_EQ(cds, expected);
}

// One byte takes 14 frames: start bit, eight data bits, four CRC bits and stop bit. The CDM 1
// after zeros(13) goes out in the stop bit frame and asks for one more byte. The slave steps to
// address 0x06 by itself, without a new header.
TEST(SlaveControlChannel, NextByteFollowsAMasterStartBitAfterTheStopBit) {
    SlaveChain chain(2);
    chain.slave(1).setRegisterValue(0x05, 0x00);
    chain.slave(1).setRegisterValue(0x06, 0x01);
    const std::vector<int> cdms = zeros(14) + readHeaderOfSlave1 + zeros(13) + bits("1") + zeros(13) + bits("0 0");
    const std::vector<int> expected = zeros(14) + bits("0  110 000000000000  0 1 0") +
                                      bits("1 00000000 1111 0") + bits("1 00000001 1100 0 0");
    EXPECT_EQ(run(chain, cdms), expected);
}

// The sequence is split just before the stop bit, and the slave keeps its state between the two
// run calls. That shows that a byte with a right CRC is still held back until the stop bit
// arrives. The echo lags by one frame, so the slave's own start bit fills the frame in which D7 is
// sent.
TEST(SlaveControlChannel, RegisterWriteEchoesAndCommitsOnTheStopBit) {
    SlaveChain chain(3);
    const std::vector<int> header = bits("1  1 010 0010000 1100  0 1 1");  // slave 2, address 0x10, write
    const std::vector<int> byte = bits("0 1 0 1 1 0 1 0  0000");          // 0x5A and its CRC
    std::vector<int> cds = run(chain, zeros(14) + header + byte);
    EXPECT_EQ(chain.slave(2).registerValue(0x10), 0x00) << "nothing before the stop bit";
    cds = cds + run(chain, bits("0 0"));  // stop bit, end
    EXPECT_EQ(chain.slave(2).registerValue(0x10), 0x5A);
    EXPECT_EQ(chain.slave(2).registerBytesWritten(), 1u);
    const std::vector<int> expected = zeros(14) + bits("0  111 000000000000  0 0 1") +  // echo R = 0, W = 1
                                      bits("1") +                                          // start, D7 sent
                                      bits("0 1 0 1 1 0 1 0  0000  0");                    // echoes
    EXPECT_EQ(cds, expected);
}

// 0x5A needs CRC 0000 and gets 0001. The 14 idle frames at the end make sure that no later frame
// commits the byte either.
TEST(SlaveControlChannel, WriteWithABadCrcIsNotCommitted) {
    SlaveChain chain(1);
    const std::vector<int> header = bits("1  1 000 0000000 0110  0 1 1");  // slave 0, address 0, write
    run(chain, zeros(14) + header + bits("0 1 0 1 1 0 1 0  0001  0") + zeros(14));
    EXPECT_EQ(chain.slave(0).registerValue(0x00), 0x00);
    EXPECT_EQ(chain.slave(0).registerBytesWritten(), 0u);
}

// There are two kinds of answer. All three slaves acknowledge their ids with 111 whatever the mask
// says; after the CRC and the master's start bit, eight frames carry one bit for each id, and just
// the masked slaves set theirs: 01100000 for ids 1 and 2.
TEST(SlaveControlChannel, CommandReachesTheMaskedSlavesAndTheyAnswer) {
    SlaveChain chain(3);
    const std::vector<int> command = bits("1  0 01100000 11 1011 1  0000000 1 0");  // mask 0x06, command 3
    const std::vector<int> cds = run(chain, zeros(14) + command);
    const std::vector<int> expected = zeros(14) + bits("0  111 000000 00 0000 0  01100000 0");
    EXPECT_EQ(cds, expected);
    EXPECT_TRUE(chain.slave(0).executedCommands().empty());
    EXPECT_EQ(chain.slave(1).executedCommands(), std::vector<uint8_t>{3});
    EXPECT_EQ(chain.slave(2).executedCommands(), std::vector<uint8_t>{3});
}

// With 13 idle frames the whole header is ignored, even the acknowledge. The longest run of zeros
// inside the header is 11 frames, so the slave cannot become ready in the middle of it and take a
// later 1 for a start bit.
TEST(SlaveControlChannel, StartBitNeedsFourteenIdleFrames) {
    SlaveChain chain(1);
    const std::vector<int> cds = run(chain, zeros(13) + bits("1  1 000 0000000 0110  1 0 1 0"));
    EXPECT_EQ(cds, zeros(13 + 20));
    EXPECT_FALSE(chain.slave(0).isInControlCommunication());
}

// The next start bit counts only after 14 idle frames, also right after a write or a command
// (a read's answer frames already carry 14 CDM 0).
TEST(SlaveControlChannel, NextCommunicationNeedsFourteenIdleFramesAfterTheLastEnded) {
    struct Case {
        const char* first;
        std::vector<int> cdms;
    };
    // The write ends in seven zeros: the last data bit, four CRC bits, stop bit and end. They
    // belong to the transfer and must not count as idle frames.
    const std::vector<Case> cases = {
        {"write", bits("1  1 010 0010000 1100  0 1 1") + bits("0 1 0 1 1 0 1 0  0000") + bits("0 0")},
        {"command", bits("1  0 01100000 11 1011 1  0000000 1 0")},
    };
    const std::vector<int> secondRead = readHeaderOfSlave1 + zeros(15);
    const std::vector<int> answer = bits("0  111 000000000000  0 1 0") + bits("1 10100101 0100 0 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Each pass builds a new chain, so the idle count of one pass cannot reach the next.
        // Without idle frames the second read gets 34 frames of 0; with 14 it gets the full
        // answer.
        for (const size_t idle : {size_t{0}, size_t{14}}) {
            SCOPED_TRACE(idle);
            SlaveChain chain(3);
            chain.slave(1).setRegisterValue(0x05, 0xA5);
            run(chain, zeros(14) + c.cdms + zeros(idle));
            const std::vector<int> cds = run(chain, secondRead);
            EXPECT_EQ(cds, idle >= 14 ? answer : zeros(secondRead.size()));
        }
    }
}

// Slave 0 holds 0xFF at the same address, so an answer from the wrong slave would show as ones in
// the data and as CRC 1011 instead of 1111.
TEST(SlaveControlChannel, SlaveOffTheAddressIgnoresTheTransfer) {
    SlaveChain chain(2);
    chain.slave(0).setRegisterValue(0x05, 0xFF);
    // Addressed to slave 1, whose register holds 0: slave 0 only acknowledges.
    const std::vector<int> cds = run(chain, zeros(14) + readHeaderOfSlave1 + zeros(15));
    EXPECT_EQ(cds, zeros(14) + bits("0  110 000000000000  0 1 0") + bits("1 00000000 1111 0 0"));
}

TEST(SlaveControlChannel, FaultsShowOnTheLine) {
    struct Case {
        const char* name;
        biss_sim::Faults faults;
        std::vector<int> expected;  // CDS from the start bit on
    };
    biss_sim::Faults noAck;
    noAck.noAcknowledge = true;
    biss_sim::Faults refuse;
    refuse.refuseRegisterAccess = true;
    biss_sim::Faults badCrc;
    badCrc.corruptRegisterCrc = true;
    biss_sim::Faults badStop;
    badStop.wrongStopBit = true;
    biss_sim::Faults silent;
    silent.silent = true;
    // The CDM sequence is the same for each row, so a difference in CDS comes from the fault on
    // slave 1. A missing acknowledge still lets the read go through. A refused access is
    // acknowledged, but R is echoed as 0 and no start bit follows. The corrupted CRC is the
    // inverse of the right one, 0100 to 1011.
    const Case cases[] = {
        {"no acknowledge", noAck, bits("0  100 000000000000  0 1 0  1 10100101 0100 0 0")},
        {"refused access", refuse, bits("0  110 000000000000  0 0 0  0 00000000 0000 0 0")},
        {"corrupted CRC", badCrc, bits("0  110 000000000000  0 1 0  1 10100101 1011 0 0")},
        {"wrong stop bit", badStop, bits("0  110 000000000000  0 1 0  1 10100101 0100 1 0")},
        {"silent", silent, bits("0  100 000000000000  0 0 0  0 00000000 0000 0 0")},
    };
    for (const Case& c : cases) {
        SlaveChain chain(2);
        chain.slave(1).setRegisterValue(0x05, 0xA5);
        chain.slave(1).faults() = c.faults;
        const std::vector<int> cds = run(chain, zeros(14) + readHeaderOfSlave1 + zeros(15));
        EXPECT_EQ(std::vector<int>(cds.begin() + 14, cds.end()), c.expected) << c.name;
    }
}

// The byte takes 13 frames up to its last CRC bit: start bit, eight data bits and four CRC bits.
// After 12 of them the slave is still there; the 13th completes the byte and sets silent. From
// then on its channel is missing from the frame too, which leaves that of slave 0.
TEST(SlaveControlChannel, DropOutAfterBytesSilencesTheSlave) {
    SlaveChain chain(2);
    chain.slave(1).faults().dropOutAfterBytes = 1;
    run(chain, zeros(14) + readHeaderOfSlave1 + zeros(12));
    EXPECT_FALSE(chain.slave(1).faults().silent);
    run(chain, zeros(1));  // last CRC bit sent
    EXPECT_TRUE(chain.slave(1).faults().silent);
    EXPECT_EQ(chain.runFrame(true).channels.size(), 1u);
}

// The counter sets silent at the end of the third frame, so the fourth is the first one without an
// answer.
TEST(SlaveControlChannel, DropOutAfterFramesSilencesTheSlave) {
    SlaveChain chain(1);
    chain.slave(0).faults().dropOutAfterFrames = 3;
    run(chain, zeros(2));
    EXPECT_FALSE(chain.slave(0).faults().silent);
    run(chain, zeros(1));
    EXPECT_TRUE(chain.slave(0).faults().silent);
    EXPECT_FALSE(chain.runFrame(false).answered);
}

}  // namespace
