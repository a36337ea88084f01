#pragma once
// Asynchronous interrupt transfers: the record shared with libusb's callbacks and the
// bodies of the event-handling threads.

#include "usb/LibUsbImp.h"
#include "usb/LibUsbTypes.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace usb {

struct LibUsbImp::async_interrupt_transfer_data {
    LibUsbImp* owner = nullptr;
    libusb_transfer* transfer = nullptr;
    unsigned char* buffer = nullptr;
    std::uint32_t length = 0;
    unsigned char* deviceBuffer = nullptr;  // from dev_mem_alloc, or null
    std::uint32_t chunk = 0;
    double timeout = 0.0;  // seconds
    std::function<void()>* callback = nullptr;
    std::atomic<std::uint32_t> received{0};
    std::atomic<bool> error{false};
    std::atomic<int> lastStatus{LIBUSB_TRANSFER_COMPLETED};
    std::atomic<bool> done{false};

    // Set once the call winds down: the callback then resubmits nothing and a
    // cancellation it sees is the call's own, not an error.
    std::atomic<bool> finishing{false};
    // True while the transfer is submitted; the last thing the callback clears.
    std::atomic<bool> inFlight{false};
    // What the caller's callback threw, raised again on the calling thread.
    std::exception_ptr callbackFailure;
};

// Raises the thread to the highest priority of its scheduling policy; where the process
// may not (EPERM) the thread keeps its priority. True when the priority was set.
bool setRealTimeThread(std::thread& thread);

// Event thread of startAsyncInterruptTransfer: libusb_handle_events while the chain runs.
void handle_events_thread_func(LibUsbImp* imp, LibUsbImp::async_interrupt_transfer_data* data,
                               libusb_context* ctx, const std::atomic<bool>* stop);
// The same loop with libusb_handle_events_timeout_completed, each call waiting at most
// `timeoutUs` microseconds (truncated).
void handle_events_timeout_completed_thread_func(LibUsbImp* imp, LibUsbImp::async_interrupt_transfer_data* data,
                                                 libusb_context* ctx, const std::atomic<bool>* stop,
                                                 double timeoutUs);
// Event thread of async_multi_interrupt_transfer: runs until `completed` is set or
// libusb reports an error.
void libusb_event_handler(LibUsbImp* imp, libusb_context* ctx, int& completed);

}  // namespace usb
