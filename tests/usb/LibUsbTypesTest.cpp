// Our mirrors of libusb's types against the real header: same sizes, same field
// offsets, same numbers.
#include "usb/LibUsbTypes.h"

#include <libusb.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

struct FieldLayout {
    std::string name;
    std::size_t ourOffset;
    std::size_t theirOffset;
    std::size_t ourSize;
    std::size_t theirSize;
};

template <typename Struct, typename Member>
std::size_t offsetOf(Member Struct::*member) {
    static const Struct object{};
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&(object.*member)) -
                                    reinterpret_cast<const char*>(&object));
}

template <typename Ours, typename OurMember, typename Theirs, typename TheirMember>
FieldLayout field(const char* name, OurMember Ours::*ours, TheirMember Theirs::*theirs) {
    return {name, offsetOf(ours), offsetOf(theirs), sizeof(OurMember), sizeof(TheirMember)};
}

void expectSameLayout(const std::vector<FieldLayout>& fields) {
    for (const FieldLayout& f : fields) {
        EXPECT_EQ(f.ourOffset, f.theirOffset) << f.name;
        EXPECT_EQ(f.ourSize, f.theirSize) << f.name;
    }
}

using Ours = usb::libusb_device_descriptor;

TEST(LibUsbTypes, RecordsHaveLibusbsSizes) {
    EXPECT_EQ(sizeof(usb::libusb_device_descriptor), sizeof(::libusb_device_descriptor));
    EXPECT_EQ(sizeof(usb::libusb_config_descriptor), sizeof(::libusb_config_descriptor));
    EXPECT_EQ(sizeof(usb::libusb_interface), sizeof(::libusb_interface));
    EXPECT_EQ(sizeof(usb::libusb_interface_descriptor), sizeof(::libusb_interface_descriptor));
    EXPECT_EQ(sizeof(usb::libusb_endpoint_descriptor), sizeof(::libusb_endpoint_descriptor));
    EXPECT_EQ(sizeof(usb::libusb_version), sizeof(::libusb_version));
    // libusb places isochronous packet descriptors after the record; we allocate none.
    EXPECT_EQ(sizeof(usb::libusb_transfer), sizeof(::libusb_transfer));
    EXPECT_EQ(sizeof(usb::libusb_error), sizeof(::libusb_error));
    EXPECT_EQ(sizeof(usb::libusb_transfer_status), sizeof(::libusb_transfer_status));
}

TEST(LibUsbTypes, DeviceDescriptorFieldsLieWhereLibusbHasThem) {
    using T = ::libusb_device_descriptor;
    expectSameLayout({
        field("bLength", &Ours::bLength, &T::bLength),
        field("bDescriptorType", &Ours::bDescriptorType, &T::bDescriptorType),
        field("bcdUSB", &Ours::bcdUSB, &T::bcdUSB),
        field("bDeviceClass", &Ours::bDeviceClass, &T::bDeviceClass),
        field("bDeviceSubClass", &Ours::bDeviceSubClass, &T::bDeviceSubClass),
        field("bDeviceProtocol", &Ours::bDeviceProtocol, &T::bDeviceProtocol),
        field("bMaxPacketSize0", &Ours::bMaxPacketSize0, &T::bMaxPacketSize0),
        field("idVendor", &Ours::idVendor, &T::idVendor),
        field("idProduct", &Ours::idProduct, &T::idProduct),
        field("bcdDevice", &Ours::bcdDevice, &T::bcdDevice),
        field("iManufacturer", &Ours::iManufacturer, &T::iManufacturer),
        field("iProduct", &Ours::iProduct, &T::iProduct),
        field("iSerialNumber", &Ours::iSerialNumber, &T::iSerialNumber),
        field("bNumConfigurations", &Ours::bNumConfigurations, &T::bNumConfigurations),
    });
}

TEST(LibUsbTypes, ConfigurationDescriptorTreeLiesWhereLibusbHasIt) {
    using C = usb::libusb_config_descriptor;
    using TC = ::libusb_config_descriptor;
    expectSameLayout({
        field("config.bLength", &C::bLength, &TC::bLength),
        field("config.bDescriptorType", &C::bDescriptorType, &TC::bDescriptorType),
        field("config.wTotalLength", &C::wTotalLength, &TC::wTotalLength),
        field("config.bNumInterfaces", &C::bNumInterfaces, &TC::bNumInterfaces),
        field("config.bConfigurationValue", &C::bConfigurationValue, &TC::bConfigurationValue),
        field("config.iConfiguration", &C::iConfiguration, &TC::iConfiguration),
        field("config.bmAttributes", &C::bmAttributes, &TC::bmAttributes),
        field("config.MaxPower", &C::MaxPower, &TC::MaxPower),
        field("config.interface", &C::interface, &TC::interface),
        field("config.extra", &C::extra, &TC::extra),
        field("config.extra_length", &C::extra_length, &TC::extra_length),
    });
    using I = usb::libusb_interface;
    using TI = ::libusb_interface;
    expectSameLayout({
        field("interface.altsetting", &I::altsetting, &TI::altsetting),
        field("interface.num_altsetting", &I::num_altsetting, &TI::num_altsetting),
    });
    using D = usb::libusb_interface_descriptor;
    using TD = ::libusb_interface_descriptor;
    expectSameLayout({
        field("setting.bLength", &D::bLength, &TD::bLength),
        field("setting.bDescriptorType", &D::bDescriptorType, &TD::bDescriptorType),
        field("setting.bInterfaceNumber", &D::bInterfaceNumber, &TD::bInterfaceNumber),
        field("setting.bAlternateSetting", &D::bAlternateSetting, &TD::bAlternateSetting),
        field("setting.bNumEndpoints", &D::bNumEndpoints, &TD::bNumEndpoints),
        field("setting.bInterfaceClass", &D::bInterfaceClass, &TD::bInterfaceClass),
        field("setting.bInterfaceSubClass", &D::bInterfaceSubClass, &TD::bInterfaceSubClass),
        field("setting.bInterfaceProtocol", &D::bInterfaceProtocol, &TD::bInterfaceProtocol),
        field("setting.iInterface", &D::iInterface, &TD::iInterface),
        field("setting.endpoint", &D::endpoint, &TD::endpoint),
        field("setting.extra", &D::extra, &TD::extra),
        field("setting.extra_length", &D::extra_length, &TD::extra_length),
    });
    using E = usb::libusb_endpoint_descriptor;
    using TE = ::libusb_endpoint_descriptor;
    expectSameLayout({
        field("endpoint.bLength", &E::bLength, &TE::bLength),
        field("endpoint.bDescriptorType", &E::bDescriptorType, &TE::bDescriptorType),
        field("endpoint.bEndpointAddress", &E::bEndpointAddress, &TE::bEndpointAddress),
        field("endpoint.bmAttributes", &E::bmAttributes, &TE::bmAttributes),
        field("endpoint.wMaxPacketSize", &E::wMaxPacketSize, &TE::wMaxPacketSize),
        field("endpoint.bInterval", &E::bInterval, &TE::bInterval),
        field("endpoint.bRefresh", &E::bRefresh, &TE::bRefresh),
        field("endpoint.bSynchAddress", &E::bSynchAddress, &TE::bSynchAddress),
        field("endpoint.extra", &E::extra, &TE::extra),
        field("endpoint.extra_length", &E::extra_length, &TE::extra_length),
    });
}

TEST(LibUsbTypes, VersionAndTransferFieldsLieWhereLibusbHasThem) {
    using V = usb::libusb_version;
    using TV = ::libusb_version;
    expectSameLayout({
        field("version.major", &V::major, &TV::major),
        field("version.minor", &V::minor, &TV::minor),
        field("version.micro", &V::micro, &TV::micro),
        field("version.nano", &V::nano, &TV::nano),
        field("version.rc", &V::rc, &TV::rc),
        field("version.describe", &V::describe, &TV::describe),
    });
    using X = usb::libusb_transfer;
    using TX = ::libusb_transfer;
    expectSameLayout({
        field("transfer.dev_handle", &X::dev_handle, &TX::dev_handle),
        field("transfer.flags", &X::flags, &TX::flags),
        field("transfer.endpoint", &X::endpoint, &TX::endpoint),
        field("transfer.type", &X::type, &TX::type),
        field("transfer.timeout", &X::timeout, &TX::timeout),
        field("transfer.status", &X::status, &TX::status),
        field("transfer.length", &X::length, &TX::length),
        field("transfer.actual_length", &X::actual_length, &TX::actual_length),
        field("transfer.callback", &X::callback, &TX::callback),
        field("transfer.user_data", &X::user_data, &TX::user_data),
        field("transfer.buffer", &X::buffer, &TX::buffer),
        field("transfer.num_iso_packets", &X::num_iso_packets, &TX::num_iso_packets),
    });
}

struct NumberPair {
    const char* name;
    int ours;
    int theirs;
};

TEST(LibUsbTypes, CodesHaveLibusbsNumbers) {
    const NumberPair codes[] = {
        {"SUCCESS", usb::LIBUSB_SUCCESS, ::LIBUSB_SUCCESS},
        {"ERROR_IO", usb::LIBUSB_ERROR_IO, ::LIBUSB_ERROR_IO},
        {"ERROR_INVALID_PARAM", usb::LIBUSB_ERROR_INVALID_PARAM, ::LIBUSB_ERROR_INVALID_PARAM},
        {"ERROR_ACCESS", usb::LIBUSB_ERROR_ACCESS, ::LIBUSB_ERROR_ACCESS},
        {"ERROR_NO_DEVICE", usb::LIBUSB_ERROR_NO_DEVICE, ::LIBUSB_ERROR_NO_DEVICE},
        {"ERROR_NOT_FOUND", usb::LIBUSB_ERROR_NOT_FOUND, ::LIBUSB_ERROR_NOT_FOUND},
        {"ERROR_BUSY", usb::LIBUSB_ERROR_BUSY, ::LIBUSB_ERROR_BUSY},
        {"ERROR_TIMEOUT", usb::LIBUSB_ERROR_TIMEOUT, ::LIBUSB_ERROR_TIMEOUT},
        {"ERROR_OVERFLOW", usb::LIBUSB_ERROR_OVERFLOW, ::LIBUSB_ERROR_OVERFLOW},
        {"ERROR_PIPE", usb::LIBUSB_ERROR_PIPE, ::LIBUSB_ERROR_PIPE},
        {"ERROR_INTERRUPTED", usb::LIBUSB_ERROR_INTERRUPTED, ::LIBUSB_ERROR_INTERRUPTED},
        {"ERROR_NO_MEM", usb::LIBUSB_ERROR_NO_MEM, ::LIBUSB_ERROR_NO_MEM},
        {"ERROR_NOT_SUPPORTED", usb::LIBUSB_ERROR_NOT_SUPPORTED, ::LIBUSB_ERROR_NOT_SUPPORTED},
        {"ERROR_OTHER", usb::LIBUSB_ERROR_OTHER, ::LIBUSB_ERROR_OTHER},
        {"SPEED_UNKNOWN", usb::LIBUSB_SPEED_UNKNOWN, ::LIBUSB_SPEED_UNKNOWN},
        {"SPEED_LOW", usb::LIBUSB_SPEED_LOW, ::LIBUSB_SPEED_LOW},
        {"SPEED_FULL", usb::LIBUSB_SPEED_FULL, ::LIBUSB_SPEED_FULL},
        {"SPEED_HIGH", usb::LIBUSB_SPEED_HIGH, ::LIBUSB_SPEED_HIGH},
        {"SPEED_SUPER", usb::LIBUSB_SPEED_SUPER, ::LIBUSB_SPEED_SUPER},
        {"SPEED_SUPER_PLUS", usb::LIBUSB_SPEED_SUPER_PLUS, ::LIBUSB_SPEED_SUPER_PLUS},
        {"TRANSFER_TYPE_CONTROL", usb::LIBUSB_TRANSFER_TYPE_CONTROL, ::LIBUSB_TRANSFER_TYPE_CONTROL},
        {"TRANSFER_TYPE_ISOCHRONOUS", usb::LIBUSB_TRANSFER_TYPE_ISOCHRONOUS, ::LIBUSB_TRANSFER_TYPE_ISOCHRONOUS},
        {"TRANSFER_TYPE_BULK", usb::LIBUSB_TRANSFER_TYPE_BULK, ::LIBUSB_TRANSFER_TYPE_BULK},
        {"TRANSFER_TYPE_INTERRUPT", usb::LIBUSB_TRANSFER_TYPE_INTERRUPT, ::LIBUSB_TRANSFER_TYPE_INTERRUPT},
        {"TRANSFER_COMPLETED", usb::LIBUSB_TRANSFER_COMPLETED, ::LIBUSB_TRANSFER_COMPLETED},
        {"TRANSFER_ERROR", usb::LIBUSB_TRANSFER_ERROR, ::LIBUSB_TRANSFER_ERROR},
        {"TRANSFER_TIMED_OUT", usb::LIBUSB_TRANSFER_TIMED_OUT, ::LIBUSB_TRANSFER_TIMED_OUT},
        {"TRANSFER_CANCELLED", usb::LIBUSB_TRANSFER_CANCELLED, ::LIBUSB_TRANSFER_CANCELLED},
        {"TRANSFER_STALL", usb::LIBUSB_TRANSFER_STALL, ::LIBUSB_TRANSFER_STALL},
        {"TRANSFER_NO_DEVICE", usb::LIBUSB_TRANSFER_NO_DEVICE, ::LIBUSB_TRANSFER_NO_DEVICE},
        {"TRANSFER_OVERFLOW", usb::LIBUSB_TRANSFER_OVERFLOW, ::LIBUSB_TRANSFER_OVERFLOW},
    };
    for (const NumberPair& code : codes) {
        EXPECT_EQ(code.ours, code.theirs) << code.name;
    }
}

}  // namespace
