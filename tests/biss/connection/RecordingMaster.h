/*
 * Lets tests drive the connection layer without hardware, through one Script shared between test
 * and master. BissHandleTestSeam puts a factory in place, and interface selection then takes its
 * master from there for as long as the guard lives. A recorded operation first adds its text to
 * the calls, then runs the fault, and takes effect or answers from the Script if nothing was
 * thrown. Asynchronous accesses are just parked as callbacks, which the test runs itself,
 * typically from the fault of a frame read. channelOf and frameOf build the frames to hand out,
 * and throwOn builds a fault.
 */
#pragma once
// A biss::Master that records every operation the connection layer calls, in order, and
// throws where a test tells it to; put in place of the driver stacks through the handle's
// test seam. Its register map and frames are whatever the test gives it.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "biss/Master.h"
#include "biss/connection/BissHandle.h"

namespace biss_2wq {

struct BissHandleTestSeam {
    // Every SetInterface of a type other than 0 takes the master made by make, until the
    // returned guard goes.
    using Make = std::function<std::unique_ptr<biss::Master>(uint32_t type)>;
    struct Guard {
        ~Guard() { BissHandle::masterStandIn() = nullptr; }
    };
    [[nodiscard]] static std::unique_ptr<Guard> standIn(Make make) {
        BissHandle::masterStandIn() = std::move(make);
        return std::make_unique<Guard>();
    }
    // The handle keeps ownership, so the pointer is good until its master is replaced or
    // destroyed.
    static biss::Master* masterOf(const BissHandle& handle) { return handle.master.get(); }
};

}  // namespace biss_2wq

namespace connection_test {

class RecordingMaster : public biss::Master {
public:
    // What the test sees; shared so that it outlives the master the connection destroys.
    struct Script {
        // Operation name and arguments separated by blanks, with numbers in decimal: reading one
        // register at 0xC0 gives "readMasterRegister 192 1".
        std::vector<std::string> calls;
        // Called with each operation's name before it runs; may throw.
        std::function<void(const std::string& operation)> fault;
        // Master registers: address to value; readMasterRegister answers from here.
        std::function<std::map<unsigned char, unsigned char>(unsigned char address)> registers =
            [](unsigned char address) { return std::map<unsigned char, unsigned char>{{address, 0}}; };
        // With two frames A and B, successive reads return A, B, B and so on. With none, a read
        // returns a default-built frame.
        std::vector<biss::SingleCycleDataFrame> frames;  // handed out front first, then the last again
        std::vector<biss::SingleCycleDataFrame> burst;   // what every burst returns, whatever its count
        // A copy of the channels taken when they are initialised, so it can be checked whatever
        // happens to the master's own list. It keeps its old content if the fault throws there.
        std::vector<biss::DataChannel> channelsAtInit;
        // This and queuedWrite hold the callback of the latest access started. The master does not
        // call them, so an access stays pending until the test does, and starting another of the
        // same kind replaces it.
        biss::AsynchronousReadCallback queuedRead;
        biss::AsynchronousWriteCallback queuedWrite;
        // Slave register access: the count a write reports, the bytes a read returns.
        std::function<unsigned int(const std::vector<unsigned char>& bytes)> writeCount =
            [](const std::vector<unsigned char>& bytes) { return static_cast<unsigned int>(bytes.size()); };
        std::function<std::vector<unsigned char>(unsigned char address, unsigned char count)> readBytes =
            [](unsigned char, unsigned char count) { return std::vector<unsigned char>(count, 0); };
        biss::RegisterProtocol registerProtocol = biss::RegisterProtocol::controlCommunication;
        double frameRate = 0;
        bool ssiWriteTimeoutSupported = false;
    };

    explicit RecordingMaster(std::shared_ptr<Script> script) : s(std::move(script)) {}

    // The reference may dangle after the next channel is added, because the vector can move its
    // elements.
    biss::DataChannel& addDataChannel() override { return channels.emplace_back(); }
    biss::DataChannel& addDataChannel(const biss::DataChannel& channel) override {
        return channels.emplace_back(channel);
    }
    biss::DataChannel& getDataChannel(unsigned int index) override { return channels.at(index); }
    // Unlike getDataChannel, which throws on a bad index, this does no check: index must be below
    // the number of channels.
    void removeDataChannel(unsigned int index) override { channels.erase(channels.begin() + index); }
    std::vector<biss::DataChannel>& getDataChannels() override {
        record("getDataChannels");
        // Hands out the list itself, so the connection fills in channels without further calls
        // being recorded; what it wrote shows up in channelsAtInit.
        return channels;
    }

    void initCommunication() override { record("initCommunication"); }
    void initPhysicalDataChannel() override {
        record("initPhysicalDataChannel");
        s->channelsAtInit = channels;
    }

    void setMasterClock(double hertz) override { record("setMasterClock " + number(hertz)); }
    double getMasterClock() const override { return 0; }
    double roundMasterClock(double hertz) const override { return hertz; }
    ValueIterator nearestPossibleMasterClockValueIterator(double) const override { return {}; }
    void setFrameRate(double hertz) override {
        record("setFrameRate " + number(hertz));
        s->frameRate = hertz;
    }
    // The comma records the call first and then yields the rate. Recording works in a const method
    // because the Script is reached through a pointer.
    double getFrameRate() const override { return record("getFrameRate"), s->frameRate; }
    double roundFrameRate(double hertz) const override { return hertz; }
    ValueIterator nearestPossibleFrameRateValueIterator() const override { return {}; }
    ValueIterator nearestPossibleFrameRateValueIterator(double) const override { return {}; }
    void setBissBRegisterCommunicationClockDivisor(double divisor) override {
        record("setBissBRegisterCommunicationClockDivisor " + number(divisor));
    }
    double getBissBRegisterCommunicationClockDivisor() const override { return 0; }
    double roundBissBRegisterCommunicationClockDivisor(double divisor) const override { return divisor; }
    ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double) const override { return {}; }

    void setProtocol(biss::Protocol protocol) override {
        record("setProtocol " + std::to_string(static_cast<int>(protocol)));
    }
    biss::Protocol getProtocol() const override { return biss::Protocol::bissC; }
    bool isProtocol(biss::Protocol) const override { return false; }
    void setRegisterProtocol(biss::RegisterProtocol protocol) override {
        record("setRegisterProtocol " + std::to_string(static_cast<int>(protocol)));
        s->registerProtocol = protocol;
    }
    biss::RegisterProtocol getRegisterProtocol() const override { return s->registerProtocol; }
    bool isRegisterProtocol(biss::RegisterProtocol) const override { return false; }
    void configurePhysicalInterface(biss::PhysicalInterface value) override {
        record("configurePhysicalInterface " + std::to_string(static_cast<int>(value)));
        physical = value;
    }
    biss::PhysicalInterface getPhysicalInterface() const override { return physical; }
    std::set<biss::PhysicalInterface> getPhysicalInterfaceOptions() const override { return {}; }

    void enableHoldCdm() override { record("enableHoldCdm"); }
    void disableHoldCdm() override { record("disableHoldCdm"); }
    bool isHoldCdmActive() const override { return false; }
    bool isSsiWriteTimeoutSupported() override { return s->ssiWriteTimeoutSupported; }
    void configSsiWriteTimeout(double seconds) override {
        // Written in whole microseconds, as a value in seconds would round to 0: 0.00002 becomes
        // "20us".
        record("configSsiWriteTimeout " + number(seconds * 1e6) + "us");
    }

    biss::SingleCycleDataFrame readSingleCycleDataFrame() override {
        // The fault runs in here, before the frames are looked at, so it may still change them or
        // complete a queued access.
        record("readSingleCycleDataFrame");
        if (s->frames.empty()) {
            return {};
        }
        biss::SingleCycleDataFrame frame = s->frames.front();
        if (s->frames.size() > 1) {
            s->frames.erase(s->frames.begin());
        }
        return frame;
    }
    std::vector<biss::SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) override {
        record("readSingleCycleDataFrames " + std::to_string(count));
        return s->burst;
    }

    unsigned char sendCommand(unsigned char mask, unsigned char command) override {
        return record("sendCommand " + std::to_string(mask) + " " + std::to_string(command)), 0;
    }
    void sendCommandViaReducedBissFrames(unsigned char mask, unsigned char command) override {
        record("sendCommandReduced " + std::to_string(mask) + " " + std::to_string(command));
    }
    unsigned int writeSlaveRegisters(unsigned char slave, unsigned char address,
                                     const std::vector<unsigned char>& bytes) override {
        record("writeSlaveRegisters " + access(slave, address, bytes.size()));
        // The Script decides the count, so a test can report fewer bytes written than were sent.
        return s->writeCount(bytes);
    }
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slave, unsigned char address,
                                                 const std::vector<unsigned char>& bytes) override {
        record("writeSlaveRegistersReduced " + access(slave, address, bytes.size()));
    }
    std::vector<unsigned char> readSlaveRegisters(unsigned char slave, unsigned char address,
                                                  unsigned char count) override {
        record("readSlaveRegisters " + access(slave, address, count));
        return s->readBytes(address, count);
    }
    void startAsynchronousWriteSlaveRegisters(unsigned char slave, unsigned char address,
                                              std::vector<unsigned char> data,
                                              biss::AsynchronousWriteCallback done) override {
        // A single byte is recorded by value, other lengths as -1. Writing 0xA5 to slave 2 at 0x10
        // gives "2 16 165".
        record("startAsynchronousWriteSlaveRegisters " + std::to_string(slave) + " " + std::to_string(address) +
               " " + std::to_string(data.size() == 1 ? data[0] : -1));
        s->queuedWrite = std::move(done);
    }
    void startAsynchronousReadSlaveRegisters(unsigned char slave, unsigned char address, unsigned char count,
                                             biss::AsynchronousReadCallback done) override {
        record("startAsynchronousReadSlaveRegisters " + std::to_string(slave) + " " + std::to_string(address) +
               " " + std::to_string(count));
        s->queuedRead = std::move(done);
    }
    void startAsynchronousSendCommand(unsigned char, unsigned char, biss::AsynchronousCommandCallback) override {
        record("startAsynchronousSendCommand");
    }

    void writeMasterRegister(unsigned char address, unsigned char value) override {
        record("writeMasterRegister " + std::to_string(address) + " " + std::to_string(value));
    }
    void writeMasterRegister(std::map<unsigned char, unsigned char>) override { record("writeMasterRegisters"); }
    unsigned char readMasterRegister(unsigned char address) override {
        // This overload returns 0 and does not ask the Script's registers. Its record has no
        // count, which tells it apart from the overload below.
        record("readMasterRegister " + std::to_string(address));
        return 0;
    }
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address, unsigned int count) override {
        record("readMasterRegister " + std::to_string(address) + " " + std::to_string(count));
        // The count is recorded but not passed on, so a test that wants several registers answered
        // must return them all from the one start address.
        return s->registers(address);
    }

private:
    // Infinity gets its own text, since rounding it to an integer has no defined result. Other
    // values go to the nearest whole number, halves away from zero: 437.5 becomes "438".
    static std::string number(double value) {
        return std::isinf(value) ? std::string("inf") : std::to_string(static_cast<long long>(std::llround(value)));
    }
    // Gives the number of bytes, not their values: three bytes to slave 2 at 0x10 make "2 16 3".
    static std::string access(unsigned slave, unsigned address, size_t count) {
        return std::to_string(slave) + " " + std::to_string(address) + " " + std::to_string(count);
    }
    // The order matters: a call that throws is still in the record, and a fault that looks at
    // calls finds its own operation last.
    void record(const std::string& call) const {
        s->calls.push_back(call);
        if (s->fault) {
            s->fault(call);
        }
    }

    std::shared_ptr<Script> s;
    std::vector<biss::DataChannel> channels;
    biss::PhysicalInterface physical = biss::PhysicalInterface::rs422;
};

// A decoded channel of a frame: value in its low bits bits.
inline biss::SingleCycleDataFrame::DataChannel channelOf(uint64_t value, uint32_t bits, bool crcOk = true) {
    biss::SingleCycleDataFrame::DataChannel channel;
    channel.data = BitVector(bits);
    // The value has 64 bits to give, so a wider channel gets its low 64 set here and a test sets
    // the higher ones itself.
    channel.data._setBits(0, value, bits < 64 ? bits : 64);
    channel.crcOk = crcOk;
    return channel;
}

// Giving frames different extra words lets a test tell which of them ended up in the handle's
// store.
inline biss::SingleCycleDataFrame frameOf(std::vector<biss::SingleCycleDataFrame::DataChannel> channels,
                                          uint32_t extraWord = 7) {
    biss::SingleCycleDataFrame frame;
    frame.extraWord = extraWord;
    frame.dataChannels = std::move(channels);
    return frame;
}

// A fault that throws error once an operation's record starts with the operation text.
template <typename Error>
std::function<void(const std::string&)> throwOn(std::string operation, Error error) {
    // Holds its own copies of the text and the error, so it can outlive the caller's and throws on
    // each match until replaced. The error keeps its exact type, on which the translation depends.
    return [operation = std::move(operation), error](const std::string& call) {
        // A match at the start means a short text catches more: "readMasterRegister 23" would also
        // stop registers 230 to 239.
        if (call.rfind(operation, 0) == 0) {
            throw error;
        }
    };
}

}  // namespace connection_test
