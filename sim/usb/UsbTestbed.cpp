#include "sim/usb/UsbTestbed.h"

#include "sim/usb/UmockdevTestbed.h"

#include <stdexcept>

namespace sim::usb {

UsbTestbed::UsbTestbed() : impl_(std::make_unique<Impl>()) {
    impl_->testbed = umockdev_testbed_new();
    // Asked only now: umockdev keeps its first answer, and the testbed sets what it checks.
    if (!umockdev_in_mock_environment()) {
        g_object_unref(impl_->testbed);
        throw std::runtime_error(
            "The USB device emulator needs umockdev's preload: run with LD_PRELOAD=libumockdev-preload.so.0");
    }
}

UsbTestbed::~UsbTestbed() { g_object_unref(impl_->testbed); }

}  // namespace sim::usb
