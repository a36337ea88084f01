#pragma once
// The KQ3 driver on its SPI link over the FTDI emulator, with the KQ3 chip model behind
// the chip select and a BiSS slave chain on the chip's line. The driver tests and the
// KQ3 benchmarks set it up the same way.

#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "usb/FtdiMPSSE.h"

#include <cstdint>
#include <memory>

namespace kq3test {

constexpr uint32_t kAdapter = 0;

class Kq3EmulatedRig {
public:
    explicit Kq3EmulatedRig(unsigned slaves = 1) : chain(std::make_shared<biss_sim::SlaveChain>(slaves)) {}

    // From a freshly reset emulator: the chip on the adapter, then the engine, the
    // initialised link and the driver.
    void open() {
        openLink();
        kq3 = std::make_unique<biss::master::Kq3>(link.get());
    }

    // The same without the driver, for callers that build their own.
    void openLink() {
        ftemu_reset();
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        device = std::make_unique<sim::kq3::Kq3SpiDevice>(chip);
        sim::kq3::attachToAdapter(kAdapter, *device);
        engine = std::make_unique<usb::FtdiMPSSE>();
        link = std::make_unique<biss::master::FtdiMpsseKq3RegisterCommunication>(*engine);
        link->init();
    }

    // The driver, the link and the engine go; the chip model stays to be looked at.
    void closeDriver() {
        kq3.reset();
        link.reset();
        engine.reset();
    }

    void detachChip() {
        sim::kq3::detachFromAdapter(kAdapter);
        ftemu_reset();
    }

    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip chip;
    std::unique_ptr<sim::kq3::Kq3SpiDevice> device;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<biss::master::FtdiMpsseKq3RegisterCommunication> link;
    std::unique_ptr<biss::master::Kq3> kq3;
};

}  // namespace kq3test
