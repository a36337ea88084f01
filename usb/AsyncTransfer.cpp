#include "usb/AsyncTransfer.h"

#include "platform/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace usb {

namespace {

using Record = LibUsbImp::async_interrupt_transfer_data;

// A larger chunk could be written past the end of the space left in the buffer.
constexpr unsigned int kMaximumChunk = 512;
constexpr std::uint32_t kResubmitReserve = 512;
constexpr unsigned int kTransferTimeoutMarginMs = 10;
constexpr unsigned int kEventTimeoutMarginUs = 10;
constexpr std::uint64_t kWatchdogMarginMs = 100;
constexpr std::chrono::microseconds kEventHandlerPause{100};
constexpr std::chrono::milliseconds kWakeInterval{1};
constexpr long kSettleSliceUs = 100000;

// How libusb's own synchronous calls report a transfer that ended badly.
struct TransferStatusError {
    libusb_transfer_status status;
    libusb_error error;
};
constexpr TransferStatusError kTransferStatusErrors[] = {
    {LIBUSB_TRANSFER_COMPLETED, LIBUSB_SUCCESS},     {LIBUSB_TRANSFER_ERROR, LIBUSB_ERROR_IO},
    {LIBUSB_TRANSFER_TIMED_OUT, LIBUSB_ERROR_TIMEOUT}, {LIBUSB_TRANSFER_CANCELLED, LIBUSB_ERROR_IO},
    {LIBUSB_TRANSFER_STALL, LIBUSB_ERROR_PIPE},        {LIBUSB_TRANSFER_NO_DEVICE, LIBUSB_ERROR_NO_DEVICE},
    {LIBUSB_TRANSFER_OVERFLOW, LIBUSB_ERROR_OVERFLOW},
};

libusb_error errorOfTransferStatus(int status) {
    for (const TransferStatusError& entry : kTransferStatusErrors) {
        if (entry.status == status) {
            return entry.error;
        }
    }
    return LIBUSB_ERROR_IO;
}

// Statuses that let startAsyncInterruptTransfer's chain go on.
constexpr libusb_transfer_status kContinuingStatuses[] = {
    LIBUSB_TRANSFER_COMPLETED, LIBUSB_TRANSFER_TIMED_OUT, LIBUSB_TRANSFER_OVERFLOW};

bool isContinuingStatus(int status) {
    return std::find(std::begin(kContinuingStatuses), std::end(kContinuingStatuses), status) !=
           std::end(kContinuingStatuses);
}

// libusb watches this int itself; our own threads touch it atomically.
bool isCompleted(const int& completed) { return __atomic_load_n(&completed, __ATOMIC_ACQUIRE) != 0; }
void setCompleted(int& completed) { __atomic_store_n(&completed, 1, __ATOMIC_RELEASE); }

void checkChunk(unsigned int chunk) {
    if (chunk == 0 || chunk > kMaximumChunk) {
        throw std::invalid_argument("Asynchronous interrupt transfer: chunk must be 1 to 512 bytes");
    }
}

unsigned int transferTimeoutMs(double timeout) {
    constexpr double limit = std::numeric_limits<unsigned int>::max() - kTransferTimeoutMarginMs;
    if (!std::isfinite(timeout) || timeout < 0.0 || timeout * 1000.0 > limit) {
        throw std::invalid_argument("Asynchronous interrupt transfer: time-out out of range");
    }
    return static_cast<unsigned int>(std::trunc(timeout * 1000.0)) + kTransferTimeoutMarginMs;
}

// libusb refuses a timeval with 1,000,000 microseconds or more, so the time is split.
timeval microsecondsTimeval(std::uint64_t microseconds) {
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(microseconds / 1000000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(microseconds % 1000000);
    return tv;
}

// The event wait of startAsyncInterruptTransfer: its time-out in seconds, plus a margin.
timeval eventTimeout(double timeout) {
    return microsecondsTimeval(static_cast<std::uint64_t>(std::trunc(timeout * 1000000.0)) + kEventTimeoutMarginUs);
}

// A count of microseconds as a double, truncated; what cannot be one (negative, not a
// number) waits not at all, and a huge one is cut to a day so that it fits the timeval.
timeval truncatedMicroseconds(double microseconds) {
    constexpr double kLongest = 86400.0 * 1000000.0;
    if (!(microseconds > 0.0)) {
        return microsecondsTimeval(0);
    }
    return microsecondsTimeval(static_cast<std::uint64_t>(std::trunc(std::min(microseconds, kLongest))));
}

bool chainRuns(const Record& data, const std::atomic<bool>& stop) {
    return data.received.load() < data.length && !data.error.load() && !data.done.load() &&
           !data.finishing.load() && !stop.load();
}

struct TransferDeleter {
    LibUsbImp* imp;
    void operator()(libusb_transfer* transfer) const { imp->free_transfer(transfer); }
};
using TransferPtr = std::unique_ptr<libusb_transfer, TransferDeleter>;

TransferPtr allocateTransfer(LibUsbImp& imp) {
    libusb_transfer* const transfer = imp.alloc_transfer(0);
    if (transfer == nullptr) {
        throw std::bad_alloc();
    }
    return TransferPtr(transfer, TransferDeleter{&imp});
}

void setUpInterruptTransfer(libusb_transfer& transfer, libusb_device_handle* handle, unsigned char endpoint,
                            unsigned char* buffer, unsigned int length, unsigned int timeoutMs,
                            libusb_transfer_cb_fn callback, void* userData) {
    transfer.dev_handle = handle;
    transfer.flags = 0;
    transfer.endpoint = endpoint;
    transfer.type = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    transfer.timeout = timeoutMs;
    transfer.buffer = buffer;
    transfer.length = static_cast<int>(length);
    transfer.callback = callback;
    transfer.user_data = userData;
    transfer.num_iso_packets = 0;
}

// Buffer that libusb may hand out for the device (none on many systems).
class DeviceMemory {
public:
    DeviceMemory(LibUsbImp& imp, libusb_device_handle* handle, std::size_t length)
        : imp_(imp), handle_(handle), length_(length), memory_(imp.dev_mem_alloc(handle, length)) {}
    ~DeviceMemory() {
        if (memory_ != nullptr) {
            imp_.dev_mem_free(handle_, memory_, length_);
        }
    }
    DeviceMemory(const DeviceMemory&) = delete;
    DeviceMemory& operator=(const DeviceMemory&) = delete;
    unsigned char* get() const { return memory_; }

private:
    LibUsbImp& imp_;
    libusb_device_handle* handle_;
    std::size_t length_;
    unsigned char* memory_;
};

// A submitted transfer must have run its callback before it or its record is freed:
// cancel it and handle events until the callback has cleared `inFlight`.
class TransferSettlement {
public:
    TransferSettlement(LibUsbImp& imp, libusb_context* ctx, libusb_transfer* transfer,
                       const std::atomic<bool>& inFlight)
        : imp_(imp), ctx_(ctx), transfer_(transfer), inFlight_(inFlight) {}
    ~TransferSettlement() { settle(); }
    TransferSettlement(const TransferSettlement&) = delete;
    TransferSettlement& operator=(const TransferSettlement&) = delete;

    void settle() {
        if (!inFlight_.load()) {
            return;
        }
        // Not found means it completed already; its callback is still to come.
        imp_.cancel_transfer(transfer_);
        while (inFlight_.load()) {
            timeval slice{0, kSettleSliceUs};
            imp_.handle_events_timeout(ctx_, &slice);
        }
    }

private:
    LibUsbImp& imp_;
    libusb_context* ctx_;
    libusb_transfer* transfer_;
    const std::atomic<bool>& inFlight_;
};

// The event threads of one call; stopping asks their loops to end, wakes libusb's event
// handling until every thread has returned, and joins them.
class EventThreads {
public:
    EventThreads(LibUsbImp& imp, libusb_context* ctx, std::function<void()> endLoops)
        : imp_(imp), ctx_(ctx), endLoops_(std::move(endLoops)) {}
    ~EventThreads() { stop(); }
    EventThreads(const EventThreads&) = delete;
    EventThreads& operator=(const EventThreads&) = delete;

    template <typename Body>
    void start(Body body) {
        running_.fetch_add(1);
        try {
            threads_.emplace_back([this, body]() {
                body();
                running_.fetch_sub(1);
            });
        } catch (...) {
            running_.fetch_sub(1);
            throw;
        }
        setRealTimeThread(threads_.back());
    }

    void stop() {
        if (threads_.empty()) {
            return;
        }
        endLoops_();
        while (running_.load() > 0) {
            imp_.interrupt_event_handler(ctx_);
            std::this_thread::sleep_for(kWakeInterval);
        }
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

private:
    LibUsbImp& imp_;
    libusb_context* ctx_;
    std::function<void()> endLoops_;
    std::atomic<int> running_{0};
    std::vector<std::thread> threads_;
};

// Sets the stop flag after its time unless the call ends first; joined by the call.
class Watchdog {
public:
    Watchdog(std::shared_ptr<std::atomic<bool>> stop, std::chrono::milliseconds after)
        : thread_([this, stop = std::move(stop), after]() {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!wakeUp_.wait_for(lock, after, [this]() { return cancelled_; })) {
                  stop->store(true);
              }
          }) {}
    ~Watchdog() { cancel(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void cancel() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        wakeUp_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool cancelled_ = false;
    std::thread thread_;  // last: starts once the members it uses exist
};

void async_interrupt_transfer_libusb_callback_fn(libusb_transfer* transfer) {
    Record& data = *static_cast<Record*>(transfer->user_data);
    const auto actual = static_cast<std::uint32_t>(std::max(transfer->actual_length, 0));
    const std::uint32_t received = data.received.fetch_add(actual) + actual;
    transfer->buffer += actual;

    if (data.finishing.load()) {
        if (transfer->status != LIBUSB_TRANSFER_CANCELLED) {
            data.lastStatus.store(transfer->status);
        }
        data.inFlight.store(false);
        return;
    }
    data.lastStatus.store(transfer->status);

    // Stop once another transfer of a whole chunk would not fit in the buffer.
    if (static_cast<std::uint64_t>(received) + data.chunk > data.length) {
        data.done.store(true);
        data.inFlight.store(false);
        return;
    }
    if (!isContinuingStatus(transfer->status)) {
        data.error.store(true);
    }
    bool resubmitted = false;
    if (data.error.load()) {
        // The chain ends: nothing more is submitted after a failed transfer.
    } else if (received < data.length - kResubmitReserve) {
        resubmitted = data.owner->submit_transfer(transfer) == LIBUSB_SUCCESS;
        if (!resubmitted) {
            data.error.store(true);
        }
    } else {
        data.done.store(true);
    }
    try {
        (*data.callback)();
    } catch (...) {
        if (!data.callbackFailure) {
            data.callbackFailure = std::current_exception();
        }
        data.done.store(true);
    }
    if (!resubmitted) {
        data.inFlight.store(false);
    }
}

// The record of one async_multi_interrupt_transfer call, kept on the caller's stack.
struct MultiTransferCollection {
    LibUsbImp* owner;
    unsigned int chunk;
    unsigned int transfers;
    std::vector<unsigned char>* out;
    std::vector<unsigned char> receiveBuffer;
    unsigned int copied = 0;
    int completed = 0;
    std::atomic<int> lastStatus{LIBUSB_TRANSFER_COMPLETED};
    std::atomic<int> submitError{LIBUSB_SUCCESS};
    std::atomic<bool> finishing{false};
    std::atomic<bool> inFlight{false};
};

void resubmitOrEnd(MultiTransferCollection& collection, libusb_transfer* transfer) {
    const int submitted = collection.owner->submit_transfer(transfer);
    if (submitted != LIBUSB_SUCCESS) {
        collection.submitError.store(submitted);
        setCompleted(collection.completed);
        collection.inFlight.store(false);
    }
}

void async_multi_interrupt_transfer_cb_fn(libusb_transfer* transfer) {
    MultiTransferCollection& collection = *static_cast<MultiTransferCollection*>(transfer->user_data);
    if (collection.finishing.load()) {
        collection.inFlight.store(false);
        return;
    }
    if (transfer->status == LIBUSB_TRANSFER_TIMED_OUT) {
        // A pause between two chunks: the chunks behind it still count. The call's
        // watchdog ends a device that stays silent.
        resubmitOrEnd(collection, transfer);
        return;
    }
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED) {
        collection.lastStatus.store(transfer->status);
        setCompleted(collection.completed);
        collection.inFlight.store(false);
        return;
    }
    // A short transfer fills the rest of its slot with zeros rather than stale bytes.
    const auto actual = std::min(static_cast<unsigned int>(std::max(transfer->actual_length, 0)), collection.chunk);
    const auto slot = collection.out->begin() +
                      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(collection.chunk) * collection.copied);
    std::copy_n(collection.receiveBuffer.begin(), actual, slot);
    std::fill(slot + actual, slot + collection.chunk, static_cast<unsigned char>(0));
    ++collection.copied;
    if (collection.copied == collection.transfers) {
        setCompleted(collection.completed);
        collection.inFlight.store(false);
        return;
    }
    resubmitOrEnd(collection, transfer);
}

}  // namespace

bool setRealTimeThread(std::thread& thread) {
    return platform::raiseToMaximumPriority(thread);
}

void handle_events_thread_func(LibUsbImp* imp, LibUsbImp::async_interrupt_transfer_data* data,
                               libusb_context* ctx, const std::atomic<bool>* stop) {
    while (chainRuns(*data, *stop)) {
        imp->handle_events(ctx);
    }
}

void handle_events_timeout_completed_thread_func(LibUsbImp* imp, LibUsbImp::async_interrupt_transfer_data* data,
                                                 libusb_context* ctx, const std::atomic<bool>* stop,
                                                 double timeoutUs) {
    while (chainRuns(*data, *stop)) {
        timeval tv = truncatedMicroseconds(timeoutUs);
        imp->handle_events_timeout_completed(ctx, &tv, nullptr);
    }
}

void libusb_event_handler(LibUsbImp* imp, libusb_context* ctx, int& completed) {
    while (!isCompleted(completed)) {
        if (imp->handle_events_completed(ctx, &completed) != 0) {
            break;
        }
        std::this_thread::sleep_for(kEventHandlerPause);
    }
}

void LibUsbImp::resolveAsyncFunctions() {
    resolved(alloc_transfer_);
    resolved(free_transfer_);
    resolved(submit_transfer_);
    resolved(cancel_transfer_);
    resolved(interrupt_event_handler_);
    resolved(handle_events_);
    resolved(handle_events_timeout_);
    resolved(handle_events_timeout_completed_);
    resolved(handle_events_completed_);
    resolved(dev_mem_alloc_);
    resolved(dev_mem_free_);
}

std::unique_ptr<LibUsbImp::async_interrupt_transfer_data> LibUsbImp::startAsyncInterruptTransfer(
    libusb_context* ctx, libusb_device_handle* handle, unsigned char endpoint, unsigned char* buffer,
    unsigned int length, unsigned int chunk, double timeout, std::function<void()>& callback) {
    checkChunk(chunk);
    if (chunk > length) {
        throw std::invalid_argument("Asynchronous interrupt transfer: chunk larger than the buffer");
    }
    if (buffer == nullptr) {
        throw std::invalid_argument("Asynchronous interrupt transfer: no buffer");
    }
    const unsigned int timeoutMs = transferTimeoutMs(timeout);
    if (!callback) {
        throw std::bad_function_call();
    }
    resolveAsyncFunctions();

    auto data = std::make_unique<async_interrupt_transfer_data>();
    data->owner = this;
    data->buffer = buffer;
    data->length = length;
    data->chunk = chunk;
    data->timeout = timeout;
    data->callback = &callback;

    const DeviceMemory deviceMemory(*this, handle, length);
    data->deviceBuffer = deviceMemory.get();
    const TransferPtr transfer = allocateTransfer(*this);
    data->transfer = transfer.get();
    setUpInterruptTransfer(*transfer, handle, endpoint, data->deviceBuffer != nullptr ? data->deviceBuffer : buffer,
                           chunk, timeoutMs, &async_interrupt_transfer_libusb_callback_fn, data.get());

    data->inFlight.store(true);
    if (submit_transfer(transfer.get()) != LIBUSB_SUCCESS) {
        data->inFlight.store(false);
        data->error.store(true);
        data->transfer = nullptr;
        return data;
    }
    TransferSettlement settlement(*this, ctx, transfer.get(), data->inFlight);

    const auto stop = std::make_shared<std::atomic<bool>>(false);
    EventThreads threads(*this, ctx, [&data]() { data->finishing.store(true); });
    for (int i = 0; i < 2; ++i) {
        threads.start([this, record = data.get(), ctx, stop]() {
            handle_events_thread_func(this, record, ctx, stop.get());
        });
    }
    const std::uint64_t watchdogMs =
        (static_cast<std::uint64_t>(length / chunk) + 1) * timeoutMs + kWatchdogMarginMs;
    Watchdog watchdog(stop, std::chrono::milliseconds(watchdogMs));

    while (chainRuns(*data, *stop)) {
        timeval tv = eventTimeout(timeout);
        handle_events_timeout_completed(ctx, &tv, nullptr);
    }
    watchdog.cancel();
    threads.stop();
    settlement.settle();

    if (data->deviceBuffer != nullptr) {
        std::memcpy(buffer, data->deviceBuffer, length);
    }
    data->transfer = nullptr;
    data->deviceBuffer = nullptr;
    if (data->callbackFailure) {
        std::rethrow_exception(data->callbackFailure);
    }
    return data;
}

int LibUsbImp::async_multi_interrupt_transfer(libusb_context* ctx, libusb_device_handle* handle,
                                              unsigned char endpoint, std::vector<unsigned char>& out,
                                              unsigned int chunk, unsigned int count, unsigned int timeoutMs) {
    checkChunk(chunk);
    if (count == 0) {
        throw std::invalid_argument("Asynchronous interrupt transfer: count must be at least 1");
    }
    if (out.size() < static_cast<std::size_t>(count) * chunk) {
        throw std::invalid_argument("Asynchronous interrupt transfer: output vector shorter than count x chunk");
    }
    resolveAsyncFunctions();

    MultiTransferCollection collection{this, chunk, count, &out, std::vector<unsigned char>(chunk, 0)};
    const TransferPtr transfer = allocateTransfer(*this);
    setUpInterruptTransfer(*transfer, handle, endpoint, collection.receiveBuffer.data(), chunk, timeoutMs,
                           &async_multi_interrupt_transfer_cb_fn, &collection);

    collection.inFlight.store(true);
    const int submitted = submit_transfer(transfer.get());
    if (submitted != LIBUSB_SUCCESS) {
        collection.inFlight.store(false);
        return submitted;
    }
    TransferSettlement settlement(*this, ctx, transfer.get(), collection.inFlight);

    EventThreads threads(*this, ctx, [&collection]() {
        collection.finishing.store(true);
        setCompleted(collection.completed);
    });
    for (int i = 0; i < 2; ++i) {
        threads.start([this, ctx, &collection]() { libusb_event_handler(this, ctx, collection.completed); });
    }

    // As for a stream: room for every chunk and one more to time out, plus a margin.
    // Each timed-out transfer wakes this loop, so the watchdog is seen in time. A
    // transfer time-out of 0 is libusb's "no time-out": nothing ends the wait then.
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<Watchdog> watchdog;
    if (timeoutMs > 0) {
        watchdog.emplace(stop, std::chrono::milliseconds((static_cast<std::uint64_t>(count) + 1) * timeoutMs +
                                                         kWatchdogMarginMs));
    }
    int result = LIBUSB_SUCCESS;
    while (!isCompleted(collection.completed)) {
        if (stop->load()) {
            result = LIBUSB_ERROR_TIMEOUT;
            break;
        }
        const int handled = handle_events_completed(ctx, &collection.completed);
        if (handled != 0) {
            result = handled;
            break;
        }
    }
    if (watchdog) {
        watchdog->cancel();
    }
    threads.stop();
    settlement.settle();

    if (result != LIBUSB_SUCCESS) {
        return result;
    }
    if (collection.submitError.load() != LIBUSB_SUCCESS) {
        return collection.submitError.load();
    }
    return errorOfTransferStatus(collection.lastStatus.load());
}

}  // namespace usb
