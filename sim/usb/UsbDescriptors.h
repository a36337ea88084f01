#pragma once
// The binary descriptors of an emulated device, as the device sends them.

#include "sim/usb/EmulatedUsbDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::usb {

// Descriptor type codes, as in a GET_DESCRIPTOR request and in each descriptor's second byte.
constexpr std::uint8_t kDeviceDescriptorType = 1;
constexpr std::uint8_t kConfigurationDescriptorType = 2;
constexpr std::uint8_t kStringDescriptorType = 3;

std::vector<std::uint8_t> deviceDescriptor(const DeviceDescription& description);
// Configuration 1 with all alternate settings of interface 0 and their endpoints.
std::vector<std::uint8_t> configurationDescriptor(const DeviceDescription& description);
// String 0 lists the description's languages; 1, 2 and 3 are manufacturer, product and
// serial number, the same text in each listed language and none in another.
std::optional<std::vector<std::uint8_t>> stringDescriptor(const DeviceDescription& description, std::uint8_t index,
                                                          std::uint16_t language);
// The sysfs "speed" text of a speed, in Mbit/s.
std::string sysfsSpeed(Speed speed);
// The speed code the kernel reports for USBDEVFS_GET_SPEED.
int kernelSpeedCode(Speed speed);

}  // namespace sim::usb
