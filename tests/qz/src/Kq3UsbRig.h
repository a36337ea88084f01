#pragma once
// The KQ3U adapter of the older library: the FTDI emulator with the KQ3 chip model behind
// the chip select and a chain of BiSS slaves on the chip's line.

#include <memory>

#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"

namespace qztest {

class Kq3UsbRig {
public:
    explicit Kq3UsbRig(unsigned slaves = 3) : chain(std::make_shared<biss_sim::SlaveChain>(slaves)) {
        ftemu_reset();
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        // The stream's own clocks are the chip's time: the polls of a single-cycle read
        // wait out the frame exactly, whatever the host's load.
        device.setHostTimeCoupling(false);
        sim::kq3::attachToAdapter(0, device);
    }
    ~Kq3UsbRig() {
        sim::kq3::detachFromAdapter(0);
        ftemu_reset();
    }
    Kq3UsbRig(const Kq3UsbRig&) = delete;
    Kq3UsbRig& operator=(const Kq3UsbRig&) = delete;

    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip chip;
    sim::kq3::Kq3SpiDevice device{chip};
};

}  // namespace qztest
