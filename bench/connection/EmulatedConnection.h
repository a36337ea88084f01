#pragma once
// Both emulated adapters with a chain of slaves each, and a connection set up on one of them,
// for the benchmarks of the connection layer. Run under umockdev's preload, with
// LD_LIBRARY_PATH at the folder of the ftd2xx emulator library.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "biss/connection/BISS_2WQ_interface.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"

namespace bench_connection {

inline void check(int code, const char* what) {
    if (code != 0) {
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(code));
    }
}

// Both adapters with `slaves` slaves each; transfers() counts the active one's USB transfers.
class Emulation {
public:
    Emulation(uint32_t interfaceType, unsigned slaves)
        : type(interfaceType), kq3Chain(std::make_shared<biss_sim::SlaveChain>(slaves)) {
        ftemu_reset();
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(kq3Chain));
        sim::kq3::attachToAdapter(0, device);
        kq4u.attachSlaves(slaves);
    }
    ~Emulation() {
        sim::kq3::detachFromAdapter(0);
        ftemu_reset();
    }
    double transfers() {
        return type == 4 ? ftemu::callCount("FT_Write") + ftemu::callCount("FT_Read")
                         : static_cast<double>(kq4u.usbDevice().submittedUrbs());
    }

    // Round trips to the adapter: FT_Write calls, or packages sent to the KQ4U.
    double roundTrips() {
        return type == 4 ? ftemu::callCount("FT_Write") : static_cast<double>(kq4u.outPackages().size());
    }

    // The chain of the active adapter.
    void withSlaves(const std::function<void(biss_sim::SlaveChain&)>& change) {
        if (type == 4) {
            change(*kq3Chain);
        } else {
            kq4u.withSlaves(change);
        }
    }

    uint32_t type;
    std::shared_ptr<biss_sim::SlaveChain> kq3Chain;
    sim::kq3::Kq3Chip chip;
    sim::kq3::Kq3SpiDevice device{chip};
    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uDevice kq4u{testbed};
};

class Connection {
public:
    Connection(uint32_t type, unsigned slaves) {
        check(BISS_Open(&handle), "BISS_Open");
        check(BISS_SetInterface(handle, type, ""), "BISS_SetInterface");
        for (uint32_t n = 0; n < slaves; ++n) {
            check(BISS_SetFrameParam(handle, n, eBISS_FRAME_CRC_POLYNOMIAL, 0x43), "BISS_SetFrameParam");
            check(BISS_SetFrameParam(handle, n, eBISS_FRAME_CRC_INVERTED, 1), "BISS_SetFrameParam");
            check(BISS_SetFrameParam(handle, n, eBISS_FRAME_TOTAL_LENGTH, 32), "BISS_SetFrameParam");
        }
        check(BISS_SetComParam(handle, eBISS_FREQ_AGS, 99), "BISS_SetComParam");  // 10 kHz on both chips
        check(BISS_WriteMasterParams(handle), "BISS_WriteMasterParams");
        check(BISS_InitBissComm(handle), "BISS_InitBissComm");
    }
    ~Connection() { BISS_Close(handle); }

    uint32_t handle = 0;
};

}  // namespace bench_connection
