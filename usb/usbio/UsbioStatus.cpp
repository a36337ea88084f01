#include "usb/usbio/UsbioStatus.h"

#include <algorithm>
#include <iterator>

namespace usbio {

namespace {

struct LibUsbEntry {
    int libusbError;
    Status status;
};
constexpr LibUsbEntry kLibUsbErrors[] = {
    {usb::LIBUSB_ERROR_IO, kErrorIo},
    {usb::LIBUSB_ERROR_INVALID_PARAM, kErrorInvalidParameter},
    {usb::LIBUSB_ERROR_ACCESS, kErrorAccessDenied},
    {usb::LIBUSB_ERROR_NO_DEVICE, kErrorDeviceGone},
    {usb::LIBUSB_ERROR_NOT_FOUND, kErrorNotFound},
    {usb::LIBUSB_ERROR_BUSY, kErrorBusy},
    {usb::LIBUSB_ERROR_TIMEOUT, kErrorTimeout},
    {usb::LIBUSB_ERROR_OVERFLOW, kErrorOverflow},
    {usb::LIBUSB_ERROR_PIPE, kErrorStall},
    {usb::LIBUSB_ERROR_INTERRUPTED, kErrorInterrupted},
    {usb::LIBUSB_ERROR_NO_MEM, kErrorNoMemory},
    {usb::LIBUSB_ERROR_NOT_SUPPORTED, kErrorNotSupported},
};

struct TransferEntry {
    usb::libusb_transfer_status transferStatus;
    Status status;
};
constexpr TransferEntry kTransferStatuses[] = {
    {usb::LIBUSB_TRANSFER_COMPLETED, kSuccess},
    {usb::LIBUSB_TRANSFER_ERROR, kErrorIo},
    {usb::LIBUSB_TRANSFER_TIMED_OUT, kErrorTimeout},
    {usb::LIBUSB_TRANSFER_CANCELLED, kErrorCancelled},
    {usb::LIBUSB_TRANSFER_STALL, kErrorStall},
    {usb::LIBUSB_TRANSFER_NO_DEVICE, kErrorDeviceGone},
    {usb::LIBUSB_TRANSFER_OVERFLOW, kErrorOverflow},
};

struct TextEntry {
    Status status;
    const char* text;
};
constexpr TextEntry kTexts[] = {
    {kSuccess, "success"},
    {kErrorFailed, "failed"},
    {kErrorInvalidParameter, "invalid parameter"},
    {kErrorAccessDenied, "access denied"},
    {kErrorDeviceGone, "device gone"},
    {kErrorNotFound, "not found"},
    {kErrorBusy, "busy"},
    {kErrorIo, "I/O error"},
    {kErrorOverflow, "overflow"},
    {kErrorStall, "endpoint stalled"},
    {kErrorInterrupted, "interrupted"},
    {kErrorNoMemory, "out of memory"},
    {kErrorTimeout, "time-out"},
    {kErrorNotSupported, "not supported"},
    {kErrorNotOpen, "device not open"},
    {kErrorNotConfigured, "device not configured"},
    {kErrorNotBound, "pipe not bound"},
    {kErrorAlreadyInUse, "already in use"},
    {kErrorBufferBusy, "buffer busy"},
    {kErrorCancelled, "cancelled"},
    {kErrorDriverMissing, "driver missing"},
};

}  // namespace

Status statusFromLibUsb(int libusbResult) {
    if (libusbResult >= 0) {
        return kSuccess;
    }
    const auto found = std::find_if(std::begin(kLibUsbErrors), std::end(kLibUsbErrors),
                                    [libusbResult](const LibUsbEntry& entry) { return entry.libusbError == libusbResult; });
    return found == std::end(kLibUsbErrors) ? kErrorFailed : found->status;
}

Status statusFromTransfer(usb::libusb_transfer_status status) {
    const auto found = std::find_if(std::begin(kTransferStatuses), std::end(kTransferStatuses),
                                    [status](const TransferEntry& entry) { return entry.transferStatus == status; });
    return found == std::end(kTransferStatuses) ? kErrorFailed : found->status;
}

const char* statusText(Status status) {
    const auto found = std::find_if(std::begin(kTexts), std::end(kTexts),
                                    [status](const TextEntry& entry) { return entry.status == status; });
    return found == std::end(kTexts) ? "unknown" : found->text;
}

}  // namespace usbio
