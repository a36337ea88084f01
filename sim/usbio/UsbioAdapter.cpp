#include "sim/usbio/UsbioAdapter.h"

#include "sim/kq3/BissChainLine.h"

#include <stdexcept>

namespace sim::usbio {

namespace {

std::uint16_t maxPacketSize(usb::Speed speed) { return speed == usb::Speed::High ? 512 : 64; }

FirmwareTiming timingAt(usb::Speed speed) {
    FirmwareTiming timing;
    // The host polls once per USB frame: 125 us microframes at high speed, 1 ms at full.
    timing.requestInterval = speed == usb::Speed::High ? 125'000 : 1'000'000;
    return timing;
}

usb::DeviceDescription describe(const UsbioAdapterOptions& options) {
    usb::DeviceDescription d;
    d.vendorId = kAdapterVendorId;
    d.productId = kAdapterProductId;
    d.manufacturer = kAdapterManufacturer;
    d.product = kAdapterProduct;
    d.serial = options.serial;
    d.languages = options.languages;
    d.speed = options.speed;
    d.deviceAddress = options.deviceAddress;
    d.portNumber = options.portNumber;
    d.alternateSettings = 2;
    const std::uint16_t size = maxPacketSize(options.speed);
    d.endpoints = {{kOutEndpoint, size, 0, usb::EndpointType::Bulk}, {kInEndpoint, size, 0, usb::EndpointType::Bulk}};
    return d;
}

}  // namespace

// The adapter as the emulator's device model; runs on the emulator's thread.
class UsbioAdapter::Model : public usb::DeviceModel {
public:
    Model(UsbioAdapter& adapter, std::size_t packetSize) : adapter_(adapter), packetSize_(packetSize) {}

    void onOutPacket(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet, usb::DevicePort& port) override {
        const std::lock_guard<std::mutex> lock(adapter_.mutex_);
        if (endpoint == kOutEndpoint) {
            adapter_.firmware_->receive(packet, packet.size() < packetSize_);
        }
        drain(port);
    }

    void onInRequest(std::uint8_t endpoint, usb::DevicePort& port) override {
        const std::lock_guard<std::mutex> lock(adapter_.mutex_);
        if (endpoint == kInEndpoint) {
            adapter_.firmware_->inRequested();
            drain(port);
        }
    }

private:
    void drain(usb::DevicePort& port) {
        while (auto data = adapter_.firmware_->takeIn()) {
            port.queueIn(kInEndpoint, *data);
        }
    }

    UsbioAdapter& adapter_;
    const std::size_t packetSize_;
};

UsbioAdapter::UsbioAdapter(usb::UsbTestbed& testbed, UsbioAdapterOptions options)
    : testbed_(testbed), options_(std::move(options)) {
    plug();
}

UsbioAdapter::~UsbioAdapter() {
    usb_.reset();  // no model call after this
}

void UsbioAdapter::plug() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        chip_ = std::make_unique<sim::kq3::Kq3Chip>();
        if (chain_) {
            chip_->attachLine(std::make_shared<sim::kq3::BissChainLine>(chain_));
        }
        firmware_ = std::make_unique<UsbioFirmware>(*chip_, timingAt(options_.speed));
        firmware_->setMaxPacketSize(maxPacketSize(options_.speed));
        model_ = std::make_unique<Model>(*this, maxPacketSize(options_.speed));
    }
    usb_ = std::make_unique<usb::EmulatedUsbDevice>(testbed_, describe(options_), *model_);
}

void UsbioAdapter::attachSlaves(unsigned count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    chain_ = std::make_shared<biss_sim::SlaveChain>(count);
    chip_->attachLine(std::make_shared<sim::kq3::BissChainLine>(chain_));
}

void UsbioAdapter::detachSlaves() {
    const std::lock_guard<std::mutex> lock(mutex_);
    chip_->attachLine(nullptr);
    chain_.reset();
}

void UsbioAdapter::withSlaves(const std::function<void(biss_sim::SlaveChain&)>& change) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!chain_) {
        throw std::logic_error("no slaves attached");
    }
    change(*chain_);
}

void UsbioAdapter::withChip(const std::function<void(sim::kq3::Kq3Chip&)>& change) {
    const std::lock_guard<std::mutex> lock(mutex_);
    change(*chip_);
}

std::uint8_t UsbioAdapter::peek(std::uint8_t address) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return chip_->peek(address);
}

std::vector<Bytes> UsbioAdapter::requests() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firmware_->requests();
}

std::vector<Bytes> UsbioAdapter::replies() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firmware_->replies();
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> UsbioAdapter::registerWrites() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firmware_->registerWrites();
}

std::size_t UsbioAdapter::rejectedRequests() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firmware_->rejectedRequests();
}

std::size_t UsbioAdapter::streamBlocks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firmware_->streamBlocks();
}

bool UsbioAdapter::streaming() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firmware_->streaming();
}

void UsbioAdapter::clearLogs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->clearLogs();
}

void UsbioAdapter::dropReplies(unsigned count, unsigned after) {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->dropReplies(count, after);
}

void UsbioAdapter::echoOtherAddressFirst(std::uint8_t address) {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->echoOtherAddressFirst(address);
}

void UsbioAdapter::shortenNextReply(std::size_t bytes, unsigned after) {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->shortenNextReply(bytes, after);
}

void UsbioAdapter::loseStreamFrames(std::uint32_t first, std::uint32_t count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->loseStreamFrames(first, count);
}

void UsbioAdapter::flagStreamFrame(std::uint32_t frame, std::uint8_t status) {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->flagStreamFrame(frame, status);
}

void UsbioAdapter::setStreamCounterStart(std::uint32_t counter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    firmware_->setStreamCounterStart(counter);
}

void UsbioAdapter::unplug() { usb_->unplug(); }

void UsbioAdapter::replug() {
    usb_.reset();
    plug();
}

std::string UsbioAdapter::checkSettled(std::chrono::milliseconds wait) { return usb_->checkSettled(wait); }

}  // namespace sim::usbio
