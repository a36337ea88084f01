#pragma once
// The umockdev object behind a UsbTestbed; only the emulator's own sources see it.

#include "sim/usb/UsbTestbed.h"

#include <umockdev.h>

namespace sim::usb {

struct UsbTestbed::Impl {
    UMockdevTestbed* testbed = nullptr;
};

}  // namespace sim::usb
