#include "usb/LibUsbImp.h"

#include "foundation/DynamicLibraryException.h"

#include <utility>

namespace usb {

LibUsbImp::LibUsbImp(std::vector<std::string> paths, bool deferred) : paths_(std::move(paths)) {
    if (!deferred) {
        loadLib();
    }
}

LibUsbImp::~LibUsbImp() = default;

void LibUsbImp::loadLib() {
    const std::lock_guard<std::mutex> lock(loadMutex_);
    loadLibLocked();
}

void LibUsbImp::loadLibLocked() {
    // Reopening would unload the module under slots that are already resolved.
    if (module_.isOpen()) {
        return;
    }
    for (const std::string& path : paths_) {
        if (module_.open(path)) {
            return;
        }
    }
    throw dynamic_library::LibraryFileNotFoundException(paths_.empty() ? std::string{} : paths_.front());
}

void* LibUsbImp::loadDynamicLibSym(const platform::DynamicLibrary& module, const std::string& name) {
    void* const address = module.symbol(name.c_str());
    if (address == nullptr) {
        throw dynamic_library::UnableToLoadSymbolException(name);
    }
    return address;
}

void* LibUsbImp::resolveSymbol(const char* operation) {
    const std::lock_guard<std::mutex> lock(loadMutex_);
    loadLibLocked();
    return loadDynamicLibSym(module_, std::string("libusb_") + operation);
}

}  // namespace usb
