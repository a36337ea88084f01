#pragma once
// The master object behind one BiSS master handle of the older library: the selected
// interface and its transport, the master chip's identification, the two images of its
// registers (last seen, wanted), the configuration and the per-slave content lists.
// Interface 0 none, 1..3 parallel port, 4 FTDI adapter, 5 USBIO adapter (its transport is
// not part of this build yet: selecting it finds no adapter), 6 PCI Express card (refused).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "qz/src/BissConfigClass.h"
#include "qz/src/BissErrorEnum.h"
#include "qz/src/LptClass.h"
#include "qz/src/ScdContentLists.h"
#include "qz/src/UsbClass.h"
#include "qzx/datalib/UL64Class.h"

class BissClass {
public:
    static constexpr uint32_t kRegisters = 256;
    static constexpr uint32_t kChannels = 8;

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

    BissConfigClass& config() { return config_; }
    const BissConfigClass& config() const { return config_; }
    ScdContentLists& contents() { return contents_; }
    UsbClass& usb() { return *usb_; }
    uint32_t interface() const { return interface_; }
    uint32_t ulGetSlaveCount() const { return slaveCount_; }
    void vSetSlaveCount(uint32_t count) { slaveCount_ = count; }
    int32_t lGetLongDataChannel() const { return longDataChannel_; }
    uint32_t ulGetLastSeen(uint32_t address) const { return lastSeen_[address % kRegisters]; }
    const std::string& interfaceText() const { return interfaceText_; }
    UL64Class& channelData(uint32_t channel) { return channelData_[channel % kChannels]; }

    // The port text's base address: "0x" then hexadecimal, or hexadecimal alone, up to the
    // first other character; an empty text the standard port.
    static uint32_t ulParsePortAddress(const char* port);

private:
    bool versionA() const;
    void clearRegisterImages();
    void closeUsbio();
    BISS_ErrorEnum openUsbio(const char* serialPattern);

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
    bool usbioFlag_ = false;
    std::string interfaceText_;
};
