#pragma once
// The driver stack behind one USB adapter, built and torn down by the connection layer's own
// stack builder: KQ3U as MPSSE engine, SPI register link and KQ3 driver; KQ4U and KQ5U as
// USB controller and KQ4 driver. The stack owns every layer; each driver only borrows
// the layer below it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace biss {
class Master;
}
namespace biss::master {
class FtdiMpsseKq3RegisterCommunication;
class Kq3;
class Kq4;
namespace controller {
class Kq4uUsbController;
}
}  // namespace biss::master
namespace usb {
class FtdiMPSSE;
}

namespace example {

enum class Adapter { kq3u, kq4u, kq5u };

// "KQ3U", "KQ4U" or "KQ5U"; nothing for any other text.
std::optional<Adapter> adapterFromName(std::string_view name);
std::string_view adapterName(Adapter adapter);

class AdapterStack {
public:
    // The serial filter picks a KQ4U/KQ5U by the end of its serial number ("" takes the
    // first one found); the KQ3U is found by its description.
    AdapterStack(Adapter adapter, const std::string& serialFilter);
    ~AdapterStack();
    AdapterStack(const AdapterStack&) = delete;
    AdapterStack& operator=(const AdapterStack&) = delete;

    biss::Master& master();

private:
    std::unique_ptr<usb::FtdiMPSSE> engine_;
    std::unique_ptr<biss::master::FtdiMpsseKq3RegisterCommunication> link_;
    std::unique_ptr<biss::master::Kq3> kq3_;
    std::unique_ptr<biss::master::controller::Kq4uUsbController> controller_;
    std::unique_ptr<biss::master::Kq4> kq4_;
};

}  // namespace example
