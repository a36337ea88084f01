#pragma once
// A fixture with one emulated device beneath the real libusb and a usb::LibUsb on top.

#include "sim/usb/EchoModel.h"
#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "usb/LibUsb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace libusb_test {

constexpr std::uint8_t kOut = 0x01;
constexpr std::uint8_t kIn = 0x81;

// An adapter-like device: interface 0 with alternate settings 0 and 1, interrupt
// endpoints 0x01 and 0x81 of 64 bytes, on port 4 of bus 1 at address 2.
inline sim::usb::DeviceDescription standardDevice() {
    sim::usb::DeviceDescription description;
    description.vendorId = 0x1234;
    description.productId = 0x5678;
    description.deviceRelease = 0x0102;
    description.serial = "QZX0042";
    description.speed = sim::usb::Speed::Full;
    description.busNumber = 1;
    description.deviceAddress = 2;
    description.portNumber = 4;
    description.alternateSettings = 2;
    description.endpoints = {{kOut, 64, 1}, {kIn, 64, 1}};
    return description;
}

// Echoes OUT packets; when told to, leaves the bus once the host waits for IN data
// that is not there.
class EchoThenUnplugModel : public sim::usb::EchoModel {
public:
    void onInRequest(std::uint8_t /*endpoint*/, sim::usb::DevicePort& port) override {
        if (unplugWhenDrained.load()) {
            port.unplug();
        }
    }
    std::atomic<bool> unplugWhenDrained{false};
};

inline std::vector<std::uint8_t> pattern(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

class EmulatedDeviceTest : public ::testing::Test {
protected:
    explicit EmulatedDeviceTest(sim::usb::DeviceDescription description = standardDevice())
        : device(testbed, std::move(description), model) {}

    void TearDown() override {
        if (handle != nullptr) {
            lib->close(handle);
            handle = nullptr;
        }
        lib.reset();
        EXPECT_EQ(device.checkSettled(), "");
    }

    // The emulated device in this context's device list.
    usb::LibUsb::libusb_device* findDevice(usb::LibUsb& in, usb::LibUsb::libusb_device**& list) {
        const auto count = in.get_device_list(&list);
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            usb::LibUsb::libusb_device_descriptor descriptor{};
            if (in.get_device_descriptor(list[i], &descriptor) == 0 &&
                descriptor.idVendor == device.description().vendorId &&
                descriptor.idProduct == device.description().productId) {
                return list[i];
            }
        }
        return nullptr;
    }

    // Opens the device; with `claim`, also claims interface 0 in alternate setting 1.
    void open(bool claim = true) {
        usb::LibUsb::libusb_device** list = nullptr;
        usb::LibUsb::libusb_device* const found = findDevice(*lib, list);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(lib->open(found, &handle), 0);
        lib->free_device_list(list, 1);
        if (claim) {
            ASSERT_EQ(lib->claim_interface(handle, 0), 0);
            ASSERT_EQ(lib->set_interface_alt_setting(handle, 0, 1), 0);
        }
    }

    sim::usb::UsbTestbed testbed;
    EchoThenUnplugModel model;
    sim::usb::EmulatedUsbDevice device;
    std::unique_ptr<usb::LibUsb> lib = std::make_unique<usb::LibUsb>();
    usb::LibUsb::libusb_device_handle* handle = nullptr;
};

}  // namespace libusb_test
