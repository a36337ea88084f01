#pragma once
// A pre-allocated read buffer: submitted to an IN pipe, filled by one bulk transfer
// that runs while the caller does other work, and waited for (UsbioPipe::submit, wait).

#include "usb/LibUsbImp.h"
#include "usb/LibUsbTypes.h"
#include "usb/usbio/UsbioStatus.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace usbio {

class UsbioPipe;

class UsbioBuffer {
public:
    explicit UsbioBuffer(std::uint32_t size);
    // A buffer still submitted is cancelled first.
    ~UsbioBuffer();
    UsbioBuffer(const UsbioBuffer&) = delete;
    UsbioBuffer& operator=(const UsbioBuffer&) = delete;

    std::uint8_t* data() { return storage_->data(); }
    const std::uint8_t* data() const { return storage_->data(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(storage_->size()); }
    // Of the last transfer waited for.
    std::uint32_t bytesTransferred() const { return transferred_; }
    Status status() const { return status_; }
    // From submit until the wait that returns its completion, or an abort.
    bool isSubmitted() const { return pipe_ != nullptr; }

private:
    friend class UsbioPipe;

    struct TransferRelease {
        usb::LibUsbImp* imp;
        void operator()(usb::libusb_transfer* transfer) const { imp->free_transfer(transfer); }
    };

    static void onTransferDone(usb::libusb_transfer* transfer);
    // Keeps the memory libusb may still write to alive past the buffer; only when a
    // cancelled transfer never came back.
    void abandonTransfer();

    std::unique_ptr<std::vector<std::uint8_t>> storage_;
    std::unique_ptr<usb::libusb_transfer, TransferRelease> transfer_{nullptr, TransferRelease{nullptr}};
    UsbioPipe* pipe_ = nullptr;
    int completed_ = 0;  // set by libusb's callback on the waiting thread
    std::uint32_t transferred_ = 0;
    Status status_ = kSuccess;
};

}  // namespace usbio
