#pragma once
// A pipe object bound to one endpoint of a configured UsbioDevice: synchronous bulk
// writes and reads with a time-out in milliseconds, and pre-allocated read buffers
// submitted and waited for. Waiting runs libusb's event handling on the caller's thread;
// nothing here starts a thread.

#include "usb/LibUsb.h"
#include "usb/usbio/UsbioBuffer.h"
#include "usb/usbio/UsbioDevice.h"
#include "usb/usbio/UsbioStatus.h"

#include <cstdint>
#include <vector>

namespace usbio {

class UsbioPipe {
public:
    UsbioPipe() = default;
    // Unbinds (cancelling submitted buffers).
    ~UsbioPipe();
    UsbioPipe(const UsbioPipe&) = delete;
    UsbioPipe& operator=(const UsbioPipe&) = delete;

    // kErrorNotConfigured before UsbioDevice::setConfiguration, kErrorNotFound for an
    // endpoint the configured setting lacks, kErrorAlreadyInUse when this pipe or
    // another is bound to it.
    Status bind(UsbioDevice& device, std::uint8_t endpoint);
    // Cancels the submitted buffers and leaves the device; harmless when not bound.
    void unbind() noexcept;
    bool isBound() const { return device_ != nullptr; }
    std::uint8_t endpoint() const { return endpoint_; }

    // The pipe's set-up request: the time-out in milliseconds of each buffer submitted
    // from now on (0: none); a buffer that receives nothing in that time completes with
    // kErrorTimeout.
    Status setupPipe(std::uint32_t bufferTimeoutMs);

    // One bulk transfer of `length` bytes on an OUT pipe; `length` becomes the bytes
    // sent, also on a failure. timeoutMs 0: no time-out.
    Status write(const std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs);
    // One bulk transfer of up to `length` bytes on an IN pipe; `length` becomes the
    // bytes received (a short packet ends the transfer).
    Status read(std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs);

    // Starts a read filling `buffer` on this IN pipe.
    Status submit(UsbioBuffer& buffer);
    // Waits up to timeoutMs for a submitted buffer: its own status once complete (the
    // buffer is then free again), kErrorTimeout while it is still running.
    Status wait(UsbioBuffer& buffer, std::uint32_t timeoutMs);
    // Cancels every submitted buffer and waits until libusb gave each back.
    void abort() noexcept;

private:
    friend class UsbioBuffer;

    bool isIn() const { return (endpoint_ & 0x80) != 0; }
    Status checkTransfer(std::uint32_t length, bool in) const;
    Status bulk(std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs, bool in);
    // Cancels `buffers` and runs events until each is back (or abandons it).
    void cancelAll(const std::vector<UsbioBuffer*>& buffers) noexcept;
    void cancel(UsbioBuffer& buffer) noexcept;
    void forget(UsbioBuffer& buffer);

    UsbioDevice* device_ = nullptr;
    std::uint8_t endpoint_ = 0;
    std::uint32_t bufferTimeoutMs_ = 0;
    std::vector<UsbioBuffer*> submitted_;
};

}  // namespace usbio
