// Our USBIO layer over the real libusb, with a bulk echo device of the adapter's class
// emulated beneath it.

#include "sim/usb/EchoModel.h"
#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "usb/usbio/UsbioBuffer.h"
#include "usb/usbio/UsbioDevice.h"
#include "usb/usbio/UsbioDeviceList.h"
#include "usb/usbio/UsbioPipe.h"
#include "usb/usbio/UsbioStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace usbio;

constexpr std::uint8_t kIn = 0x81;
constexpr std::uint8_t kOut = 0x02;

sim::usb::DeviceDescription adapterLike(sim::usb::Speed speed, std::string serial, std::uint8_t address = 2) {
    sim::usb::DeviceDescription d;
    d.vendorId = kBissAdapterClass.vendorId;
    d.productId = kBissAdapterClass.productId;
    d.serial = std::move(serial);
    d.languages = {kLanguageGerman};
    d.speed = speed;
    d.deviceAddress = address;
    d.portNumber = address;
    d.alternateSettings = 2;
    const std::uint16_t size = speed == sim::usb::Speed::High ? 512 : 64;
    d.endpoints = {{kOut, size, 0, sim::usb::EndpointType::Bulk}, {kIn, size, 0, sim::usb::EndpointType::Bulk}};
    return d;
}

Bytes pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + 3 * i);
    }
    return bytes;
}

class UsbioLayer : public testing::Test {
protected:
    explicit UsbioLayer(sim::usb::Speed speed = sim::usb::Speed::High)
        : echo(kOut, kIn), emulated(testbed, adapterLike(speed, "UB123456"), echo) {}

    void TearDown() override {
        in.unbind();
        out.unbind();
        device.close();
        list.destroy();
        EXPECT_EQ(emulated.checkSettled(), "");
    }

    void openAndConfigure(const ConfigurationRequest& request = {}) {
        ASSERT_EQ(list.create(kBissAdapterClass), kSuccess);
        ASSERT_EQ(list.count(), 1u);
        ASSERT_EQ(device.open(0, list), kSuccess);
        ASSERT_EQ(device.setConfiguration(request), kSuccess);
        ASSERT_EQ(in.bind(device, kIn), kSuccess);
        ASSERT_EQ(out.bind(device, kOut), kSuccess);
    }

    Status write(const Bytes& bytes, std::uint32_t timeoutMs = 100) {
        std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
        const Status status = out.write(bytes.data(), length, timeoutMs);
        EXPECT_EQ(length, status == kSuccess ? bytes.size() : length);
        return status;
    }

    sim::usb::UsbTestbed testbed;
    sim::usb::EchoModel echo;
    sim::usb::EmulatedUsbDevice emulated;
    UsbioDeviceList list;
    UsbioDevice device;
    UsbioPipe in;
    UsbioPipe out;
};

class UsbioLayerFullSpeed : public UsbioLayer {
protected:
    UsbioLayerFullSpeed() : UsbioLayer(sim::usb::Speed::Full) {}
};

TEST(UsbioStatusCodes, LibUsbErrorsBecomeDriverCodes) {
    EXPECT_EQ(statusFromLibUsb(usb::LIBUSB_ERROR_TIMEOUT), 0xE000100Cu);
    EXPECT_EQ(statusFromLibUsb(usb::LIBUSB_ERROR_NO_DEVICE), kErrorDeviceGone);
    EXPECT_EQ(statusFromLibUsb(-1000), kErrorFailed) << "unknown libusb codes still fail";
    EXPECT_EQ(statusFromLibUsb(12), kSuccess) << "byte counts";
    EXPECT_EQ(statusFromTransfer(usb::LIBUSB_TRANSFER_TIMED_OUT), 0xE000100Cu);
    EXPECT_STREQ(statusText(0xE000100C), "time-out");
}

TEST(UsbioDeviceListing, ListsOnlyTheClassAndOpensEachInstance) {
    sim::usb::UsbTestbed testbed;
    sim::usb::EchoModel echoA(kOut, kIn);
    sim::usb::EchoModel echoB(kOut, kIn);
    sim::usb::EchoModel echoOther(kOut, kIn);
    sim::usb::EmulatedUsbDevice a(testbed, adapterLike(sim::usb::Speed::High, "UB000001", 2), echoA);
    sim::usb::EmulatedUsbDevice b(testbed, adapterLike(sim::usb::Speed::High, "UB000002", 3), echoB);
    sim::usb::DeviceDescription foreign = adapterLike(sim::usb::Speed::High, "XX", 4);
    foreign.productId = 0x1111;
    sim::usb::EmulatedUsbDevice other(testbed, foreign, echoOther);
    {
        UsbioDeviceList list;
        ASSERT_EQ(list.create(kBissAdapterClass), kSuccess);
        ASSERT_EQ(list.count(), 2u);
        std::set<std::string> serials;
        for (std::uint32_t instance = 0; instance < 2; ++instance) {
            UsbioDevice device;
            ASSERT_EQ(device.open(instance, list), kSuccess);
            DeviceDescriptor descriptor{};
            ASSERT_EQ(device.getDeviceDescriptor(descriptor), kSuccess);
            std::array<std::uint8_t, kMaxStringDescriptorLength> text{};
            std::uint32_t length = text.size();
            ASSERT_EQ(device.getStringDescriptor(text.data(), length, descriptor.iSerialNumber, kLanguageGerman),
                      kSuccess);
            serials.insert(stringDescriptorText(text.data(), length));
        }
        EXPECT_EQ(serials, (std::set<std::string>{"UB000001", "UB000002"}));
        UsbioDevice past;
        EXPECT_EQ(past.open(2, list), kErrorNotFound);
        EXPECT_FALSE(past.isOpen());
    }
    EXPECT_EQ(a.checkSettled(), "");
    EXPECT_EQ(b.checkSettled(), "");
}

TEST(UsbioDeviceListing, AnEmptyBusGivesAnEmptyList) {
    sim::usb::UsbTestbed testbed;
    UsbioDeviceList list;
    EXPECT_EQ(list.create(kBissAdapterClass), kSuccess);
    EXPECT_EQ(list.count(), 0u);
    UsbioDevice device;
    EXPECT_EQ(device.open(0, list), kErrorNotFound);
}

TEST_F(UsbioLayer, DescriptorsAndTheSerialStringInGerman) {
    ASSERT_EQ(list.create(kBissAdapterClass), kSuccess);
    ASSERT_EQ(device.open(0, list), kSuccess);
    DeviceDescriptor descriptor{};
    ASSERT_EQ(device.getDeviceDescriptor(descriptor), kSuccess);
    EXPECT_EQ(descriptor.idVendor, 0x5A51);
    EXPECT_EQ(descriptor.idProduct, 0x5542);
    EXPECT_EQ(descriptor.iSerialNumber, 3);

    std::array<std::uint8_t, kMaxStringDescriptorLength> text{};
    std::uint32_t length = text.size();
    ASSERT_EQ(device.getStringDescriptor(text.data(), length, 3, 0x0407), kSuccess);
    EXPECT_EQ(Bytes(text.begin(), text.begin() + length),
              (Bytes{18, 3, 'U', 0, 'B', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0}));
    EXPECT_EQ(stringDescriptorText(text.data(), length), "UB123456");
    const std::vector<sim::usb::ControlSetup> asked = emulated.controlRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().value, 0x0303);
    EXPECT_EQ(asked.back().index, 0x0407);
    EXPECT_EQ(asked.back().length, 516);

    length = text.size();
    EXPECT_EQ(device.getStringDescriptor(text.data(), length, 3, 0x0409), kErrorStall) << "not offered in English";
    EXPECT_EQ(length, 0u);
    length = 1;
    EXPECT_EQ(device.getStringDescriptor(text.data(), length, 3, 0x0407), kErrorInvalidParameter);
}

TEST(UsbioStringText, DecodesUtf16AndRefusesOtherDescriptors) {
    const Bytes text{8, 3, 'A', 0, 0xE4, 0, 'z', 0, 0xFF};
    EXPECT_EQ(stringDescriptorText(text.data(), static_cast<std::uint32_t>(text.size())), "A?z") << "own length wins";
    EXPECT_EQ(stringDescriptorText(text.data(), 4), "A") << "cut to the bytes received";
    const Bytes device{18, 1, 0, 2};
    EXPECT_EQ(stringDescriptorText(device.data(), 4), "");
}

TEST_F(UsbioLayer, HighSpeedQueryAndConfigurationInAlternateSetting1) {
    EXPECT_FALSE(device.isOperatingAtHighSpeed()) << "not open";
    ASSERT_EQ(list.create(kBissAdapterClass), kSuccess);
    ASSERT_EQ(device.open(0, list), kSuccess);
    EXPECT_TRUE(device.isOperatingAtHighSpeed());
    EXPECT_EQ(in.bind(device, kIn), kErrorNotConfigured);

    ASSERT_EQ(device.setConfiguration({}), kSuccess);
    EXPECT_TRUE(emulated.interfaceClaimed());
    EXPECT_EQ(emulated.alternateSetting(), 1);
    EXPECT_EQ(device.configuration()->maximumTransferSize, 0x8000u);
    ASSERT_EQ(device.endpoints().size(), 2u);
    EXPECT_EQ(device.endpoints()[1].maxPacketSize, 512);
    EXPECT_EQ(device.endpoints()[1].attributes & 0x03, 0x02) << "bulk";
    EXPECT_EQ(device.setConfiguration({}), kErrorAlreadyInUse);

    ASSERT_EQ(device.unconfigure(), kSuccess);
    EXPECT_FALSE(emulated.interfaceClaimed());
    EXPECT_FALSE(device.isConfigured());
}

TEST_F(UsbioLayer, ConfigurationsTheDeviceLacksAreNotFound) {
    ASSERT_EQ(list.create(kBissAdapterClass), kSuccess);
    ASSERT_EQ(device.open(0, list), kSuccess);
    const ConfigurationRequest missing[] = {
        {0, 0, 2, 0x8000},  // alternate setting
        {0, 1, 1, 0x8000},  // interface
        {1, 0, 1, 0x8000},  // configuration
    };
    for (const ConfigurationRequest& request : missing) {
        EXPECT_EQ(device.setConfiguration(request), kErrorNotFound);
        EXPECT_FALSE(emulated.interfaceClaimed());
    }
    EXPECT_EQ(device.setConfiguration({0, 0, 1, 0}), kErrorInvalidParameter);
}

TEST_F(UsbioLayerFullSpeed, AlternateSetting0AtFullSpeed) {
    ASSERT_EQ(list.create(kBissAdapterClass), kSuccess);
    ASSERT_EQ(device.open(0, list), kSuccess);
    EXPECT_FALSE(device.isOperatingAtHighSpeed());
    ConfigurationRequest request;
    request.alternateSetting = 0;
    ASSERT_EQ(device.setConfiguration(request), kSuccess);
    EXPECT_EQ(emulated.alternateSetting(), 0);
    ASSERT_EQ(in.bind(device, kIn), kSuccess);
    ASSERT_EQ(out.bind(device, kOut), kSuccess);
    // 64 bytes a packet: a 200-byte write reaches the device as 64, 64, 64, 8.
    EXPECT_EQ(write(pattern(200, 1)), kSuccess);
    ASSERT_EQ(echo.received().size(), 4u);
    EXPECT_EQ(echo.received()[3].size(), 8u);
    Bytes back(4096);
    std::uint32_t length = static_cast<std::uint32_t>(back.size());
    ASSERT_EQ(in.read(back.data(), length, 100), kSuccess);
    EXPECT_EQ(length, 200u) << "full packets carry the transfer on, the short one ends it";
    EXPECT_EQ(Bytes(back.begin(), back.begin() + length), pattern(200, 1));
}

TEST_F(UsbioLayer, PipesBindToTheEndpointsOfTheSetting) {
    openAndConfigure();
    EXPECT_TRUE(in.isBound());
    EXPECT_EQ(in.endpoint(), kIn);
    UsbioPipe other;
    EXPECT_EQ(other.bind(device, 0x83), kErrorNotFound);
    EXPECT_EQ(other.bind(device, kIn), kErrorAlreadyInUse);
    EXPECT_EQ(in.bind(device, kOut), kErrorAlreadyInUse);
    std::uint32_t length = 0;
    EXPECT_EQ(other.read(nullptr, length, 10), kErrorNotBound);
    EXPECT_EQ(other.setupPipe(1000), kErrorNotBound);
    EXPECT_EQ(in.setupPipe(1000), kSuccess);

    device.close();
    EXPECT_FALSE(in.isBound());
    EXPECT_FALSE(out.isBound());
    EXPECT_FALSE(emulated.interfaceClaimed());
}

TEST_F(UsbioLayer, BulkWriteAndReadWithTimeOuts) {
    openAndConfigure();
    const Bytes request{0x00, 0x00, 0x15, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(write(request), kSuccess);
    ASSERT_EQ(echo.received().size(), 1u);
    EXPECT_EQ(echo.received()[0], request);
    Bytes reply(4096);
    std::uint32_t length = static_cast<std::uint32_t>(reply.size());
    ASSERT_EQ(in.read(reply.data(), length, 100), kSuccess);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length), request);

    // Nothing to read: the driver's time-out code after the time asked for.
    const auto start = std::chrono::steady_clock::now();
    length = static_cast<std::uint32_t>(reply.size());
    EXPECT_EQ(in.read(reply.data(), length, 30), 0xE000100Cu);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(length, 0u);

    emulated.holdOut(kOut);
    EXPECT_EQ(write(request, 30), 0xE000100Cu);
    emulated.releaseOut(kOut);
    EXPECT_EQ(write(request), kSuccess) << "the pipe works on";
}

TEST_F(UsbioLayer, TransfersTheWrongWayOrTooLongAreRefused) {
    ConfigurationRequest small;
    small.maximumTransferSize = 1024;
    openAndConfigure(small);
    Bytes data(2048);
    std::uint32_t length = 1024;
    EXPECT_EQ(in.write(data.data(), length, 10), kErrorInvalidParameter);
    length = 1025;
    EXPECT_EQ(out.write(data.data(), length, 10), kErrorInvalidParameter);
    EXPECT_EQ(length, 0u);
    length = 16;
    EXPECT_EQ(out.read(data.data(), length, 10), kErrorInvalidParameter);
    UsbioBuffer tooLong(2048);
    EXPECT_EQ(in.submit(tooLong), kErrorInvalidParameter);
    EXPECT_TRUE(echo.received().empty());
}

TEST_F(UsbioLayer, ReadBuffersSubmittedAndWaitedForInTurn) {
    openAndConfigure();
    std::vector<std::unique_ptr<UsbioBuffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(std::make_unique<UsbioBuffer>(512));
        ASSERT_EQ(in.submit(*buffers.back()), kSuccess);
        EXPECT_TRUE(buffers.back()->isSubmitted());
    }
    EXPECT_EQ(in.submit(*buffers[0]), kErrorBufferBusy);
    EXPECT_EQ(in.wait(*buffers[0], 20), 0xE000100Cu) << "nothing sent yet";
    EXPECT_TRUE(buffers[0]->isSubmitted());

    for (std::uint8_t block = 0; block < 3; ++block) {
        emulated.queueIn(kIn, pattern(512, block));
    }
    for (std::uint8_t block = 0; block < 3; ++block) {
        UsbioBuffer& buffer = *buffers[block];
        ASSERT_EQ(in.wait(buffer, 1000), kSuccess);
        EXPECT_FALSE(buffer.isSubmitted());
        EXPECT_EQ(buffer.bytesTransferred(), 512u);
        EXPECT_EQ(Bytes(buffer.data(), buffer.data() + 512), pattern(512, block)) << "in submission order";
    }
    EXPECT_EQ(in.wait(*buffers[0], 10), kErrorBufferBusy) << "not submitted";
    // Submitted again, the same buffer takes the next block.
    ASSERT_EQ(in.submit(*buffers[0]), kSuccess);
    emulated.queueIn(kIn, pattern(100, 9));
    ASSERT_EQ(in.wait(*buffers[0], 1000), kSuccess);
    EXPECT_EQ(buffers[0]->bytesTransferred(), 100u);
}

TEST_F(UsbioLayer, AbortCancelsEverySubmittedBuffer) {
    openAndConfigure();
    UsbioBuffer first(512);
    UsbioBuffer second(512);
    ASSERT_EQ(in.submit(first), kSuccess);
    ASSERT_EQ(in.submit(second), kSuccess);
    in.abort();
    EXPECT_FALSE(first.isSubmitted());
    EXPECT_EQ(first.status(), kErrorCancelled);
    EXPECT_EQ(second.status(), kErrorCancelled);
    EXPECT_EQ(emulated.checkSettled(std::chrono::milliseconds(0)).find("neither completed"), std::string::npos);
    {
        UsbioBuffer dropped(512);
        ASSERT_EQ(in.submit(dropped), kSuccess);
    }  // destroyed while submitted: cancelled first
    in.unbind();
    out.unbind();
    device.close();
    EXPECT_EQ(emulated.checkSettled(), "");
}

TEST_F(UsbioLayer, ThePipeSetUpGivesEachBufferItsTimeOut) {
    openAndConfigure();
    ASSERT_EQ(in.setupPipe(20), kSuccess);
    UsbioBuffer buffer(512);
    ASSERT_EQ(in.submit(buffer), kSuccess);
    EXPECT_EQ(in.wait(buffer, 1000), 0xE000100Cu);
    EXPECT_FALSE(buffer.isSubmitted()) << "the transfer itself timed out";
}

TEST_F(UsbioLayer, UnplugFailsEveryTransferAndClosesCleanly) {
    openAndConfigure();
    UsbioBuffer buffer(512);
    ASSERT_EQ(in.submit(buffer), kSuccess);
    emulated.unplug();
    EXPECT_EQ(in.wait(buffer, 1000), kErrorDeviceGone);
    EXPECT_EQ(write({0x00, 0x00, 0x15, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF}), kErrorDeviceGone);
    Bytes reply(64);
    std::uint32_t length = 64;
    EXPECT_EQ(in.read(reply.data(), length, 100), kErrorDeviceGone);
    device.close();
    EXPECT_FALSE(in.isBound());
}

}  // namespace
