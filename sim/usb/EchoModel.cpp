#include "sim/usb/EchoModel.h"

namespace sim::usb {

void EchoModel::onOutPacket(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet, DevicePort& port) {
    if (endpoint != outEndpoint_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(packet);
    }
    port.queueIn(inEndpoint_, packet);
}

std::vector<std::vector<std::uint8_t>> EchoModel::received() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

}  // namespace sim::usb
