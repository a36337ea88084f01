#pragma once
// A QZ chip model as slave 0 behind an emulated KQ3 master on every interface of the older
// library: the parallel port (wirings of interfaces 1 to 3) and the FTDI adapter (4) share
// one chip; interface 5 is the USBIO adapter's own chip and line. Hosts reach them only
// through the QZ_* exports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "qz/QZinterface.h"
#include "sim/lpt/Kq3ChipPort.h"
#include "sim/lpt/LptEmulatorControl.h"
#include "sim/qz/QzChip.h"
#include "tests/qz/src/Kq3UsbRig.h"
#include "tests/qz/src/UsbioRig.h"

namespace qztest {

class QzRig {
public:
    static constexpr uint32_t kUsbio = 5;

    explicit QzRig(uint32_t interface = 4, uint8_t version = 131, uint8_t revision = 1)
        : interface_(interface), usb(1) {
        lptemu_reset();
        if (interface == kUsbio) {
            usbio.emplace(sim::usbio::UsbioAdapterOptions{}, 1);
            usbio->adapter.withChip([&](sim::kq3::Kq3Chip& c) {
                c.setIdentification(version, revision);
                c.setSlaveTimeout(2e-6);
            });
            usbio->adapter.withSlaves(
                [&](biss_sim::SlaveChain& chain) { chip_ = sim::qz::QzChip::attachTo(chain.slave(0)); });
        } else {
            chip_ = sim::qz::QzChip::attachTo(usb.chain->slave(0));
            usb.chip.setIdentification(version, revision);
            usb.chip.setSlaveTimeout(2e-6);
            if (interface >= 1 && interface <= 3) {
                lptemu_attach(static_cast<lptemu_wiring>(interface), &port);
            }
        }
    }
    ~QzRig() { lptemu_reset(); }
    QzRig(const QzRig&) = delete;
    QzRig& operator=(const QzRig&) = delete;

    // The chip and its slave, between calls of the exports.
    void withChip(const std::function<void(sim::qz::QzChip&, biss_sim::Slave&)>& change) {
        if (usbio) {
            usbio->adapter.withSlaves([&](biss_sim::SlaveChain& chain) { change(*chip_, chain.slave(0)); });
        } else {
            change(*chip_, usb.chain->slave(0));
        }
    }
    void withMaster(const std::function<void(sim::kq3::Kq3Chip&)>& change) {
        if (usbio) {
            usbio->adapter.withChip(change);
        } else {
            change(usb.chip);
        }
    }

    // A handle with the rig's interface selected.
    uint32_t open(int32_t* selected = nullptr) {
        uint32_t handle = 0;
        QZ_Open(&handle);
        const int32_t result = QZ_SetInterface(handle, interface_, "0x378");
        if (selected != nullptr) {
            *selected = result;
        }
        return handle;
    }

    uint32_t interface() const { return interface_; }

private:
    uint32_t interface_;

public:
    Kq3UsbRig usb;
    lptemu::Kq3ChipPort port{usb.chip};
    std::optional<UsbioRig> usbio;

private:
    std::shared_ptr<sim::qz::QzChip> chip_;
};

}  // namespace qztest
