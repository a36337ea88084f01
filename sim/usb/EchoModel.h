#pragma once
// A tiny device model: every OUT packet comes back unchanged as an IN packet.

#include "sim/usb/UsbDeviceModel.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace sim::usb {

class EchoModel : public DeviceModel {
public:
    EchoModel(std::uint8_t outEndpoint = 0x01, std::uint8_t inEndpoint = 0x81)
        : outEndpoint_(outEndpoint), inEndpoint_(inEndpoint) {}

    void onOutPacket(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet, DevicePort& port) override;

    // Every OUT packet seen so far on the echoed endpoint, in order.
    std::vector<std::vector<std::uint8_t>> received() const;

private:
    const std::uint8_t outEndpoint_;
    const std::uint8_t inEndpoint_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> received_;
};

}  // namespace sim::usb
