#include "usb/usbio/UsbioPipe.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>

namespace usbio {

namespace {

using Clock = std::chrono::steady_clock;

// How long a cancelled transfer may take to come back before it is abandoned.
constexpr std::chrono::milliseconds kCancelGrace{2000};

timeval toTimeval(Clock::duration duration) {
    const auto us = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    return timeval{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
}

// Runs libusb's events on this thread until *completed is set (0), the deadline passes
// (LIBUSB_ERROR_TIMEOUT) or event handling fails (its error).
int handleEventsUntil(usb::LibUsb& lib, int* completed, Clock::time_point deadline) {
    while (*completed == 0) {
        timeval remaining = toTimeval(deadline - Clock::now());
        const int result = lib.imp().handle_events_timeout_completed(lib.context(), &remaining, completed);
        if (*completed != 0) {
            break;
        }
        if (result < 0 && result != usb::LIBUSB_ERROR_INTERRUPTED) {
            return result;
        }
        if (Clock::now() >= deadline) {
            return usb::LIBUSB_ERROR_TIMEOUT;
        }
    }
    return 0;
}

}  // namespace

UsbioPipe::~UsbioPipe() { unbind(); }

Status UsbioPipe::bind(UsbioDevice& device, std::uint8_t endpoint) {
    if (isBound()) {
        return kErrorAlreadyInUse;
    }
    if (!device.isOpen()) {
        return kErrorNotOpen;
    }
    if (!device.isConfigured()) {
        return kErrorNotConfigured;
    }
    const auto& endpoints = device.endpoints();
    if (std::none_of(endpoints.begin(), endpoints.end(),
                     [endpoint](const EndpointInfo& info) { return info.address == endpoint; })) {
        return kErrorNotFound;
    }
    if (std::any_of(device.pipes_.begin(), device.pipes_.end(),
                    [endpoint](const UsbioPipe* pipe) { return pipe->endpoint_ == endpoint; })) {
        return kErrorAlreadyInUse;
    }
    device.pipes_.push_back(this);
    device_ = &device;
    endpoint_ = endpoint;
    return kSuccess;
}

void UsbioPipe::unbind() noexcept {
    if (!isBound()) {
        return;
    }
    abort();
    auto& pipes = device_->pipes_;
    pipes.erase(std::remove(pipes.begin(), pipes.end(), this), pipes.end());
    device_ = nullptr;
    endpoint_ = 0;
    bufferTimeoutMs_ = 0;
}

Status UsbioPipe::setupPipe(std::uint32_t bufferTimeoutMs) {
    if (!isBound()) {
        return kErrorNotBound;
    }
    bufferTimeoutMs_ = bufferTimeoutMs;
    return kSuccess;
}

Status UsbioPipe::checkTransfer(std::uint32_t length, bool in) const {
    if (!isBound()) {
        return kErrorNotBound;
    }
    if (in != isIn() || length > device_->configuration()->maximumTransferSize) {
        return kErrorInvalidParameter;
    }
    return kSuccess;
}

Status UsbioPipe::write(const std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs) {
    // libusb only reads an OUT buffer.
    return bulk(const_cast<std::uint8_t*>(data), length, timeoutMs, false);
}

Status UsbioPipe::read(std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs) {
    return bulk(data, length, timeoutMs, true);
}

Status UsbioPipe::bulk(std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs, bool in) {
    const std::uint32_t asked = length;
    length = 0;
    if (const Status refused = checkTransfer(asked, in); refused != kSuccess) {
        return refused;
    }
    if (data == nullptr && asked > 0) {
        return kErrorInvalidParameter;
    }
    return guarded([&]() {
        int moved = 0;
        const int result = device_->lib_->bulk_transfer(device_->handle_, endpoint_, data, static_cast<int>(asked),
                                                        &moved, timeoutMs);
        length = static_cast<std::uint32_t>(std::max(moved, 0));
        return statusFromLibUsb(result);
    });
}

Status UsbioPipe::submit(UsbioBuffer& buffer) {
    if (const Status refused = checkTransfer(buffer.size(), true); refused != kSuccess) {
        return refused;
    }
    if (buffer.isSubmitted()) {
        return kErrorBufferBusy;
    }
    return guarded([&]() -> Status {
        usb::LibUsbImp& imp = device_->lib_->imp();
        if (!buffer.transfer_) {
            buffer.transfer_ = {imp.alloc_transfer(0), UsbioBuffer::TransferRelease{&imp}};
            if (!buffer.transfer_) {
                return kErrorNoMemory;
            }
        }
        usb::libusb_transfer& transfer = *buffer.transfer_;
        transfer.dev_handle = device_->handle_;
        transfer.flags = 0;
        transfer.endpoint = endpoint_;
        transfer.type = usb::LIBUSB_TRANSFER_TYPE_BULK;
        transfer.timeout = bufferTimeoutMs_;
        transfer.buffer = buffer.data();
        transfer.length = static_cast<int>(buffer.size());
        transfer.actual_length = 0;
        transfer.callback = &UsbioBuffer::onTransferDone;
        transfer.user_data = &buffer;
        transfer.num_iso_packets = 0;
        buffer.completed_ = 0;
        buffer.transferred_ = 0;
        const int result = imp.submit_transfer(&transfer);
        if (result != 0) {
            return statusFromLibUsb(result);
        }
        buffer.pipe_ = this;
        submitted_.push_back(&buffer);
        return kSuccess;
    });
}

Status UsbioPipe::wait(UsbioBuffer& buffer, std::uint32_t timeoutMs) {
    if (!isBound()) {
        return kErrorNotBound;
    }
    if (buffer.pipe_ != this) {
        return kErrorBufferBusy;
    }
    const Status waited = guarded([&]() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        return statusFromLibUsb(handleEventsUntil(*device_->lib_, &buffer.completed_, deadline));
    });
    if (buffer.completed_ == 0) {
        return waited;
    }
    forget(buffer);
    return buffer.status_;
}

void UsbioPipe::abort() noexcept {
    const std::vector<UsbioBuffer*> buffers = submitted_;
    cancelAll(buffers);
}

void UsbioPipe::cancel(UsbioBuffer& buffer) noexcept { cancelAll({&buffer}); }

void UsbioPipe::cancelAll(const std::vector<UsbioBuffer*>& buffers) noexcept {
    try {
        usb::LibUsb& lib = *device_->lib_;
        for (UsbioBuffer* const buffer : buffers) {
            if (buffer->completed_ == 0) {
                // NOT_FOUND: already done, its callback still to come.
                lib.imp().cancel_transfer(buffer->transfer_.get());
            }
        }
        const auto deadline = Clock::now() + kCancelGrace;
        for (UsbioBuffer* const buffer : buffers) {
            if (handleEventsUntil(lib, &buffer->completed_, deadline) != 0) {
                buffer->abandonTransfer();
            }
        }
    } catch (...) {
        for (UsbioBuffer* const buffer : buffers) {
            if (buffer->completed_ == 0) {
                buffer->abandonTransfer();
            }
        }
    }
    for (UsbioBuffer* const buffer : buffers) {
        forget(*buffer);
    }
}

void UsbioPipe::forget(UsbioBuffer& buffer) {
    buffer.pipe_ = nullptr;
    submitted_.erase(std::remove(submitted_.begin(), submitted_.end(), &buffer), submitted_.end());
}

}  // namespace usbio
