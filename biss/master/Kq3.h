#pragma once
// Driver of the KQ3 BiSS master chip on the KQ3U adapter. Every chip register is
// reached through the borrowed register link, and only through named fields.

#include "biss/ControlCommunicationFlow.h"
#include "biss/Master.h"
#include "biss/PackageBasedMultiCycleDataI.h"
#include "biss/master/RegisterCommunication.h"
#include "foundation/ChipParameter.h"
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

class FtdiMpsseKq3RegisterCommunication;

class Kq3 : public biss::Master, private biss::PackageBasedMultiCycleDataI {
public:
    using Link = RegisterCommunication<Kq3Registers>;
    using Field = chip::Parameter<unsigned char, unsigned long long, unsigned char>;

    // The values last written to one of the chip's three physical data channels;
    // each byte goes to the field of the same name with the channel number appended.
    struct PhysicalDataChannelParameters {
        unsigned char ACTnSENS = 0;
        unsigned char ENSENS = 0;
        unsigned char SDLEN = 0;  // bits read for the channel, minus 1
        unsigned char INVCRCS = 0;
        unsigned char SENSCRCPOLY = 0;
        unsigned char GRAY = 0;

        friend bool operator==(const PhysicalDataChannelParameters& a, const PhysicalDataChannelParameters& b) {
            return std::tie(a.ACTnSENS, a.ENSENS, a.SDLEN, a.INVCRCS, a.SENSCRCPOLY, a.GRAY) ==
                   std::tie(b.ACTnSENS, b.ENSENS, b.SDLEN, b.INVCRCS, b.SENSCRCPOLY, b.GRAY);
        }
    };
    using PhysicalDataChannels = std::array<PhysicalDataChannelParameters, 3>;

    // Raised by waitForParameter. Its base is not public, so handlers of the
    // master's own Timeout never see it: every operation that waits turns it into
    // its own failure.
    class WaitForParameterTimeout : private biss::exception::Timeout {
    public:
        WaitForParameterTimeout() = default;
    };

    using AsynchronousControlCommunication =
        std::tuple<std::shared_ptr<biss::ControlCommunicationFlow>, std::function<void(biss::ControlCommunicationFlow*)>>;

    // Borrows the link (already initialised) for the driver's whole life; sets the
    // default clock, frame rate and protocols and brings the chip's data channels
    // into a known state.
    explicit Kq3(Link* registerCommunication);
    Kq3(const Kq3&) = delete;
    Kq3& operator=(const Kq3&) = delete;
    ~Kq3() override;

    biss::DataChannel& addDataChannel() override;
    biss::DataChannel& addDataChannel(const biss::DataChannel& channel) override;
    biss::DataChannel& getDataChannel(unsigned int index) override;
    void removeDataChannel(unsigned int index) override;
    std::vector<biss::DataChannel>& getDataChannels() override;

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

    void setProtocol(biss::Protocol protocol) override;
    biss::Protocol getProtocol() const override;
    bool isProtocol(biss::Protocol protocol) const override;
    void setRegisterProtocol(biss::RegisterProtocol protocol) override;
    biss::RegisterProtocol getRegisterProtocol() const override;
    bool isRegisterProtocol(biss::RegisterProtocol protocol) const override;
    void configurePhysicalInterface(biss::PhysicalInterface physicalInterface) override;
    biss::PhysicalInterface getPhysicalInterface() const override;
    std::set<biss::PhysicalInterface> getPhysicalInterfaceOptions() const override;

    void enableHoldCdm() override;
    void disableHoldCdm() override;
    bool isHoldCdmActive() const override;
    bool isSsiWriteTimeoutSupported() override;
    void configSsiWriteTimeout(double seconds) override;

    biss::SingleCycleDataFrame readSingleCycleDataFrame() override;
    std::vector<biss::SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) override;

    unsigned char sendCommand(unsigned char slaveMask, unsigned char command) override;
    void sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) override;

    unsigned int writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                     const std::vector<unsigned char>& data) override;
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                 const std::vector<unsigned char>& data) override;
    std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                  unsigned char count) override;
    void startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              std::vector<unsigned char> data,
                                              biss::AsynchronousWriteCallback done) override;
    void startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address, unsigned char count,
                                             biss::AsynchronousReadCallback done) override;
    void startAsynchronousSendCommand(unsigned char slaveMask, unsigned char command,
                                      biss::AsynchronousCommandCallback done) override;

    void writeMasterRegister(unsigned char address, unsigned char value) override;
    void writeMasterRegister(std::map<unsigned char, unsigned char> values) override;
    unsigned char readMasterRegister(unsigned char address) override;
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address, unsigned int count) override;

    // CRCs the chip checks itself: none.
    virtual const std::map<unsigned int, unsigned char>& getHardwareSupportedCrcPolynomials() const;

    // The frame-level interface the control-communication emulation runs on.
    void sendCDSDependentedCDM(bool cdmIfCds0, bool cdmIfCds1) override;
    bool getLastCDS() override;
    void sendReducedFrameCDM(bool cdm) override;
    void sendCDMBurst(std::tuple<bool, bool>* pairs, unsigned int count) override;
    unsigned int sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds,
                                            unsigned int count) override;

    // Register access through the named fields. A write builds a fresh register
    // image, so bits of the touched registers outside the field are written as 0.
    void writeParameter(const Field& field, unsigned long long value);
    unsigned long long readParameter(const Field& field);
    // Reads until the field holds `expected`; raises WaitForParameterTimeout once
    // more than `timeoutMs` have passed. A poll interval of 0 reads again at once.
    void waitForParameter(const Field& field, unsigned long long expected, unsigned int timeoutMs,
                          unsigned int pollIntervalMs);
    void _init();

    bool isDataChannelCrcSoftwareChecked(const biss::DataChannel& channel) const;
    unsigned int numberOfPhysicalDataChannels(const biss::DataChannel& channel) const;
    PhysicalDataChannels createDataChannelParameters(const std::vector<biss::DataChannel>& channels) const;
    const PhysicalDataChannels& physicalDataChannelParameters() const { return physicalDataChannelParameters_; }
    // Estimated seconds of one BiSS frame at the current master clock.
    double approximateFrameDuration() const;

    std::vector<unsigned char> genSingleCycleRegReadAddresses() const;
    biss::SingleCycleDataFrame evaluateSingleCycleResults(Kq3Registers& registers) const;
    void sendCdmWithSsi(bool cdm);
    void releaseMaPin();
    // One control communication through the emulation; in SSI the MA line is given back
    // after it.
    template <typename Access>
    auto throughEmulation(bool ignoreCds, Access access);
    // One access over reduced BiSS frames; the MA line is given back however it ends.
    template <typename Access>
    void overReducedFrames(Access access);
    bool sendControlCommunication(bool cdmIfCds0, bool cdmIfCds1);
    void completeAsynchronousControlCommunication();
    double scanLineDelay();
    void _initBissCommunication();
    static void setReleaseMaRegister(Kq3Registers& registers);
    static void setForceMaRegister(Kq3Registers& registers, bool level);

    std::size_t queuedControlCommunications() const { return asynchronousControlCommunications_.size(); }

    static const chip::ParameterValueToValueMap<unsigned char> masterClockValue;
    static const chip::ParameterValueToValueMap<unsigned char> frameRateValue;
    static const chip::ParameterValueToValueMap<unsigned char> bissBRegisterCommunicationClockDivisor;
    static const std::set<biss::PhysicalInterface> SUPPORTED_PHYSICAL_INTERFACES;
    static const std::map<unsigned int, unsigned char> HARDWARE_SUPPORTED_CRC_POLYNOMIALS;

    // Waits of the chip's handshakes, in milliseconds.
    static constexpr unsigned int kHandshakeTimeoutMs = 1000;
    static constexpr unsigned int kInitGetSensTimeoutMs = 50;

private:
    enum class CdmRequest { cdm0, cdm1, cdsDependent };

    // What a request the chip never took up reports.
    static constexpr const char* kInstructionTimeout =
        "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";

    void configureDefaultParameters();
    FtdiMpsseKq3RegisterCommunication* ftdiLink() const;
    FtdiMpsseKq3RegisterCommunication& requireFtdiLink() const;
    void writeFields(std::initializer_list<std::pair<const Field*, unsigned long long>> fields);
    void writeBreak();
    // Waits for each field in turn to hold its value; when one does not within
    // timeoutMs, the chip gets a BREAK and the answer is false.
    bool waitOrBreak(std::initializer_list<std::pair<const Field*, unsigned long long>> fields,
                     unsigned int timeoutMs = kHandshakeTimeoutMs);
    // AGS := 0, then waits for the running cycle to end (BREAK if it does not).
    void stopAutomaticFrames();
    static Kq3Registers cdmRequestRegisters(CdmRequest request);
    // One CDM frame: the request, the read back one frame later, then the polls until
    // its GETSENS bits clear (BREAK and the CDM time-out after 1 s). Returns 0xF3, 0xF4.
    Kq3Registers runCdmFrame(const Kq3Registers& request);
    // The polled end of a single frame: both waits, BREAK on a time-out, then the read.
    Kq3Registers awaitSingleCycleFrame(const std::vector<unsigned char>& addresses);
    CdmRequest nextQueuedCdmRequest() const;
    void advanceFrontFlow(const Kq3Registers& frame);
    void dropFrontFlow();
    unsigned int chipEngineWrite(unsigned char slaveId, unsigned char address, const std::vector<unsigned char>& data);
    std::vector<unsigned char> chipEngineRead(unsigned char slaveId, unsigned char address, unsigned char count);
    std::vector<unsigned char> readSlaveRegisterPart(unsigned char slaveId, unsigned char address,
                                                     unsigned char count);

    Link* registerCommunication_;
    unsigned char masterClockParameter_ = 0;
    unsigned char frameRateParameter_ = 0;
    unsigned char bissBRegisterCommunicationClockDivisorParameter_ = 0;
    biss::Protocol protocol_ = biss::Protocol::bissC;
    biss::RegisterProtocol registerProtocol_ = biss::RegisterProtocol::controlCommunication;
    biss::PhysicalInterface physicalInterface_ = biss::PhysicalInterface::rs422;
    PhysicalDataChannels physicalDataChannelParameters_{};
    std::vector<biss::DataChannel> dataChannels_;
    std::deque<AsynchronousControlCommunication> asynchronousControlCommunications_;
    uint32_t idleFrameCount_ = 0;
    uint32_t flowFrameCount_ = 0;
    bool holdCdm_ = false;
    double ssiWriteTimeout_ = 0.0;
    bool lastCds_ = false;
};

}  // namespace biss::master
