// The emulated KQ4U/KQ5U adapter through the real libusb, literal packages in
// and out.

#include <gtest/gtest.h>
#include <libusb.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::kq4u::Kq4uDevice;
using sim::kq4u::Kq4uOptions;
using sim::kq4u::Kq4uProduct;

constexpr std::uint8_t st = 0xF9;  // status after power-on
constexpr unsigned timeoutMs = 100;

struct Kq4SimUsb : ::testing::Test {
  sim::usb::UsbTestbed testbed;
  std::unique_ptr<Kq4uDevice> adapter;
  libusb_context* ctx = nullptr;
  libusb_device_handle* handle = nullptr;

  void open(Kq4uOptions options = {}) {
    adapter = std::make_unique<Kq4uDevice>(testbed, options);
    ASSERT_EQ(libusb_init(&ctx), 0);
    const auto& d = adapter->usbDevice().description();
    handle = libusb_open_device_with_vid_pid(ctx, d.vendorId, d.productId);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_set_auto_detach_kernel_driver(handle, 1), 0);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    ASSERT_EQ(libusb_set_interface_alt_setting(handle, 0, 1), 0);
  }

  void TearDown() override {
    if (handle != nullptr) {
      libusb_release_interface(handle, 0);
      libusb_close(handle);
    }
    if (ctx != nullptr) libusb_exit(ctx);
    // Every handle closed, every URB reaped.
    if (adapter) {
      EXPECT_EQ(adapter->usbDevice().checkSettled(), "");
    }
    adapter.reset();
  }

  int send(Bytes b) {
    int sent = 0;
    const int rc = libusb_interrupt_transfer(handle, 0x02, b.data(), static_cast<int>(b.size()), &sent, timeoutMs);
    if (rc == 0) {
      EXPECT_EQ(sent, static_cast<int>(b.size()));
    }
    return rc;
  }
  // One IN transfer; the libusb result goes to *rc.
  Bytes receive(std::size_t max = 1024, unsigned timeout = timeoutMs, int* rc = nullptr) {
    Bytes b(max);
    int got = 0;
    const int r = libusb_interrupt_transfer(handle, 0x81, b.data(), static_cast<int>(max), &got, timeout);
    if (rc != nullptr) {
      *rc = r;
    } else {
      EXPECT_EQ(r, 0) << libusb_error_name(r);
    }
    b.resize(static_cast<std::size_t>(got));
    return b;
  }
};

TEST_F(Kq4SimUsb, OptionsGiveTheChipItsVersionAndAForgetfulE2) {
  Kq4uOptions options;
  options.version = 0x47;
  options.revision = 0x01;
  options.forgetRegisterE2 = true;
  adapter = std::make_unique<Kq4uDevice>(testbed, options);
  adapter->withChip([](sim::kq4u::Kq4Chip& chip) { chip.write(0xE2, 0x11); });
  const sim::kq4u::Kq4RegisterImage r = adapter->registers();
  EXPECT_EQ(r[0xEB], 0x47);
  EXPECT_EQ(r[0xEA], 0x01);
  EXPECT_EQ(r[0xE2], 0x00);
}

TEST_F(Kq4SimUsb, DescriptorsSerialAndEndpointsOfBothProducts) {
  struct Case {
    Kq4uProduct product;
    std::uint16_t productId;
    const char* label;
  };
  const Case cases[] = {{Kq4uProduct::Kq4u, sim::kq4u::kq4uProductId, sim::kq4u::kq4uProductLabel},
                        {Kq4uProduct::Kq5u, sim::kq4u::kq5uProductId, sim::kq4u::kq5uProductLabel}};
  for (const Case& c : cases) {
    Kq4uOptions o;
    o.product = c.product;
    o.serial = "AB1234  ";
    open(o);
    libusb_device* dev = libusb_get_device(handle);
    libusb_device_descriptor dd{};
    ASSERT_EQ(libusb_get_device_descriptor(dev, &dd), 0);
    EXPECT_EQ(dd.idVendor, sim::kq4u::kq4uVendorId);
    EXPECT_EQ(dd.idProduct, c.productId);
    libusb_config_descriptor* cd = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(dev, 0, &cd), 0);
    EXPECT_EQ(cd->bNumInterfaces, 1);
    ASSERT_EQ(cd->interface[0].num_altsetting, 2);
    const libusb_interface_descriptor& alt1 = cd->interface[0].altsetting[1];
    ASSERT_EQ(alt1.bNumEndpoints, 2);
    EXPECT_EQ(alt1.endpoint[0].bEndpointAddress, 0x02);
    EXPECT_EQ(alt1.endpoint[1].bEndpointAddress, 0x81);
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(alt1.endpoint[e].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_INTERRUPT);
      EXPECT_EQ(alt1.endpoint[e].wMaxPacketSize, 64);
    }
    libusb_free_config_descriptor(cd);
    unsigned char text[129] = {};
    ASSERT_GT(libusb_get_string_descriptor_ascii(handle, dd.iSerialNumber, text, 128), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "AB1234  ");  // the host trims
    ASSERT_GT(libusb_get_string_descriptor_ascii(handle, dd.iManufacturer, text, 128), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), sim::kq4u::kq4uManufacturerLabel);
    ASSERT_GT(libusb_get_string_descriptor_ascii(handle, dd.iProduct, text, 128), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), c.label);
    TearDown();
    handle = nullptr;
    ctx = nullptr;
  }
}

TEST_F(Kq4SimUsb, LiteralPackagesOfEachKindTtlOffAndOn) {
  open();
  // Read request 0x15/0x19, TTL on 0x99: the status pair comes with it.
  ASSERT_EQ(send({0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  EXPECT_EQ(receive(), (Bytes{0x03, 0x00, 0x15, 0x19, 0xEA, 0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(send({0x02, 0x00, 0x15, 0x99, 0xEB, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  EXPECT_EQ(receive(), (Bytes{0x03, 0x00, 0x15, 0x99, 0xEB, 0x40, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(adapter->lastFlags().ttl);
  // Write request 0x25/0x19: pairs + 1.
  ASSERT_EQ(send({0x02, 0x00, 0x25, 0x19, 0xED, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  EXPECT_EQ(receive(), (Bytes{0x03, 0x00, 0x25, 0x19, 0xED, 0x02, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(adapter->field("CFGCH1"), 2u);
  // Reset packages 0x79 then 0x59, reconnect 0x39 / 0xB9: no reply.
  for (const std::uint8_t control : {0x79, 0x59, 0x39, 0xB9}) {
    ASSERT_EQ(send({0x00, 0x00, 0x15, control, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
    int rc = 0;
    EXPECT_TRUE(receive(64, 10, &rc).empty());
    EXPECT_EQ(rc, LIBUSB_ERROR_TIMEOUT);
  }
  EXPECT_EQ(adapter->field("CFGCH1"), 1u);  // the second reset package reset the chip
  ASSERT_EQ(adapter->outPackages().size(), 7u);
  EXPECT_EQ(adapter->registerWrites(), (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0xED, 0x02}}));
}

TEST_F(Kq4SimUsb, PackagesLongerThanOnePacket) {
  open();
  Bytes request{80, 0x00, 0x15, 0x19};
  for (int i = 0; i < 40; ++i) {
    request.push_back(static_cast<std::uint8_t>(0x80 + i));
    request.push_back(0);
  }
  request.insert(request.end(), 4, 0xFF);
  ASSERT_EQ(send(request), 0);  // 88 bytes: two OUT packets
  const Bytes all = receive();  // 90 bytes: a full and a short packet in one transfer
  ASSERT_EQ(all.size(), 90u);
  EXPECT_EQ(all[0], 81);
  EXPECT_EQ(Bytes(all.end() - 6, all.end()), (Bytes{0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Asked 64 bytes at a time the same reply spans two IN transfers.
  ASSERT_EQ(send(request), 0);
  EXPECT_EQ(receive(64).size(), 64u);
  EXPECT_EQ(receive(64).size(), 26u);
}

TEST_F(Kq4SimUsb, MultiCycleBurstFillsTheLargeTransfer) {
  open();
  adapter->attachSlaves(1);
  adapter->withSlaves([](biss_sim::SlaveChain& c) { c.slave(0).setPosition(0xABCDEF); });
  // Channel 1: 26 bits, CRC 0x43; frames at 10 kHz; AGS := 1.
  ASSERT_EQ(send({0x08, 0x00, 0x25, 0x19, 0xC0, 0x59, 0xC1, 0xA1, 0xE8, 99, 0xF4, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  receive();
  // Registers 0x00..0x03 and 0x07, padded to a 32-byte reply.
  Bytes request{18, 0x00, 0x97, 0x19};
  for (const std::uint8_t a : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}) {
    request.push_back(a);
    request.push_back(0);
  }
  request.insert(request.end(), 4, 0xFF);
  ASSERT_EQ(send(request), 0);
  // 20 frames: q = 16, r = 2, B = 16 x 32 x 2 + 1536.
  const std::size_t block = 16 * 32 * 2 + 1536;
  const Bytes data = receive(block, 2000);
  ASSERT_EQ(data.size(), block);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 1024), Bytes(1024, 0));
  const std::uint32_t position = (0xABCDEFu << 2) | 3u;
  for (std::size_t at = 1024; at < block; at += 32) {
    EXPECT_EQ(data[at], 19);
    EXPECT_EQ(data[at + 2], 0x97);
    EXPECT_EQ(data[at + 9], position & 0xFF);
    EXPECT_EQ(data[at + 11], (position >> 8) & 0xFF);
    EXPECT_EQ(data[at + 26], 0xF0);
    EXPECT_EQ(data[at + 27], st);
    EXPECT_EQ(Bytes(data.begin() + static_cast<long>(at) + 28, data.begin() + static_cast<long>(at) + 32), Bytes(4, 0xFF));
  }
  // AGS := 0: what was still due comes first, the write reply last.
  ASSERT_EQ(send({0x02, 0x00, 0x25, 0x19, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  Bytes rest;
  for (int i = 0; i < 40; ++i) {
    const Bytes b = receive();
    rest.insert(rest.end(), b.begin(), b.end());
    if (b.size() >= 12 && b[b.size() - 12] == 0x03 && b[b.size() - 10] == 0x25) break;
  }
  ASSERT_GE(rest.size(), 12u);
  EXPECT_EQ(Bytes(rest.end() - 12, rest.end()), (Bytes{0x03, 0x00, 0x25, 0x19, 0xF4, 0x00, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(adapter->busyMisuseCount(), 0u);
}

TEST_F(Kq4SimUsb, FaultsSeenThroughLibusb) {
  open();
  const Bytes read{0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes answer{0x03, 0x00, 0x15, 0x19, 0xEA, 0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF};
  int rc = 0;

  adapter->dropReplies(1);
  ASSERT_EQ(send(read), 0);
  EXPECT_TRUE(receive(1024, 20, &rc).empty());
  EXPECT_EQ(rc, LIBUSB_ERROR_TIMEOUT);

  adapter->splitNextReply({3, 5});  // three transfers: 3, 2 and 7 bytes
  ASSERT_EQ(send(read), 0);
  EXPECT_EQ(receive(), (Bytes{0x03, 0x00, 0x15}));
  EXPECT_EQ(receive(), (Bytes{0x19, 0xEA}));
  EXPECT_EQ(receive(), (Bytes{0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));

  adapter->injectBeforeNextReply(Kq4uDevice::foreignPackage());
  ASSERT_EQ(send(read), 0);
  Bytes expected = Kq4uDevice::foreignPackage();
  expected.insert(expected.end(), answer.begin(), answer.end());
  EXPECT_EQ(receive(), expected);

  adapter->corruptNextEndMarker();
  ASSERT_EQ(send(read), 0);
  EXPECT_EQ(receive().back(), 0xFE);

  // A short OUT transfer: the host is told 5 bytes went, the adapter drops them.
  adapter->shortenNextOut(5);
  Bytes copy = read;
  int sent = 0;
  ASSERT_EQ(libusb_interrupt_transfer(handle, 0x02, copy.data(), static_cast<int>(copy.size()), &sent, timeoutMs), 0);
  EXPECT_EQ(sent, 5);
  EXPECT_TRUE(receive(64, 10, &rc).empty());
  ASSERT_EQ(send(read), 0);
  EXPECT_EQ(receive(), answer);

  // OUT not taken: the host's transfer times out; afterwards all is as before.
  adapter->holdOut(true);
  EXPECT_EQ(send(read), LIBUSB_ERROR_TIMEOUT);
  adapter->holdOut(false);
  ASSERT_EQ(send(read), 0);
  EXPECT_EQ(receive(), answer);

  adapter->unplugAfterInBytes(7);
  ASSERT_EQ(send(read), 0);
  EXPECT_EQ(receive(), Bytes(answer.begin(), answer.begin() + 7));
  receive(1024, timeoutMs, &rc);
  EXPECT_EQ(rc, LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(send(read), LIBUSB_ERROR_NO_DEVICE);
}

TEST_F(Kq4SimUsb, UnplugInTheMiddleOfABurst) {
  open();
  adapter->attachSlaves(1);
  ASSERT_EQ(send({0x06, 0x00, 0x25, 0x19, 0xC0, 0x59, 0xC1, 0xA1, 0xF4, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  receive();
  adapter->unplugAfterInBytes(1024 + 100);
  ASSERT_EQ(send({0x02, 0x00, 0x97, 0x19, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  int rc = 0;
  EXPECT_EQ(receive(4096, 1000, &rc).size(), 1124u);  // cut short where the device left
  EXPECT_EQ(rc, 0);
  receive(4096, timeoutMs, &rc);
  EXPECT_EQ(rc, LIBUSB_ERROR_NO_DEVICE);
  EXPECT_GT(adapter->streamPackages(), 0u);
}

// One OUT/IN exchange is one round trip, whatever the packets; the latency moves the
// chip's clock on.
TEST_F(Kq4SimUsb, UsbLatencyIsChargedPerExchangeOnTheChipsClock) {
  open();
  adapter->attachSlaves(1);
  Bytes longRequest{80, 0x00, 0x15, 0x19};
  for (int i = 0; i < 40; ++i) {
    longRequest.push_back(static_cast<std::uint8_t>(0x80 + i));
    longRequest.push_back(0);
  }
  longRequest.insert(longRequest.end(), 4, 0xFF);
  const Bytes statusRequest{0x02, 0x00, 0x15, 0x19, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    std::uint64_t latencyNs;
    Bytes request;
    std::size_t replyPackets;
  };
  const Case cases[] = {{125'000, statusRequest, 1}, {1'000'000, statusRequest, 1}, {1'000'000, longRequest, 2},
                        {0, statusRequest, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.latencyNs << " ns, " << c.request.size() << " bytes");
    adapter->setUsbLatency(c.latencyNs);
    const std::uint64_t trips = adapter->roundTrips();
    const auto lead = [&] {
      return static_cast<std::int64_t>(adapter->virtualNanoseconds() - sim::kq4u::steadyNanoseconds());
    };
    const std::int64_t before = lead();
    ASSERT_EQ(send(c.request), 0);
    for (std::size_t p = 0; p < c.replyPackets; ++p) {
      receive(64);
    }
    EXPECT_EQ(adapter->roundTrips(), trips + 1);
    // the chip's clock runs ahead of the steady clock by the latency charged
    EXPECT_NEAR(static_cast<double>(lead() - before), static_cast<double>(c.latencyNs), 50'000.0);
  }
  // A reset package has no answer: no exchange.
  const std::uint64_t trips = adapter->roundTrips();
  ASSERT_EQ(send({0x00, 0x00, 0x15, 0x79, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  int rc = 0;
  EXPECT_TRUE(receive(64, 10, &rc).empty());
  EXPECT_EQ(adapter->roundTrips(), trips);
}

TEST_F(Kq4SimUsb, UnplugWhenALineConditionHolds) {
  open();
  adapter->attachSlaves(1);
  unsigned frames = 0;
  adapter->unplugWhen([&frames](const biss_sim::SlaveChain&) { return ++frames == 2; });
  // Channel 1 set up and one single frame started, twice: the second frame meets the condition.
  const Bytes frame{0x06, 0x00, 0x25, 0x19, 0xC0, 0x59, 0xC1, 0xA1, 0xF4, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(send(frame), 0);
  EXPECT_FALSE(receive().empty());
  EXPECT_EQ(frames, 1u);
  ASSERT_EQ(send(frame), 0);
  EXPECT_EQ(frames, 2u);
  // The request that ran the frame is answered; the device leaves with the next one, whose
  // OUT transfer has gone through already: its reply never comes.
  int rc = 0;
  EXPECT_FALSE(receive(1024, timeoutMs, &rc).empty());
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(send(frame), 0);
  receive(1024, timeoutMs, &rc);
  EXPECT_EQ(rc, LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(send(frame), LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(frames, 2u);
}

// A driver's round: one frame started by a write, its registers read back; a
// slave register read run by the chip's register engine, polled to its end.
TEST_F(Kq4SimUsb, SingleFrameAndHardwareRegisterReadThroughPackages) {
  open();
  adapter->attachSlaves(1);
  adapter->withSlaves([](biss_sim::SlaveChain& c) {
    c.slave(0).setPosition(0x654321);
    c.slave(0).setRegisterValue(0x42, 0x5A);
  });
  ASSERT_EQ(send({0x06, 0x00, 0x25, 0x19, 0xC0, 0x59, 0xC1, 0xA1, 0xF4, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  receive();
  ASSERT_EQ(send({0x0C, 0x00, 0x15, 0x19, 0xF1, 0, 0x00, 0, 0x01, 0, 0x02, 0, 0x03, 0, 0xF4, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  const std::uint32_t data = (0x654321u << 2) | 3u;
  EXPECT_EQ(receive(), (Bytes{0x0D, 0x00, 0x15, 0x19, 0xF1, 0x02, 0x00, data & 0xFF, 0x01, (data >> 8) & 0xFF,
                              0x02, (data >> 16) & 0xFF, 0x03, data >> 24, 0xF4, 0x00, 0xF0, st,
                              0xFF, 0xFF, 0xFF, 0xFF}));
  // WNR 0 / REGADR 0x42, REGNUM 0, CTS / REGVERS / SLAVEID 0, FREQAGS; then INSTR 4 and AGS.
  ASSERT_EQ(send({0x08, 0x00, 0x25, 0x19, 0xE2, 0x42, 0xE3, 0x00, 0xE5, 0xC0, 0xE8, 124, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  receive();
  ASSERT_EQ(send({0x02, 0x00, 0x25, 0x19, 0xF4, 0x09, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  receive();
  Bytes status;
  for (int polls = 0; polls < 100; ++polls) {
    ASSERT_EQ(send({0x02, 0x00, 0x15, 0x19, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
    status = receive();
    if ((status[5] & 0x0E) == 0) break;
  }
  ASSERT_EQ(status[5] & 0x0E, 0);
  EXPECT_EQ(status[7], st | 0x04);  // REGEND
  ASSERT_EQ(send({0x02, 0x00, 0x25, 0x19, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  receive();
  ASSERT_EQ(send({0x04, 0x00, 0x15, 0x19, 0xF3, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
  const Bytes result = receive();
  EXPECT_EQ(result[5], 0x01);  // REGBYTES
  EXPECT_EQ(result[7], 0x5A);  // RDATA1
  EXPECT_EQ(adapter->busyMisuseCount(), 0u);
}

}  // namespace
