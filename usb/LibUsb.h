#pragma once
// One user's libusb context and forwarders to the process-wide libusb binding.

#include "usb/LibUsbImp.h"
#include "usb/LibUsbTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace usb {

class LibUsb {
public:
    using libusb_device = ::usb::libusb_device;
    using libusb_device_handle = ::usb::libusb_device_handle;
    using libusb_device_descriptor = ::usb::libusb_device_descriptor;
    using libusb_config_descriptor = ::usb::libusb_config_descriptor;
    using libusb_error = ::usb::libusb_error;

    // File names looked for in each library folder, in this order.
    static constexpr std::array<std::string_view, 2> DEFAULT_DYN_LIB_PATH{"libusb-1.0.so.0", "libusb-1.0.so"};
    // Created when this library is loaded, loading libusb only on first use; never
    // deleted, so that libusb stays loaded until the process ends.
    static LibUsbImp* const libUSBImp;

    // Creates this object's context; "libusb_init error" when libusb refuses one, and the
    // loading failures of the binding when libusb cannot be loaded.
    LibUsb();
    // The same over another binding object (tests bind a library file of their own).
    explicit LibUsb(LibUsbImp& imp);
    ~LibUsb();
    LibUsb(const LibUsb&) = delete;
    LibUsb& operator=(const LibUsb&) = delete;

    // Every name of DEFAULT_DYN_LIB_PATH in every folder of
    // dynamic_library::defaultLibraryDirectoryPaths(), folder by folder.
    static std::vector<std::string> getSharedLibraryPaths();
    static std::vector<std::string> getSharedLibraryPaths(const std::vector<std::string>& directories);

    // This object's context, for calls straight to the binding object.
    libusb_context* context() const { return context_; }
    LibUsbImp& imp() const { return *imp_; }

    const libusb_version* get_version() { return imp_->get_version(); }
    const char* strerror(libusb_error errcode) { return imp_->strerror(errcode); }
    std::ptrdiff_t get_device_list(libusb_device*** list) { return imp_->get_device_list(context_, list); }
    void free_device_list(libusb_device** list, int unrefDevices) { imp_->free_device_list(list, unrefDevices); }
    int get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
        return imp_->get_device_descriptor(dev, desc);
    }
    int get_config_descriptor(libusb_device* dev, unsigned char index, libusb_config_descriptor** config) {
        return imp_->get_config_descriptor(dev, index, config);
    }
    void free_config_descriptor(libusb_config_descriptor* config) { imp_->free_config_descriptor(config); }
    std::uint8_t get_bus_number(libusb_device* dev) { return imp_->get_bus_number(dev); }
    int get_port_numbers(libusb_device* dev, unsigned char* ports, int portsLength) {
        return imp_->get_port_numbers(dev, ports, portsLength);
    }
    std::uint8_t get_device_address(libusb_device* dev) { return imp_->get_device_address(dev); }
    int get_device_speed(libusb_device* dev) { return imp_->get_device_speed(dev); }
    int open(libusb_device* dev, libusb_device_handle** handle) { return imp_->open(dev, handle); }
    void close(libusb_device_handle* handle) { imp_->close(handle); }
    libusb_device* get_device(libusb_device_handle* handle) { return imp_->get_device(handle); }
    int claim_interface(libusb_device_handle* handle, int interfaceNumber) {
        return imp_->claim_interface(handle, interfaceNumber);
    }
    int release_interface(libusb_device_handle* handle, int interfaceNumber) {
        return imp_->release_interface(handle, interfaceNumber);
    }
    libusb_device_handle* open_device_with_vid_pid(unsigned short vendorId, unsigned short productId) {
        return imp_->open_device_with_vid_pid(context_, vendorId, productId);
    }
    int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting) {
        return imp_->set_interface_alt_setting(handle, interfaceNumber, alternateSetting);
    }
    int reset_device(libusb_device_handle* handle) { return imp_->reset_device(handle); }
    int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
        return imp_->set_auto_detach_kernel_driver(handle, enable);
    }
    int control_transfer(libusb_device_handle* handle, unsigned char requestType, unsigned char request,
                         unsigned short value, unsigned short index, unsigned char* data, unsigned short length,
                         unsigned int timeout) {
        return imp_->control_transfer(handle, requestType, request, value, index, data, length, timeout);
    }
    int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                      int* transferred, unsigned int timeout) {
        return imp_->bulk_transfer(handle, endpoint, data, length, transferred, timeout);
    }
    int interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                           int* transferred, unsigned int timeout) {
        return imp_->interrupt_transfer(handle, endpoint, data, length, transferred, timeout);
    }
    int get_string_descriptor_ascii(libusb_device_handle* handle, unsigned char index, unsigned char* data,
                                    int length) {
        return imp_->get_string_descriptor_ascii(handle, index, data, length);
    }

    // Collects `count` transfers of `chunk` bytes (1..512) into `out`, which must hold
    // count x chunk bytes; returns 0 or the libusb error that ended the collection. A
    // transfer that times out is submitted again; with a time-out above 0 the whole
    // collection ends after (count + 1) x timeoutMs + 100 ms with LIBUSB_ERROR_TIMEOUT.
    int async_multi_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                       std::vector<unsigned char>& out, unsigned int chunk, unsigned int count,
                                       unsigned int timeoutMs);
    // Fills `buffer` (`length` bytes) from transfers of `chunk` bytes (1..512, at most
    // `length`), calling `callback` after each; returns the number of bytes received.
    unsigned int startAsyncInterruptTransfer(libusb_device_handle* handle, unsigned char endpoint,
                                             unsigned char* buffer, unsigned int length, unsigned int chunk,
                                             double timeout, std::function<void()>& callback);

private:
    LibUsbImp* imp_;
    libusb_context* context_ = nullptr;
};

}  // namespace usb
