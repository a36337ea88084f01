#pragma once
// One KQ3 chip model behind both emulated adapters: the FTDI adapter (interface 4) and the
// parallel port with the wiring of interfaces 1 to 3.

#include <cstdint>

#include "qz/src/BissClass.h"
#include "sim/lpt/Kq3ChipPort.h"
#include "sim/lpt/LptEmulatorControl.h"
#include "tests/qz/src/Kq3UsbRig.h"

namespace qztest {

class MasterRig {
public:
    explicit MasterRig(unsigned slaves = 3) : usb(slaves) { lptemu_reset(); }
    ~MasterRig() { lptemu_reset(); }
    MasterRig(const MasterRig&) = delete;
    MasterRig& operator=(const MasterRig&) = delete;

    // The chip behind the parallel port with the wiring of the interface (1..3).
    void wire(uint32_t interface) {
        lptemu_detach();
        if (interface >= 1 && interface <= 3) {
            lptemu_attach(static_cast<lptemu_wiring>(interface), &port);
        }
    }

    // Selects the interface with the chip behind it; the records start afterwards.
    BISS_ErrorEnum select(BissClass& master, uint32_t interface) {
        wire(interface);
        const BISS_ErrorEnum result = master.eSetInterface(interface, "378");
        ftemu_clear_records();
        lptemu_clear_records();
        chip().resetCounters();
        return result;
    }

    sim::kq3::Kq3Chip& chip() { return usb.chip; }
    // Host accesses of either adapter since the records were cleared.
    uint32_t transfers() const { return ftemu_call_count() + lptemu_access_count(); }

    Kq3UsbRig usb;
    lptemu::Kq3ChipPort port{usb.chip};
};

}  // namespace qztest
