#pragma once
// The emulated sysfs and /dev tree beneath the real libusb, for one process at a time.
//
// umockdev redirects the process's view of /sys and /dev into a private tree; it only
// works in a process started with its preload library (LD_PRELOAD=libumockdev-preload.so.0,
// which CTest sets for the tests that need it). Devices are added with EmulatedUsbDevice
// and must be destroyed before their testbed; libusb contexts that have seen the
// testbed's devices must be closed before it, too.

#include <memory>

namespace sim::usb {

class UsbTestbed {
public:
    // Throws std::runtime_error when the process does not run under umockdev's preload.
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

private:
    friend class EmulatedUsbDevice;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim::usb
