/*
 * Ends a submitted buffer's transfer: the callback records the outcome, destruction cancels
 * through the pipe, and abandonment gives up the memory unfreed.
 */
#include "usb/usbio/UsbioBuffer.h"

#include "usb/usbio/UsbioPipe.h"

namespace usbio {

UsbioBuffer::UsbioBuffer(std::uint32_t size) : storage_(std::make_unique<std::vector<std::uint8_t>>(size)) {}

UsbioBuffer::~UsbioBuffer() {
    if (pipe_ != nullptr) {
        pipe_->cancel(*this);
    }
}

void UsbioBuffer::onTransferDone(usb::libusb_transfer* transfer) {
    auto* const buffer = static_cast<UsbioBuffer*>(transfer->user_data);
    buffer->transferred_ = static_cast<std::uint32_t>(transfer->actual_length);
    buffer->status_ = statusFromTransfer(transfer->status);
    // Set last, so whoever sees 1 finds count and status already stored.
    buffer->completed_ = 1;
}

void UsbioBuffer::abandonTransfer() {
    if (transfer_) {
        // Should libusb still end it, nothing of this buffer is touched.
        transfer_->callback = [](usb::libusb_transfer*) {};
        transfer_->user_data = nullptr;
    }
    static_cast<void>(transfer_.release());
    static_cast<void>(storage_.release());
    // An empty vector keeps data() and size() callable; size() is 0 from here on.
    storage_ = std::make_unique<std::vector<std::uint8_t>>(0);
}

}  // namespace usbio
