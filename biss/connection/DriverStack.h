#pragma once
// Building and releasing the driver stack behind one USB adapter, shared by the connection's
// interface selection and the command-line examples. The caller owns every layer; each driver
// only borrows the layer below it.

#include <cstdint>
#include <memory>
#include <string>

#include "biss/master/kq4/Kq4uUsbController.h"

namespace biss::master {
class FtdiMpsseKq3RegisterCommunication;
class Kq3;
class Kq4;
}  // namespace biss::master
namespace usb {
class FtdiMPSSE;
}

namespace biss_2wq {

// USB ids of the KQ4 adapters: one vendor, a product per interface type 5 and 6.
inline constexpr uint16_t usbVendorIdSetting = biss::master::controller::kq4u_usb_controller::VENDOR_ID;
inline constexpr uint16_t usbProductIdSetting5 = biss::master::controller::kq4u_usb_controller::KQ4U_PRODUCT_ID;
inline constexpr uint16_t usbProductIdSetting6 = biss::master::controller::kq4u_usb_controller::KQ5U_PRODUCT_ID;

// The layers of the KQ3U stack, bottom first.
struct Kq3uStackParts {
    std::unique_ptr<usb::FtdiMPSSE>& engine;
    std::unique_ptr<biss::master::FtdiMpsseKq3RegisterCommunication>& link;
    std::unique_ptr<biss::master::Kq3>& driver;
};

// The layers of a KQ4U or KQ5U stack, bottom first.
struct Kq4uStackParts {
    std::unique_ptr<biss::master::controller::Kq4uUsbController>& controller;
    std::unique_ptr<biss::master::Kq4>& driver;
};

// Opens the FTDI adapter "KQ3U A", lets it settle for 100 ms, sets up and initialises the SPI
// register link and builds the KQ3 driver with its defaults. The parts must be empty. On a
// failure whatever was built is released again, the adapter closed, and the failure passes on.
void buildKq3uStack(const Kq3uStackParts& parts);
// Driver first, then the link, then the engine (which closes the adapter).
void releaseKq3uStack(const Kq3uStackParts& parts) noexcept;

// Opens the first adapter with the ids whose serial number ends with serialFilter ("" takes the
// first) and builds the KQ4 driver with its defaults on it; on a failure as above.
void buildKq4uStack(const Kq4uStackParts& parts, uint16_t vendorId, uint16_t productId,
                    const std::string& serialFilter);
// Driver first, then the controller (which closes the adapter).
void releaseKq4uStack(const Kq4uStackParts& parts) noexcept;

}  // namespace biss_2wq
