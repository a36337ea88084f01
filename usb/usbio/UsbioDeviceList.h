#pragma once
// The devices of one device class attached now: the driver's device list, from which
// UsbioDevice opens an instance by its number.

#include "usb/LibUsb.h"
#include "usb/usbio/UsbioStatus.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace usbio {

// What the driver's device-interface class stands for here: a vendor and product id.
struct DeviceClass {
    std::uint16_t vendorId;
    std::uint16_t productId;
};

// The USB adapter of the BiSS master chip.
constexpr DeviceClass kBissAdapterClass{0x5A51, 0x5542};

class UsbioDeviceList {
public:
    UsbioDeviceList() = default;
    ~UsbioDeviceList();
    UsbioDeviceList(const UsbioDeviceList&) = delete;
    UsbioDeviceList& operator=(const UsbioDeviceList&) = delete;

    // Replaces the list with the devices of `deviceClass` on the bus now, in libusb's
    // order; kErrorDriverMissing when libusb cannot be loaded or refuses a context.
    Status create(DeviceClass deviceClass);
    // Empties the list; devices opened from it stay open.
    void destroy() noexcept;
    std::uint32_t count() const { return static_cast<std::uint32_t>(devices_.size()); }

private:
    friend class UsbioDevice;

    std::shared_ptr<usb::LibUsb> lib_;  // shared with the devices opened from the list
    usb::libusb_device** all_ = nullptr;
    std::vector<usb::libusb_device*> devices_;
};

}  // namespace usbio
