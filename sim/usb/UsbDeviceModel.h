#pragma once
// What an emulated USB device does with the host's traffic: the pluggable model.
//
// An EmulatedUsbDevice hands every OUT packet the host sends to its model, and sends
// the host whatever IN packets the model queues. The model is called on the emulator's
// own worker thread with the device's lock held, so:
// - it reacts only through the DevicePort it is given (never through the
//   EmulatedUsbDevice's public methods, which would wait for that lock);
// - it never blocks; data that is not ready yet is queued later, e.g. on the next OUT
//   packet, or by the test through EmulatedUsbDevice::queueIn;
// - state it shares with the test thread needs its own lock or atomics.

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::usb {

// The actions open to a model while it handles a packet.
class DevicePort {
public:
    virtual ~DevicePort() = default;
    // Queues IN data; sent as packets of the endpoint's maximum size, the last one
    // possibly short. An empty vector queues one zero-length packet.
    virtual void queueIn(std::uint8_t endpoint, const std::vector<std::uint8_t>& data) = 0;
    // Halts the endpoint once the IN data queued so far has been sent (for an OUT
    // endpoint: at once); transfers on it then end with a stall.
    virtual void queueStall(std::uint8_t endpoint) = 0;
    // The device leaves the bus: pending transfers end, every later request fails with ENODEV.
    virtual void unplug() = 0;
};

// The eight bytes of a control request.
struct ControlSetup {
    std::uint8_t requestType;
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    std::uint16_t length;
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    // One OUT packet (at most the endpoint's maximum packet size) arrived on `endpoint`.
    virtual void onOutPacket(std::uint8_t endpoint, const std::vector<std::uint8_t>& packet, DevicePort& port) = 0;
    // The host waits for IN data on `endpoint` and nothing is queued there: queue some
    // now if the device has any. Called again and again while the host waits (libusb
    // polls), so it must be cheap when there is nothing to send.
    virtual void onInRequest(std::uint8_t /*endpoint*/, DevicePort& /*port*/) {}
    // The host selected an alternate setting of an interface.
    virtual void onAlternateSetting(std::uint8_t /*interfaceNumber*/, std::uint8_t /*setting*/, DevicePort& /*port*/) {}
    // A control request the emulator does not answer itself (it answers the standard
    // descriptor requests). Return the IN data (or an empty vector to accept an OUT
    // request), or nothing to stall it.
    virtual std::optional<std::vector<std::uint8_t>> onControlRequest(const ControlSetup& /*setup*/,
                                                                      const std::vector<std::uint8_t>& /*outData*/,
                                                                      DevicePort& /*port*/) {
        return std::nullopt;
    }
};

}  // namespace sim::usb
