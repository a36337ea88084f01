// The emulated USBIO adapter beneath the real libusb, driven through our USBIO layer:
// the bytes the adapter received, the replies and stream blocks the host gets back.

#include "sim/usbio/UsbioAdapter.h"
#include "usb/usbio/UsbioBuffer.h"
#include "usb/usbio/UsbioDevice.h"
#include "usb/usbio/UsbioDeviceList.h"
#include "usb/usbio/UsbioPipe.h"

#include "UsbioRequests.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace usbiotest;


const Bytes kShortStatusRead{0x00, 0x00, 0x15, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kBissStart{0x02, 0x00, 0x25, 0x1F, 0xF4, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};


// The adapter opened and configured through the layer, as the master object does.
struct Host {
    usbio::Status open(std::uint32_t instance = 0) {
        usbio::Status status = list.create(usbio::kBissAdapterClass);
        if (status == usbio::kSuccess) {
            status = device.open(instance, list);
        }
        if (status != usbio::kSuccess) {
            return status;
        }
        usbio::ConfigurationRequest configuration;
        configuration.alternateSetting = device.isOperatingAtHighSpeed() ? 1 : 0;
        status = device.setConfiguration(configuration);
        if (status == usbio::kSuccess) {
            status = in.bind(device, 0x81);
        }
        if (status == usbio::kSuccess) {
            status = out.bind(device, 0x02);
        }
        in.setupPipe(1000);
        return status;
    }
    std::string serial() {
        usbio::DeviceDescriptor descriptor{};
        device.getDeviceDescriptor(descriptor);
        std::array<std::uint8_t, usbio::kMaxStringDescriptorLength> text{};
        std::uint32_t length = text.size();
        device.getStringDescriptor(text.data(), length, descriptor.iSerialNumber, usbio::kLanguageGerman);
        return usbio::stringDescriptorText(text.data(), length);
    }
    usbio::Status send(const Bytes& bytes, std::uint32_t timeoutMs = 100) {
        std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
        return out.write(bytes.data(), length, timeoutMs);
    }
    // One reply (up to 4096 bytes); empty on a failure, whose code goes to *status.
    Bytes receive(usbio::Status* status = nullptr, std::uint32_t timeoutMs = 100) {
        Bytes reply(4096);
        std::uint32_t length = static_cast<std::uint32_t>(reply.size());
        const usbio::Status result = in.read(reply.data(), length, timeoutMs);
        if (status != nullptr) {
            *status = result;
        }
        reply.resize(result == usbio::kSuccess ? length : 0);
        return reply;
    }
    void close() {
        device.close();
        list.destroy();
    }

    usbio::UsbioDeviceList list;
    usbio::UsbioDevice device;
    usbio::UsbioPipe in;
    usbio::UsbioPipe out;
};

class UsbioAdapterTest : public testing::Test {
protected:
    explicit UsbioAdapterTest(sim::usbio::UsbioAdapterOptions options = {}) : adapter(testbed, std::move(options)) {
        adapter.attachSlaves(1);
        adapter.withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).setPosition(0x123456); });
    }
    void TearDown() override {
        host.close();
        EXPECT_EQ(adapter.checkSettled(), "");
    }
    void configureSlaveChannel() {
        ASSERT_EQ(host.send(request(0x25, {{0xC0, kChannelSdlen26}, {0xC1, kChannelCrc6Inverted}, {0xE6, kClock2MHz},
                                           {0xE8, 99}})),
                  usbio::kSuccess);
        ASSERT_EQ(host.receive().size(), 16u);
    }

    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapter adapter;
    Host host;
};

class UsbioAdapterFullSpeed : public UsbioAdapterTest {
protected:
    UsbioAdapterFullSpeed() : UsbioAdapterTest([] {
        sim::usbio::UsbioAdapterOptions options;
        options.speed = sim::usb::Speed::Full;
        return options;
    }()) {}
};

TEST_F(UsbioAdapterTest, OpensAtHighSpeedWithTheSerialInGermanAndAlternateSetting1) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    EXPECT_TRUE(host.device.isOperatingAtHighSpeed());
    EXPECT_EQ(host.serial(), "UB000001");
    EXPECT_EQ(adapter.controlRequests().back().index, 0x0407) << "language of the serial string";
    EXPECT_EQ(adapter.usbDevice().alternateSetting(), 1);
    EXPECT_TRUE(adapter.usbDevice().interfaceClaimed());
}

TEST_F(UsbioAdapterTest, StatusReadInTheShortForm) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    ASSERT_EQ(host.send(kShortStatusRead), usbio::kSuccess);
    const Bytes reply = host.receive();
    EXPECT_EQ(adapter.requests(), std::vector<Bytes>{kShortStatusRead});
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[5], adapter.peek(0xF0));
    EXPECT_EQ(reply[5] & 0x01, 0x01) << "end of transmission";
}

TEST_F(UsbioAdapterTest, BissStartAnswersTwiceAndAMissingSecondReplyTimesOut) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    configureSlaveChannel();
    ASSERT_EQ(host.send(kBissStart), usbio::kSuccess);
    EXPECT_EQ(adapter.requests().back(), kBissStart);
    const Bytes first = host.receive();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[6], 0xF4);
    EXPECT_EQ(first[7], 0x10);
    const Bytes second = host.receive();
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(second[7], 0x00) << "the instruction has finished";
    EXPECT_EQ(second[5] & 0x80, 0x80) << "no error";

    adapter.detachSlaves();  // INIT then waits for a start bit for ever
    ASSERT_EQ(host.send(kBissStart), usbio::kSuccess);
    EXPECT_EQ(host.receive().size(), 10u);
    usbio::Status status = usbio::kSuccess;
    EXPECT_TRUE(host.receive(&status, 50).empty());
    EXPECT_EQ(status, 0xE000100Cu);
}

TEST_F(UsbioAdapterTest, SingleCycleDataInTheSecondReply) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    configureSlaveChannel();
    ASSERT_EQ(host.send(request(0x25, {{0xF4, 0x04}, {0x00, 0x00}, {0x01, 0x00}, {0x02, 0x00}})), usbio::kSuccess);
    EXPECT_EQ(host.receive().size(), 16u);
    const Bytes second = host.receive();
    ASSERT_EQ(second.size(), 16u);
    EXPECT_EQ((Bytes{second[9], second[11], second[13]}), (Bytes{0x5B, 0xD1, 0x48}));
    EXPECT_EQ(adapter.rejectedRequests(), 0u);
}

TEST_F(UsbioAdapterTest, ReplyFaultsAsTheHostSeesThem) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    const Bytes readVersion = request(0x15, {{0xEB, 0x00}});
    adapter.dropReplies(1);
    ASSERT_EQ(host.send(readVersion), usbio::kSuccess);
    usbio::Status status = usbio::kSuccess;
    EXPECT_TRUE(host.receive(&status, 30).empty());
    EXPECT_EQ(status, 0xE000100Cu);

    adapter.echoOtherAddressFirst(0xEA);
    ASSERT_EQ(host.send(readVersion), usbio::kSuccess);
    EXPECT_EQ(host.receive()[6], 0xEA);
    EXPECT_EQ(host.receive()[6], 0xEB);

    adapter.shortenNextReply(6);
    ASSERT_EQ(host.send(readVersion), usbio::kSuccess);
    EXPECT_EQ(host.receive().size(), 6u);
}

TEST_F(UsbioAdapterFullSpeed, FullSpeedTakesAlternateSetting0And28RegistersARequest) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    EXPECT_FALSE(host.device.isOperatingAtHighSpeed());
    EXPECT_EQ(adapter.usbDevice().alternateSetting(), 0);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
    for (std::uint8_t i = 0; i < 28; ++i) {
        pairs.emplace_back(static_cast<std::uint8_t>(0xC0 + i), 0x00);
    }
    // 64 bytes each way: one full packet, the reply ended by a zero-length packet.
    ASSERT_EQ(host.send(request(0x15, pairs)), usbio::kSuccess);
    const Bytes reply = host.receive();
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply[6], 0xC0);
    ASSERT_EQ(host.send(kShortStatusRead), usbio::kSuccess);
    EXPECT_EQ(host.receive().size(), 8u) << "the next reply arrives on its own";
}

TEST_F(UsbioAdapterTest, StreamBlocksThroughThreeBuffersInFlight) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    configureSlaveChannel();
    adapter.setStreamCounterStart(10);
    ASSERT_EQ(host.send(request(0xA7, {{0xF4, 0x01}, {0x00, 0x00}, {0x01, 0x00}, {0x02, 0x00}}), 1000),
              usbio::kSuccess);
    std::array<usbio::UsbioBuffer, 3> buffers{usbio::UsbioBuffer(512), usbio::UsbioBuffer(512), usbio::UsbioBuffer(512)};
    for (usbio::UsbioBuffer& buffer : buffers) {
        ASSERT_EQ(host.in.submit(buffer), usbio::kSuccess);
    }
    std::uint32_t expected = 10;
    for (int block = 0; block < 8; ++block) {
        usbio::UsbioBuffer& buffer = buffers[block % 3];
        ASSERT_EQ(host.in.wait(buffer, 1000), usbio::kSuccess);
        ASSERT_EQ(buffer.bytesTransferred(), 512u);
        const std::uint8_t* data = buffer.data();
        for (std::size_t frame = 0; frame < 23; ++frame, ++expected) {
            const std::uint8_t* f = data + frame * 22;
            EXPECT_EQ(static_cast<std::uint32_t>(f[4] << 24 | f[5] << 16 | f[6] << 8 | f[7]), expected);
            EXPECT_EQ(f[9] & 0x80, 0x80);
            EXPECT_EQ(f[13], 0x5B);
        }
        if (block < 5) {
            ASSERT_EQ(host.in.submit(buffer), usbio::kSuccess);
        }
    }
    ASSERT_EQ(host.send(request(0x25, {{0xF4, 0x00}})), usbio::kSuccess);
    EXPECT_FALSE(adapter.streaming());
    const Bytes stop = host.receive();
    ASSERT_GE(stop.size(), 8u);
    EXPECT_EQ(stop[6], 0xF4);
    EXPECT_EQ(adapter.streamBlocks(), 8u);
}

TEST_F(UsbioAdapterTest, UnplugFailsTheTransfersAndAReplugOpensAgain) {
    ASSERT_EQ(host.open(), usbio::kSuccess);
    adapter.unplug();
    EXPECT_EQ(host.send(kShortStatusRead), usbio::kErrorDeviceGone);
    usbio::Status status = usbio::kSuccess;
    host.receive(&status);
    EXPECT_EQ(status, usbio::kErrorDeviceGone);
    host.close();
    EXPECT_EQ(adapter.checkSettled(), "");

    adapter.replug();
    ASSERT_EQ(host.open(), usbio::kSuccess);
    ASSERT_EQ(host.send(kShortStatusRead), usbio::kSuccess);
    EXPECT_EQ(host.receive().size(), 8u);
}

TEST(UsbioAdapters, TwoAdaptersAreTwoInstancesWithTheirSerials) {
    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapterOptions second;
    second.serial = "UB000777";
    second.deviceAddress = 3;
    second.portNumber = 2;
    sim::usbio::UsbioAdapter a(testbed, {});
    sim::usbio::UsbioAdapter b(testbed, second);
    std::set<std::string> serials;
    for (std::uint32_t instance = 0; instance < 2; ++instance) {
        Host host;
        ASSERT_EQ(host.open(instance), usbio::kSuccess);
        serials.insert(host.serial());
    }
    Host none;
    EXPECT_EQ(none.open(2), usbio::kErrorNotFound);
    none.close();
    EXPECT_EQ(serials, (std::set<std::string>{"UB000001", "UB000777"}));
    EXPECT_EQ(a.checkSettled(), "");
    EXPECT_EQ(b.checkSettled(), "");
}

}  // namespace
