// The synchronous binding over the real libusb, with an emulated device beneath it.
#include "LibUsbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using libusb_test::EmulatedDeviceTest;
using libusb_test::kIn;
using libusb_test::kOut;
using libusb_test::pattern;
using Bytes = std::vector<std::uint8_t>;

// Sends libusb calls through usb::LibUsb to an emulated device and compares the return code, the
// transferred count and what the device or its model saw. The fixture owns testbed, model, device,
// binding and handle; open() has to run before a transfer, because it fills handle and by default
// claims interface 0 in alternate setting 1. Faults are then arranged on device. An OUT packet
// that gets through lands in model.received() and is echoed to the IN endpoint. TearDown closes
// handle, destroys lib and checks that the device has settled, so a test must release its own
// extra handles and lists.
class LibUsbDevice : public EmulatedDeviceTest {};

TEST(LibUsbNoDevice, TwoObjectsHaveTheirOwnContextsOnAnEmptyBus) {
    sim::usb::UsbTestbed testbed;
    usb::LibUsb first;
    auto second = std::make_unique<usb::LibUsb>();
    EXPECT_NE(first.context(), nullptr);
    EXPECT_NE(first.context(), second->context());

    usb::LibUsb::libusb_device** list = nullptr;
    EXPECT_EQ(second->get_device_list(&list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    // A count of 0 still comes with an allocated list that holds just the null terminator, so it
    // has to be freed like a filled one.
    second->free_device_list(list, 1);
    // Destroying the second context first shows that the first keeps working without it.
    second.reset();

    EXPECT_EQ(first.get_device_list(&list), 0);
    first.free_device_list(list, 1);
}

TEST_F(LibUsbDevice, ListsTheDeviceWithItsDescriptorsPortAndSpeed) {
    usb::LibUsb::libusb_device** list = nullptr;
    ASSERT_EQ(lib->get_device_list(&list), 1);
    usb::LibUsb::libusb_device* const dev = list[0];

    usb::LibUsb::libusb_device_descriptor d{};
    ASSERT_EQ(lib->get_device_descriptor(dev, &d), 0);
    EXPECT_EQ(d.bLength, 18);
    EXPECT_EQ(d.bDescriptorType, 1);
    EXPECT_EQ(d.bcdUSB, 0x0200);
    EXPECT_EQ(d.idVendor, 0x1234);
    EXPECT_EQ(d.idProduct, 0x5678);
    EXPECT_EQ(d.bcdDevice, 0x0102);
    EXPECT_EQ(d.iSerialNumber, 3);
    EXPECT_EQ(d.bNumConfigurations, 1);

    EXPECT_EQ(lib->get_bus_number(dev), 1);
    EXPECT_EQ(lib->get_device_address(dev), 2);
    EXPECT_EQ(lib->get_device_speed(dev), usb::LIBUSB_SPEED_FULL);
    unsigned char ports[7] = {};
    // The result is the length of the port path: 1 means the device hangs directly on a root hub
    // port, here port 4.
    ASSERT_EQ(lib->get_port_numbers(dev, ports, 7), 1);
    EXPECT_EQ(ports[0], 4);

    usb::LibUsb::libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(lib->get_config_descriptor(dev, 0, &config), 0);
    ASSERT_EQ(config->bNumInterfaces, 1);
    const usb::libusb_interface& interface0 = config->interface[0];
    ASSERT_EQ(interface0.num_altsetting, 2);
    const usb::libusb_interface_descriptor& setting1 = interface0.altsetting[1];
    EXPECT_EQ(setting1.bAlternateSetting, 1);
    ASSERT_EQ(setting1.bNumEndpoints, 2);
    EXPECT_EQ(setting1.endpoint[0].bEndpointAddress, kOut);
    EXPECT_EQ(setting1.endpoint[1].bEndpointAddress, kIn);
    EXPECT_EQ(setting1.endpoint[1].bmAttributes, 0x03) << "interrupt";
    EXPECT_EQ(setting1.endpoint[1].wMaxPacketSize, 64);
    lib->free_config_descriptor(config);
    // The 1 also drops the list's reference on its devices. Nothing here opened the device, so dev
    // must not be used after this line.
    lib->free_device_list(list, 1);
}

TEST_F(LibUsbDevice, ClaimsInterfaceZeroInAlternateSettingOne) {
    // Opening without the claim leaves the interface free, so the claim and the setting can be
    // checked one by one.
    open(false);
    EXPECT_FALSE(device.interfaceClaimed());
    ASSERT_EQ(lib->claim_interface(handle, 0), 0);
    ASSERT_EQ(lib->set_interface_alt_setting(handle, 0, 1), 0);
    EXPECT_TRUE(device.interfaceClaimed());
    EXPECT_EQ(device.alternateSetting(), 1);

    // Settings 0 and 1 exist, so 2 is the first invalid one. The refusal leaves the claim intact,
    // which is why the release below still succeeds.
    EXPECT_EQ(lib->set_interface_alt_setting(handle, 0, 2), usb::LIBUSB_ERROR_NOT_FOUND) << "no such setting";
    EXPECT_EQ(lib->release_interface(handle, 0), 0);
    EXPECT_FALSE(device.interfaceClaimed());
}

// usbfs keeps a claim per open file: another handle is refused, with and without
// auto-detach, until the holder releases it or closes.
TEST_F(LibUsbDevice, AClaimHeldByAnotherHandleIsBusyUntilReleasedOrClosed) {
    open();
    usb::LibUsb::libusb_device_handle* second = nullptr;
    ASSERT_EQ(lib->open(lib->get_device(handle), &second), 0);
    EXPECT_EQ(lib->claim_interface(second, 0), usb::LIBUSB_ERROR_BUSY);
    // Auto-detach moves a kernel driver out of the way, not another open handle, so the answer
    // stays busy.
    ASSERT_EQ(lib->set_auto_detach_kernel_driver(second, 1), 0);
    EXPECT_EQ(lib->claim_interface(second, 0), usb::LIBUSB_ERROR_BUSY);
    EXPECT_EQ(lib->claim_interface(handle, 0), 0) << "the holder may claim again";

    ASSERT_EQ(lib->release_interface(handle, 0), 0);
    ASSERT_EQ(lib->claim_interface(second, 0), 0);
    EXPECT_EQ(lib->claim_interface(handle, 0), usb::LIBUSB_ERROR_BUSY);

    lib->close(second);  // without releasing: the kernel gives the claim back
    // The loop polls for up to a second instead of expecting the claim to be gone the moment close
    // returns. If it never goes, the check after the loop fails rather than the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (device.interfaceClaimed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(device.interfaceClaimed());
    EXPECT_EQ(lib->claim_interface(handle, 0), 0);
    EXPECT_EQ(lib->release_interface(handle, 0), 0);
}

TEST_F(LibUsbDevice, ReadsTheSerialNumberString) {
    open();
    usb::LibUsb::libusb_device_descriptor d{};
    ASSERT_EQ(lib->get_device_descriptor(lib->get_device(handle), &d), 0);
    unsigned char text[64] = {};
    // The result counts characters without a terminator: "QZX0042" gives 7. The string index comes
    // from the device descriptor just read.
    ASSERT_EQ(lib->get_string_descriptor_ascii(handle, d.iSerialNumber, text, sizeof text), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 7), "QZX0042");
}

TEST_F(LibUsbDevice, InterruptOutAndInCarryTheBytesTheModelSaw) {
    open();
    Bytes out(64);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // XOR with the index makes all 64 bytes different, from 0xA5 at index 0 to 0x9A at index
        // 63, so a shifted or swapped byte shows up in the comparison.
        out[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    }
    // Starting at -1 tells a count that was never written from a genuine 0.
    int transferred = -1;
    ASSERT_EQ(lib->interrupt_transfer(handle, kOut, out.data(), 64, &transferred, 200), 0);
    EXPECT_EQ(transferred, 64);
    ASSERT_EQ(model.received().size(), 1u);
    EXPECT_EQ(model.received()[0], out);
    EXPECT_EQ(model.received()[0][0], 0xA5);
    EXPECT_EQ(model.received()[0][63], 0xA5 ^ 63);

    Bytes in(64, 0);
    ASSERT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 64, &transferred, 200), 0);
    EXPECT_EQ(transferred, 64);
    EXPECT_EQ(in, out);
}

// OUT faults: a held transfer times out unseen by the device, a bounded hold lets the
// later ones through, a shortened one reports the bytes the device took.
TEST_F(LibUsbDevice, HeldAndShortenedOutTransfersEndAsLibusbReportsThem) {
    open();
    // Sends ten bytes that the seed identifies later in model.received(). The count is reset to -1
    // on each call, so a value left from the previous transfer cannot pass for a new one.
    const auto send = [this](std::uint8_t seed, int& transferred) {
        Bytes out = pattern(10, seed);
        transferred = -1;
        return lib->interrupt_transfer(handle, kOut, out.data(), 10, &transferred, 50);
    };
    int transferred = -1;
    // The hold covers two transfers: seeds 1 and 2 time out after 50 ms, and seed 3 goes through
    // without a release.
    device.holdOut(kOut, 2);
    EXPECT_EQ(send(1, transferred), usb::LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(transferred, 0);
    EXPECT_EQ(send(2, transferred), usb::LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(send(3, transferred), 0);
    EXPECT_EQ(transferred, 10);

    // Without a count the hold lasts until releaseOut, so both seeds 4 and 5 time out.
    device.holdOut(kOut);
    EXPECT_EQ(send(4, transferred), usb::LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(send(5, transferred), usb::LIBUSB_ERROR_TIMEOUT);
    device.releaseOut(kOut);

    // The device takes 5 of the 10 bytes. That is a success with a smaller count, so a caller has
    // to look at transferred as well as the result.
    device.shortenNextOut(kOut, 5);
    EXPECT_EQ(send(6, transferred), 0);
    EXPECT_EQ(transferred, 5);
    Bytes cut = pattern(10, 6);
    cut.resize(5);
    // Just seed 3 and the first five bytes of seed 6 arrived. The timed-out seeds 1, 2, 4 and 5
    // were not delivered late, not even after the release.
    EXPECT_EQ(model.received(), (std::vector<Bytes>{pattern(10, 3), cut}));
}

// How one IN transfer of a given size ends under each fault of the device.
struct InFault {
    const char* name;
    // Puts the fault in place; runs once the device is open and before the transfer starts.
    std::function<void(sim::usb::EmulatedUsbDevice&)> arrange;
    int requested;
    int result;
    // Expected count, and also how many leading bytes of the buffer must match the pattern with
    // seed 1. An error result can go with a count above 0.
    int transferred;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const InFault& fault, std::ostream* out) { *out << fault.name; }

class LibUsbInFaults : public EmulatedDeviceTest, public ::testing::WithParamInterface<InFault> {};

const InFault kInFaults[] = {
    {"HeldBackAfterOnePacketTimesOutWithThePartialCount",
     [](sim::usb::EmulatedUsbDevice& d) {
         // 192 bytes are three packets of 64. With the hold after one packet, 64 bytes arrive and
         // the transfer times out waiting for the other 128.
         d.queueIn(kIn, pattern(192, 1));
         d.holdIn(kIn, 1);
     },
     192, usb::LIBUSB_ERROR_TIMEOUT, 64},
    {"SilenceAfterAFullPacketTimesOutWithThePartialCount",
     [](sim::usb::EmulatedUsbDevice& d) { d.queueIn(kIn, pattern(64, 1)); }, 128, usb::LIBUSB_ERROR_TIMEOUT, 64},
    {"ShortPacketEndsTheTransfer",
     [](sim::usb::EmulatedUsbDevice& d) {
         // A packet below the 64-byte maximum ends a transfer, so 10 of 128 bytes are a success
         // and not a time-out.
         d.queueIn(kIn, pattern(128, 1));
         d.shortenNextIn(kIn, 10);
     },
     128, usb::LIBUSB_SUCCESS, 10},
    {"StallFails", [](sim::usb::EmulatedUsbDevice& d) { d.stall(kIn); }, 64, usb::LIBUSB_ERROR_PIPE, 0},
    {"StallAfterDataKeepsTheData",
     [](sim::usb::EmulatedUsbDevice& d) {
         // The full packet arrives before the stall, so the pipe error comes with 64 valid bytes.
         d.queueIn(kIn, pattern(64, 1));
         d.queueStall(kIn);
     },
     128, usb::LIBUSB_ERROR_PIPE, 64},
    {"MoreThanRequestedOverflows", [](sim::usb::EmulatedUsbDevice& d) { d.queueIn(kIn, pattern(64, 1)); }, 32,
     usb::LIBUSB_ERROR_OVERFLOW, 32},
};

TEST_P(LibUsbInFaults, EndsTheTransferAsLibusbReportsIt) {
    const InFault& fault = GetParam();
    open();
    // Comes after open() so that claiming and choosing the alternate setting happen before the
    // fault exists.
    fault.arrange(device);
    Bytes in(static_cast<std::size_t>(fault.requested), 0);
    int transferred = -1;
    EXPECT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), fault.requested, &transferred, 100), fault.result);
    EXPECT_EQ(transferred, fault.transferred);
    // Bytes past the count are not compared. For the stall with count 0 the range is empty and the
    // comparison holds trivially.
    const Bytes expected = pattern(static_cast<std::size_t>(fault.transferred), 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), in.begin()));
}

// The table's names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Device, LibUsbInFaults, ::testing::ValuesIn(kInFaults),
                         [](const ::testing::TestParamInfo<InFault>& info) { return std::string(info.param.name); });

TEST_F(LibUsbDevice, HeldBackDataArrivesOnceReleased) {
    open();
    device.queueIn(kIn, pattern(192, 3));
    device.holdIn(kIn, 1);
    Bytes in(192, 0);
    int transferred = -1;
    ASSERT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 192, &transferred, 50), usb::LIBUSB_ERROR_TIMEOUT);
    ASSERT_EQ(transferred, 64);

    device.releaseIn(kIn);
    // Continues at offset 64 with the remaining 128 bytes. The time-out used up the first packet
    // alone; a lost or repeated packet would break the comparison with the whole pattern.
    ASSERT_EQ(lib->interrupt_transfer(handle, kIn, in.data() + 64, 128, &transferred, 200), 0);
    EXPECT_EQ(transferred, 128);
    EXPECT_EQ(in, pattern(192, 3));
}

TEST_F(LibUsbDevice, UnplugGivesNoDeviceFromThenOn) {
    open();
    model.unplugWhenDrained = true;  // leaves the bus while the host waits for a reply
    Bytes in(64, 0);
    int transferred = -1;
    // The long time-out leaves room for the unplug to end the transfer, so that the result is a
    // missing device and not a time-out.
    EXPECT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 64, &transferred, 1000), usb::LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(transferred, 0);

    Bytes out = pattern(64, 9);
    EXPECT_EQ(lib->interrupt_transfer(handle, kOut, out.data(), 64, &transferred, 100), usb::LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 64, &transferred, 100), usb::LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(model.received().empty());
}

class LibUsbBoundDriverTest : public EmulatedDeviceTest {
protected:
    // Static because it supplies the base class's constructor argument, before any part of the
    // object exists.
    static sim::usb::DeviceDescription withKernelDriver() {
        sim::usb::DeviceDescription description = libusb_test::standardDevice();
        description.kernelDriver = "usbhid";
        return description;
    }
    LibUsbBoundDriverTest() : EmulatedDeviceTest(withKernelDriver()) {}
};

TEST_F(LibUsbBoundDriverTest, AutoDetachFreesTheInterfaceAndGivesItBackOnRelease) {
    // The default open() would fail here, since it claims the interface while the kernel driver
    // still holds it.
    open(false);
    EXPECT_EQ(lib->claim_interface(handle, 0), usb::LIBUSB_ERROR_BUSY);
    EXPECT_TRUE(device.kernelDriverBound());

    // From here on a claim on this handle unbinds the driver and the release binds it again.
    ASSERT_EQ(lib->set_auto_detach_kernel_driver(handle, 1), 0);
    ASSERT_EQ(lib->claim_interface(handle, 0), 0);
    EXPECT_FALSE(device.kernelDriverBound());
    EXPECT_TRUE(device.interfaceClaimed());

    ASSERT_EQ(lib->release_interface(handle, 0), 0);
    EXPECT_TRUE(device.kernelDriverBound());
    EXPECT_FALSE(device.interfaceClaimed());
}

TEST_F(LibUsbDevice, ContextsStayIndependent) {
    auto other = std::make_unique<usb::LibUsb>();
    usb::LibUsb::libusb_device** ours = nullptr;
    usb::LibUsb::libusb_device** theirs = nullptr;
    usb::LibUsb::libusb_device* const mine = findDevice(*lib, ours);
    usb::LibUsb::libusb_device* const foreign = findDevice(*other, theirs);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(foreign, nullptr);
    EXPECT_NE(mine, foreign) << "each context keeps its own device objects";
    // The list goes back through the context that made it, and before that context is destroyed.
    other->free_device_list(theirs, 1);
    other.reset();
    lib->free_device_list(ours, 1);

    // The other context is gone by now; a full round trip shows that this one still finds, opens
    // and uses the device.
    open();
    Bytes out = pattern(64, 5);
    int transferred = -1;
    ASSERT_EQ(lib->interrupt_transfer(handle, kOut, out.data(), 64, &transferred, 200), 0);
    Bytes in(64, 0);
    ASSERT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 64, &transferred, 200), 0);
    EXPECT_EQ(in, out);
}

TEST_F(LibUsbDevice, OtherForwardersReachTheirLibusbFunctions) {
    usb::LibUsb::libusb_device_handle* byIds = lib->open_device_with_vid_pid(0x1234, 0x5678);
    ASSERT_NE(byIds, nullptr);
    EXPECT_EQ(lib->open_device_with_vid_pid(0x1234, 0x9999), nullptr);
    // TearDown closes just the fixture's handle, so this one is closed here.
    lib->close(byIds);

    open();
    // GET_DESCRIPTOR(device) as a control transfer: the device's 18 bytes.
    unsigned char descriptor[18] = {};
    // Request 6 with value 0x0100 asks for descriptor type 1, index 0; the result is the number of
    // bytes received.
    ASSERT_EQ(lib->control_transfer(handle, 0x80, 6, 0x0100, 0, descriptor, sizeof descriptor, 200), 18);
    const unsigned char expected[18] = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x34,
                                        0x12, 0x78, 0x56, 0x02, 0x01, 0x01, 0x02, 0x03, 0x01};
    EXPECT_EQ(std::memcmp(descriptor, expected, sizeof expected), 0);

    Bytes out = pattern(32, 11);
    int transferred = -1;
    // The endpoint is an interrupt one, yet the bulk call delivers its packet to the model too.
    ASSERT_EQ(lib->bulk_transfer(handle, kOut, out.data(), 32, &transferred, 200), 0);
    EXPECT_EQ(model.received().back(), out);

    ASSERT_EQ(lib->reset_device(handle), 0);
    EXPECT_EQ(device.resets(), 1u);
}

}  // namespace
