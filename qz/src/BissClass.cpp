#include "qz/src/BissClass.h"

#include "foundation/HexString.h"
#include "platform/DynamicLibrary.h"
#include "qz/src/DlPortIo.h"
#include "qz/src/PcieCardPath.h"

namespace {

constexpr uint8_t kRevisionRegister = 0xEA;
constexpr uint8_t kVersionRegister = 0xEB;
constexpr uint8_t kPresenceRegister = 0xE2;
constexpr uint8_t kStatusRegister = 0xF0;
constexpr uint32_t kVersionWithRevisionReset = 0x80;
constexpr uint32_t kFullMask = 0xFFFFFFFF;

// Limits by master identification, first match wins.
struct MasterLimits {
    uint32_t version;
    bool anyRevision;
    uint32_t revision;
    uint32_t maxSlaves;
    uint32_t maxRegisters;
};

constexpr MasterLimits kMasterLimits[] = {
    {131, true, 0, 3, 32},
    {72, false, 3, 6, 64},
    {82, true, 0, 8, 64},
    {132, true, 0, 8, 32},
};
constexpr uint32_t kOtherMaxRegisters = 64;

}  // namespace

BissClass::BissClass() : usb_(std::make_unique<UsbClass>()) {}

// The content lists release their arrays themselves; the transports close with their objects.
BissClass::~BissClass() = default;

uint32_t BissClass::ulParsePortAddress(const char* port) {
    const std::string text = port != nullptr ? port : "";
    if (text.empty()) {
        return LptClass::kDefaultBase;
    }
    size_t at = text.compare(0, 2, "0x") == 0 ? 2 : 0;
    uint32_t base = 0;
    for (int d; at < text.size() && (d = qarn::hexDigitValue(text[at])) >= 0; ++at) {
        base = base * 16 + static_cast<uint32_t>(d);
    }
    return base;
}

bool BissClass::bCheckDLL(const char* file) {
    platform::DynamicLibrary probe;
    return file != nullptr && probe.open(file);
}

// Both drivers count as present only with the functions the transports call.
bool BissClass::bCheckLPT() { return DlPortIo::driverPresent(); }

bool BissClass::bCheckUSB() { return MpsseClass::bCheckDriver(); }

BISS_ErrorEnum BissClass::bCheckPCIe() { return PcieCardPath::bCheckPCIe(); }

void BissClass::clearRegisterImages() {
    lastSeen_.fill(0);
    wanted_.fill(0);
}

BISS_ErrorEnum BissClass::eSetInterface(uint32_t interface, const char* port) {
    usbioFullSpeed_ = false;
    usbioFlag_ = false;
    interfaceText_.clear();
    if (interface_ == kUsbio) {
        vCloseUsbio();
    }
    interface_ = interface;
    if (!bIsLpt(interface)) {
        lpt_.reset();
    }
    switch (interface) {
        case kNone:
            usb_->eClose();
            return eBISS_OK;
        case kLptBusA:
        case kLptBusB:
        case kLptSerial:
            if (!bCheckLPT()) {
                interface_ = kNone;
                return eBISS_DRIVER_MISSING;
            }
            lpt_ = std::make_unique<LptClass>(ulParsePortAddress(port));
            break;
        case kFtdi:
            if (!bCheckUSB()) {
                interface_ = kNone;
                return eBISS_DRIVER_MISSING;
            }
            usb_->eClose();
            if (!usb_->bOpen(UsbClass::kAdapterDescription)) {
                usb_->eClose();
                interface_ = kNone;
                return eBISS_ADAPTER_NOT_FOUND;
            }
            break;
        case kUsbio: {
            const BISS_ErrorEnum opened = eOpenUsbio(port);
            if (opened == eBISS_USBIO_WARNING) {
                usbioFullSpeed_ = true;
            } else if (opened != eBISS_OK) {
                interface_ = kNone;
                return eBISS_ADAPTER_NOT_FOUND;
            }
            break;
        }
        case kPcie:
        default: {
            // The card is never offered (bCheckPCIe), and no other number names an interface.
            interface_ = kNone;
            const BISS_ErrorEnum refused = interface == kPcie ? bCheckPCIe() : eBISS_INVALID_INTERFACE;
            return refused != eBISS_OK ? refused : eBISS_INVALID_INTERFACE;
        }
    }
    clearRegisterImages();
    vIdentifyMaster();
    if (eTestMasterRegister(kPresenceRegister) != eBISS_OK) {
        return eBISS_COMM_FAILED;
    }
    return usbioFullSpeed_ ? eBISS_USBIO_WARNING : eBISS_OK;
}

BISS_ErrorEnum BissClass::eGetInterface(uint32_t* interface) {
    if (interface != nullptr) {
        *interface = interface_;
    }
    if (interface_ != kNone && eTestMasterRegister(kPresenceRegister) != eBISS_OK) {
        return eBISS_ADAPTER_NOT_FOUND;
    }
    return eBISS_OK;
}

void BissClass::vIdentifyMaster() {
    maxSlaves_ = 0;
    maxRegisters_ = 0;
    if (eReadMasterRegister(kVersionRegister, &version_) != eBISS_OK) {
        return;
    }
    revision_ = 0;
    if ((version_ & kVersionWithRevisionReset) != 0 &&
        eWriteMasterRegister(kRevisionRegister, 0, kFullMask) != eBISS_OK) {
        return;
    }
    if (eReadMasterRegister(kRevisionRegister, &revision_) != eBISS_OK) {
        return;
    }
    maxRegisters_ = kOtherMaxRegisters;
    for (const MasterLimits& l : kMasterLimits) {
        if (l.version == version_ && (l.anyRevision || l.revision == revision_)) {
            maxSlaves_ = l.maxSlaves;
            maxRegisters_ = l.maxRegisters;
            break;
        }
    }
}

BISS_ErrorEnum BissClass::eSetFtdiClock(uint32_t high, uint32_t low) {
    usb_->vSetClockDivisor(high, low);
    return eBISS_OK;
}

void BissClass::vGetMasterInfo(uint32_t* maxSlaves, uint32_t* maxRegisters, uint32_t* version, uint32_t* revision) {
    if (maxSlaves_ == 0) {
        vIdentifyMaster();
    }
    const std::pair<uint32_t*, uint32_t> out[] = {
        {maxSlaves, maxSlaves_}, {maxRegisters, maxRegisters_}, {version, version_}, {revision, revision_}};
    for (const auto& [to, value] : out) {
        if (to != nullptr) {
            *to = value;
        }
    }
}

BISS_ErrorEnum BissClass::eTestMasterRegister(uint32_t address) {
    uint32_t v = 0;
    BISS_ErrorEnum result = eReadMasterRegister(address, &v);
    if (result != eBISS_OK) {
        return result;
    }
    const uint32_t inverse = 255 - v;
    if ((result = eWriteMasterRegister(address, inverse, kFullMask)) != eBISS_OK) {
        return result;
    }
    uint32_t r = 0;
    if ((result = eReadMasterRegister(address, &r)) != eBISS_OK) {
        return result;
    }
    if (r != inverse) {
        return eBISS_COMM_FAILED;
    }
    return eWriteMasterRegister(address, v, kFullMask);
}

BISS_ErrorEnum BissClass::eWriteMasterRegister(uint32_t address, uint32_t value, uint32_t mask) {
    if (bIsLpt(interface_)) {
        if (address >= kRegisters) {
            return eBISS_INVALID_ADDRESS;
        }
        if (value >= kRegisters) {
            return eBISS_INVALID_VALUE;
        }
    }
    if (interface_ == kNone) {
        return eBISS_INVALID_INTERFACE;
    }
    if (mask != kFullMask) {
        uint32_t old = 0;
        const BISS_ErrorEnum read = eReadMasterRegister(address, &old);
        if (read != eBISS_OK) {
            return read;
        }
        value = (value & mask) + (old & ~mask);
    }
    const uint8_t a = static_cast<uint8_t>(address);
    const uint8_t v = static_cast<uint8_t>(value);
    switch (interface_) {
        case kLptBusA:
            lpt_->vWriteRegister1(a, v);
            return eBISS_OK;
        case kLptBusB:
            lpt_->vWriteRegister2(a, v);
            return eBISS_OK;
        case kLptSerial:
            lpt_->vWriteRegister3(a, v);
            return eBISS_OK;
        case kFtdi:
            return usb_->eWriteMasterRegister(a, v) == 0 ? eBISS_OK : eBISS_FTDI_FAILED;
        case kUsbio: {
            const uint32_t at = a;
            const uint32_t to = v;
            return eUsbioWrite(&at, &to, 1);
        }
        default:
            // The card is never selected in this build.
            return eBISS_INVALID_INTERFACE;
    }
}

BISS_ErrorEnum BissClass::eReadMasterRegister(uint32_t address, uint32_t* value) {
    if (bIsLpt(interface_) && address >= kRegisters) {
        return eBISS_INVALID_ADDRESS;
    }
    const uint8_t a = static_cast<uint8_t>(address);
    uint32_t v = 0;
    BISS_ErrorEnum result = eBISS_OK;
    switch (interface_) {
        case kLptBusA:
            v = lpt_->ucReadRegister1(a);
            break;
        case kLptBusB:
            v = lpt_->ucReadRegister2(a);
            break;
        case kLptSerial:
            v = lpt_->ucReadRegister3(a);
            break;
        case kFtdi:
            result = usb_->eReadMasterRegister(a, &v) == 0 ? eBISS_OK : eBISS_FTDI_FAILED;
            break;
        case kUsbio: {
            const uint32_t at = a;
            result = eUsbioRead(&at, &v, 1);
            break;
        }
        default:
            return eBISS_INVALID_INTERFACE;
    }
    if (value != nullptr) {
        *value = v;
    }
    return result;
}

BISS_ErrorEnum BissClass::eReadEot(bool* eot) {
    bool flag = false;
    BISS_ErrorEnum result = eBISS_OK;
    if (bIsLpt(interface_)) {
        flag = lpt_->bReadEot();
    } else if (interface_ == kFtdi) {
        result = usb_->eReadEot(&flag) == 0 ? eBISS_OK : eBISS_FTDI_FAILED;
    } else if (interface_ == kNone) {
        return eBISS_INVALID_INTERFACE;
    } else {
        uint32_t status = 0;
        result = eReadMasterRegister(kStatusRegister, &status);
        flag = (status & 1) != 0;
    }
    if (eot != nullptr) {
        *eot = flag;
    }
    return result;
}
