#include "sim/usb/UsbDescriptors.h"

#include <algorithm>

namespace sim::usb {

namespace {

constexpr std::uint8_t kInterfaceType = 4;
constexpr std::uint8_t kEndpointType = 5;
constexpr std::uint8_t kVendorClass = 0xFF;

std::uint8_t endpointAttributes(EndpointType type) { return type == EndpointType::Bulk ? 0x02 : 0x03; }

struct SpeedEntry {
    Speed speed;
    const char* sysfs;
    int kernelCode;
    std::uint16_t bcdUsb;
    std::uint8_t maxPacketSize0;
};
constexpr SpeedEntry kSpeeds[] = {
    {Speed::Low, "1.5", 1, 0x0200, 8},
    {Speed::Full, "12", 2, 0x0200, 64},
    {Speed::High, "480", 3, 0x0200, 64},
    {Speed::Super, "5000", 5, 0x0300, 9},
};

const SpeedEntry& speedEntry(Speed speed) {
    return *std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                         [speed](const SpeedEntry& entry) { return entry.speed == speed; });
}

void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

std::vector<std::uint8_t> utf16String(const std::string& text) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), kStringDescriptorType};
    for (const char c : text) {
        appendWord(bytes, static_cast<std::uint8_t>(c));
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> deviceDescriptor(const DeviceDescription& description) {
    const SpeedEntry& speed = speedEntry(description.speed);
    std::vector<std::uint8_t> bytes{18, kDeviceDescriptorType};
    appendWord(bytes, speed.bcdUsb);
    bytes.insert(bytes.end(), {0, 0, 0, speed.maxPacketSize0});
    appendWord(bytes, description.vendorId);
    appendWord(bytes, description.productId);
    appendWord(bytes, description.deviceRelease);
    bytes.insert(bytes.end(), {1, 2, static_cast<std::uint8_t>(description.serial.empty() ? 0 : 3), 1});
    return bytes;
}

std::vector<std::uint8_t> configurationDescriptor(const DeviceDescription& description) {
    std::vector<std::uint8_t> bytes{9, kConfigurationDescriptorType, 0, 0, 1, 1, 0, 0x80, 50};
    for (std::uint8_t setting = 0; setting < description.alternateSettings; ++setting) {
        bytes.insert(bytes.end(), {9, kInterfaceType, 0, setting, static_cast<std::uint8_t>(description.endpoints.size()),
                                   kVendorClass, 0, 0, 0});
        for (const Endpoint& endpoint : description.endpoints) {
            bytes.insert(bytes.end(), {7, kEndpointType, endpoint.address, endpointAttributes(endpoint.type)});
            appendWord(bytes, endpoint.maxPacketSize);
            bytes.push_back(endpoint.interval);
        }
    }
    const auto total = static_cast<std::uint16_t>(bytes.size());
    bytes[2] = static_cast<std::uint8_t>(total & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(total >> 8);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> stringDescriptor(const DeviceDescription& description, std::uint8_t index,
                                                          std::uint16_t language) {
    if (index == 0) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * description.languages.size()),
                                        kStringDescriptorType};
        for (const std::uint16_t listed : description.languages) {
            appendWord(bytes, listed);
        }
        return bytes;
    }
    const auto& languages = description.languages;
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
        return std::nullopt;
    }
    switch (index) {
    case 1:
        return utf16String(description.manufacturer);
    case 2:
        return utf16String(description.product);
    case 3:
        if (!description.serial.empty()) {
            return utf16String(description.serial);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string sysfsSpeed(Speed speed) { return speedEntry(speed).sysfs; }

int kernelSpeedCode(Speed speed) { return speedEntry(speed).kernelCode; }

}  // namespace sim::usb
