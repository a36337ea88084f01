#pragma once
// The whole BiSS state of one connection: EDS image, communication and frame parameters,
// data channels, and the driver stack of the selected interface.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "biss/DataChannel.h"
#include "biss/SingleCycleDataFrame.h"
#include "biss/connection/BissParameterIds.h"
#include "biss/connection/ComParams.h"
#include "biss/connection/SlaveInfo.h"
#include "foundation/ConfigValue.h"

namespace biss {
class Master;
namespace eds {
class SimpleEDSconnector;
}
namespace master {
class FtdiMpsseKq3RegisterCommunication;
class Kq3;
class Kq4;
namespace controller {
class Kq4uUsbController;
}
}  // namespace master
}  // namespace biss
namespace usb {
class FtdiMPSSE;
}

namespace biss_2wq {

// The driver of the selected interface. It owns the driver of interfaces 5 and 6; for
// interface 4 it names the KQ3 driver that `kq3Master` owns.
struct MasterOwnership {
    bool owned = false;
    void operator()(biss::Master* master) const;
};
using MasterPointer = std::unique_ptr<biss::Master, MasterOwnership>;

class BissHandle {
public:
    struct EdsConfig {
        EdsConfig();
        // Communication parameter 17.
        qarn::ConfigValue<uint32_t, qarn::access_t::readWrite> startBank;
    };

    using SlaveWords = std::array<uint32_t, BISS_FRAME_SLAVE_COUNT>;
    using FrameParamWords = std::array<std::array<uint32_t, BISS_FRAME_PARAM_COUNT>, BISS_FRAME_SLAVE_COUNT>;

    BissHandle();
    // Deselects the interface before anything else goes.
    ~BissHandle();
    BissHandle(const BissHandle&) = delete;
    BissHandle& operator=(const BissHandle&) = delete;

    // Releases the current driver stack, then builds the one of the type. Types other than
    // 0, 4, 5 and 6 raise qarn::InvalidInterface and change nothing. A stack that fails to build
    // is released again: the connection is then without interface and holds no adapter.
    void SetInterface(uint32_t type, const std::string& deviceText);
    void GetInterface(uint32_t* type) const;
    // Index 0 the adapter's description (the KQ4 adapter's serial number), 1 the driver version.
    void GetInterfaceInfo(uint32_t index, std::string* text) const;
    // Communication parameters 0 and 1, past their read-only protection.
    void StoreMasterIdentification(uint32_t version, uint32_t revision);

    // Protocol, clocks, frame rate, line driver and data channels into the master.
    void WriteMasterParams();
    void InitBissComm();
    void WriteMasterRegister(uint32_t address, uint32_t value);
    void ReadMasterRegister(uint32_t address, uint32_t* value);

    // Pins 0..11 of the KQ3U adapter; with another interface nothing happens.
    void SetKq3uPins(uint32_t outputMask, uint32_t levelMask);
    void GetKq3uPins(uint32_t* outputMask, uint32_t* levelMask);
    // SPI clock of the KQ3U register link: 6 MHz / (clockDivisor + 1).
    void SetFtdiFreq(uint64_t clockDivisor);

    // One single-cycle frame: per configured slave its lowest 64 bits appended to the lists as a
    // high and a low word. withRegisterAccess 1 first queues the slave register access that
    // communication parameters 7 to 10 describe; accessDone tells whether a queued access
    // completed in this frame.
    void ReadSCD(std::vector<uint32_t>& highWords, std::vector<uint32_t>& lowWords, uint32_t* crcStatus,
                 uint32_t withRegisterAccess, bool& accessDone);

    // Slave registers over register protocol 0 (control communication) or 1 (BiSS-B), slave
    // 0..7, address 0..127. Writes return the count written, reads the bytes read.
    uint32_t WriteSlaveRegister(uint32_t regProtocol, uint32_t slave, uint32_t address,
                                const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> ReadSlaveRegister(uint32_t regProtocol, uint32_t slave, uint32_t address, uint32_t count);
    // Each byte written alone and read back; the first mismatch raises qarn::VerifyFailed.
    void writeSlaveRegisterVerified(uint32_t regProtocol, uint32_t slave, uint32_t address,
                                    const std::vector<uint8_t>& bytes);
    // The bank mapped onto registers 0x00..0x3F, through register 0x40.
    void switchToBank(uint32_t slave, uint8_t bank);
    // Big-endian identifiers: 0x42..0x43, 0x7E..0x7F and 0x78..0x7D.
    uint16_t readSlaveBissProfileId(uint32_t regProtocol, uint32_t slave);
    uint16_t readSlaveManufacturerId(uint32_t regProtocol, uint32_t slave);
    uint64_t readSlaveDeviceId(uint32_t regProtocol, uint32_t slave);
    // Command 0..3 to the slaves of the mask (0..255).
    void SendCommand(uint32_t slaveMask, uint32_t command);

    // The slave's EDS into the image, and the image back into the slave, verified.
    void ReadEdsFromSlave(uint32_t slave);
    void WriteEdsToSlave(uint32_t slave);

    // Counts the slaves that answer (a probe configuration stays in the master) and configures
    // a data channel per slave from its EDS (empty path) or from the slave profile file, by
    // profile id, else by manufacturer and device id. Returns the count, never 0: no slave
    // raises qarn::Timeout with the configuration emptied in the master.
    uint32_t autoDetection(const std::string& profilePath);

    // The listing of the master's configuration registers into a file.
    void SaveMasterConfig(const std::string& file);

    // Frame series and the frame store. The value of a slave in a frame is its lowest 64 bits
    // with its Gray range converted, as ReadSCD reports it; 251 is the status of every frame.
    // A burst of count frames with automatic frames at the rate of parameter 6 replaces the
    // store; slave 0 of each frame is appended to values, with its frame counter and status.
    // A bad CRC raises qarn::CommFailed "Invalid CRC", frame counters that show lost frames
    // qarn::UsbDataLoss after every frame was appended.
    void ReadSCDFrames(uint32_t count, std::vector<uint64_t>& values, std::vector<uint32_t>& counters,
                       std::vector<uint32_t>& statuses);
    // Stored frame sampleIndex: the value of every configured slave; counter and status may be null.
    void GetSCDFrame(uint32_t sampleIndex, std::vector<uint64_t>& values, uint32_t* counter, uint32_t* status) const;
    // The first count stored frames: the value of one slave; a slave not configured gives nothing.
    void GetSCDFrameEx(uint32_t count, uint32_t slave, std::vector<uint64_t>& values, std::vector<uint32_t>& counters,
                       std::vector<uint32_t>& statuses) const;
    // The contents of a slave in one stored frame, placed from the data length downwards.
    std::vector<uint64_t> getScdDataChannelContentsData(uint32_t slave, uint32_t sampleIndex) const;
    // One content of a slave in each of the first sampleCount stored frames, placed from bit 0
    // upwards over the contents after it.
    std::vector<uint64_t> getDataChannelContentData(uint32_t slave, uint32_t contentIndex, uint32_t sampleCount) const;
    // Content contentIndex (0..65535) of the data channel of a slave (0..7), the channel list and
    // the content list grown to hold it; qarn::InvalidParameter naming the wrong number else.
    biss::DataChannelContent& contentOf(uint32_t channel, uint32_t contentIndex);

    void SetComParam(uint32_t id, uint32_t value);
    void GetComParam(uint32_t id, uint32_t* value) const;
    void SetFrameParam(uint32_t slave, uint32_t type, uint32_t value);
    void GetFrameParam(uint32_t slave, uint32_t type, uint32_t* value) const;
    // Raises what SetFrameParam would for these arguments, changing nothing.
    void CheckFrameParam(uint32_t slave, uint32_t type, uint32_t value) const;

    void SetEdsParam(uint32_t id, uint32_t value);
    void GetEdsParam(uint32_t id, uint32_t* value) const;
    // address = bank * 64 + register.
    void SetEdsRegister(uint32_t address, uint32_t value);
    void GetEdsRegister(uint32_t address, uint32_t* value) const;

    const biss::eds::SimpleEDSconnector& getEdsConnector() const { return *edsConnector; }
    const ComParams& getComParams() const { return comParams; }
    const EdsConfig& getEdsConfig() const { return edsConfig; }
    const std::vector<biss::DataChannel>& getDataChannels() const { return dataChannels; }
    const SlaveWords& getTotalLength() const { return totalLength; }
    const FrameParamWords& getFrameParams() const { return frameParams; }
    const SlaveWords& getGrayUpperBit() const { return grayUpperBit; }
    const SlaveWords& getGrayLowerBit() const { return grayLowerBit; }
    uint8_t getInterfaceType() const { return interfaceType; }
    const std::vector<biss::SlaveInfo>& getSlaveInfos() const { return slaveInfos; }

    // The labels and the data channel of a slave (0..7), the lists grown to hold it: new labels
    // are empty, new channels have the defaults of a frame-parameter set. Slaves above 7 raise
    // qarn::InvalidParameter.
    biss::SlaveInfo& slaveInfoOf(uint32_t slave);
    biss::DataChannel& dataChannelOf(uint32_t slave);
    const std::vector<biss::SingleCycleDataFrame>& getScdFrameStore() const { return scdFrameStore; }

    friend ComParamValue& comParamAdaptor(BissHandle& handle, BISS_ComParamEnum id);
    friend const ComParamValue& comParamAdaptor(const BissHandle& handle, BISS_ComParamEnum id);
    // Defined by tests only: puts a test double in place of the driver stacks.
    friend struct BissHandleTestSeam;

private:
    // Empty outside tests; when set, SetInterface takes the master it makes for a type
    // instead of building that type's stack.
    using MasterStandIn = std::function<std::unique_ptr<biss::Master>(uint32_t type)>;
    static MasterStandIn& masterStandIn();

    void releaseInterface() noexcept;
    void buildKq3uInterface();
    void buildKq4uInterface(uint16_t productId, const std::string& deviceText);
    biss::Master& selectedMaster() const;
    // Frame rate of a rate index by the table of the selected chip; communication parameter 6's.
    double frameRateOfIndex(uint32_t index) const;
    double agsFrameRate() const { return frameRateOfIndex(comParams.get(eBISS_FREQ_AGS)); }
    uint64_t slaveValueIn(const biss::SingleCycleDataFrame& frame, uint32_t slave) const;
    std::vector<uint8_t> readIdentification(uint32_t regProtocol, uint32_t slave, uint8_t address, uint8_t count);

    std::shared_ptr<biss::eds::SimpleEDSconnector> edsConnector;
    ComParams comParams;
    EdsConfig edsConfig;
    std::vector<biss::SlaveInfo> slaveInfos;
    std::vector<biss::DataChannel> dataChannels;
    SlaveWords totalLength{};
    std::unique_ptr<biss::master::controller::Kq4uUsbController> kq4Controller;
    MasterPointer master;
    uint8_t interfaceType = 0;
    std::string interfaceInfo;
    std::string driverVersion;
    FrameParamWords frameParams{};
    std::vector<biss::SingleCycleDataFrame> scdFrameStore;
    std::unique_ptr<usb::FtdiMPSSE> ftdiMpsse;
    std::unique_ptr<biss::master::FtdiMpsseKq3RegisterCommunication> kq3RegisterLink;
    std::unique_ptr<biss::master::Kq3> kq3Master;
    bool registerAccessDone = false;
    SlaveWords grayUpperBit{};
    SlaveWords grayLowerBit{};
};

// The configuration value of a communication parameter: id 17 is the EDS start bank, the
// others are in the record. An id above 23 raises qarn::InvalidParameter.
ComParamValue& comParamAdaptor(BissHandle& handle, BISS_ComParamEnum id);
const ComParamValue& comParamAdaptor(const BissHandle& handle, BISS_ComParamEnum id);

}  // namespace biss_2wq
