#pragma once
// The master object behind one BiSS master handle of the older library: the selected
// interface and its transport, the master chip's identification, the two images of its
// registers (last seen, wanted), the configuration and the per-slave content lists.
// Interface 0 none, 1..3 parallel port, 4 FTDI adapter, 5 USBIO adapter (BissClassUsbio.cpp),
// 6 PCI Express card (refused).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qz/src/BissConfigClass.h"
#include "qz/src/BissCrcWidth.h"
#include "qz/src/BissErrorEnum.h"
#include "qz/src/ControlFrameState.h"
#include "qz/src/LptClass.h"
#include "qz/src/ScdContentLists.h"
#include "qz/src/ScdContentXmlClass.h"
#include "qz/src/SlaveProfileReader.h"
#include "qz/src/SlaveTextTables.h"
#include "qz/src/UsbClass.h"
#include "platform/Clock.h"
#include "qzx/datalib/UL64Class.h"
#include "usb/usbio/UsbioDevice.h"
#include "usb/usbio/UsbioDeviceList.h"
#include "usb/usbio/UsbioPipe.h"

class BissClass {
public:
    static constexpr uint32_t kRegisters = 256;
    static constexpr uint32_t kChannels = 8;

    enum Interface : uint32_t {
        kNone = 0,
        kLptBusA = 1,
        kLptBusB = 2,
        kLptSerial = 3,
        kFtdi = 4,
        kUsbio = 5,
        kPcie = 6,
    };
    static bool bIsLpt(uint32_t interface) { return interface >= kLptBusA && interface <= kLptSerial; }

    BissClass();
    ~BissClass();
    BissClass(const BissClass&) = delete;
    BissClass& operator=(const BissClass&) = delete;

    // Interface selection; port: the parallel port's base address as hexadecimal text.
    BISS_ErrorEnum eSetInterface(uint32_t interface, const char* port);
    BISS_ErrorEnum eGetInterface(uint32_t* interface);
    void vIdentifyMaster();
    BISS_ErrorEnum eSetFtdiClock(uint32_t high, uint32_t low);
    void vGetMasterInfo(uint32_t* maxSlaves, uint32_t* maxRegisters, uint32_t* version, uint32_t* revision);
    BISS_ErrorEnum eTestMasterRegister(uint32_t address);
    static bool bCheckLPT();
    static bool bCheckUSB();
    static bool bCheckDLL(const char* file);
    static BISS_ErrorEnum bCheckPCIe();

    // Master registers through the selected interface.
    BISS_ErrorEnum eWriteMasterRegister(uint32_t address, uint32_t value, uint32_t mask);
    BISS_ErrorEnum eReadMasterRegister(uint32_t address, uint32_t* value);
    BISS_ErrorEnum eWriteMasterRegisterVerified(uint32_t address, bool skipUnchanged);
    BISS_ErrorEnum eReadEot(bool* eot);
    void vUpdateMasterRegisters();
    BISS_ErrorEnum eWriteMasterParams(bool skipUnchanged);
    BISS_ErrorEnum eReadMasterParams();
    BISS_ErrorEnum eGetMasterRegister(uint32_t address, uint32_t* value);
    // The listing of the configuration registers, replaced only when complete.
    BISS_ErrorEnum eSaveMasterConfig(const char* file);

    // BiSS start: ends a running transfer, checks the slave line and clocks 14 short frames.
    BISS_ErrorEnum eInitBissComm();

    // Single-cycle data; arrays of one word per slave. control / status: an emulated
    // register request rides along (settings 7..10).
    BISS_ErrorEnum eReadSCD(uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask, uint32_t* control,
                            uint32_t* status);
    // One frame with the instruction; arrays of one word per channel; cds may be null.
    BISS_ErrorEnum eReadScdCycle(uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask, uint32_t instruction,
                                 uint32_t* cds);
    BISS_ErrorEnum eReadScdWithControl(uint32_t* control, uint32_t* status, uint32_t* highWords, uint32_t* lowWords,
                                       uint32_t* validMask);
    // bytes: 8 per channel, or null to read them from the master.
    void vUnpackScdRegisters(const uint8_t* bytes, uint32_t validMask);
    uint32_t ulGetChannelCount() const;
    BISS_ErrorEnum eGetScdContent(uint32_t slave, uint32_t* values);
    void vAddScdContents(uint32_t source, uint32_t target, bool withLead);
    BISS_ErrorEnum eSetScdContentLabels(uint32_t slave, uint32_t content, const char* label, const char* unit);
    BISS_ErrorEnum eGetScdContentLabels(uint32_t slave, uint32_t content, char* label, char* unit);
    // params: zero flag, length, range, offset.
    BISS_ErrorEnum eSetScdContentParams(uint32_t slave, uint32_t content, const uint32_t* params);
    BISS_ErrorEnum eGetScdContentParams(uint32_t slave, uint32_t content, uint32_t* params);
    // Texts of a slave row: table 0 active, 1 detected.
    void vSetSlaveLabel(uint32_t slave, uint32_t table, const char* manufacturer, const char* device,
                        const char* status);
    BISS_ErrorEnum eGetSlaveLabel(uint32_t slave, char* manufacturer, char* device, char* status);
    const SlaveTextTables& slaveTexts() const { return texts_; }

    // Finds the slaves on the line from their identification registers and the profile file,
    // then applies them; *slaveCount gets the new slave count on success.
    BISS_ErrorEnum eAutoDetection(const char* profilePath, uint32_t* slaveCount);
    // The first `rows` rows of the detected-slave table become the active slaves, last row first.
    void vApplyDetectedSlaves(uint32_t rows);

    // Control-frame emulation over digit texts.
    static std::string strCrcOfBits(const std::string& data, const std::string& polynomial);
    static std::string strCrcOfBitsStart(const std::string& data, const std::string& polynomial,
                                         const std::string& start);
    static std::string strValueToBits(uint32_t value, uint32_t n, bool msbFirst = false);
    void vNextCdmBit(uint8_t flags, uint8_t slave, uint8_t address, uint8_t data, uint8_t* instruction,
                     uint8_t* readData, bool* done);
    BISS_ErrorEnum eCheckCdsBit(uint32_t cds, bool chained, uint32_t* failBit, uint8_t* readData, bool* done);
    BISS_ErrorEnum eControlFrameStep(uint8_t flags, uint8_t slave, uint8_t address, uint8_t data, bool chained,
                                     uint32_t* failBit, uint8_t* readData, bool* done, uint32_t* highWords,
                                     uint32_t* lowWords, uint32_t* validMask);
    BISS_ErrorEnum eControlFrame(uint8_t instruction);
    BISS_ErrorEnum eSendCommand(uint8_t slaveMask, uint8_t command);
    const ControlFrameState& controlFrameState() const { return cf_; }

    // Slave registers, one byte per word; *count in: bytes asked, out: bytes transferred.
    BISS_ErrorEnum eReadSlaveRegister(uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                      uint32_t* data);
    BISS_ErrorEnum eWriteSlaveRegister(uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                       uint32_t* data, uint32_t mask);
    BISS_ErrorEnum eReadSlaveRegisterCf(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    BISS_ErrorEnum eWriteSlaveRegisterCf(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    BISS_ErrorEnum eReadSlaveRegisterHw(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    BISS_ErrorEnum eWriteSlaveRegisterHw(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data,
                                         uint32_t mask);
    BISS_ErrorEnum eReadSlaveRegisterAgs(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    BISS_ErrorEnum eWriteSlaveRegisterAgs(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    BISS_ErrorEnum eReadEds(uint32_t slave);
    BISS_ErrorEnum eWriteEds(uint32_t slave);

    BissConfigClass& config() { return config_; }
    const BissConfigClass& config() const { return config_; }
    ScdContentLists& contents() { return contents_; }
    UsbClass& usb() { return *usb_; }
    uint32_t interface() const { return interface_; }
    uint32_t ulGetSlaveCount() const { return slaveCount_; }
    // A new count also drops the cached single-cycle streams, which read per slave.
    void vSetSlaveCount(uint32_t count);
    int32_t lGetLongDataChannel() const { return longDataChannel_; }
    uint32_t ulGetLastSeen(uint32_t address) const { return lastSeen_[address % kRegisters]; }
    const std::string& interfaceText() const { return interfaceText_; }
    // The value vUpdateMasterRegisters wants in the register.
    uint32_t ulGetWanted(uint32_t address) const { return wanted_[address % kRegisters]; }
    UL64Class& channelData(uint32_t channel) { return channelData_[channel % kChannels]; }

    // USBIO adapter (interface 5): request and reply packets on its bulk pipes. Register
    // arrays hold one address or value per word; single-cycle data 8 bytes per slave.
    static constexpr uint32_t kUsbioReplySize = 4096;
    BISS_ErrorEnum eOpenUsbio(const char* serial);
    void vCloseUsbio();
    BISS_ErrorEnum eUsbioReadPacket(const uint32_t* addresses, uint32_t* values, uint32_t n, uint32_t* status);
    BISS_ErrorEnum eUsbioReadRegisters(const uint32_t* addresses, uint32_t* values, uint32_t n, uint32_t* status);
    BISS_ErrorEnum eUsbioRead(const uint32_t* addresses, uint32_t* values, uint32_t n);
    BISS_ErrorEnum eUsbioWritePacket(const uint32_t* addresses, const uint32_t* values, uint32_t* readBack,
                                     uint32_t n, uint32_t* status);
    BISS_ErrorEnum eUsbioWrite(const uint32_t* addresses, const uint32_t* values, uint32_t n);
    BISS_ErrorEnum eUsbioInstruction(bool drain, bool stop);
    BISS_ErrorEnum eUsbioInitBiss();
    BISS_ErrorEnum eUsbioReadScd(uint32_t slaves, uint8_t* data, uint32_t* status, uint32_t* errorMask,
                                 uint32_t instruction);
    BISS_ErrorEnum eUsbioReadSlaveRegister(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    BISS_ErrorEnum eUsbioWriteSlaveRegister(uint32_t slave, uint32_t address, uint32_t* count, const uint32_t* data);
    BISS_ErrorEnum eUsbioReadScdSeries(uint32_t frames, uint32_t* data1, uint32_t* data2, uint32_t* counter,
                                       uint32_t* status);
    BISS_ErrorEnum eUsbioGetSeriesFrame(uint32_t frame, uint32_t* high, uint32_t* low, uint32_t* counter,
                                        uint32_t* status);
    BISS_ErrorEnum eUsbioStartStream(uint32_t* framesPerBlock);
    BISS_ErrorEnum eUsbioReadStream(bool stop, uint32_t* high, uint32_t* low, uint32_t* counter, uint32_t* status);
    const std::string& usbioSerial() const { return usbioSerial_; }
    uint32_t ulGetSeriesFrameCount() const { return series_.frames; }
    bool bUsbioFullSpeed() const { return usbioFullSpeed_; }

    // The port text's base address: "0x" then hexadecimal, or hexadecimal alone, up to the
    // first other character; an empty text the standard port.
    static uint32_t ulParsePortAddress(const char* port);

private:
    bool versionA() const;
    uint32_t setting(uint32_t index) const;
    void setSetting(uint32_t index, uint32_t value) { config_.eSetSetting(index, value); }
    uint32_t frameParam(uint32_t slave, uint32_t item) const;
    // Polls probe(bool* done) until done or more than limitMs have passed: the probe's
    // failure, eBISS_TIMEOUT or eBISS_OK.
    template <typename Probe>
    static BISS_ErrorEnum ePollFor(uint64_t limitMs, Probe probe);
    BISS_ErrorEnum eWaitEot(uint64_t limitMs);
    BISS_ErrorEnum eWaitRegister(uint8_t address, uint32_t mask, uint32_t wanted, uint64_t limitMs,
                                 uint32_t* last = nullptr);
    // 0x80 into 0xF4, then 13 (or that write's code).
    BISS_ErrorEnum eBreakTimeout();
    BISS_ErrorEnum eStartLine();
    BISS_ErrorEnum eClockedStart();
    BISS_ErrorEnum eReadScdFrame(uint8_t* bytes, uint32_t* validMask, uint32_t instruction, uint32_t* cds,
                                 bool* delivered);
    BISS_ErrorEnum eCheckSoftwareCrc();
    BISS_ErrorEnum eIdleFrames(uint32_t frames);
    BISS_ErrorEnum eWaitCdmTimeout();
    BISS_ErrorEnum eCloseFailedAccess(BISS_ErrorEnum result);
    static BISS_ErrorEnum eCheckSlaveAccess(uint32_t slave, uint32_t address, const uint32_t* count);
    // Starts the engine with automatic frames (set up before) and waits for its end; status
    // gets 0xF0 then.
    BISS_ErrorEnum eRunAgs(uint32_t* status);
    BISS_ErrorEnum eRunByte(uint8_t firstFlags, bool multi, bool lastByte, uint32_t slave, uint32_t address,
                            uint8_t data, uint8_t* readData);
    BISS_ErrorEnum eReadRegisterBytes(uint32_t n, uint32_t* data);
    // Mode 0 reads through the register engine: pieces of the master's (or adapter's) size.
    BISS_ErrorEnum eReadInPieces(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data);
    void resetRegisterEngine();
    uint32_t ulMaxRegisters();
    void cancelRequest() { cf_.kind = ControlFrameState::kNoRequest; cf_.pending = 0; }

    void clearRegisterImages();
    // One identification byte of the slave; *modeOne switches for the rest of the run.
    BISS_ErrorEnum eReadIdByte(uint32_t slId, uint32_t address, bool first, bool* modeOne, uint32_t* value);
    void vTakeOverContentList(uint32_t row, uint32_t list);

    // USBIO packets: the request being built, the last reply and its length.
    struct UsbioPair {
        uint8_t address;
        uint8_t value;
    };
    struct SeriesStore {
        std::vector<uint32_t> counter{0};
        std::vector<uint8_t> status{0};
        std::array<std::vector<uint32_t>, kChannels> low;
        std::array<std::vector<uint32_t>, kChannels> high;
        uint32_t frames = 0;
        SeriesStore();
        void resize(uint32_t count);
    };
    BISS_ErrorEnum usbioSendRequest(uint8_t command, const UsbioPair* pairs, uint32_t n, uint32_t timeoutMs);
    usbio::Status usbioReceive(uint32_t timeoutMs);
    BISS_ErrorEnum usbioAwaitEcho(uint8_t firstAddress);
    uint8_t usbioReplyByte(uint32_t offset) const;
    BISS_ErrorEnum usbioStartFrameStream(const UsbioPair* data, uint32_t n);
    BISS_ErrorEnum usbioSecondReply(uint32_t timeoutMs);
    BISS_ErrorEnum usbioStartRegisterEngine(uint32_t slave, uint32_t address, uint32_t n, const uint32_t* writeData);
    void vUsbioResetPendingControl();

    BissConfigClass config_;
    ScdContentLists contents_{config_};
    uint32_t version_ = 0;
    uint32_t revision_ = 0;
    uint32_t maxSlaves_ = 0;
    uint32_t maxRegisters_ = 0;
    std::array<uint32_t, kRegisters> lastSeen_{};
    std::array<uint32_t, kRegisters> wanted_{};
    std::unique_ptr<LptClass> lpt_;
    std::unique_ptr<UsbClass> usb_;
    uint32_t interface_ = 0;
    uint32_t slaveCount_ = 0;
    int32_t longDataChannel_ = -1;
    uint32_t longDataCrcWidth_ = 0;
    std::array<UL64Class, kChannels> channelData_{};
    bool usbioFullSpeed_ = false;
    bool usbioFlag_ = false;  // the register-rate flag: 0xE8 holds the register frame rate
    std::string interfaceText_;
    std::string usbioSerial_;
    usbio::UsbioDeviceList usbioList_;
    usbio::UsbioDevice usbioDevice_;
    usbio::UsbioPipe usbioIn_;
    usbio::UsbioPipe usbioOut_;
    std::vector<uint8_t> usbioRequest_;
    std::vector<uint8_t> usbioReply_ = std::vector<uint8_t>(kUsbioReplySize);
    uint32_t usbioReplyLength_ = 0;
    SeriesStore series_;
    ControlFrameState cf_;
    bool scdDelivered_ = false;  // the last frame brought channel data
    SlaveTextTables texts_;
    ScdContentXmlLists xmlLists_{};
    SlaveProfileReader reader_{config_, texts_, xmlLists_};
};

template <typename Probe>
BISS_ErrorEnum BissClass::ePollFor(uint64_t limitMs, Probe probe) {
    // A probe on the parallel port costs little more than reading the fine clock would.
    const uint64_t start = platform::coarseClockMilliseconds();
    for (;;) {
        bool done = false;
        const BISS_ErrorEnum result = probe(&done);
        if (result != eBISS_OK) {
            return result;
        }
        if (done) {
            return eBISS_OK;
        }
        if (platform::coarseClockMilliseconds() - start > limitMs) {
            return eBISS_TIMEOUT;
        }
    }
}
