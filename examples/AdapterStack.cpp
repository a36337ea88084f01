#include "examples/AdapterStack.h"

#include <array>
#include <utility>

#include "biss/Master.h"
#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "platform/Clock.h"
#include "usb/FtdiMPSSE.h"

namespace example {

namespace {

struct AdapterEntry {
    std::string_view name;
    Adapter adapter;
    unsigned short productId;  // USB product id of the KQ4 adapters; 0 for the KQ3U
};

constexpr std::array<AdapterEntry, 3> kAdapters{{
    {"KQ3U", Adapter::kq3u, 0},
    {"KQ4U", Adapter::kq4u, biss::master::controller::kq4u_usb_controller::KQ4U_PRODUCT_ID},
    {"KQ5U", Adapter::kq5u, biss::master::controller::kq4u_usb_controller::KQ5U_PRODUCT_ID},
}};

const AdapterEntry& entryOf(Adapter adapter) {
    for (const AdapterEntry& entry : kAdapters) {
        if (entry.adapter == adapter) {
            return entry;
        }
    }
    return kAdapters.front();
}

// The engine needs this long after opening before the SPI link may set it up.
constexpr unsigned int kEngineSettleMs = 100;

}  // namespace

std::optional<Adapter> adapterFromName(std::string_view name) {
    for (const AdapterEntry& entry : kAdapters) {
        if (entry.name == name) {
            return entry.adapter;
        }
    }
    return std::nullopt;
}

std::string_view adapterName(Adapter adapter) { return entryOf(adapter).name; }

AdapterStack::AdapterStack(Adapter adapter, const std::string& serialFilter) {
    if (adapter == Adapter::kq3u) {
        engine_ = std::make_unique<usb::FtdiMPSSE>();
        platform::sleepMilliseconds(kEngineSettleMs);
        link_ = std::make_unique<biss::master::FtdiMpsseKq3RegisterCommunication>(*engine_);
        link_->init();
        master_ = std::make_unique<biss::master::Kq3>(link_.get());
        return;
    }
    controller_ = std::make_unique<biss::master::controller::Kq4uUsbController>(
        biss::master::controller::kq4u_usb_controller::VENDOR_ID, entryOf(adapter).productId, serialFilter);
    master_ = std::make_unique<biss::master::Kq4>(controller_.get());
}

AdapterStack::~AdapterStack() {
    master_.reset();
    controller_.reset();
    link_.reset();
    engine_.reset();
}

}  // namespace example
