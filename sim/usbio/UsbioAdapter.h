#pragma once
// Control API of the emulated USBIO BiSS adapter: the adapter firmware (UsbioFirmware.h)
// in front of a KQ3 chip model with an optional chain of BiSS slaves, plugged beneath
// the real libusb as a USB device (interface 0 with alternate settings 0 and 1, bulk
// endpoints 0x02 OUT and 0x81 IN of 512 bytes at high speed, 64 at full speed; strings
// in German and US English).
//
//   sim::usb::UsbTestbed testbed;                       // under umockdev's preload
//   sim::usbio::UsbioAdapter adapter(testbed, {});      // high speed, serial "UB000001"
//   adapter.attachSlaves(1);
//   adapter.withSlaves([](biss_sim::SlaveChain& c) { c.slave(0).setPosition(42); });
//   ... drive it through usb/usbio ...
//   adapter.requests(); adapter.replies(); adapter.registerWrites();
//   EXPECT_EQ(adapter.checkSettled(), "");
//
// Faults: dropReplies (no reply), echoOtherAddressFirst (a reply echoing another first
// address comes first), shortenNextReply, loseStreamFrames / flagStreamFrame (stream),
// options.speed = Full (attached at full speed), unplug / replug; IN and OUT held back
// through usbDevice().holdIn(0x81) / holdOut(0x02). Slave faults go through withSlaves.
//
// Every method may be called from the test's thread while the host talks to the
// adapter; firmware, chip and slaves are only touched under the adapter's lock, so
// change them through withSlaves / withChip, not through kept references.

#include "sim/biss/SlaveChain.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "sim/usbio/UsbioFirmware.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sim::usbio {

constexpr std::uint8_t kOutEndpoint = 0x02;
constexpr std::uint8_t kInEndpoint = 0x81;
constexpr std::uint16_t kAdapterVendorId = 0x5A51;
constexpr std::uint16_t kAdapterProductId = 0x5542;
inline constexpr const char* kAdapterManufacturer = "QZX Sensor Systems";
inline constexpr const char* kAdapterProduct = "USBIO BiSS Adapter";

struct UsbioAdapterOptions {
    std::string serial = "UB000001";  // empty: no serial number string
    usb::Speed speed = usb::Speed::High;
    std::vector<std::uint16_t> languages{0x0407, 0x0409};
    std::uint8_t deviceAddress = 2;
    std::uint8_t portNumber = 1;
};

class UsbioAdapter {
public:
    UsbioAdapter(usb::UsbTestbed& testbed, UsbioAdapterOptions options = {});
    ~UsbioAdapter();
    UsbioAdapter(const UsbioAdapter&) = delete;
    UsbioAdapter& operator=(const UsbioAdapter&) = delete;

    const UsbioAdapterOptions& options() const { return options_; }
    usb::EmulatedUsbDevice& usbDevice() { return *usb_; }

    // Slaves on the chip's BiSS line (ids 0..count-1); replaces any chain before.
    void attachSlaves(unsigned count);
    void detachSlaves();
    void withSlaves(const std::function<void(biss_sim::SlaveChain&)>& change);
    void withChip(const std::function<void(sim::kq3::Kq3Chip&)>& change);
    std::uint8_t peek(std::uint8_t address);

    // Requests as the adapter received them, replies as it sent them (stream blocks
    // aside), the register writes of its firmware, in order.
    std::vector<Bytes> requests();
    std::vector<Bytes> replies();
    std::vector<std::pair<std::uint8_t, std::uint8_t>> registerWrites();
    std::size_t rejectedRequests();
    std::size_t streamBlocks();
    // The host's control requests (descriptor requests among them), in order.
    std::vector<usb::ControlSetup> controlRequests() { return usb_->controlRequests(); }
    bool streaming();
    void clearLogs();

    // `count` replies not sent, once `after` more have gone out (after 1: a second reply).
    void dropReplies(unsigned count, unsigned after = 0);
    void echoOtherAddressFirst(std::uint8_t address);
    // The reply after `after` more have gone out is cut to `bytes` (after 1: a second reply).
    void shortenNextReply(std::size_t bytes, unsigned after = 0);
    void loseStreamFrames(std::uint32_t first, std::uint32_t count);
    void flagStreamFrame(std::uint32_t frame, std::uint8_t status);
    void setStreamCounterStart(std::uint32_t counter);

    // The adapter leaves the bus: pending transfers end, later requests fail.
    void unplug();
    // Plugged in again as a fresh device: firmware and chip start over, the slaves stay.
    void replug();

    // "" once the host closed every handle and every transfer it submitted was reaped.
    std::string checkSettled(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

private:
    class Model;

    void plug();

    usb::UsbTestbed& testbed_;
    const UsbioAdapterOptions options_;
    std::mutex mutex_;
    std::shared_ptr<biss_sim::SlaveChain> chain_;
    std::unique_ptr<sim::kq3::Kq3Chip> chip_;
    std::unique_ptr<UsbioFirmware> firmware_;
    std::unique_ptr<Model> model_;
    std::unique_ptr<usb::EmulatedUsbDevice> usb_;
};

}  // namespace sim::usbio
