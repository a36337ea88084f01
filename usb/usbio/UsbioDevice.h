#pragma once
// One USB device opened through the driver: descriptors, speed, configuration. Pipes
// (UsbioPipe) bind to the endpoints of its configured interface.
//
// Typical use:
//     UsbioDeviceList list;  list.create(kBissAdapterClass);
//     UsbioDevice device;    device.open(0, list);
//     device.setConfiguration({});          // index 0, interface 0, alternate setting 1
//     UsbioPipe in;          in.bind(device, 0x81);
//     ... in.read(...) ...;  device.close();  // unbinds the pipes, unconfigures, closes
// Not thread-safe: one thread uses a device and its pipes at a time.

#include "usb/LibUsb.h"
#include "usb/usbio/UsbioDeviceList.h"
#include "usb/usbio/UsbioStatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbio {

class UsbioPipe;

using DeviceDescriptor = usb::libusb_device_descriptor;

// The configuration a device is set to: one interface in one alternate setting.
struct ConfigurationRequest {
    std::uint8_t configurationIndex = 0;
    std::uint8_t interfaceIndex = 0;
    std::uint8_t alternateSetting = 1;
    std::uint32_t maximumTransferSize = 0x8000;  // longest single pipe transfer accepted
};

// An endpoint of the configured alternate setting.
struct EndpointInfo {
    std::uint8_t address;
    std::uint8_t attributes;  // transfer type in bits 0..1
    std::uint16_t maxPacketSize;
};

// The language the adapter's strings are asked in.
constexpr std::uint16_t kLanguageGerman = 0x0407;
// Longest string descriptor asked for: 2 header bytes and up to 257 UTF-16 units.
constexpr std::uint32_t kMaxStringDescriptorLength = 516;

class UsbioDevice {
public:
    UsbioDevice() = default;
    ~UsbioDevice();
    UsbioDevice(const UsbioDevice&) = delete;
    UsbioDevice& operator=(const UsbioDevice&) = delete;

    // Opens device `instance` of the list; kErrorNotFound past its end.
    Status open(std::uint32_t instance, const UsbioDeviceList& list);
    // Unbinds every pipe, unconfigures and closes; harmless when not open.
    void close() noexcept;
    bool isOpen() const { return handle_ != nullptr; }

    Status getDeviceDescriptor(DeviceDescriptor& descriptor) const;
    // String descriptor `index` in `languageId`, as the device sends it (length byte,
    // type 3, UTF-16LE text). `length`: the buffer's size in, the bytes received out.
    Status getStringDescriptor(std::uint8_t* buffer, std::uint32_t& length, std::uint8_t index,
                               std::uint16_t languageId);
    // True at high speed or faster; false when not open.
    bool isOperatingAtHighSpeed() const;

    // Claims the request's interface and selects its alternate setting.
    Status setConfiguration(const ConfigurationRequest& request);
    // Unbinds every pipe and releases the interface.
    Status unconfigure();
    bool isConfigured() const { return configuration_.has_value(); }
    const std::optional<ConfigurationRequest>& configuration() const { return configuration_; }
    const std::vector<EndpointInfo>& endpoints() const { return endpoints_; }

private:
    friend class UsbioPipe;

    void unbindPipes() noexcept;

    std::shared_ptr<usb::LibUsb> lib_;
    usb::libusb_device_handle* handle_ = nullptr;
    std::optional<ConfigurationRequest> configuration_;
    int interfaceNumber_ = 0;
    std::vector<EndpointInfo> endpoints_;
    std::vector<UsbioPipe*> pipes_;  // bound pipes, which unbind themselves on destruction
};

// The text of a string descriptor: UTF-16 units below 0x80 as they are, others as '?';
// empty when the bytes are no string descriptor.
std::string stringDescriptorText(const std::uint8_t* descriptor, std::uint32_t length);

}  // namespace usbio
