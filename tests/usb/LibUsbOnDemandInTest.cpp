// IN transfers whose data the device model supplies only when the host asks, and
// transfers that follow a full one: each must come back finished.
#include "LibUsbTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using libusb_test::EmulatedDeviceTest;
using libusb_test::kIn;
using libusb_test::pattern;
using Bytes = std::vector<std::uint8_t>;

class LibUsbOnDemandIn : public EmulatedDeviceTest {};

TEST_F(LibUsbOnDemandIn, ZeroLengthPacketEndsTheTransferAfterAFullOneEmpty) {
    open();
    device.queueIn(kIn, pattern(128, 1));
    device.queueIn(kIn, {});  // the device marks the end of data that filled its last packet
    Bytes in(128, 0);
    int transferred = -1;
    ASSERT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 128, &transferred, 100), usb::LIBUSB_SUCCESS);
    EXPECT_EQ(transferred, 128);
    EXPECT_EQ(in, pattern(128, 1));

    in.assign(128, 0xEE);
    transferred = -1;
    EXPECT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), 128, &transferred, 100), usb::LIBUSB_SUCCESS);
    EXPECT_EQ(transferred, 0);
    EXPECT_EQ(in, Bytes(128, 0xEE));
}

// Sends one message per request of the host, as an adapter streams replies: a message
// that fills its last packet is followed by a zero-length packet.
class MessagePerRequestModel : public sim::usb::EchoModel {
public:
    static constexpr std::size_t kMessageLengths[] = {64, 10, 128, 200, 192, 63, 1, 256, 65, 1024};

    static Bytes message(std::size_t index) {
        return pattern(kMessageLengths[index % std::size(kMessageLengths)], static_cast<std::uint8_t>(index));
    }

    void onInRequest(std::uint8_t endpoint, sim::usb::DevicePort& port) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        const Bytes next = message(sent_++);
        port.queueIn(endpoint, next);
        if (next.size() % 64 == 0) {
            port.queueIn(endpoint, {});
        }
    }

private:
    std::mutex mutex_;
    std::size_t sent_ = 0;
};

class LibUsbOnDemandStream : public ::testing::Test {
protected:
    void TearDown() override {
        if (handle != nullptr) {
            lib->close(handle);
        }
        lib.reset();
        EXPECT_EQ(device.checkSettled(), "");
    }

    sim::usb::UsbTestbed testbed;
    MessagePerRequestModel model;
    sim::usb::EmulatedUsbDevice device{testbed, libusb_test::standardDevice(), model};
    std::unique_ptr<usb::LibUsb> lib = std::make_unique<usb::LibUsb>();
    usb::LibUsb::libusb_device_handle* handle = nullptr;
};

TEST_F(LibUsbOnDemandStream, EveryTransferAfterAFullOneComesBackFinished) {
    // Host transfer sizes: whole packets, so a message ends a transfer either short or
    // exactly full, with its zero-length packet left for the next transfer.
    constexpr int kTransferSizes[] = {64, 128, 256, 1024, 192};
    constexpr int kTransfers = 400;
    handle = lib->open_device_with_vid_pid(device.description().vendorId, device.description().productId);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(lib->claim_interface(handle, 0), 0);

    Bytes stream;
    int fullTransfers = 0;
    int emptyAfterFull = 0;
    bool lastWasFull = false;
    for (int i = 0; i < kTransfers; ++i) {
        const int size = kTransferSizes[static_cast<std::size_t>(i) % std::size(kTransferSizes)];
        Bytes in(static_cast<std::size_t>(size), 0);
        int transferred = -1;
        ASSERT_EQ(lib->interrupt_transfer(handle, kIn, in.data(), size, &transferred, 200), usb::LIBUSB_SUCCESS)
            << "transfer " << i << " of " << size << " bytes";
        ASSERT_GE(transferred, 0);
        stream.insert(stream.end(), in.begin(), in.begin() + transferred);
        emptyAfterFull += (lastWasFull && transferred == 0) ? 1 : 0;
        lastWasFull = transferred == size;
        fullTransfers += lastWasFull ? 1 : 0;
    }
    // The loop did reach the case: full transfers, some followed by an empty one.
    EXPECT_GT(fullTransfers, kTransfers / 10);
    EXPECT_GT(emptyAfterFull, kTransfers / 20);

    // The bytes are the messages back to back, none lost or repeated.
    Bytes expected;
    for (std::size_t m = 0; expected.size() < stream.size(); ++m) {
        const Bytes next = MessagePerRequestModel::message(m);
        expected.insert(expected.end(), next.begin(), next.end());
    }
    expected.resize(stream.size());
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(lib->release_interface(handle, 0), 0);
}

}  // namespace
