// The base behaviour of the abstract master.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "biss/Master.h"
#include "foundation/CommunicationInterfaceException.h"

namespace {

// Every pure operation does nothing; sendCommand records its arguments.
class RecordingMaster : public biss::Master {
public:
    // One (mask, command) pair per sendCommand call, in call order. The elements are int, so the
    // unsigned char arguments are compared and printed as numbers, not characters.
    std::vector<std::pair<int, int>> commands;
    // Backs the data channel methods below. addDataChannel returns a reference into this vector,
    // so a later add that makes it grow leaves earlier references dangling.
    std::vector<biss::DataChannel> channels;

    biss::DataChannel& addDataChannel() override { return channels.emplace_back(); }
    biss::DataChannel& addDataChannel(const biss::DataChannel& c) override { return channels.emplace_back(c); }
    // at() throws std::out_of_range for an index past the end.
    biss::DataChannel& getDataChannel(unsigned int i) override { return channels.at(i); }
    void removeDataChannel(unsigned int) override {}
    std::vector<biss::DataChannel>& getDataChannels() override { return channels; }
    void initCommunication() override {}
    void initPhysicalDataChannel() override {}
    void setMasterClock(double) override {}
    double getMasterClock() const override { return 0; }
    double roundMasterClock(double) const override { return 0; }
    ValueIterator nearestPossibleMasterClockValueIterator(double) const override { return {}; }
    void setFrameRate(double) override {}
    double getFrameRate() const override { return 0; }
    double roundFrameRate(double) const override { return 0; }
    ValueIterator nearestPossibleFrameRateValueIterator() const override { return {}; }
    ValueIterator nearestPossibleFrameRateValueIterator(double) const override { return {}; }
    void setBissBRegisterCommunicationClockDivisor(double) override {}
    double getBissBRegisterCommunicationClockDivisor() const override { return 0; }
    double roundBissBRegisterCommunicationClockDivisor(double) const override { return 0; }
    ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double) const override { return {}; }
    void setProtocol(biss::Protocol) override {}
    // Protocol state is not kept: the getter answers bissC whatever was set, and isProtocol
    // returns false even for bissC.
    biss::Protocol getProtocol() const override { return biss::Protocol::bissC; }
    bool isProtocol(biss::Protocol) const override { return false; }
    void setRegisterProtocol(biss::RegisterProtocol) override {}
    biss::RegisterProtocol getRegisterProtocol() const override { return biss::RegisterProtocol::controlCommunication; }
    bool isRegisterProtocol(biss::RegisterProtocol) const override { return false; }
    void configurePhysicalInterface(biss::PhysicalInterface) override {}
    biss::PhysicalInterface getPhysicalInterface() const override { return biss::PhysicalInterface::rs422; }
    std::set<biss::PhysicalInterface> getPhysicalInterfaceOptions() const override { return {}; }
    void enableHoldCdm() override {}
    void disableHoldCdm() override {}
    bool isHoldCdmActive() const override { return false; }
    biss::SingleCycleDataFrame readSingleCycleDataFrame() override { return {}; }
    std::vector<biss::SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int) override { return {}; }
    unsigned char sendCommand(unsigned char mask, unsigned char command) override {
        commands.emplace_back(mask, command);
        // The answer depends on the command, 2 giving 0x42, so a test can tell that a caller
        // passes on the result of this very call. The sum is computed as int and cast back, so
        // commands from 0xC0 up wrap round to 0.
        return static_cast<unsigned char>(0x40 + command);
    }
    void sendCommandViaReducedBissFrames(unsigned char, unsigned char) override {}
    unsigned int writeSlaveRegisters(unsigned char, unsigned char, const std::vector<unsigned char>&) override {
        return 0;
    }
    void writeSlaveRegistersViaReducedBissFrames(unsigned char, unsigned char,
                                                 const std::vector<unsigned char>&) override {}
    // Empty whatever count is asked for, so callers must not index into the result.
    std::vector<unsigned char> readSlaveRegisters(unsigned char, unsigned char, unsigned char) override { return {}; }
    // None of the three asynchronous starts keeps or calls its callback, so a test that waits for
    // one would wait for ever.
    void startAsynchronousWriteSlaveRegisters(unsigned char, unsigned char, std::vector<unsigned char>,
                                              biss::AsynchronousWriteCallback) override {}
    void startAsynchronousReadSlaveRegisters(unsigned char, unsigned char, unsigned char,
                                             biss::AsynchronousReadCallback) override {}
    void startAsynchronousSendCommand(unsigned char, unsigned char, biss::AsynchronousCommandCallback) override {}
    void writeMasterRegister(unsigned char, unsigned char) override {}
    void writeMasterRegister(std::map<unsigned char, unsigned char>) override {}
    unsigned char readMasterRegister(unsigned char) override { return 0; }
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char, unsigned int) override { return {}; }
};

TEST(MasterBase, CommandShortcutsGoThroughSendCommandWithMaskZero) {
    RecordingMaster master;
    // The shortcuts are called through the base and reach the recorder because sendCommand is
    // virtual. The results 0x40, 0x41 and 0x42 stand for commands 0, 1 and 2.
    biss::Master& base = master;
    EXPECT_EQ(base.deactivateDataChannelsOfAllSlaves(), 0x40);
    EXPECT_EQ(base.activateRegisterAndCommandCommunicationOfAllSlaves(), 0x41);
    EXPECT_EQ(base.switchAllBusCouplersToBypass(), 0x42);
    // Comparing the whole list also proves that each shortcut sent just one command, in the order
    // called.
    EXPECT_EQ(master.commands, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
}

TEST(MasterBase, SsiWriteTimeoutIsNotSupported) {
    RecordingMaster master;
    biss::Master& base = master;
    EXPECT_FALSE(base.isSsiWriteTimeoutSupported());
    // The refusal must not depend on the value: zero, a very short and a long timeout are all
    // turned down, with an empty message.
    for (const double seconds : {0.0, 1e-6, 1.0}) {
        try {
            base.configSsiWriteTimeout(seconds);
            // Reached when nothing was thrown. ADD_FAILURE does not end the test, so the remaining
            // values are still tried.
            ADD_FAILURE() << seconds;
        } catch (const biss::exception::NotSupported& e) {
            EXPECT_STREQ(e.what(), "") << seconds;
        }
    }
}

TEST(MasterBase, DestroyedThroughTheBase) {
    std::unique_ptr<biss::Master> master = std::make_unique<RecordingMaster>();
    // The added channel makes the derived class's vector own heap memory, which gives a deletion
    // that skips the derived destructor something to leak.
    master->addDataChannel().setDataLength(24);
    EXPECT_EQ(master->getDataChannels().size(), 1u);
    master.reset();  // a non-virtual destructor would show up here under the sanitizers
}

}  // namespace
