// What the USB device emulator offers the USBIO layer beneath libusb: bulk endpoints and
// strings in the languages the device lists.

#include "sim/usb/EchoModel.h"
#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "usb/LibUsb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(EmulatedBulkDevice, BulkEndpointsTakeBulkTransfersOnlyAndStringsGoByLanguage) {
    sim::usb::UsbTestbed testbed;
    sim::usb::EchoModel echo(0x02, 0x81);
    sim::usb::DeviceDescription description;
    description.serial = "S1";
    description.languages = {0x0407, 0x040C};
    description.endpoints = {{0x02, 64, 0, sim::usb::EndpointType::Bulk}, {0x81, 64, 0, sim::usb::EndpointType::Bulk}};
    sim::usb::EmulatedUsbDevice device(testbed, description, echo);
    {
        usb::LibUsb lib;
        usb::libusb_device** list = nullptr;
        ASSERT_EQ(lib.get_device_list(&list), 1);
        usb::libusb_device_handle* handle = nullptr;
        ASSERT_EQ(lib.open(list[0], &handle), 0);
        lib.free_device_list(list, 1);
        ASSERT_EQ(lib.claim_interface(handle, 0), 0);

        unsigned char data[64] = {1, 2, 3};
        int moved = 0;
        // usbfs refuses the submission (EINVAL), which libusb reports as an I/O error.
        EXPECT_EQ(lib.interrupt_transfer(handle, 0x02, data, 3, &moved, 100), usb::LIBUSB_ERROR_IO);
        EXPECT_TRUE(echo.received().empty());
        EXPECT_EQ(lib.bulk_transfer(handle, 0x02, data, 3, &moved, 100), 0);
        EXPECT_EQ(lib.bulk_transfer(handle, 0x81, data, 64, &moved, 100), 0);
        EXPECT_EQ(moved, 3);

        unsigned char text[64] = {};
        ASSERT_EQ(lib.control_transfer(handle, 0x80, 6, 0x0300, 0, text, sizeof text, 100), 6);
        EXPECT_EQ(std::vector<unsigned char>(text, text + 6), (std::vector<unsigned char>{6, 3, 0x07, 0x04, 0x0C, 0x04}));
        EXPECT_EQ(lib.control_transfer(handle, 0x80, 6, 0x0303, 0x040C, text, sizeof text, 100), 6);
        EXPECT_EQ(lib.control_transfer(handle, 0x80, 6, 0x0303, 0x0409, text, sizeof text, 100), usb::LIBUSB_ERROR_PIPE);

        usb::libusb_config_descriptor* config = nullptr;
        ASSERT_EQ(lib.get_config_descriptor(lib.get_device(handle), 0, &config), 0);
        EXPECT_EQ(config->interface[0].altsetting[0].endpoint[0].bmAttributes, 0x02);
        EXPECT_EQ(config->interface[0].altsetting[0].endpoint[0].bInterval, 0);
        lib.free_config_descriptor(config);

        lib.release_interface(handle, 0);
        lib.close(handle);
    }
    EXPECT_EQ(device.checkSettled(), "");
}

}  // namespace
