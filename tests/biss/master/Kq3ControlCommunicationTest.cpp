// The KQ3 driver's frame-level CDM interface, queued accesses, the chip's register
// engine outcomes and the MA line, through the emulator, the chip model and a slave.

#include "Kq3DriverFixture.h"

#include "biss/master/Kq3ParameterMap.h"
#include "foundation/CommunicationInterfaceException.h"
#include "platform/Clock.h"
#include "tests/foundation/ExceptionMessage.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using biss::master::Kq3;
using kq3test::Kq3DriverTest;

// Every byte the adapter took since the last clear.
std::vector<uint8_t> writtenStream() {
    std::vector<uint8_t> bytes(ftemu_written_length(kq3test::kAdapter));
    ftemu_written_bytes(kq3test::kAdapter, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

std::size_t occurrences(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& pattern) {
    std::size_t n = 0;
    for (auto it = stream.begin();
         (it = std::search(it, stream.end(), pattern.begin(), pattern.end())) != stream.end(); ++it) {
        ++n;
    }
    return n;
}

class Kq3WithSlave : public Kq3DriverTest {
protected:
    void SetUp() override {
        Kq3DriverTest::SetUp();
        kq3->addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
        kq3->initPhysicalDataChannel();
        kq3->initCommunication();
        ftemu_clear_records();
    }
};

TEST_F(Kq3WithSlave, CdmRequestsAreTheGetSensBitsOfTheInstructionRegister) {
    struct Case {
        bool cdmIfCds0;
        bool cdmIfCds1;
        uint8_t instruction;
    };
    const Case cases[] = {{false, false, 0x04}, {true, true, 0x02}, {true, false, 0x06}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.instruction));
        ftemu_clear_records();
        kq3->sendCDSDependentedCDM(c.cdmIfCds0, c.cdmIfCds1);
        EXPECT_EQ(occurrences(writtenStream(), {0x02, 0xF4, c.instruction}), 1u);
        EXPECT_EQ(reg(0xF4) & 0x06, 0);  // the chip finished the frame
    }
}

TEST_F(Kq3WithSlave, IdleBurstWritesCdm0ThirteenTimes) {
    std::vector<std::tuple<bool, bool>> idle(13, std::make_tuple(false, false));
    const auto logBefore = chip.frameLog().size();
    kq3->sendCDMBurst(idle.data(), 13);
    EXPECT_EQ(occurrences(writtenStream(), {0x02, 0xF4, 0x04}), 13u);
    // the next request waits for nothing the burst left running
    kq3->readSingleCycleDataFrame();
    EXPECT_GE(chip.frameLog().size() - logBefore, 14u);
    EXPECT_EQ(chip.frameLog().back().kind, sim::kq3::FrameKind::Single);
}

TEST_F(Kq3WithSlave, CdsIndependentBurstReportsEachFramesCds) {
    // A command to no slave: the slave answers CDM 0 with CDS 0 outside control communication.
    const unsigned char cdm[] = {0, 0, 0, 0};
    unsigned char cds[4] = {9, 9, 9, 9};
    EXPECT_EQ(kq3->sendCdsIndependentCDMBurst(cdm, cds, 4), 4u);
    for (const unsigned char c : cds) {
        EXPECT_LE(c, 1);
    }
    EXPECT_EQ(occurrences(writtenStream(), {0x02, 0xF4, 0x04}), 4u);
    EXPECT_EQ(occurrences(writtenStream(), {0x03, 0xF3, 0x00, 0x00}), 4u);
}

// The chip's handshakes that never complete, each with its own failure.
TEST_F(Kq3WithSlave, CdmFrameThatNeverEndsIsBrokenOffAfterOneSecond) {
    const bool cdsBefore = kq3->getLastCDS();
    chain->slave(0).faults().silent = true;
    const uint64_t start = platform::clockMilliseconds();
    EXPECT_EQ(qzx_test::messageOf<biss::exception::CommunicationFailed>(
                  [&] { kq3->sendCDSDependentedCDM(false, false); }),
              "send CDM: wait for EOT (in the BiSS Master IP) has a timeout");
    EXPECT_GE(platform::clockMilliseconds() - start, 1000u);
    EXPECT_FALSE(chip.busy());  // BREAK ended the frame
    EXPECT_EQ(kq3->getLastCDS(), cdsBefore);
}

TEST_F(Kq3WithSlave, BurstStepWhoseFrameHasNotEndedIsAConfigurationFailure) {
    const uint32_t breaks = chip.counters().breaks;
    chain->slave(0).faults().silent = true;
    const unsigned char cdm[] = {0};
    unsigned char cds[1] = {7};
    EXPECT_EQ(qzx_test::messageOf<biss::exception::ConfigurationFail>(
                  [&] { kq3->sendCdsIndependentCDMBurst(cdm, cds, 1); }),
              "GETSENS (in the BiSS Master IP) is not completed");
    EXPECT_EQ(cds[0], 7);
    // The frame waiting for its start bit was given its second and then broken off, so
    // that the next request does not meet it.
    EXPECT_FALSE(chip.busy());
    EXPECT_EQ(chip.counters().breaks, breaks + 1);
}

// A burst's frames go out blind: its first is seen to end before the others follow, so
// that a silent line gets one frame, broken off, and no frame over a running one.
TEST_F(Kq3WithSlave, IdleBurstOnASilentLineStopsAfterItsFirstFrame) {
    chain->slave(0).faults().silent = true;
    std::vector<std::tuple<bool, bool>> idle(14, std::make_tuple(false, false));
    EXPECT_EQ(qzx_test::messageOf<biss::exception::CommunicationFailed>(
                  [&] { kq3->sendCDMBurst(idle.data(), 14); }),
              "send CDM: wait for EOT (in the BiSS Master IP) has a timeout");
    EXPECT_EQ(occurrences(writtenStream(), {0x02, 0xF4, 0x04}), 1u);
    EXPECT_FALSE(chip.busy());
    EXPECT_EQ(chip.counters().framesStartedWhileBusy, 0u);
    chain->slave(0).faults().silent = false;
    const auto logBefore = chip.frameLog().size();
    kq3->sendCDMBurst(idle.data(), 14);
    EXPECT_EQ(chip.frameLog().size() - logBefore, 14u);
}

TEST_F(Kq3WithSlave, AutomaticFramesThatCannotStartAreReported) {
    ftemu_unplug_after(kq3test::kAdapter, 0);
    EXPECT_EQ(qzx_test::messageOf<biss::exception::CommunicationFailed>([&] { kq3->readSingleCycleDataFrames(4); }),
              "starting AGS fail");
    ftemu_replug(kq3test::kAdapter);
    EXPECT_EQ(kq3->readSingleCycleDataFrames(2).size(), 2u);
}

TEST_F(Kq3WithSlave, BissBLineInitialisation) {
    kq3->setProtocol(biss::Protocol::bissB);
    chip.clearFrameLog();
    kq3->initCommunication();
    ASSERT_FALSE(chip.frameLog().empty());
    EXPECT_EQ(chip.frameLog().back().kind, sim::kq3::FrameKind::Init);

    chain->slave(0).faults().silent = true;
    const uint64_t start = platform::clockMilliseconds();
    EXPECT_THROW(kq3->initCommunication(), biss::exception::Timeout);
    EXPECT_GE(platform::clockMilliseconds() - start, 1000u);
    EXPECT_FALSE(chip.busy());
}

TEST_F(Kq3WithSlave, SsiLineThatStaysLowAfterTheCdmIsACommunicationFailure) {
    kq3->setProtocol(biss::Protocol::ssi);
    kq3->initPhysicalDataChannel();
    chain->slave(0).faults().silent = true;
    ftemu_clear_records();
    EXPECT_EQ(qzx_test::messageOf<biss::exception::CommunicationFailed>([&] { kq3->initCommunication(); }), "");
    // the MA line was clocked by hand: two pulses, the CDM 0 level, held high, then
    // released, so that the next frames can run once the slave answers
    std::vector<uint8_t> levels;
    const std::vector<uint8_t> stream = writtenStream();
    const std::vector<uint8_t> maWrite{0x02, 0xF5};
    for (auto it = stream.begin();
         (it = std::search(it, stream.end(), maWrite.begin(), maWrite.end())) != stream.end(); ++it) {
        if (it + 2 != stream.end()) {
            levels.push_back(*(it + 2));
        }
    }
    EXPECT_EQ(levels, (std::vector<uint8_t>{0x10, 0x30, 0x10, 0x30, 0x30, 0x30, 0x30, 0x00}));
    chain->slave(0).faults().silent = false;
    EXPECT_EQ(kq3->readSingleCycleDataFrame().dataChannels.size(), 1u);
}

TEST_F(Kq3WithSlave, QueuedWriteCompletesWithItsByteCount) {
    unsigned int written = 0;
    int calls = 0;
    kq3->startAsynchronousWriteSlaveRegisters(0, 0x10, {0xAB, 0xCD, 0xEF}, [&](unsigned int n) {
        written = n;
        ++calls;
    });
    for (int frame = 0; calls == 0 && frame < 500; ++frame) {
        kq3->readSingleCycleDataFrame();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(chain->slave(0).registerValue(0x10), 0xAB);
    EXPECT_EQ(chain->slave(0).registerValue(0x12), 0xEF);
}

TEST_F(Kq3WithSlave, TwoQueuedAccessesRunInOrder) {
    chain->slave(0).setRegisterValue(0x05, 0x55);
    std::vector<int> order;
    kq3->startAsynchronousWriteSlaveRegisters(0, 0x04, {0x44}, [&](unsigned int) { order.push_back(1); });
    std::vector<unsigned char> read;
    kq3->startAsynchronousReadSlaveRegisters(0, 0x04, 2, [&](std::vector<unsigned char> bytes) {
        read = std::move(bytes);
        order.push_back(2);
    });
    for (int frame = 0; order.size() < 2 && frame < 1000; ++frame) {
        kq3->readSingleCycleDataFrame();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(read, (std::vector<unsigned char>{0x44, 0x55}));
    EXPECT_EQ(kq3->queuedControlCommunications(), 0u);
}

TEST_F(Kq3WithSlave, FailingQueuedAccessIsDroppedWithoutItsCallback) {
    chain->slave(0).faults().refuseRegisterAccess = true;
    int calls = 0;
    kq3->startAsynchronousReadSlaveRegisters(0, 0x00, 1, [&](std::vector<unsigned char>) { ++calls; });
    for (int frame = 0; kq3->queuedControlCommunications() > 0 && frame < 500; ++frame) {
        EXPECT_EQ(kq3->readSingleCycleDataFrame().dataChannels.size(), 1u);
    }
    EXPECT_EQ(kq3->queuedControlCommunications(), 0u);
    EXPECT_EQ(calls, 0);
}

TEST_F(Kq3WithSlave, CompletingTheFrontAccessRunsItWithFramesOfItsOwn) {
    chain->slave(0).setRegisterValue(0x30, 0x3C);
    std::vector<unsigned char> read;
    kq3->startAsynchronousReadSlaveRegisters(0, 0x30, 1, [&](std::vector<unsigned char> bytes) { read = bytes; });
    kq3->completeAsynchronousControlCommunication();
    EXPECT_EQ(read, (std::vector<unsigned char>{0x3C}));
    EXPECT_EQ(kq3->queuedControlCommunications(), 0u);
}

TEST_F(Kq3WithSlave, BadQueuedAccessesAreRefusedBeforeQueuing) {
    EXPECT_THROW(kq3->startAsynchronousWriteSlaveRegisters(0, 0, {}, [](unsigned int) {}), std::exception);
    EXPECT_THROW(kq3->startAsynchronousReadSlaveRegisters(8, 0, 1, [](std::vector<unsigned char>) {}),
                 std::invalid_argument);
    EXPECT_THROW(kq3->startAsynchronousReadSlaveRegisters(0, 0, 0, [](std::vector<unsigned char>) {}),
                 std::exception);
    EXPECT_EQ(kq3->queuedControlCommunications(), 0u);
    EXPECT_EQ(ftemu_call_count(), 0u);
}

TEST_F(Kq3WithSlave, AccessToASlaveThatIsNotThere) {
    // no slave acknowledges id 3: the read gives nothing, the write is refused
    EXPECT_TRUE(kq3->readSlaveRegisters(3, 0x00, 2).empty());
    EXPECT_THROW(kq3->writeSlaveRegisters(3, 0x00, {0x01}), biss::exception::RegisterAccessFailed);
    EXPECT_EQ(chain->slave(0).registerBytesWritten(), 0u);
    // the line still works afterwards
    EXPECT_EQ(kq3->readSingleCycleDataFrame().dataChannels.size(), 1u);
}

TEST_F(Kq3WithSlave, RegisterEngineWithoutAnAnswer) {
    kq3->setRegisterProtocol(biss::RegisterProtocol::bissB);
    chain->slave(0).faults().noAcknowledge = true;
    try {
        kq3->writeSlaveRegisters(0, 0x00, {0x01});
        ADD_FAILURE() << "write went through";
    } catch (const biss::exception::RegisterCommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "No reaction from BiSS-B slave (timeout)");
    }
    try {
        kq3->readSlaveRegisters(0, 0x00, 1);
        ADD_FAILURE() << "read went through";
    } catch (const biss::exception::RegisterCommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "No reaction from BiSS-B slave (timeout)");
    }
    EXPECT_EQ(reg(0xF4) & 0x01, 0);  // no automatic sequence left running
}

TEST_F(Kq3WithSlave, RegisterEngineErrorAfterTheSlaveReacted) {
    kq3->setRegisterProtocol(biss::RegisterProtocol::bissB);
    chain->slave(0).faults().corruptDataEcho = true;
    EXPECT_EQ(qzx_test::messageOf<biss::exception::RegisterCommunicationFailed>(
                  [&] { kq3->writeSlaveRegisters(0, 0x00, {0x01}); }),
              "");
    chain->slave(0).faults().corruptDataEcho = false;
    chain->slave(0).faults().corruptRegisterCrc = true;
    EXPECT_TRUE(kq3->readSlaveRegisters(0, 0x00, 1).empty());
    EXPECT_EQ(reg(0xF0) & 0x48, 0x40);  // nREGERR 0, nWDERR 1
}

TEST_F(Kq3WithSlave, ReducedFrameCommandSendsFifteenMaPulsesThenGivesUp) {
    // MA held past the slaves' time-out. The chip follows the host's clock on this path, so the
    // time-out is long enough that a scheduling delay of the test cannot pass for it.
    chip.setSlaveTimeout(5e-3);
    kq3->configSsiWriteTimeout(10e-3);
    try {
        kq3->sendCommandViaReducedBissFrames(0x01, 0x00);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not implemented");
    }
    const std::vector<bool>& cdms = chip.reducedFrameCdms();
    ASSERT_EQ(cdms.size(), 15u);
    EXPECT_EQ(std::count(cdms.begin(), cdms.begin() + 14, true), 0);
    EXPECT_TRUE(cdms.back());
    EXPECT_EQ(reg(0xF5) & 0x30, 0);  // the MA line released again
}

TEST_F(Kq3WithSlave, SsiInitWithTheLineReadyRunsNoFrame) {
    kq3->setProtocol(biss::Protocol::ssi);
    kq3->initPhysicalDataChannel();
    chip.clearFrameLog();
    ftemu_clear_records();
    kq3->initCommunication();
    EXPECT_TRUE(chip.frameLog().empty());
    EXPECT_EQ(occurrences(writtenStream(), {0x02, 0xF5}), 0u);
}

TEST_F(Kq3WithSlave, SsiSlaveAccessEndsByReleasingTheMaLine) {
    kq3->setProtocol(biss::Protocol::ssi);
    kq3->initPhysicalDataChannel();
    ftemu_clear_records();
    kq3->writeSlaveRegisters(0, 0x08, {0x5A});
    const std::vector<uint8_t> stream = writtenStream();
    const std::vector<uint8_t> release{0x02, 0xF5, 0x00};
    const std::vector<uint8_t> instruction{0x02, 0xF4};
    EXPECT_EQ(occurrences(stream, release), 1u);
    // after the last frame request
    const auto lastRelease = std::find_end(stream.begin(), stream.end(), release.begin(), release.end());
    const auto lastRequest = std::find_end(stream.begin(), stream.end(), instruction.begin(), instruction.end());
    EXPECT_GT(lastRelease - stream.begin(), lastRequest - stream.begin());
    EXPECT_EQ(chain->slave(0).registerValue(0x08), 0x5A);
}

TEST_F(Kq3WithSlave, FrameLevelCallsNeedTheFtdiLinkWhereTheyUseItsBatches) {
    // over a link of another kind the batch operations are refused
    class PlainLink : public biss::master::RegisterCommunication<biss::master::Kq3Registers> {
    public:
        void init() override {}
        void writeRegisters(const biss::master::Kq3Registers&) override {}
        biss::master::Kq3Registers readRegisters(const std::vector<unsigned char>& addresses) override {
            biss::master::Kq3Registers r;
            for (const unsigned char a : addresses) {
                r.setRegisterValue(a, 0);
            }
            return r;
        }
        std::vector<biss::master::Kq3Registers> readMultiCycleRegisters(const std::vector<unsigned char>&,
                                                                         uint32_t) override {
            return {};
        }
        void writeRegistersSequence(const std::vector<biss::master::Kq3Registers>&) override {}
        void writeRegistersSequence(const std::vector<biss::master::Kq3Registers>&, double) override {}
    };
    PlainLink plain;
    Kq3 other(&plain);
    const unsigned char cdm[] = {0};
    unsigned char cds[1] = {};
    try {
        other.sendCdsIndependentCDMBurst(cdm, cds, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "only supported in FtdiMpsseKq3RegisterCommunication");
    }
    EXPECT_THROW(other.sendCdmWithSsi(true), std::runtime_error);
    // the dependent CDM works over any link: here the GETSENS bits read back 0 at once
    other.sendCDSDependentedCDM(true, false);
    EXPECT_FALSE(other.getLastCDS());
}

}  // namespace
