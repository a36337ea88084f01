/*
 * Filters the attached devices by vendor and product id. The kept pointers belong to the full
 * array, so both go together, before the library reference.
 */
#include "usb/usbio/UsbioDeviceList.h"

namespace usbio {

UsbioDeviceList::~UsbioDeviceList() { destroy(); }

Status UsbioDeviceList::create(DeviceClass deviceClass) {
    destroy();
    return guarded([&]() -> Status {
        if (!lib_) {
            lib_ = std::make_shared<usb::LibUsb>();
        }
        const std::ptrdiff_t found = lib_->get_device_list(&all_);
        if (found < 0) {
            all_ = nullptr;
            return statusFromLibUsb(static_cast<int>(found));
        }
        for (std::ptrdiff_t i = 0; i < found; ++i) {
            usb::libusb_device_descriptor descriptor{};
            // A device whose descriptor cannot be read is skipped without failing the list.
            if (lib_->get_device_descriptor(all_[i], &descriptor) == 0 && descriptor.idVendor == deviceClass.vendorId &&
                descriptor.idProduct == deviceClass.productId) {
                devices_.push_back(all_[i]);
            }
        }
        return kSuccess;
    });
}

void UsbioDeviceList::destroy() noexcept {
    devices_.clear();
    if (all_ != nullptr) {
        try {
            // The 1 also drops the list's reference on each device; an opened handle holds its
            // own.
            lib_->free_device_list(all_, 1);
        } catch (...) {
            // The list came from this library, so its release is there too.
        }
        all_ = nullptr;
    }
    lib_.reset();
}

}  // namespace usbio
