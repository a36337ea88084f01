#pragma once
// The process-wide binding of libusb-1.0: owns the loaded library and one slot per
// libusb function, each resolved by name on its first use and kept from then on.

#include "platform/DynamicLibrary.h"
#include "usb/LibUsbTypes.h"

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usb {

class LibUsbImp {
public:
    // The record shared by one startAsyncInterruptTransfer call, its libusb callback
    // and its threads; defined in usb/AsyncTransfer.h.
    struct async_interrupt_transfer_data;

    // Stores the candidate files; loads the first that opens now, or on first use when
    // `deferred` is set.
    LibUsbImp(std::vector<std::string> paths, bool deferred);
    ~LibUsbImp();
    LibUsbImp(const LibUsbImp&) = delete;
    LibUsbImp& operator=(const LibUsbImp&) = delete;

    // Throws dynamic_library::LibraryFileNotFoundException naming the first candidate
    // when none of them loads.
    void loadLib();
    // Throws dynamic_library::UnableToLoadSymbolException naming `name` when missing.
    static void* loadDynamicLibSym(const platform::DynamicLibrary& module, const std::string& name);

    const std::vector<std::string>& candidatePaths() const { return paths_; }

    // One operation per libusb function, named without the libusb_ prefix; arguments
    // and results pass through unchanged.
    int init(libusb_context** ctx) { return invoke(init_, ctx); }
    void exit(libusb_context* ctx) { invoke(exit_, ctx); }
    const libusb_version* get_version() { return invoke(get_version_); }
    const char* strerror(int errcode) { return invoke(strerror_, errcode); }
    std::ptrdiff_t get_device_list(libusb_context* ctx, libusb_device*** list) {
        return invoke(get_device_list_, ctx, list);
    }
    void free_device_list(libusb_device** list, int unrefDevices) {
        invoke(free_device_list_, list, unrefDevices);
    }
    int get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
        return invoke(get_device_descriptor_, dev, desc);
    }
    int get_config_descriptor(libusb_device* dev, std::uint8_t index, libusb_config_descriptor** config) {
        return invoke(get_config_descriptor_, dev, index, config);
    }
    void free_config_descriptor(libusb_config_descriptor* config) { invoke(free_config_descriptor_, config); }
    std::uint8_t get_bus_number(libusb_device* dev) { return invoke(get_bus_number_, dev); }
    int get_port_numbers(libusb_device* dev, std::uint8_t* ports, int portsLength) {
        return invoke(get_port_numbers_, dev, ports, portsLength);
    }
    std::uint8_t get_device_address(libusb_device* dev) { return invoke(get_device_address_, dev); }
    int get_device_speed(libusb_device* dev) { return invoke(get_device_speed_, dev); }
    int open(libusb_device* dev, libusb_device_handle** handle) { return invoke(open_, dev, handle); }
    void close(libusb_device_handle* handle) { invoke(close_, handle); }
    libusb_device* get_device(libusb_device_handle* handle) { return invoke(get_device_, handle); }
    int claim_interface(libusb_device_handle* handle, int interfaceNumber) {
        return invoke(claim_interface_, handle, interfaceNumber);
    }
    int release_interface(libusb_device_handle* handle, int interfaceNumber) {
        return invoke(release_interface_, handle, interfaceNumber);
    }
    libusb_device_handle* open_device_with_vid_pid(libusb_context* ctx, std::uint16_t vendorId,
                                                   std::uint16_t productId) {
        return invoke(open_device_with_vid_pid_, ctx, vendorId, productId);
    }
    int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting) {
        return invoke(set_interface_alt_setting_, handle, interfaceNumber, alternateSetting);
    }
    int reset_device(libusb_device_handle* handle) { return invoke(reset_device_, handle); }
    int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
        return invoke(set_auto_detach_kernel_driver_, handle, enable);
    }
    int control_transfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, unsigned char* data, std::uint16_t length,
                         unsigned int timeout) {
        return invoke(control_transfer_, handle, requestType, request, value, index, data, length, timeout);
    }
    int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                      int* transferred, unsigned int timeout) {
        return invoke(bulk_transfer_, handle, endpoint, data, length, transferred, timeout);
    }
    int interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                           int* transferred, unsigned int timeout) {
        return invoke(interrupt_transfer_, handle, endpoint, data, length, transferred, timeout);
    }
    int get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index, unsigned char* data,
                                    int length) {
        return invoke(get_string_descriptor_ascii_, handle, index, data, length);
    }
    libusb_transfer* alloc_transfer(int isoPackets) { return invoke(alloc_transfer_, isoPackets); }
    void free_transfer(libusb_transfer* transfer) { invoke(free_transfer_, transfer); }
    int submit_transfer(libusb_transfer* transfer) { return invoke(submit_transfer_, transfer); }
    int try_lock_events(libusb_context* ctx) { return invoke(try_lock_events_, ctx); }
    void lock_events(libusb_context* ctx) { invoke(lock_events_, ctx); }
    void unlock_events(libusb_context* ctx) { invoke(unlock_events_, ctx); }
    int event_handling_ok(libusb_context* ctx) { return invoke(event_handling_ok_, ctx); }
    int event_handler_active(libusb_context* ctx) { return invoke(event_handler_active_, ctx); }
    void interrupt_event_handler(libusb_context* ctx) { invoke(interrupt_event_handler_, ctx); }
    void lock_event_waiters(libusb_context* ctx) { invoke(lock_event_waiters_, ctx); }
    void unlock_event_waiters(libusb_context* ctx) { invoke(unlock_event_waiters_, ctx); }
    int wait_for_event(libusb_context* ctx, timeval* tv) { return invoke(wait_for_event_, ctx, tv); }
    int handle_events_timeout(libusb_context* ctx, timeval* tv) { return invoke(handle_events_timeout_, ctx, tv); }
    int handle_events_timeout_completed(libusb_context* ctx, timeval* tv, int* completed) {
        return invoke(handle_events_timeout_completed_, ctx, tv, completed);
    }
    int handle_events(libusb_context* ctx) { return invoke(handle_events_, ctx); }
    int handle_events_completed(libusb_context* ctx, int* completed) {
        return invoke(handle_events_completed_, ctx, completed);
    }
    int handle_events_locked(libusb_context* ctx, timeval* tv) { return invoke(handle_events_locked_, ctx, tv); }
    int pollfds_handle_timeouts(libusb_context* ctx) { return invoke(pollfds_handle_timeouts_, ctx); }
    int get_next_timeout(libusb_context* ctx, timeval* tv) { return invoke(get_next_timeout_, ctx, tv); }
    unsigned char* dev_mem_alloc(libusb_device_handle* handle, std::size_t length) {
        return invoke(dev_mem_alloc_, handle, length);
    }
    int dev_mem_free(libusb_device_handle* handle, unsigned char* buffer, std::size_t length) {
        return invoke(dev_mem_free_, handle, buffer, length);
    }
    // Needed to end an outstanding asynchronous transfer safely before it is freed.
    int cancel_transfer(libusb_transfer* transfer) { return invoke(cancel_transfer_, transfer); }

    // Fills `buffer` from a chain of interrupt transfers of `chunk` bytes under a
    // watchdog; blocks until the chain ends (see usb/AsyncTransfer.h).
    std::unique_ptr<async_interrupt_transfer_data> startAsyncInterruptTransfer(
        libusb_context* ctx, libusb_device_handle* handle, unsigned char endpoint, unsigned char* buffer,
        unsigned int length, unsigned int chunk, double timeout, std::function<void()>& callback);
    // Collects `count` interrupt transfers of `chunk` bytes into `out`; 0 or a libusb error.
    int async_multi_interrupt_transfer(libusb_context* ctx, libusb_device_handle* handle, unsigned char endpoint,
                                       std::vector<unsigned char>& out, unsigned int chunk, unsigned int count,
                                       unsigned int timeoutMs);

private:
    template <typename Function>
    struct Slot {
        const char* operation;  // the libusb name without its libusb_ prefix
        std::atomic<Function*> address{nullptr};
    };

    template <typename Result, typename... Parameters, typename... Args>
    Result invoke(Slot<Result(Parameters...)>& slot, Args... args) {
        return resolved(slot)(args...);
    }

    template <typename Function>
    Function* resolved(Slot<Function>& slot) {
        Function* address = slot.address.load(std::memory_order_acquire);
        if (address == nullptr) {
            address = reinterpret_cast<Function*>(resolveSymbol(slot.operation));
            slot.address.store(address, std::memory_order_release);
        }
        return address;
    }

    // Loads the library if needed and looks "libusb_" + operation up.
    void* resolveSymbol(const char* operation);
    void loadLibLocked();
    // The asynchronous transfers resolve everything their threads call before any
    // thread starts, so that no lookup can fail on an event thread.
    void resolveAsyncFunctions();

    Slot<int(libusb_context**)> init_{"init"};
    Slot<void(libusb_context*)> exit_{"exit"};
    Slot<const libusb_version*()> get_version_{"get_version"};
    Slot<const char*(int)> strerror_{"strerror"};
    Slot<std::ptrdiff_t(libusb_context*, libusb_device***)> get_device_list_{"get_device_list"};
    Slot<void(libusb_device**, int)> free_device_list_{"free_device_list"};
    Slot<int(libusb_device*, libusb_device_descriptor*)> get_device_descriptor_{"get_device_descriptor"};
    Slot<int(libusb_device*, std::uint8_t, libusb_config_descriptor**)> get_config_descriptor_{
        "get_config_descriptor"};
    Slot<void(libusb_config_descriptor*)> free_config_descriptor_{"free_config_descriptor"};
    Slot<std::uint8_t(libusb_device*)> get_bus_number_{"get_bus_number"};
    Slot<int(libusb_device*, std::uint8_t*, int)> get_port_numbers_{"get_port_numbers"};
    Slot<std::uint8_t(libusb_device*)> get_device_address_{"get_device_address"};
    Slot<int(libusb_device*)> get_device_speed_{"get_device_speed"};
    Slot<int(libusb_device*, libusb_device_handle**)> open_{"open"};
    Slot<void(libusb_device_handle*)> close_{"close"};
    Slot<libusb_device*(libusb_device_handle*)> get_device_{"get_device"};
    Slot<int(libusb_device_handle*, int)> claim_interface_{"claim_interface"};
    Slot<int(libusb_device_handle*, int)> release_interface_{"release_interface"};
    Slot<libusb_device_handle*(libusb_context*, std::uint16_t, std::uint16_t)> open_device_with_vid_pid_{
        "open_device_with_vid_pid"};
    Slot<int(libusb_device_handle*, int, int)> set_interface_alt_setting_{"set_interface_alt_setting"};
    Slot<int(libusb_device_handle*)> reset_device_{"reset_device"};
    Slot<int(libusb_device_handle*, int)> set_auto_detach_kernel_driver_{"set_auto_detach_kernel_driver"};
    Slot<int(libusb_device_handle*, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, unsigned char*,
             std::uint16_t, unsigned int)>
        control_transfer_{"control_transfer"};
    Slot<int(libusb_device_handle*, unsigned char, unsigned char*, int, int*, unsigned int)> bulk_transfer_{
        "bulk_transfer"};
    Slot<int(libusb_device_handle*, unsigned char, unsigned char*, int, int*, unsigned int)> interrupt_transfer_{
        "interrupt_transfer"};
    Slot<int(libusb_device_handle*, std::uint8_t, unsigned char*, int)> get_string_descriptor_ascii_{
        "get_string_descriptor_ascii"};
    Slot<libusb_transfer*(int)> alloc_transfer_{"alloc_transfer"};
    Slot<void(libusb_transfer*)> free_transfer_{"free_transfer"};
    Slot<int(libusb_transfer*)> submit_transfer_{"submit_transfer"};
    Slot<int(libusb_context*)> try_lock_events_{"try_lock_events"};
    Slot<void(libusb_context*)> lock_events_{"lock_events"};
    Slot<void(libusb_context*)> unlock_events_{"unlock_events"};
    Slot<int(libusb_context*)> event_handling_ok_{"event_handling_ok"};
    Slot<int(libusb_context*)> event_handler_active_{"event_handler_active"};
    Slot<void(libusb_context*)> interrupt_event_handler_{"interrupt_event_handler"};
    Slot<void(libusb_context*)> lock_event_waiters_{"lock_event_waiters"};
    Slot<void(libusb_context*)> unlock_event_waiters_{"unlock_event_waiters"};
    Slot<int(libusb_context*, timeval*)> wait_for_event_{"wait_for_event"};
    Slot<int(libusb_context*, timeval*)> handle_events_timeout_{"handle_events_timeout"};
    Slot<int(libusb_context*, timeval*, int*)> handle_events_timeout_completed_{
        "handle_events_timeout_completed"};
    Slot<int(libusb_context*)> handle_events_{"handle_events"};
    Slot<int(libusb_context*, int*)> handle_events_completed_{"handle_events_completed"};
    Slot<int(libusb_context*, timeval*)> handle_events_locked_{"handle_events_locked"};
    Slot<int(libusb_context*)> pollfds_handle_timeouts_{"pollfds_handle_timeouts"};
    Slot<int(libusb_context*, timeval*)> get_next_timeout_{"get_next_timeout"};
    Slot<unsigned char*(libusb_device_handle*, std::size_t)> dev_mem_alloc_{"dev_mem_alloc"};
    Slot<int(libusb_device_handle*, unsigned char*, std::size_t)> dev_mem_free_{"dev_mem_free"};
    Slot<int(libusb_transfer*)> cancel_transfer_{"cancel_transfer"};

    std::mutex loadMutex_;
    platform::DynamicLibrary module_;
    std::vector<std::string> paths_;
};

}  // namespace usb
