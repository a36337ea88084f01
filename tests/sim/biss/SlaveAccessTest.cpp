// The slave line model's access log, register faults over several transfers, id order,
// EDS placement and the chip model hook, driven by literal CDM sequences.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/biss/ChipModel.h"
#include "LineScript.h"
#include "sim/biss/SlaveChain.h"
#include "sim/biss/SlaveEds.h"

namespace {

using biss_sim::ChannelFrame;
using biss_sim::RegisterAccessRecord;
using biss_sim::SlaveChain;
using biss_sim::SlaveIds;
using Kind = RegisterAccessRecord::Kind;

using namespace bitscript;

// One read of slave 1, address 0x05, with the 14 idle frames before and the end after.
const std::vector<int> readOfSlave1 = zeros(14) + bits("1  1 001 0000101 0111  1 0 1") + zeros(15);
// One write of 0x5A to slave 2, address 0x10.
const std::vector<int> writeToSlave2 =
    zeros(14) + bits("1  1 010 0010000 1100  0 1 1") + bits("0 1 0 1 1 0 1 0  0000") + bits("0 0");
// CDS of the read's answer from the start bit on, register 0x05 holding 0xA5.
const std::vector<int> answerA5 = bits("0  110 000000000000  0 1 0  1 10100101 0100 0 0");

// Each record holds the kind, the selected bank, the address and the value, in that order.
// Register 0x40 must be set before 0x05: it selects the bank that accesses to the window below it
// go to, so 0xA5 lands in bank 4 and the read is logged with bank 4. Slave 2 keeps bank 0. A slave
// logs the accesses addressed to it, so slave 0 stays empty.
TEST(SlaveAccessLog, RecordsReadsAndWritesWithTheSelectedBank) {
    SlaveChain chain(3);
    chain.slave(1).setRegisterValue(0x40, 4);
    chain.slave(1).setRegisterValue(0x05, 0xA5);  // bank 4
    run(chain, readOfSlave1);
    run(chain, writeToSlave2);
    EXPECT_EQ(chain.slave(1).accessLog(), (std::vector<RegisterAccessRecord>{{Kind::read, 4, 0x05, 0xA5}}));
    EXPECT_EQ(chain.slave(2).accessLog(), (std::vector<RegisterAccessRecord>{{Kind::write, 0, 0x10, 0x5A}}));
    EXPECT_TRUE(chain.slave(0).accessLog().empty());
    chain.slave(1).clearAccessLog();
    EXPECT_TRUE(chain.slave(1).accessLog().empty());
}

// The CRC of 0x5A is 0000, as in writeToSlave2. Here it goes out as 0001 while the stop bit stays
// right, so the CRC alone keeps the byte out of the log.
TEST(SlaveAccessLog, WriteWithABadCrcIsNotLogged) {
    SlaveChain chain(1);
    run(chain, zeros(14) + bits("1  1 000 0000000 0110  0 1 1") + bits("0 1 0 1 1 0 1 0  0001  0") + zeros(14));
    EXPECT_TRUE(chain.slave(0).accessLog().empty());
}

// The CRC on the line belongs to the value sent, not to the stored one: 0xA4 goes out with its own
// CRC 0111, where 0xA5 has 0100. A master cannot tell the misread from the CRC; it has to compare
// the value with what it expects. The log holds what was sent, 0xA4.
TEST(SlaveRegisterFaults, MisreadRegisterSendsAnotherValueAndKeepsTheStoredOne) {
    SlaveChain chain(2);
    chain.slave(1).setRegisterValue(0x05, 0xA5);
    chain.slave(1).faults().misreadAddress = 0x05;
    const std::vector<int> cds = run(chain, readOfSlave1);
    EXPECT_EQ(std::vector<int>(cds.begin() + 14, cds.end()), bits("0  110 000000000000  0 1 0  1 10100100 0111 0 0"));
    EXPECT_EQ(chain.slave(1).registerValue(0x05), 0xA5);
    EXPECT_EQ(chain.slave(1).accessLog().at(0).value, 0xA4);

    chain.slave(1).faults().misreadAddress = 0x06;  // another register: 0x05 reads right again
    const std::vector<int> again = run(chain, readOfSlave1);
    EXPECT_EQ(std::vector<int>(again.begin() + 14, again.end()), answerA5);
}

// The count runs on from one read to the next and takes effect after a byte has gone out in full:
// byte 1 leaves the slave answering, byte 2 is still sent and then sets silent. In the third read
// slave 1 drives nothing, so the acknowledge field shows 100 for slave 0 and the rest stays 0.
TEST(SlaveRegisterFaults, DropOutAfterTotalBytesCountsOverTransfers) {
    SlaveChain chain(2);
    chain.slave(1).setRegisterValue(0x05, 0xA5);
    chain.slave(1).faults().dropOutAfterTotalBytes = 2;
    run(chain, readOfSlave1);
    EXPECT_FALSE(chain.slave(1).faults().silent);
    const std::vector<int> second = run(chain, readOfSlave1);
    EXPECT_EQ(std::vector<int>(second.begin() + 14, second.end()), answerA5) << "the second byte still goes out";
    EXPECT_TRUE(chain.slave(1).faults().silent);
    EXPECT_EQ(chain.slave(1).accessLog().size(), 2u);
    const std::vector<int> third = run(chain, readOfSlave1);
    EXPECT_EQ(std::vector<int>(third.begin() + 14, third.end()), bits("0  100 000000000000  0 0 0  0 00000000 0000 0 0"));
}

// The index of slave() is the place in the chain counted from the master, while id() is what the
// control channel addresses. With three slaves numbered from the far end, places 0, 1, 2 get ids
// 2, 1, 0. Single-cycle data follows the place, commands follow the id.
TEST(SlaveChainIds, FromTheFarEndTheLastSlaveIsZeroAndChannelsKeepChainOrder) {
    SlaveChain chain(3, SlaveIds::fromFarEnd);
    for (unsigned p = 0; p < 3; ++p) {
        EXPECT_EQ(chain.slave(p).id(), 2 - p);
        chain.slave(p).setPosition(0x100 + p);
    }
    const biss_sim::Frame frame = chain.runFrame(false);
    ASSERT_EQ(frame.channels.size(), 3u);
    for (unsigned p = 0; p < 3; ++p) {
        // The shift drops the nE and nW bits that sit below the position.
        EXPECT_EQ(frame.channels[p].data >> 2, 0x100u + p);
    }
    // Mask 0x06, command 3: ids 1 and 2, so the two slaves nearest the master.
    run(chain, zeros(14) + bits("1  0 01100000 11 1011 1  0000000 1 0"));
    EXPECT_EQ(chain.slave(0).executedCommands(), std::vector<uint8_t>{3});
    EXPECT_EQ(chain.slave(1).executedCommands(), std::vector<uint8_t>{3});
    EXPECT_TRUE(chain.slave(2).executedCommands().empty());
}

// The header addresses id 1, which is place 0 in this chain, so 0xA5 comes from the slave next to
// the master. In the default order the same header reaches place 1.
TEST(SlaveChainIds, RegisterAccessReachesTheSlaveWithTheId) {
    SlaveChain chain(2, SlaveIds::fromFarEnd);
    chain.slave(0).setRegisterValue(0x05, 0xA5);  // id 1
    const std::vector<int> cds = run(chain, readOfSlave1);
    EXPECT_EQ(std::vector<int>(cds.begin() + 14, cds.end()), answerA5);
    EXPECT_EQ(chain.slave(0).accessLog().size(), 1u);
    EXPECT_TRUE(chain.slave(1).accessLog().empty());
    EXPECT_EQ(SlaveChain(2).slave(0).id(), 0) << "chain order stays the default";
}

// Filling byte i with i + 1 shows where each byte lands. Byte 20 names the bank of the second 64
// bytes: with start bank 2 and byte 20 = 5, bytes 0..63 go to bank 2 and bytes 64..127 to bank 5,
// so register 0 of bank 5 reads 65. Register 0x41 receives the start bank.
TEST(SlaveEds, PlacedInTheStartBankAndTheBankOfBank1) {
    SlaveChain chain(1);
    biss_sim::Slave& slave = chain.slave(0);
    biss_sim::EdsBytes eds{};
    for (unsigned i = 0; i < eds.size(); ++i) {
        eds[i] = static_cast<uint8_t>(i + 1);
    }
    eds[20] = 5;
    biss_sim::placeEds(slave, 2, eds);
    EXPECT_EQ(slave.registerValue(0x41), 2);
    EXPECT_EQ(slave.bankRegister(2, 0), 1);
    EXPECT_EQ(slave.bankRegister(2, 20), 5);
    EXPECT_EQ(slave.bankRegister(2, 63), 64);
    EXPECT_EQ(slave.bankRegister(5, 0), 65);
    EXPECT_EQ(slave.bankRegister(5, 63), 128);

    eds[20] = 3;  // BANK1 naming the start bank: the common part stays whole
    biss_sim::placeEds(slave, 3, eds);
    // Had the second half been written over the first, this register would read 65.
    EXPECT_EQ(slave.bankRegister(3, 0), 1);
    EXPECT_EQ(slave.bankRegister(3, 20), 3);
}

// The expected bytes are literals, not sums worked out here, so a change to the scenario's
// contents needs new values in this test too. Bytes 63 and 127 are the last of the two 64-byte
// halves.
TEST(SlaveEds, ScenarioEdsHasCorrectChecksumsAndItsBpPartInBank2) {
    const biss_sim::EdsBytes eds = biss_sim::scenarioEds();
    EXPECT_EQ((std::vector<uint8_t>(eds.begin(), eds.begin() + 4)), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(eds[20], 2);
    EXPECT_EQ(eds[63], 0x6F);
    EXPECT_EQ(eds[64], 0x40);
    EXPECT_EQ(eds[127], 0x61);
}

// A chip that sends two channels, answers as told and records what reaches it.
class RecordingChip : public biss_sim::ChipModel {
public:
    // While false, the slave drives no acknowledge, echo or data, yet a write on the line still
    // reaches writeRegister.
    bool answering = true;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    std::vector<uint8_t> reads;
    std::vector<uint8_t> commands;

    // Two channels make this slave take two places in Frame::channels, which moves the channels of
    // the slaves behind it up by one.
    std::vector<ChannelFrame> frameChannels(const biss_sim::Slave&) const override {
        ChannelFrame a;
        a.data = 0x5;
        a.dataLength = 3;
        ChannelFrame b;
        b.data = 0x1;
        b.dataLength = 2;
        return {a, b};
    }
    bool answersControl(const biss_sim::Slave&) const override { return answering; }
    // The value is the same for every address, so the reads list is what shows which address
    // arrived.
    uint8_t readRegister(biss_sim::Slave&, uint8_t address) override {
        reads.push_back(address);
        return 0xA5;
    }
    void writeRegister(biss_sim::Slave&, uint8_t address, uint8_t value) override { writes.emplace_back(address, value); }
    void command(biss_sim::Slave&, uint8_t c) override { commands.push_back(c); }
};

// Slaves 0 and 2 send one channel each and the chip two, which makes four, with the chip's at
// indexes 1 and 2. The line model still does the framing: acknowledge, echo, start bit and CRC
// around the chip's 0xA5 are those of a plain slave.
TEST(SlaveChipHook, ChipSuppliesFrameAndRegistersThroughTheLineProtocol) {
    SlaveChain chain(3);
    auto chip = std::make_shared<RecordingChip>();
    chain.slave(1).attachChip(chip);
    const biss_sim::Frame frame = chain.runFrame(false);
    ASSERT_EQ(frame.channels.size(), 4u);
    EXPECT_EQ(frame.channels[1].data, 0x5u);
    EXPECT_EQ(frame.channels[2].data, 0x1u);

    const std::vector<int> cds = run(chain, readOfSlave1);
    EXPECT_EQ(std::vector<int>(cds.begin() + 14, cds.end()), bits("0  111 000000000000  0 1 0  1 10100101 0100 0 0"));
    EXPECT_EQ(chip->reads, std::vector<uint8_t>{0x05});
    EXPECT_EQ(chain.slave(1).registerValue(0x05), 0x00) << "storage is the chip's business";

    run(chain, zeros(14) + bits("1  0 01100000 11 1011 1  0000000 1 0"));  // mask 0x06, command 3
    EXPECT_EQ(chip->commands, std::vector<uint8_t>{3});
}

// The CDM sequence is fixed and does not react to CDS, so the master side carries the write
// through although slave 2 returns no acknowledge or echo.
TEST(SlaveChipHook, ChipThatDoesNotAnswerStillTakesAWriteSentWithoutAnswers) {
    SlaveChain chain(3);
    auto chip = std::make_shared<RecordingChip>();
    chip->answering = false;
    chain.slave(2).attachChip(chip);
    const std::vector<int> cds = run(chain, writeToSlave2);
    // Slaves 0 and 1 acknowledge; slave 2 drives nothing, not even its acknowledge.
    EXPECT_EQ(std::vector<int>(cds.begin() + 14, cds.end()), bits("0  110 000000000000  0 0 0  0  00000000 0000 0"));
    EXPECT_EQ(chip->writes, (std::vector<std::pair<uint8_t, uint8_t>>{{0x10, 0x5A}}));
    EXPECT_EQ(chain.slave(2).accessLog(), (std::vector<RegisterAccessRecord>{{Kind::write, 0, 0x10, 0x5A}}));
}

}  // namespace
