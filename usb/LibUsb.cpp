#include "usb/LibUsb.h"

#include "foundation/DynamicLibraryPaths.h"
#include "usb/AsyncTransfer.h"

#include <stdexcept>

namespace usb {

// Deliberately never deleted: libusb stays loaded until the process ends, whatever
// order other static objects are destroyed in.
LibUsbImp* const LibUsb::libUSBImp = new LibUsbImp(LibUsb::getSharedLibraryPaths(), true);

LibUsb::LibUsb() : LibUsb(*libUSBImp) {}

LibUsb::LibUsb(LibUsbImp& imp) : imp_(&imp) {
    if (imp_->init(&context_) < 0) {
        throw std::runtime_error("libusb_init error");
    }
}

LibUsb::~LibUsb() {
    try {
        imp_->exit(context_);
    } catch (...) {
        // A library that offers libusb_init without libusb_exit leaves nothing to release.
    }
}

std::vector<std::string> LibUsb::getSharedLibraryPaths() {
    return getSharedLibraryPaths(dynamic_library::defaultLibraryDirectoryPaths());
}

std::vector<std::string> LibUsb::getSharedLibraryPaths(const std::vector<std::string>& directories) {
    std::vector<std::string> paths;
    paths.reserve(directories.size() * DEFAULT_DYN_LIB_PATH.size());
    for (const std::string& directory : directories) {
        for (const std::string_view name : DEFAULT_DYN_LIB_PATH) {
            paths.push_back(dynamic_library::joinLibraryPath(directory, std::string(name)));
        }
    }
    return paths;
}

int LibUsb::async_multi_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                           std::vector<unsigned char>& out, unsigned int chunk, unsigned int count,
                                           unsigned int timeoutMs) {
    return imp_->async_multi_interrupt_transfer(context_, handle, endpoint, out, chunk, count, timeoutMs);
}

unsigned int LibUsb::startAsyncInterruptTransfer(libusb_device_handle* handle, unsigned char endpoint,
                                                 unsigned char* buffer, unsigned int length, unsigned int chunk,
                                                 double timeout, std::function<void()>& callback) {
    return imp_->startAsyncInterruptTransfer(context_, handle, endpoint, buffer, length, chunk, timeout, callback)
        ->received.load();
}

}  // namespace usb
