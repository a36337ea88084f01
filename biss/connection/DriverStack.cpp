#include "biss/connection/DriverStack.h"

#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "platform/Clock.h"
#include "usb/FtdiMPSSE.h"

namespace biss_2wq {

namespace {

// The engine needs this long after opening before the SPI link may set it up.
constexpr uint32_t engineSettleMs = 100;

}  // namespace

void buildKq3uStack(const Kq3uStackParts& parts) {
    try {
        parts.engine = std::make_unique<usb::FtdiMPSSE>();
        platform::sleepMilliseconds(engineSettleMs);
        parts.link = std::make_unique<biss::master::FtdiMpsseKq3RegisterCommunication>(*parts.engine);
        parts.link->init();
        parts.driver = std::make_unique<biss::master::Kq3>(parts.link.get());
    } catch (...) {
        releaseKq3uStack(parts);
        throw;
    }
}

void releaseKq3uStack(const Kq3uStackParts& parts) noexcept {
    parts.driver.reset();
    parts.link.reset();
    parts.engine.reset();
}

void buildKq4uStack(const Kq4uStackParts& parts, uint16_t vendorId, uint16_t productId,
                    const std::string& serialFilter) {
    try {
        parts.controller =
            std::make_unique<biss::master::controller::Kq4uUsbController>(vendorId, productId, serialFilter);
        parts.driver = std::make_unique<biss::master::Kq4>(parts.controller.get());
    } catch (...) {
        releaseKq4uStack(parts);
        throw;
    }
}

void releaseKq4uStack(const Kq4uStackParts& parts) noexcept {
    parts.driver.reset();
    parts.controller.reset();
}

}  // namespace biss_2wq
