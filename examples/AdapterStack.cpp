#include "examples/AdapterStack.h"

#include <array>
#include <utility>

#include "biss/Master.h"
#include "biss/connection/DriverStack.h"
#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "biss/master/kq4/Kq4uUsbController.h"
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
    {"KQ4U", Adapter::kq4u, biss_2wq::usbProductIdSetting5},
    {"KQ5U", Adapter::kq5u, biss_2wq::usbProductIdSetting6},
}};

const AdapterEntry& entryOf(Adapter adapter) {
    for (const AdapterEntry& entry : kAdapters) {
        if (entry.adapter == adapter) {
            return entry;
        }
    }
    return kAdapters.front();
}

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
        biss_2wq::buildKq3uStack({engine_, link_, kq3_});
    } else {
        biss_2wq::buildKq4uStack({controller_, kq4_}, biss_2wq::usbVendorIdSetting, entryOf(adapter).productId,
                                 serialFilter);
    }
}

AdapterStack::~AdapterStack() {
    biss_2wq::releaseKq4uStack({controller_, kq4_});
    biss_2wq::releaseKq3uStack({engine_, link_, kq3_});
}

biss::Master& AdapterStack::master() {
    if (kq3_) {
        return *kq3_;
    }
    return *kq4_;
}

}  // namespace example
