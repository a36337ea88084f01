// A libusb whose major version is not 1 is refused before any device is looked at.

#include "biss/master/kq4/Kq4uUsbController.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace kq4u = biss::master::controller::kq4u_usb_controller;

TEST(Kq4uLibUsbVersion, MajorVersionOtherThanOneIsNotSupported) {
    try {
        biss::master::controller::Kq4uUsbController const controller(kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "");
        ADD_FAILURE() << "opened";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "libusb version not supported");
    }
}

}  // namespace
