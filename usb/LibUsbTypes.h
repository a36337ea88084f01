/*
 * Gives the libusb binding the enums and records it exchanges with the library. Descriptors nest:
 * a configuration points to its interfaces, an interface to its alternate settings, and a setting
 * to its endpoints, each array with its count in a neighbouring field. A transfer record carries
 * one request to libusb and its outcome back through a callback. Field order and widths are the
 * contract with the library, so nothing here may be reordered or resized.
 */
#pragma once
// Our own declarations of the libusb-1.0 types that the binding passes through.
// Layouts follow libusb's published ABI (a test compares them with the real header);
// the binding never looks inside the opaque ones.

#include <cstdint>

namespace usb {

// Left incomplete on purpose: code can hold and pass pointers to these but not read, copy or
// create the objects.
struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// Failures are negative, so calls such as get_device_list and control_transfer can return a count
// or an error in one integer.
enum libusb_error : int {
    LIBUSB_SUCCESS = 0,
    LIBUSB_ERROR_IO = -1,
    LIBUSB_ERROR_INVALID_PARAM = -2,
    LIBUSB_ERROR_ACCESS = -3,
    LIBUSB_ERROR_NO_DEVICE = -4,
    LIBUSB_ERROR_NOT_FOUND = -5,
    LIBUSB_ERROR_BUSY = -6,
    LIBUSB_ERROR_TIMEOUT = -7,
    LIBUSB_ERROR_OVERFLOW = -8,
    LIBUSB_ERROR_PIPE = -9,
    LIBUSB_ERROR_INTERRUPTED = -10,
    LIBUSB_ERROR_NO_MEM = -11,
    LIBUSB_ERROR_NOT_SUPPORTED = -12,
    LIBUSB_ERROR_OTHER = -99,
};

// Values rise with speed; isOperatingAtHighSpeed relies on that order, and unknown sorts below
// high.
enum libusb_speed : int {
    LIBUSB_SPEED_UNKNOWN = 0,
    LIBUSB_SPEED_LOW = 1,
    LIBUSB_SPEED_FULL = 2,
    LIBUSB_SPEED_HIGH = 3,
    LIBUSB_SPEED_SUPER = 4,
    LIBUSB_SPEED_SUPER_PLUS = 5,
};

// Same coding as the low two bits of an endpoint's bmAttributes: 0x02 & 3 is 2, bulk.
enum libusb_transfer_type : unsigned char {
    LIBUSB_TRANSFER_TYPE_CONTROL = 0,
    LIBUSB_TRANSFER_TYPE_ISOCHRONOUS = 1,
    LIBUSB_TRANSFER_TYPE_BULK = 2,
    LIBUSB_TRANSFER_TYPE_INTERRUPT = 3,
};

enum libusb_transfer_status : int {
    LIBUSB_TRANSFER_COMPLETED = 0,
    LIBUSB_TRANSFER_ERROR = 1,
    LIBUSB_TRANSFER_TIMED_OUT = 2,
    LIBUSB_TRANSFER_CANCELLED = 3,
    LIBUSB_TRANSFER_STALL = 4,
    LIBUSB_TRANSFER_NO_DEVICE = 5,
    LIBUSB_TRANSFER_OVERFLOW = 6,
};

struct libusb_version {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t micro;
    std::uint16_t nano;
    const char* rc;
    const char* describe;
};

struct libusb_device_descriptor {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint16_t bcdUSB;
    std::uint8_t bDeviceClass;
    std::uint8_t bDeviceSubClass;
    std::uint8_t bDeviceProtocol;
    std::uint8_t bMaxPacketSize0;
    std::uint16_t idVendor;
    std::uint16_t idProduct;
    std::uint16_t bcdDevice;
    std::uint8_t iManufacturer;
    std::uint8_t iProduct;
    std::uint8_t iSerialNumber;
    std::uint8_t bNumConfigurations;
};

struct libusb_endpoint_descriptor {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    // Bit 7 is the direction and the low four bits the number: 0x81 is IN endpoint 1.
    std::uint8_t bEndpointAddress;
    std::uint8_t bmAttributes;
    std::uint16_t wMaxPacketSize;
    std::uint8_t bInterval;
    std::uint8_t bRefresh;
    std::uint8_t bSynchAddress;
    const unsigned char* extra;
    int extra_length;
};

struct libusb_interface_descriptor {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bInterfaceNumber;
    std::uint8_t bAlternateSetting;
    std::uint8_t bNumEndpoints;
    std::uint8_t bInterfaceClass;
    std::uint8_t bInterfaceSubClass;
    std::uint8_t bInterfaceProtocol;
    std::uint8_t iInterface;
    const libusb_endpoint_descriptor* endpoint;
    const unsigned char* extra;
    int extra_length;
};

struct libusb_interface {
    // A position in this array need not equal the setting's bAlternateSetting, so findSetting
    // compares the field.
    const libusb_interface_descriptor* altsetting;
    int num_altsetting;
};

struct libusb_config_descriptor {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint16_t wTotalLength;
    std::uint8_t bNumInterfaces;
    std::uint8_t bConfigurationValue;
    std::uint8_t iConfiguration;
    std::uint8_t bmAttributes;
    std::uint8_t MaxPower;
    const libusb_interface* interface;
    const unsigned char* extra;
    int extra_length;
};

struct libusb_transfer;
using libusb_transfer_cb_fn = void (*)(libusb_transfer* transfer);

// The isochronous packet descriptors that libusb places after this record are left
// out: the binding allocates its transfers without any.
struct libusb_transfer {
    libusb_device_handle* dev_handle;
    std::uint8_t flags;
    unsigned char endpoint;
    unsigned char type;
    unsigned int timeout;
    libusb_transfer_status status;
    // Bytes requested; actual_length tells how many were really moved and may be smaller.
    int length;
    int actual_length;
    libusb_transfer_cb_fn callback;
    // Handed back untouched in the callback; UsbioBuffer finds itself through it.
    void* user_data;
    unsigned char* buffer;
    int num_iso_packets;
};

}  // namespace usb
