#pragma once
// A USB device beneath the real libusb: its descriptors in the emulated sysfs, its
// /dev/bus/usb node answering libusb's usbfs requests, its traffic served by a model.
//
// The device has one configuration with interface 0 (vendor class); every alternate
// setting of it carries all endpoints, interrupt or bulk. IN data waits in a queue per
// endpoint until the host submits a transfer for it; an IN transfer ends on a short
// packet or when full, so a full-size packet followed by silence leaves the host with
// partial data.
// All methods may be called from any thread except the model's (see UsbDeviceModel.h).
//
// Typical use (under umockdev's preload):
//     sim::usb::UsbTestbed testbed;
//     sim::usb::EchoModel model;
//     sim::usb::EmulatedUsbDevice device(testbed, description, model);
//     ... open it with libusb, transfer, close, exit the libusb context ...
//     EXPECT_EQ(device.checkSettled(), "");

#include "sim/usb/UsbDeviceModel.h"
#include "sim/usb/UsbTestbed.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim::usb {

enum class Speed { Low, Full, High, Super };

enum class EndpointType { Interrupt, Bulk };

struct Endpoint {
    std::uint8_t address;  // bit 7 set for IN
    std::uint16_t maxPacketSize = 64;
    std::uint8_t interval = 1;  // 0 for a bulk endpoint
    EndpointType type = EndpointType::Interrupt;
};

struct DeviceDescription {
    std::uint16_t vendorId = 0x1234;
    std::uint16_t productId = 0x5678;
    std::uint16_t deviceRelease = 0x0100;
    std::string manufacturer = "Emulated Devices";
    std::string product = "Emulated USB device";
    std::string serial;  // empty: the device has no serial number string
    // Languages of the strings, listed by string 0; a string asked for in another
    // language is stalled.
    std::vector<std::uint16_t> languages{0x0409};
    Speed speed = Speed::Full;
    std::uint8_t busNumber = 1;
    std::uint8_t deviceAddress = 2;
    std::uint8_t portNumber = 1;  // port of the root hub the device is plugged into
    std::uint8_t alternateSettings = 1;  // of interface 0
    std::vector<Endpoint> endpoints{{0x01}, {0x81}};
    std::string kernelDriver;  // driver bound to interface 0 when plugged in; "" for none
    // usbfs memory libusb may map for its device buffers (libusb_dev_mem_alloc); every
    // mapping starts at the same place, so one at a time. 0: mapping fails, as on kernels
    // without it.
    std::size_t mappableMemory = 0;
};

class EmulatedUsbDevice {
public:
    // Plugs the device into the testbed; `model` must outlive the device.
    EmulatedUsbDevice(UsbTestbed& testbed, DeviceDescription description, DeviceModel& model);
    ~EmulatedUsbDevice();
    EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
    EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

    const DeviceDescription& description() const;

    // Data and faults (the same as the model's DevicePort, plus the ones below).
    void queueIn(std::uint8_t endpoint, const std::vector<std::uint8_t>& data);
    void queueStall(std::uint8_t endpoint);
    // Halts the endpoint now: transfers pending on it end with a stall.
    void stall(std::uint8_t endpoint);
    // Sends at most `packetsBeforeHold` more IN packets on the endpoint, then holds the
    // rest back (the host's transfer times out) until releaseIn.
    void holdIn(std::uint8_t endpoint, std::size_t packetsBeforeHold = 0);
    void releaseIn(std::uint8_t endpoint);
    // Cuts the next IN packet on the endpoint to `bytes`, which ends that transfer short.
    void shortenNextIn(std::uint8_t endpoint, std::size_t bytes);
    // OUT transfers on the endpoint are not taken (the host's transfer times out and
    // is discarded) until releaseOut, or only the next `transfers` of them.
    void holdOut(std::uint8_t endpoint, std::optional<std::size_t> transfers = std::nullopt);
    void releaseOut(std::uint8_t endpoint);
    // The next OUT transfer on the endpoint, or the one after `skipped` more transfers
    // the device takes, ends after `bytes`: the model sees only those, the host's
    // transfer reports them as sent.
    void shortenNextOut(std::uint8_t endpoint, std::size_t bytes, std::size_t skipped = 0);
    void unplug();

    // What the host has done to the device.
    bool interfaceClaimed() const;
    std::uint8_t alternateSetting() const;
    bool kernelDriverBound() const;
    std::size_t resets() const;
    std::size_t submittedUrbs() const;
    // Every control request the host sent, in order (descriptor requests included).
    std::vector<ControlSetup> controlRequests() const;
    std::size_t queuedInBytes(std::uint8_t endpoint) const;
    // True while this process has the device's usbfs memory mapped.
    bool memoryMapped() const;

    // "" once every handle the host opened is closed and every URB it submitted was
    // reaped (completed or discarded), else a description of what is outstanding. Waits
    // up to `wait` for the emulator's thread to see the host's last steps.
    std::string checkSettled(std::chrono::milliseconds wait = std::chrono::milliseconds(1000)) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace sim::usb
