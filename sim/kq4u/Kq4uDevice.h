#pragma once

// Control API of the emulated KQ4U/KQ5U adapter: a KQ4 chip behind the
// adapter's package protocol, plugged beneath the real libusb as a USB device
// (interface 0 with alternate settings 0 and 1, interrupt endpoints 0x02 OUT
// and 0x81 IN, 64-byte packets), with an optional chain of BiSS-C slaves.
//
//   sim::usb::UsbTestbed testbed;                  // under umockdev's preload
//   sim::kq4u::Kq4uDevice adapter(testbed, {});    // KQ4U, serial "KQ4U0001"
//   adapter.attachSlaves(1);
//   adapter.withSlaves([](biss_sim::SlaveChain& c) { c.slave(0).setPosition(42); });
//   ... drive it through libusb (vendor kq4uVendorId, product kq4uProductId) ...
//   adapter.field("CFGCH1"); adapter.registerWrites(); adapter.outPackages();
//   EXPECT_EQ(adapter.usbDevice().checkSettled(), "");
//
// USB latency: each OUT/IN exchange (OUT packets, then the first IN packet of their
// answer) is one round trip and moves the chip's clock on by the latency, 125 us by
// default (a high-speed microframe; 1 ms for full speed): setUsbLatency, roundTrips(),
// virtualNanoseconds() (the chip's clock: steady time plus the latency charged).
//
// Time-outs: dropReplies (no answer), usbDevice().holdIn(0x81) (IN held back),
// holdOut / holdNextOuts (OUT not taken), setChipHung (INSTR and INIT never finish). Slave faults go through
// withSlaves(... c.slave(n).faults() ...); no slave: detachSlaves or setNoAnswer. Stream frame
// numbers: withChip(... setNextStreamFrame / loseStreamFrameAfter ...).
//
// Every method may be called from the test's thread while the host talks to
// the device; slaves and chip are only touched under the device's lock, so
// change them through withSlaves / withChip, not through kept references.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/biss/SlaveChain.h"
#include "sim/kq4u/BissLine.h"
#include "sim/kq4u/Kq4Chip.h"
#include "sim/kq4u/Kq4uAdapter.h"
#include "sim/usb/EmulatedUsbDevice.h"

namespace sim::kq4u {

enum class Kq4uProduct { Kq4u, Kq5u };

// Identity the adapters present; the labels are what a controller checks for
// the (vendor, KQ4U product) pair.
constexpr std::uint16_t kq4uVendorId = 0x5A51;
constexpr std::uint16_t kq4uProductId = 0x4B34;
constexpr std::uint16_t kq5uProductId = 0x4B35;
inline constexpr const char* kq4uManufacturerLabel = "QZX Sensor Systems";
inline constexpr const char* kq4uProductLabel = "KQ4U BiSS Master";
inline constexpr const char* kq5uProductLabel = "KQ5U BiSS Master";

constexpr std::uint8_t kq4uOutEndpoint = 0x02;
constexpr std::uint8_t kq4uInEndpoint = 0x81;

struct Kq4uOptions {
  Kq4uProduct product = Kq4uProduct::Kq4u;
  std::string serial = "KQ4U0001";
  std::uint8_t revision = kq4RevisionHoldCdmInChip;
  std::uint8_t version = kq4Version;
  bool forgetRegisterE2 = false;  // fault: host writes to 0xE2 are lost
  // Overrides of the identity (unset: the product's values above).
  std::optional<std::uint16_t> vendorId;
  std::optional<std::uint16_t> productId;
  std::optional<std::string> manufacturer;
  std::optional<std::string> productLabel;
  usb::Speed speed = usb::Speed::Full;
  std::uint8_t deviceAddress = 2;
  std::uint8_t portNumber = 1;
  double lineDelaySeconds = 0.5e-6;
};

class Kq4uDevice {
 public:
  Kq4uDevice(usb::UsbTestbed& testbed, Kq4uOptions options = {});
  ~Kq4uDevice();
  Kq4uDevice(const Kq4uDevice&) = delete;
  Kq4uDevice& operator=(const Kq4uDevice&) = delete;

  const Kq4uOptions& options() const { return options_; }
  usb::EmulatedUsbDevice& usbDevice() { return *usb_; }

  // Slaves on the chip's BiSS line (ids 0..count-1 in the order chosen); replaces any
  // chain before.
  void attachSlaves(unsigned count, biss_sim::SlaveIds ids = biss_sim::SlaveIds::chainOrder);
  void detachSlaves();
  void withSlaves(const std::function<void(biss_sim::SlaveChain&)>& change);
  // Called before every frame the chip runs, under the lock (e.g. a moving sensor). The
  // second form also gets the number the frame is streamed under (empty: not streamed),
  // so that one frame of a burst can be spoiled.
  using FrameHook = std::function<void(biss_sim::SlaveChain&, std::optional<std::uint32_t> streamNumber)>;
  void setBeforeFrame(std::function<void(biss_sim::SlaveChain&)> hook);
  void setBeforeFrame(FrameHook hook);
  // Stream frame numbers (setNextStreamFrame, loseStreamFrameAfter) are set here too.
  void withChip(const std::function<void(Kq4Chip&)>& change);
  // Fault: no slave answers, whatever is attached.
  void setNoAnswer(bool on);

  // The chip's register bank as the host would read it now.
  Kq4RegisterImage registers();
  std::uint32_t field(std::string_view label);
  // Register writes the chip received, in order; and the packages on the wire.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> registerWrites();
  std::vector<OutPackage> outPackages();
  std::vector<std::vector<std::uint8_t>> replies();
  void clearLogs();
  Kq4uControlFlags lastFlags();
  std::uint32_t streamPackages();
  std::uint32_t busyMisuseCount();

  void setUsbLatency(std::uint64_t nanoseconds) { latencyNs_ = nanoseconds; }
  std::uint64_t roundTrips() const { return roundTrips_; }
  std::uint64_t virtualNanoseconds() const;

  // Faults of the adapter (next replies) and of the chip.
  void dropReplies(unsigned count);
  void splitNextReply(std::vector<std::size_t> offsets);
  void injectBeforeNextReply(std::vector<std::uint8_t> bytes);
  void corruptNextEndMarker();
  // The device leaves the bus after this many more IN bytes (0: before the next one).
  void unplugAfterInBytes(std::size_t bytes);
  // The device leaves the bus at the host's next request after the one during which, before
  // a frame on the line, condition first holds (asked under the lock, once per frame); an OUT
  // transfer it leaves on still counts as sent, its reply never comes.
  void unplugWhen(std::function<bool(const biss_sim::SlaveChain&)> condition);
  void unplug();
  // OUT side: the next OUT transfer ends after `bytes` (the adapter drops the
  // cut package); while held, OUT transfers time out.
  void shortenNextOut(std::size_t bytes, std::size_t skipped = 0) {
    usb_->shortenNextOut(kq4uOutEndpoint, bytes, skipped);
  }
  void holdOut(bool held);
  // Only the next `transfers` OUT transfers time out; later ones are taken again.
  void holdNextOuts(std::size_t transfers) { usb_->holdOut(kq4uOutEndpoint, transfers); }
  void setChipHung(bool hung);
  void forceAgsError(bool on);

  // A foreign but well-formed package (mode 2, one pair) and bytes of no package.
  static std::vector<std::uint8_t> foreignPackage();
  static std::vector<std::uint8_t> garbage(std::size_t bytes);

 private:
  class Model;

  Kq4uOptions options_;
  std::mutex mutex_;
  std::atomic<std::uint64_t> latencyNs_{125'000};
  std::atomic<std::uint64_t> chargedNs_{0};
  std::atomic<std::uint64_t> roundTrips_{0};
  std::unique_ptr<biss_sim::SlaveChain> chain_;
  std::unique_ptr<BissLine> line_;
  FrameHook beforeFrame_;
  std::function<bool(const biss_sim::SlaveChain&)> unplugWhen_;
  Kq4Chip chip_;
  Kq4uAdapter adapter_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<usb::EmulatedUsbDevice> usb_;
};

// A testbed and an adapter with a scenario, for programs (not tests) that want
// an emulated adapter in-process: KQ4SIM_SCENARIO = "moving" (one 24-bit
// sensor with nE, nW, CRC 0x43 inverted, moving 1000 counts per frame),
// "static" (the same sensor standing at 0x123456), "three" (three sensors),
// "none" (no slave), or "qzx-still" / "qzx-moving" (one QZX chip model, see
// sim/qzx/QzxScenario.h); KQ4SIM_PRODUCT = "KQ5U" emulates the KQ5U.
class Kq4uEmulation {
 public:
  explicit Kq4uEmulation(std::string_view scenario, Kq4uOptions options = {});
  ~Kq4uEmulation();
  Kq4uDevice& device() { return *device_; }

 private:
  std::unique_ptr<usb::UsbTestbed> testbed_;
  std::unique_ptr<Kq4uDevice> device_;
};

// Applies a scenario by name; std::invalid_argument for an unknown one.
void applyScenario(Kq4uDevice& device, std::string_view scenario);
// The emulation the environment asks for, or null when KQ4SIM_SCENARIO is unset.
std::unique_ptr<Kq4uEmulation> emulationFromEnvironment();

}  // namespace sim::kq4u
