#pragma once
// The abstract BiSS master through which the connection layer drives a master chip:
// clocks and frame rate, protocol and line driver, data channels, single-cycle data,
// slave register access (synchronous and queued), commands and the chip's own registers.
// Every failure arrives as a communication_interface::Exception, std::invalid_argument,
// std::out_of_range or std::runtime_error.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "biss/DataChannel.h"
#include "biss/Protocol.h"
#include "biss/SingleCycleDataFrame.h"
#include "foundation/ParameterValueMap.h"

namespace biss {

// Completion callbacks of the queued operations. They run on the caller's thread inside a
// later call of the same master, in the order the operations were queued.
using AsynchronousWriteCallback = std::function<void(unsigned int)>;                  // bytes written
using AsynchronousReadCallback = std::function<void(std::vector<unsigned char>)>;    // bytes read
using AsynchronousCommandCallback = std::function<void(unsigned short)>;             // the answer

class Master {
public:
    // Points at a segment of a driver's value map, or is value-initialised ("no position").
    using ValueIterator = std::vector<chip::ParameterValueMapper<unsigned char>>::const_iterator;

    virtual ~Master() = default;

    // Data channels, one per slave in frame order.
    virtual DataChannel& addDataChannel() = 0;                              // appends a default channel
    virtual DataChannel& addDataChannel(const DataChannel& channel) = 0;    // appends a copy
    virtual DataChannel& getDataChannel(unsigned int index) = 0;            // std::out_of_range beyond the end
    virtual void removeDataChannel(unsigned int index) = 0;
    virtual std::vector<DataChannel>& getDataChannels() = 0;                // the driver's own, lives with it

    virtual void initCommunication() = 0;
    virtual void initPhysicalDataChannel() = 0;

    // Clocks and rates are rounded to supported values; unsupported ones raise
    // std::invalid_argument.
    virtual void setMasterClock(double hertz) = 0;
    virtual double getMasterClock() const = 0;
    virtual double roundMasterClock(double hertz) const = 0;
    virtual ValueIterator nearestPossibleMasterClockValueIterator(double hertz) const = 0;
    virtual void setFrameRate(double hertz) = 0;
    virtual double getFrameRate() const = 0;
    virtual double roundFrameRate(double hertz) const = 0;
    virtual ValueIterator nearestPossibleFrameRateValueIterator() const = 0;
    virtual ValueIterator nearestPossibleFrameRateValueIterator(double hertz) const = 0;
    virtual void setBissBRegisterCommunicationClockDivisor(double divisor) = 0;
    virtual double getBissBRegisterCommunicationClockDivisor() const = 0;
    virtual double roundBissBRegisterCommunicationClockDivisor(double divisor) const = 0;
    virtual ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double divisor) const = 0;

    virtual void setProtocol(Protocol protocol) = 0;
    virtual Protocol getProtocol() const = 0;
    virtual bool isProtocol(Protocol protocol) const = 0;
    virtual void setRegisterProtocol(RegisterProtocol protocol) = 0;
    virtual RegisterProtocol getRegisterProtocol() const = 0;
    virtual bool isRegisterProtocol(RegisterProtocol protocol) const = 0;
    virtual void configurePhysicalInterface(PhysicalInterface physicalInterface) = 0;
    virtual PhysicalInterface getPhysicalInterface() const = 0;
    virtual std::set<PhysicalInterface> getPhysicalInterfaceOptions() const = 0;

    // Slave register writes hold the CDM while active.
    virtual void enableHoldCdm() = 0;
    virtual void disableHoldCdm() = 0;
    virtual bool isHoldCdmActive() const = 0;

    // Base: not supported (false), and configSsiWriteTimeout raises
    // biss::exception::NotSupported with an empty message for any time-out.
    virtual bool isSsiWriteTimeoutSupported();
    virtual void configSsiWriteTimeout(double seconds);

    // One frame; it also advances the front queued control communication by one CDM.
    virtual SingleCycleDataFrame readSingleCycleDataFrame() = 0;
    virtual std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) = 0;

    virtual unsigned char sendCommand(unsigned char slaveMask, unsigned char command) = 0;
    virtual void sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) = 0;
    // Base: sendCommand(0, 0), (0, 1) and (0, 2) through this object, returning its answer.
    virtual unsigned char deactivateDataChannelsOfAllSlaves();
    virtual unsigned char activateRegisterAndCommandCommunicationOfAllSlaves();
    virtual unsigned char switchAllBusCouplersToBypass();

    // Returns the bytes written; the read may return fewer bytes than asked.
    virtual unsigned int writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                             const std::vector<unsigned char>& data) = 0;
    virtual void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                         const std::vector<unsigned char>& data) = 0;
    virtual std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                          unsigned char count) = 0;
    // Queue and return at once; see the callback types.
    virtual void startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                      std::vector<unsigned char> data,
                                                      AsynchronousWriteCallback done) = 0;
    virtual void startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                     unsigned char count, AsynchronousReadCallback done) = 0;
    virtual void startAsynchronousSendCommand(unsigned char slaveMask, unsigned char command,
                                              AsynchronousCommandCallback done) = 0;

    // The master chip's own registers.
    virtual void writeMasterRegister(unsigned char address, unsigned char value) = 0;
    virtual void writeMasterRegister(std::map<unsigned char, unsigned char> values) = 0;
    virtual unsigned char readMasterRegister(unsigned char address) = 0;
    virtual std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address,
                                                                      unsigned int count) = 0;

protected:
    // The images a burst of `count` frames collects: one more, as the first is dropped.
    // A count whose image count does not fit 32 bits raises biss::exception::NotSupported.
    static uint32_t burstImageCount(unsigned int count);
};

}  // namespace biss
