/*
 * Opens a listed device, claims one interface of it and answers descriptor queries, reporting
 * failures as Status values. The calls build on each other: open supplies the handle and a share
 * of the library, setConfiguration needs both and records the endpoints, and teardown runs in
 * reverse, from pipes to interface to handle to library. State is stored only after the libusb
 * calls it depends on have succeeded, so a failed open or setConfiguration leaves the object as it
 * was.
 */
#include "usb/usbio/UsbioDevice.h"

#include "usb/usbio/UsbioPipe.h"

#include <algorithm>

namespace usbio {

namespace {

// Request type of a standard request to the device itself, with bit 7 set for data towards the
// host.
constexpr std::uint8_t kStandardDeviceIn = 0x80;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint16_t kStringDescriptorType = 3;
constexpr unsigned int kControlTimeoutMs = 1000;

// The configuration descriptor, released when done with.
class ConfigDescriptor {
public:
    ConfigDescriptor(usb::LibUsb& lib, usb::libusb_device* device, std::uint8_t index) : lib_(lib) {
        result_ = lib_.get_config_descriptor(device, index, &config_);
    }
    // The pointer is null when no descriptor was delivered, and then there is nothing to release.
    ~ConfigDescriptor() {
        if (config_ != nullptr) {
            lib_.free_config_descriptor(config_);
        }
    }
    // A copy would release the same descriptor twice.
    ConfigDescriptor(const ConfigDescriptor&) = delete;
    ConfigDescriptor& operator=(const ConfigDescriptor&) = delete;

    int result() const { return result_; }
    const usb::libusb_config_descriptor* get() const { return config_; }

private:
    usb::LibUsb& lib_;
    usb::libusb_config_descriptor* config_ = nullptr;
    int result_ = 0;
};

const usb::libusb_interface_descriptor* findSetting(const usb::libusb_config_descriptor& config,
                                                    const ConfigurationRequest& request) {
    // The index is a position in the interface array, not an interface number: with bNumInterfaces
    // 1 only index 0 passes.
    if (request.interfaceIndex >= config.bNumInterfaces) {
        return nullptr;
    }
    const usb::libusb_interface& interface = config.interface[request.interfaceIndex];
    const auto* const first = interface.altsetting;
    const auto* const last = interface.altsetting + interface.num_altsetting;
    const auto* const found = std::find_if(first, last, [&request](const usb::libusb_interface_descriptor& setting) {
        return setting.bAlternateSetting == request.alternateSetting;
    });
    return found == last ? nullptr : found;
}

}  // namespace

UsbioDevice::~UsbioDevice() { close(); }

Status UsbioDevice::open(std::uint32_t instance, const UsbioDeviceList& list) {
    if (isOpen()) {
        return kErrorAlreadyInUse;
    }
    // An empty or destroyed list counts 0, so this check also keeps its library pointer from being
    // used when there is none.
    if (instance >= list.count()) {
        return kErrorNotFound;
    }
    return guarded([&]() -> Status {
        usb::libusb_device_handle* handle = nullptr;
        const int result = list.lib_->open(list.devices_[instance], &handle);
        if (result != 0) {
            return statusFromLibUsb(result);
        }
        handle_ = handle;
        // Sharing the library keeps it loaded for this device even after the list is destroyed.
        lib_ = list.lib_;
        return kSuccess;
    });
}

void UsbioDevice::close() noexcept {
    if (!isOpen()) {
        return;
    }
    // Must come first, because releasing the interface needs the open handle. Its status is
    // dropped, as closing goes on regardless.
    unconfigure();
    try {
        lib_->close(handle_);
    } catch (...) {
        // The handle came from this library, so its close is there too.
    }
    handle_ = nullptr;
    // Dropped after the handle is closed, since that close goes through the library.
    lib_.reset();
}

Status UsbioDevice::getDeviceDescriptor(DeviceDescriptor& descriptor) const {
    if (!isOpen()) {
        return kErrorNotOpen;
    }
    return guarded([&]() {
        return statusFromLibUsb(lib_->get_device_descriptor(lib_->get_device(handle_), &descriptor));
    });
}

Status UsbioDevice::getStringDescriptor(std::uint8_t* buffer, std::uint32_t& length, std::uint8_t index,
                                        std::uint16_t languageId) {
    const std::uint32_t capacity = length;
    // Cleared before the checks, so every failure reports 0 bytes received.
    length = 0;
    if (!isOpen()) {
        return kErrorNotOpen;
    }
    // Two bytes are the least that hold the length and type header.
    if (buffer == nullptr || capacity < 2) {
        return kErrorInvalidParameter;
    }
    return guarded([&]() -> Status {
        // The request's length field has 16 bits; a plain cast would turn a capacity of 0x10000
        // into 0.
        const auto asked = static_cast<std::uint16_t>(std::min<std::uint32_t>(capacity, 0xFFFF));
        const int result = lib_->control_transfer(handle_, kStandardDeviceIn, kGetDescriptor,
                                                  static_cast<std::uint16_t>(kStringDescriptorType << 8 | index),
                                                  languageId, buffer, asked, kControlTimeoutMs);
        if (result < 0) {
            return statusFromLibUsb(result);
        }
        length = static_cast<std::uint32_t>(result);
        return kSuccess;
    });
}

bool UsbioDevice::isOperatingAtHighSpeed() const {
    if (!isOpen()) {
        return false;
    }
    try {
        return lib_->get_device_speed(lib_->get_device(handle_)) >= usb::LIBUSB_SPEED_HIGH;
    } catch (...) {
        return false;
    }
}

Status UsbioDevice::setConfiguration(const ConfigurationRequest& request) {
    if (!isOpen()) {
        return kErrorNotOpen;
    }
    if (isConfigured()) {
        // A configured device must be unconfigured first, or the claimed interface and its bound
        // pipes would be lost track of.
        return kErrorAlreadyInUse;
    }
    if (request.maximumTransferSize == 0) {
        return kErrorInvalidParameter;
    }
    return guarded([&]() -> Status {
        std::vector<EndpointInfo> endpoints;
        int interfaceNumber = 0;
        {
            // Lives only in this inner block; the interface number and endpoints are copied out
            // because the setting points into memory freed at its end.
            const ConfigDescriptor config(*lib_, lib_->get_device(handle_), request.configurationIndex);
            if (config.result() != 0) {
                return config.result() == usb::LIBUSB_ERROR_NOT_FOUND ? kErrorNotFound
                                                                      : statusFromLibUsb(config.result());
            }
            const usb::libusb_interface_descriptor* const setting = findSetting(*config.get(), request);
            if (setting == nullptr) {
                return kErrorNotFound;
            }
            // From here on libusb is addressed by the number the descriptor states, which can
            // differ from interfaceIndex.
            interfaceNumber = setting->bInterfaceNumber;
            for (std::uint8_t i = 0; i < setting->bNumEndpoints; ++i) {
                const usb::libusb_endpoint_descriptor& endpoint = setting->endpoint[i];
                endpoints.push_back({endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize});
            }
        }
        // A kernel driver bound to the interface is set aside for the claim; where the
        // platform cannot, the claim says so.
        lib_->set_auto_detach_kernel_driver(handle_, 1);
        const int claimed = lib_->claim_interface(handle_, interfaceNumber);
        if (claimed != 0) {
            return statusFromLibUsb(claimed);
        }
        const int selected = lib_->set_interface_alt_setting(handle_, interfaceNumber, request.alternateSetting);
        if (selected != 0) {
            // Undoes the claim, so that a refused alternate setting does not leave the interface
            // held while isConfigured() is false.
            lib_->release_interface(handle_, interfaceNumber);
            return statusFromLibUsb(selected);
        }
        configuration_ = request;
        interfaceNumber_ = interfaceNumber;
        endpoints_ = std::move(endpoints);
        return kSuccess;
    });
}

Status UsbioDevice::unconfigure() {
    if (!isOpen()) {
        return kErrorNotOpen;
    }
    if (!isConfigured()) {
        return kSuccess;
    }
    // Pipes go first, while the interface their endpoints belong to is still claimed.
    unbindPipes();
    // Cleared before the release, so the device counts as unconfigured whatever the release
    // returns.
    configuration_.reset();
    endpoints_.clear();
    return guarded([&]() {
        const int result = lib_->release_interface(handle_, interfaceNumber_);
        // A device that left the bus has nothing left to release.
        return result == usb::LIBUSB_ERROR_NO_DEVICE ? kSuccess : statusFromLibUsb(result);
    });
}

void UsbioDevice::unbindPipes() noexcept {
    // Each unbind takes its pipe off the list.
    while (!pipes_.empty()) {
        // The last element is looked up anew each round because the list shrinks; an unbind that
        // left its pipe listed would loop forever.
        pipes_.back()->unbind();
    }
}

std::string stringDescriptorText(const std::uint8_t* descriptor, std::uint32_t length) {
    if (descriptor == nullptr || length < 2 || descriptor[1] != kStringDescriptorType) {
        return {};
    }
    // Trusts neither length alone: the smaller of the bytes received and the descriptor's own
    // length byte ends the text.
    const std::uint32_t end = std::min<std::uint32_t>(length, descriptor[0]);
    std::string text;
    // Starts after the header and takes whole units only. With end 5, the unit at 2 and 3 is read
    // and the lone byte at 4 dropped.
    for (std::uint32_t i = 2; i + 1 < end; i += 2) {
        // Low byte first: 0x42 0x00 gives 0x0042, 'B', while 0xFC 0x00 gives 0x00FC and becomes
        // '?'.
        const unsigned unit = descriptor[i] | (descriptor[i + 1] << 8);
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

}  // namespace usbio
