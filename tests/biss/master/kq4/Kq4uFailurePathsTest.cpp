// Failure paths of the KQ4U controller over a scripted libusb stand-in: results the USB
// device emulator does not give (refused claims and alternate settings, unreadable
// descriptors, IN transfers that end empty at once), and the OUT time-outs, reconnect
// and short OUT transfers counted call by call.

#include "biss/master/kq4/Kq4uUsbController.h"

#include "FakeLibUsbScripted.h"
#include "foundation/CommunicationInterfaceException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using biss::master::controller::Kq4uUsbController;
using Bytes = std::vector<unsigned char>;
namespace kq4u = biss::master::controller::kq4u_usb_controller;

Bytes outPackage(int index) {
    unsigned char bytes[200];
    int const length = fake_usb_out_package(index, bytes, sizeof bytes);
    return length < 0 ? Bytes{} : Bytes(bytes, bytes + length);
}

class Kq4uFailurePaths : public testing::Test {
protected:
    void SetUp() override { fake_usb_reset(); }

    static Kq4uUsbController open() { return Kq4uUsbController(kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, ""); }

    // Every handle opened was closed again.
    static void expectNothingOpen() {
        EXPECT_EQ(fake_usb_count(FAKE_USB_OPENS), fake_usb_count(FAKE_USB_CLOSES));
        EXPECT_EQ(fake_usb_count(FAKE_USB_CLAIMS), fake_usb_count(FAKE_USB_RELEASES));
    }
};

TEST_F(Kq4uFailurePaths, AnOutTimeOutReconnectsOnceAndRepeatsThePackage) {
    {
        Kq4uUsbController controller(kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, "");
        EXPECT_EQ(controller.getSerial(), "FAKE01");
        fake_usb_set(FAKE_USB_OUT_TIMEOUTS, 1);
        EXPECT_TRUE(controller.readKq4Registers({0xEA}).contains(0xEA));
        Bytes const request{0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(outPackage(0), request);
        EXPECT_EQ(outPackage(1), (Bytes{0x00, 0x00, 0x15, 0x39, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(outPackage(2), request);
        EXPECT_EQ(fake_usb_count(FAKE_USB_OUT_TRANSFERS), 3);
        EXPECT_EQ(fake_usb_count(FAKE_USB_OPENS), 2);  // found again by its serial text
        EXPECT_EQ(fake_usb_count(FAKE_USB_CLAIMS), 2);
    }
    expectNothingOpen();
}

TEST_F(Kq4uFailurePaths, AnOutTimeOutAfterTheReconnectIsATimeout) {
    Kq4uUsbController controller(kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, "");
    fake_usb_set(FAKE_USB_OUT_TIMEOUTS, 2);
    try {
        controller.writeKq4Registers(chip::RegisterMap<unsigned char, unsigned char>{{0xE6, 0x04}});
        ADD_FAILURE() << "no time-out";
    } catch (usb::exception::Timeout const& e) {
        EXPECT_STREQ(e.what(), "libusb bulk transfer (OUT endpoint) timeout");
    }
    EXPECT_EQ(fake_usb_count(FAKE_USB_OUT_TRANSFERS), 3);  // package, reconnect, one repeat
}

TEST_F(Kq4uFailurePaths, AShortOutTransferFails) {
    Kq4uUsbController controller(kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, "");
    fake_usb_set(FAKE_USB_OUT_SHORT, 1);
    try {
        controller.readKq4Registers({0xEA});
        ADD_FAILURE() << "accepted";
    } catch (usb::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "Can't write the full data length to device");
    }
}

// The drain after a reconnect ends on the first transfer that brings nothing, also
// when it reports an overflow; an adapter answering so every time held it for good.
TEST_F(Kq4uFailurePaths, ReconnectDrainEndsOnAnOverflowWithoutData) {
    Kq4uUsbController controller(kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, "");
    fake_usb_set(FAKE_USB_IN_OVERFLOWS, 1000);
    int const before = fake_usb_count(FAKE_USB_IN_TRANSFERS);
    controller.reconnect();
    EXPECT_EQ(fake_usb_count(FAKE_USB_IN_TRANSFERS) - before, 1);
    fake_usb_set(FAKE_USB_IN_OVERFLOWS, 0);
    EXPECT_TRUE(controller.readKq4Registers({0xEA}).contains(0xEA));
}

// A burst whose IN transfers all end at once with nothing: ten of them, then too few
// replies; a burst of no frames still asks for them and returns nothing.
TEST_F(Kq4uFailurePaths, ABurstOfEmptyTransfersHasTooFewReplies) {
    Kq4uUsbController controller(kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, "");
    fake_usb_set(FAKE_USB_IN_EMPTY, 1);
    int const before = fake_usb_count(FAKE_USB_OUT_TRANSFERS);
    try {
        controller.readMultiCycleKq4Registers({0xF1}, 4, 50e-6, 100);
        ADD_FAILURE() << "accepted";
    } catch (biss::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "adapter communication error");
    }
    EXPECT_TRUE(controller.readMultiCycleKq4Registers({0xF1}, 0, 50e-6, 100).empty());
    EXPECT_EQ(fake_usb_count(FAKE_USB_OUT_TRANSFERS) - before, 2);  // one request each
    Bytes const request = outPackage(before);
    ASSERT_GE(request.size(), 4u);
    EXPECT_EQ(request[2], 0x97);
    fake_usb_set(FAKE_USB_IN_EMPTY, 0);
}

struct OpenFailure {
    char const* what;
    int setting;
    int value;
    std::string message;
};

TEST_F(Kq4uFailurePaths, OpeningFailuresCloseEverythingTheyOpened) {
    std::vector<OpenFailure> const cases{
        {"claim refused", FAKE_USB_CLAIM_RESULT, -3,
         "Can't open device (claim device interface), the device is probably used by another process."},
        {"claim failed", FAKE_USB_CLAIM_RESULT, -6, "libusb claim interface failed, error: Fake error"},
        {"alternate setting refused", FAKE_USB_ALT_RESULT, -9,
         "libusb change to alternate setting 1 failed, error: Fake error"},
        {"device descriptor unreadable", FAKE_USB_DESCRIPTOR_RESULT, -1,
         "libusb get device descriptor failed, error: Fake error"},
        {"config descriptor unreadable", FAKE_USB_CONFIG_RESULT, -1,
         "libusb get config descriptor failed, error: Fake error"},
        {"two interfaces", FAKE_USB_INTERFACES, 2, "Unexpected device interface count"},
    };
    for (OpenFailure const& c : cases) {
        SCOPED_TRACE(c.what);
        fake_usb_reset();
        fake_usb_set(c.setting, c.value);
        try {
            open();
            ADD_FAILURE() << "opened";
        } catch (communication_interface::Exception const& e) {
            EXPECT_EQ(e.what(), c.message);
            bool const noAccess = dynamic_cast<usb::exception::NoDeviceAccess const*>(&e) != nullptr;
            EXPECT_EQ(noAccess, c.value == -3 && c.setting == FAKE_USB_CLAIM_RESULT);
        }
        EXPECT_EQ(fake_usb_count(FAKE_USB_OPENS), 1);
        expectNothingOpen();
    }
}

TEST_F(Kq4uFailurePaths, VersionTextAndVersionCheck) {
    EXPECT_EQ(Kq4uUsbController::getDriverVersionInfo(), "libusb1.0.99");
    fake_usb_set(FAKE_USB_VERSION_MAJOR, 2);
    EXPECT_EQ(std::string([] {
                  try {
                      open();
                  } catch (std::runtime_error const& e) {
                      return std::string(e.what());
                  }
                  return std::string("(opened)");
              }()),
              "libusb version not supported");
    EXPECT_EQ(fake_usb_count(FAKE_USB_OPENS), 0);
}

}  // namespace
