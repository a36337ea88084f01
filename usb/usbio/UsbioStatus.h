#pragma once
// Result codes of the USBIO layer: 0 for success, else an error code of the 0xE0001000
// family, as the adapter's driver reports them.

#include "usb/LibUsbTypes.h"

#include <cstdint>
#include <exception>
#include <new>

namespace usbio {

using Status = std::uint32_t;

constexpr Status kSuccess = 0;
constexpr Status kErrorFailed = 0xE0001001;            // libusb failed for a reason of its own
constexpr Status kErrorInvalidParameter = 0xE0001002;  // length, endpoint or index not acceptable
constexpr Status kErrorAccessDenied = 0xE0001003;
constexpr Status kErrorDeviceGone = 0xE0001004;        // the device left the bus
constexpr Status kErrorNotFound = 0xE0001005;          // no such instance, descriptor, setting or endpoint
constexpr Status kErrorBusy = 0xE0001006;              // interface held by another program
constexpr Status kErrorIo = 0xE0001007;
constexpr Status kErrorOverflow = 0xE0001008;          // the device sent more than the buffer holds
constexpr Status kErrorStall = 0xE0001009;             // the endpoint is halted
constexpr Status kErrorInterrupted = 0xE000100A;
constexpr Status kErrorNoMemory = 0xE000100B;
constexpr Status kErrorTimeout = 0xE000100C;
constexpr Status kErrorNotSupported = 0xE000100D;
constexpr Status kErrorNotOpen = 0xE0001010;           // the device object has no open device
constexpr Status kErrorNotConfigured = 0xE0001011;
constexpr Status kErrorNotBound = 0xE0001012;          // the pipe object has no endpoint
constexpr Status kErrorAlreadyInUse = 0xE0001013;      // already open, configured or bound
constexpr Status kErrorBufferBusy = 0xE0001014;        // buffer submitted twice, or waited for unsubmitted
constexpr Status kErrorCancelled = 0xE0001015;         // the pipe was aborted under a submitted buffer
constexpr Status kErrorDriverMissing = 0xE0001016;     // libusb not loadable, or lacking a function

// The code of a libusb error (0 and positive counts give kSuccess).
Status statusFromLibUsb(int libusbResult);
// The code an asynchronous transfer ended with.
Status statusFromTransfer(usb::libusb_transfer_status status);
// A short English name of a code, for logs.
const char* statusText(Status status);

// Runs `operation` (returning a Status); failures of the libusb binding (library or
// function missing, context refused) become codes, as the driver would report them.
template <typename Operation>
Status guarded(Operation&& operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return kErrorNoMemory;
    } catch (...) {
        return kErrorDriverMissing;
    }
}

}  // namespace usbio
