#pragma once
// The USBIO adapter of the older library (interface 5): the emulated adapter beneath the
// real libusb, its KQ3 chip model with a chain of BiSS slaves. Runs under umockdev's preload.

#include <cstdint>
#include <string>

#include "qz/src/BissClass.h"
#include "sim/usbio/UsbioAdapter.h"

namespace qztest {

class UsbioRig {
public:
    explicit UsbioRig(sim::usbio::UsbioAdapterOptions options = {}, unsigned slaves = 1)
        : adapter(testbed, std::move(options)) {
        adapter.attachSlaves(slaves);
        // Eight channels and the whole mode bytes; below revision 4 the configuration leaves
        // 0xE5, whose low bits the chip model does not keep.
        adapter.withChip([](sim::kq3::Kq3Chip& chip) { chip.setIdentification(82, 3); });
    }

    // Selects interface 5; the logs start afterwards.
    BISS_ErrorEnum select(BissClass& master, const char* serial = "") {
        const BISS_ErrorEnum result = master.eSetInterface(5, serial);
        adapter.clearLogs();
        return result;
    }
    uint8_t peek(uint8_t address) { return adapter.peek(address); }
    void poke(uint8_t address, uint8_t value) {
        adapter.withChip([&](sim::kq3::Kq3Chip& chip) { chip.poke(address, value); });
    }
    // Bulk transfers the host submitted since the adapter was plugged.
    std::size_t urbs() { return adapter.usbDevice().submittedUrbs(); }

    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapter adapter;
};

}  // namespace qztest
