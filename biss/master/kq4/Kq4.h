#pragma once
// The KQ4 BiSS master driver. It reaches the chip only through a borrowed
// Kq4::ControllerInterface (declared in biss/master/kq4/Kq4ControllerInterface.h)
// and the named fields of Kq4ParameterMap.

#include "biss/ControlCommunicationFlow.h"
#include "biss/Master.h"
#include "biss/master/kq4/Kq4ParameterMap.h"
#include "foundation/ChipRegister.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/ParameterValueMap.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace biss::master {

class Kq4 : public biss::Master {
public:
    class ControllerInterface;

    // What initPhysicalDataChannel last wrote for one of the chip's eight physical channels.
    struct PhysicalDataChannelParameters {
        unsigned char grayOrStop = 0;  // GRAYS
        unsigned char enable = 0;      // ENSCD
        unsigned char length = 0;      // SCDLEN: bits read minus 1
        unsigned char crcSelect = 0;   // SELCRCS: 1 = CRC code is a polynomial, 0 = a length
        unsigned char crcCode = 0;     // SCRCPOLY or SCRCLEN; 0 = no hardware CRC
        std::uint16_t crcStart = 0;    // SCRCSTART
        unsigned char actuator = 0;    // bit k-1 of ACTnSENS
    };
    using PhysicalChannels = std::array<PhysicalDataChannelParameters, 8>;

    // Raised by waitForParameter and caught inside the driver; a handler of
    // biss::exception::Timeout does not see it.
    class WaitForParameterTimeout : private biss::exception::Timeout {
    public:
        WaitForParameterTimeout() = default;
    };

    static chip::ParameterValueToValueMap<unsigned char> const masterClockValue;
    static chip::ParameterValueToValueMap<unsigned char> const frameRateValue;
    static chip::ParameterValueToValueMap<unsigned char> const bissBRegisterCommunicationClockDivisor;
    static std::set<PhysicalInterface> const SUPPORTED_PHYSICAL_INTERFACES;
    static std::map<unsigned int, unsigned char> const HARDWARE_SUPPORTED_CRC_POLYNOMIALS;

    // Borrows the controller; configures the defaults and passes the BREAK/INIT handshake.
    explicit Kq4(ControllerInterface* controller);
    ~Kq4() override;
    Kq4(Kq4 const&) = delete;
    Kq4& operator=(Kq4 const&) = delete;

    DataChannel& addDataChannel() override;
    DataChannel& addDataChannel(DataChannel const& channel) override;
    DataChannel& getDataChannel(unsigned int index) override;
    void removeDataChannel(unsigned int index) override;
    std::vector<DataChannel>& getDataChannels() override;

    void initCommunication() override;
    void initPhysicalDataChannel() override;

    void setMasterClock(double hertz) override;
    double getMasterClock() const override;
    double roundMasterClock(double hertz) const override;
    ValueIterator nearestPossibleMasterClockValueIterator(double hertz) const override;
    void setFrameRate(double hertz) override;
    double getFrameRate() const override;
    double roundFrameRate(double hertz) const override;
    ValueIterator nearestPossibleFrameRateValueIterator() const override;
    ValueIterator nearestPossibleFrameRateValueIterator(double hertz) const override;
    void setBissBRegisterCommunicationClockDivisor(double divisor) override;
    double getBissBRegisterCommunicationClockDivisor() const override;
    double roundBissBRegisterCommunicationClockDivisor(double divisor) const override;
    ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double divisor) const override;

    void setProtocol(Protocol protocol) override;
    Protocol getProtocol() const override;
    bool isProtocol(Protocol protocol) const override;
    void setRegisterProtocol(RegisterProtocol protocol) override;
    RegisterProtocol getRegisterProtocol() const override;
    bool isRegisterProtocol(RegisterProtocol protocol) const override;

    void configurePhysicalInterface(PhysicalInterface physicalInterface) override;
    PhysicalInterface getPhysicalInterface() const override;
    std::set<PhysicalInterface> getPhysicalInterfaceOptions() const override;

    void enableHoldCdm() override;
    void disableHoldCdm() override;
    bool isHoldCdmActive() const override;

    SingleCycleDataFrame readSingleCycleDataFrame() override;
    std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) override;

    unsigned char sendCommand(unsigned char slaveMask, unsigned char command) override;
    void sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) override;
    unsigned int writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                     std::vector<unsigned char> const& data) override;
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                 std::vector<unsigned char> const& data) override;
    std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                  unsigned char count) override;
    void startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              std::vector<unsigned char> data, AsynchronousWriteCallback done) override;
    void startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address, unsigned char count,
                                             AsynchronousReadCallback done) override;
    void startAsynchronousSendCommand(unsigned char slaveMask, unsigned char command,
                                      AsynchronousCommandCallback done) override;

    void writeMasterRegister(unsigned char address, unsigned char value) override;
    void writeMasterRegister(std::map<unsigned char, unsigned char> values) override;
    unsigned char readMasterRegister(unsigned char address) override;
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address, unsigned int count) override;

    // Polynomial (top bit included) to CRC width, for the CRCs the chip checks by length.
    virtual std::map<unsigned int, unsigned char> const& getHardwareSupportedCrcPolynomials() const;

protected:
    using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;
    using Parameter = Kq4ParameterMap::Parameter;
    using CdmPair = ControlCommunicationFlow::CdmPair;
    using QueuedFlow =
        std::tuple<std::shared_ptr<ControlCommunicationFlow>, std::function<void(ControlCommunicationFlow*)>>;

    void configureDefaultParameters();
    void _init();
    void _initBissCommunication();

    unsigned long long readParameter(Parameter const& parameter);
    RegisterMap writeParameter(Parameter const& parameter, unsigned long long value);
    void waitForParameter(Parameter const& parameter, unsigned long long expected, unsigned int timeoutMs,
                          unsigned int pollMs);
    // INIT := 1 and wait for its end (INIT 0, then EOT 1); BREAK and biss::exception::Timeout if it never comes.
    void runInitSequence();
    // Waits for the register engine started with AGS: INSTR back to 0, then REGEND; on a time-out
    // the line is stopped and biss::exception::CommunicationFailed carries the wait's message.
    void waitForRegisterEngine(unsigned int instrTimeoutMs);

    PhysicalChannels createDataChannelParameters(std::vector<DataChannel> const& channels) const;
    bool isDataChannelCrcSoftwareChecked(DataChannel const& channel) const;
    unsigned int numberOfPhysicalDataChannels(DataChannel const& channel) const;
    double scanLineDelay();

    bool sendControlCommunication(bool cdmIfCds0, bool cdmIfCds1);
    void completeAsynchronousControlCommunication();
    void terminateAsynchronousControlCommunication() noexcept;
    void terminateCurrentAsynchronousControlCommunication() noexcept;
    double approximateFrameDurationWithoutTimeout() const;
    double approximateDurationOfMultipleFrames(unsigned int frames) const;
    std::vector<unsigned char> genSingleCycleRegReadAddresses() const;
    SingleCycleDataFrame evaluateSingleCycleResults(RegisterMap& registers) const;

    ControllerInterface* controller;
    unsigned char masterClockParameter = 0;
    unsigned char frameRateParameter = 0;
    // Not set by the defaults, yet written with the master clock: start at divisor 2.
    unsigned char bissBRegisterCommunicationClockDivisorParameter = 0;
    Protocol protocol = Protocol::bissC;
    RegisterProtocol registerProtocol = RegisterProtocol::controlCommunication;
    PhysicalInterface physicalInterface = PhysicalInterface::rs422;
    PhysicalChannels physicalDataChannelParameters{};
    std::vector<DataChannel> dataChannels;
    std::deque<QueuedFlow> asynchronousControlCommunications;
    std::uint32_t idleFrameCount = 0;
    std::uint32_t flowFrameCount = 0;
    bool holdCdm = false;

private:
    // The INSTR value of a frame's CDM pair (the pair (0, 1) is rejected).
    static unsigned long long instructionFor(CdmPair const& pair);
    // The pair of the next frame for the queue's front flow: idle frames, its start bit,
    // its bits, and CDM 0 in its last frame.
    CdmPair nextQueuedCdm() const;
    void countControlFrame();
    void removeFrontFlow() noexcept;
    unsigned int frameCountTimeoutMs(unsigned int frames) const;
    // The register engine's run of one piece (at most 64 bytes): the chip's byte
    // count and the status register read after it.
    struct RegisterAccessResult {
        unsigned int transferred;
        RegisterMap status;
    };
    RegisterAccessResult runRegisterAccess(RegisterMap& request, unsigned int count);
    void runHoldCdmWrite(unsigned char slaveId, unsigned char address, std::vector<unsigned char> const& data);
    void checkRegisterAccessArguments(unsigned char slaveId, unsigned char address) const;
};

// The same driver with the CRC polynomials the newer chip checks by itself.
class Kq4_Kq5u : public Kq4 {
public:
    static std::map<unsigned int, unsigned char> const HARDWARE_SUPPORTED_CRC_POLYNOMIALS;

    explicit Kq4_Kq5u(ControllerInterface* controller);
    ~Kq4_Kq5u() override;

    std::map<unsigned int, unsigned char> const& getHardwareSupportedCrcPolynomials() const override;
};

}  // namespace biss::master
