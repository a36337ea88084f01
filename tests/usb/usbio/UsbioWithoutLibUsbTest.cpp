// The layer over a libusb that refuses every context: the driver's code, never an exception.

#include "usb/usbio/UsbioDevice.h"
#include "usb/usbio/UsbioDeviceList.h"

#include <gtest/gtest.h>

namespace {

TEST(UsbioRefusingLibUsb, TheDeviceListReportsTheDriverMissing) {
    usbio::UsbioDeviceList list;
    EXPECT_EQ(list.create(usbio::kBissAdapterClass), usbio::kErrorDriverMissing);
    EXPECT_EQ(list.count(), 0u);
    usbio::UsbioDevice device;
    EXPECT_EQ(device.open(0, list), usbio::kErrorNotFound);
    EXPECT_FALSE(device.isOpen());
    usbio::DeviceDescriptor descriptor{};
    EXPECT_EQ(device.getDeviceDescriptor(descriptor), usbio::kErrorNotOpen);
    EXPECT_EQ(device.setConfiguration({}), usbio::kErrorNotOpen);
}

}  // namespace
