/*
 * Joins the chip model, the package adapter and an emulated USB device into one controllable unit.
 * OUT packets pass through the model into the adapter, and the packets the adapter then has ready
 * are queued on the IN endpoint within the same call. The model's callbacks and the control
 * methods that touch chip, adapter or slaves share one mutex, while latency and clock counters are
 * atomics. An unplug raised inside the adapter or a frame is only a flag, which the next host
 * request acts on. Named scenarios and environment variables build ready-made setups on top.
 */
#include "sim/kq4u/Kq4uDevice.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sim/qzx/QzxScenario.h"
#include "sim/usb/UsbTestbed.h"

namespace sim::kq4u {

// The adapter as the emulator's device model; runs on the emulator's thread.
class Kq4uDevice::Model : public usb::DeviceModel {
 public:
  explicit Model(Kq4uDevice& device) : d_(device) {}

  void onOutPacket(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet,
                   usb::DevicePort& port) override {
    const std::lock_guard<std::mutex> lock(d_.mutex_);
    if (unplugNow(port)) return;
    if (endpoint == kq4uOutEndpoint) {
      d_.adapter_.receiveOut(packet.data(), packet.size());
      // A flag, not a count: a 196-byte package arrives as four OUT packets (64 + 64 + 64 + 4),
      // and if no IN packet is ready in between, it is charged as one round trip.
      answerOwed_ = true;
    }
    drain(port);
  }

  // Asks the adapter again without new OUT data, so packets that became ready since the last
  // drain, such as stream frames, still reach the host.
  void onInRequest(std::uint8_t endpoint, usb::DevicePort& port) override {
    const std::lock_guard<std::mutex> lock(d_.mutex_);
    if (unplugNow(port)) return;
    if (endpoint == kq4uInEndpoint) drain(port);
  }

  // Set by the adapter when its unplug budget is used up; the device leaves at
  // the host's next request, after the cut packet went out.
  bool unplugRequested = false;

 private:
  // One-shot, and called with the lock held. On true the caller returns at once, so an OUT packet
  // arriving at that moment never reaches the adapter or its log.
  bool unplugNow(usb::DevicePort& port) {
    if (!unplugRequested) return false;
    unplugRequested = false;
    port.unplug();
    return true;
  }

  void drain(usb::DevicePort& port) {
    while (auto packet = d_.adapter_.takeInPacket()) {
      if (answerOwed_) {
        // The answer reaches the host one round trip after the request left it.
        answerOwed_ = false;
        ++d_.roundTrips_;
        d_.chargedNs_ += d_.latencyNs_.load();
      }
      port.queueIn(kq4uInEndpoint, *packet);
      // A request raised while this packet was taken still lets the packet out; leaving here keeps
      // the later ones from following it.
      if (unplugRequested) return;
    }
  }

  Kq4uDevice& d_;
  bool answerOwed_ = false;
};

namespace {

// Overrides win over the product's values. The serial does not follow the product, so whoever
// picks the KQ5U also sets a serial if it should differ.
usb::DeviceDescription describe(const Kq4uOptions& o) {
  const bool kq5 = o.product == Kq4uProduct::Kq5u;
  usb::DeviceDescription d;
  d.vendorId = o.vendorId.value_or(kq4uVendorId);
  d.productId = o.productId.value_or(kq5 ? kq5uProductId : kq4uProductId);
  d.manufacturer = o.manufacturer.value_or(kq4uManufacturerLabel);
  d.product = o.productLabel.value_or(kq5 ? kq5uProductLabel : kq4uProductLabel);
  d.serial = o.serial;
  d.speed = o.speed;
  d.deviceAddress = o.deviceAddress;
  d.portNumber = o.portNumber;
  d.alternateSettings = 2;  // the package protocol runs on alternate setting 1
  d.endpoints = {{kq4uOutEndpoint, 64, 1}, {kq4uInEndpoint, 64, 1}};
  return d;
}

}  // namespace

// Members are built in declaration order, so options_ and chargedNs_ exist before chip_, which
// uses the revision and whose clock reads the charge. The USB device comes last, in the body, so
// the emulator meets a fully configured chip and model.
Kq4uDevice::Kq4uDevice(usb::UsbTestbed& testbed, Kq4uOptions options)
    : options_(std::move(options)),
      chip_(options_.revision, [this] { return virtualNanoseconds(); }),
      adapter_(chip_),
      model_(std::make_unique<Model>(*this)) {
  chip_.setIdentification(options_.version, options_.revision);
  chip_.setForgetRegisterE2(options_.forgetRegisterE2);
  usb_ = std::make_unique<usb::EmulatedUsbDevice>(testbed, describe(options_), *model_);
}

// Takes no lock, because the chip's clock is this function and the chip is used with the
// non-recursive mutex_ already held. After ten round trips at 125000 ns it runs 1250000 ns ahead
// of steady time.
std::uint64_t Kq4uDevice::virtualNanoseconds() const { return steadyNanoseconds() + chargedNs_.load(); }

Kq4uDevice::~Kq4uDevice() {
  usb_.reset();  // no model call after this
}

// The lock covers the whole exchange, so no frame runs between replacing the old chain and line
// and giving the chip its new line. Frame hooks belong to the device, so one set earlier also
// applies to the new slaves.
void Kq4uDevice::attachSlaves(unsigned count, biss_sim::SlaveIds ids) {
  const std::lock_guard<std::mutex> lock(mutex_);
  chain_ = std::make_unique<biss_sim::SlaveChain>(count, ids);
  line_ = std::make_unique<BissLine>(*chain_, options_.lineDelaySeconds);
  // The line calls it inside the chip's frame, so under the lock.
  line_->setBeforeFrame([this](biss_sim::SlaveChain& c) {
    // Asked before beforeFrame_ changes the slaves, so the condition sees the positions as the
    // previous frame left them. It is cleared once it holds, and the current frame still runs.
    if (unplugWhen_ && unplugWhen_(c)) {
      unplugWhen_ = nullptr;
      model_->unplugRequested = true;
    }
    if (beforeFrame_) beforeFrame_(c, chip_.streamedFrame());
  });
  chip_.attachLine(line_.get());
}

void Kq4uDevice::detachSlaves() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Released from user to owner: the chip lets go of the line before the line dies, and the line
  // goes before the chain it refers to.
  chip_.attachLine(nullptr);
  line_.reset();
  chain_.reset();
}

// The callback runs with mutex_ held, so it must not call device methods that lock it again; the
// same holds for withChip and the frame hooks.
void Kq4uDevice::withSlaves(const std::function<void(biss_sim::SlaveChain&)>& change) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!chain_) throw std::logic_error("no slaves attached");
  change(*chain_);
}

void Kq4uDevice::setBeforeFrame(std::function<void(biss_sim::SlaveChain&)> hook) {
  // An empty hook must stay empty: wrapped in the lambda below, it would pass the test for a set
  // hook and throw at the next frame.
  if (!hook) {
    setBeforeFrame(FrameHook{});
    return;
  }
  setBeforeFrame(FrameHook{[hook = std::move(hook)](biss_sim::SlaveChain& c, std::optional<std::uint32_t>) {
    hook(c);
  }});
}

void Kq4uDevice::setBeforeFrame(FrameHook hook) {
  const std::lock_guard<std::mutex> lock(mutex_);
  beforeFrame_ = std::move(hook);
}

void Kq4uDevice::setNoAnswer(bool on) {
  const std::lock_guard<std::mutex> lock(mutex_);
  chip_.setNoAnswer(on);
}

void Kq4uDevice::withChip(const std::function<void(Kq4Chip&)>& change) {
  const std::lock_guard<std::mutex> lock(mutex_);
  change(chip_);
}

Kq4RegisterImage Kq4uDevice::registers() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return chip_.settledImage();
}

std::uint32_t Kq4uDevice::field(std::string_view label) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const Kq4Field& f = kq4Field(label);
  return fieldValue(f, chip_.peek(f.address));
}

// Returned by value, like the package logs below: the copy is made under the lock, so the caller
// can read it while the host goes on sending.
std::vector<std::pair<std::uint8_t, std::uint8_t>> Kq4uDevice::registerWrites() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return chip_.writeLog();
}

std::vector<OutPackage> Kq4uDevice::outPackages() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return adapter_.outPackages();
}

std::vector<std::vector<std::uint8_t>> Kq4uDevice::replies() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return adapter_.replies();
}

// Both logs are emptied under one lock, so no package can land in one and miss the other.
void Kq4uDevice::clearLogs() {
  const std::lock_guard<std::mutex> lock(mutex_);
  adapter_.clearLogs();
  chip_.clearWriteLog();
}

Kq4uControlFlags Kq4uDevice::lastFlags() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return adapter_.lastFlags();
}

std::uint32_t Kq4uDevice::streamPackages() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return adapter_.streamPackages();
}

std::uint32_t Kq4uDevice::busyMisuseCount() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return chip_.busyMisuseCount();
}

void Kq4uDevice::dropReplies(unsigned count) {
  const std::lock_guard<std::mutex> lock(mutex_);
  adapter_.dropReplies(count);
}

void Kq4uDevice::splitNextReply(std::vector<std::size_t> offsets) {
  const std::lock_guard<std::mutex> lock(mutex_);
  adapter_.splitNextReply(std::move(offsets));
}

void Kq4uDevice::injectBeforeNextReply(std::vector<std::uint8_t> bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  adapter_.injectBeforeNextReply(std::move(bytes));
}

void Kq4uDevice::corruptNextEndMarker() {
  const std::lock_guard<std::mutex> lock(mutex_);
  adapter_.corruptNextEndMarker();
}

void Kq4uDevice::unplugAfterInBytes(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Model* model = model_.get();
  // The callback runs from adapter code with mutex_ held, so it only raises the flag and leaves
  // the unplugging to the model.
  adapter_.unplugAfterInBytes(bytes, [model] { model->unplugRequested = true; });
}

void Kq4uDevice::unplugWhen(std::function<bool(const biss_sim::SlaveChain&)> condition) {
  const std::lock_guard<std::mutex> lock(mutex_);
  unplugWhen_ = std::move(condition);
}

void Kq4uDevice::unplug() { usb_->unplug(); }

void Kq4uDevice::holdOut(bool held) {
  if (held) {
    usb_->holdOut(kq4uOutEndpoint);
  } else {
    usb_->releaseOut(kq4uOutEndpoint);
  }
}

void Kq4uDevice::setChipHung(bool hung) {
  const std::lock_guard<std::mutex> lock(mutex_);
  chip_.setHung(hung);
}

void Kq4uDevice::forceAgsError(bool on) {
  const std::lock_guard<std::mutex> lock(mutex_);
  chip_.forceAgsError(on);
}

// Gives the ten bytes 01 00 25 19 00 00 FF FF FF FF.
std::vector<std::uint8_t> Kq4uDevice::foreignPackage() {
  return buildInPackage(0x25, 0x19, {{0x00, 0x00}});
}

std::vector<std::uint8_t> Kq4uDevice::garbage(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  // Repeatable bytes 5A, 7F, A4, C9 and so on, modulo 256. Neighbours always differ, so the run
  // never contains an end marker.
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(0x5A + 37 * i);
  return out;
}

void applyScenario(Kq4uDevice& device, std::string_view scenario) {
  constexpr std::uint64_t step = 1000;
  constexpr std::uint64_t positionMask = (1u << 24) - 1;
  if (scenario == "none") {
    device.detachSlaves();
  } else if (scenario == "static") {
    device.attachSlaves(1);
    device.withSlaves([](biss_sim::SlaveChain& c) { c.slave(0).setPosition(0x123456); });
  } else if (scenario == "moving") {
    device.attachSlaves(1);
    device.setBeforeFrame([](biss_sim::SlaveChain& c) {
      // Runs before the frame, so the first one already carries a moved position. The mask wraps
      // at 24 bits: 0xFFFFFF moves on to 999.
      c.slave(0).setPosition((c.slave(0).position() + step) & positionMask);
    });
  } else if (scenario == "three") {
    device.attachSlaves(3);
    device.withSlaves([](biss_sim::SlaveChain& c) {
      for (unsigned k = 0; k < 3; ++k) c.slave(k).setPosition(0x100000 * (k + 1));
    });
  } else if (sim::qzx::QzxScenario::isScenario(scenario)) {
    device.attachSlaves(1);
    device.withSlaves([](biss_sim::SlaveChain& c) { sim::qzx::QzxScenario::attach(c.slave(0)); });
    if (sim::qzx::QzxScenario::isMoving(scenario)) {
      device.setBeforeFrame([frames = std::uint64_t{0}](biss_sim::SlaveChain& c) mutable {
        // Passes the total since the hook was set, not a step: frames 1, 2 and 3 give one, two and
        // three times the counts per frame.
        sim::qzx::QzxScenario::move(c.slave(0), ++frames * sim::qzx::QzxScenario::movingCountsPerFrame);
      });
    }
  } else {
    throw std::invalid_argument("unknown KQ4SIM_SCENARIO " + std::string(scenario));
  }
}

Kq4uEmulation::Kq4uEmulation(std::string_view scenario, Kq4uOptions options)
    : testbed_(std::make_unique<usb::UsbTestbed>()),
      device_(std::make_unique<Kq4uDevice>(*testbed_, std::move(options))) {
  // An unknown name throws here, when both members exist; they are then destroyed in reverse
  // order, the device before the testbed.
  applyScenario(*device_, scenario);
}

Kq4uEmulation::~Kq4uEmulation() {
  // The device was built on a reference to the testbed, so it goes first.
  device_.reset();
  testbed_.reset();
}

std::unique_ptr<Kq4uEmulation> emulationFromEnvironment() {
  const char* scenario = std::getenv("KQ4SIM_SCENARIO");
  if (scenario == nullptr || *scenario == '\0') return nullptr;
  Kq4uOptions options;
  const char* product = std::getenv("KQ4SIM_PRODUCT");
  // The match is exact: another spelling, such as lower case, keeps the KQ4U defaults without an
  // error.
  if (product != nullptr && std::string_view(product) == "KQ5U") {
    options.product = Kq4uProduct::Kq5u;
    options.serial = "KQ5U0001";
  }
  return std::make_unique<Kq4uEmulation>(scenario, std::move(options));
}

}  // namespace sim::kq4u
