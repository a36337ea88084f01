#pragma once
// Ready-made KQ3U set-ups: a KQ3 chip model, its SPI device and a BiSS slave chain.
//
// Names (also the values of the environment variable KQ3SIM_SCENARIO):
//   "still"   one slave, 24-bit position + nE + nW, CRC-6 0x43 inverted, standing at 0x123456
//   "moving"  the same slave, its position counting up 100 000 steps per second of chip time
//   "qz-still", "qz-moving"  a QZ chip (sim/qz) in BiSS mode, 12 multi-turn and 13 single-turn
//             bits, at 0x123456 (moving: up 100 000 steps per second), behind a master 131/1
//   "qzx-still", "qzx-moving"  one QZX chip model instead (sim/qzx/QzxScenario.h), standing or
//             counting up as "moving" does; no EDS; the KQ3 reports version 132, revision 1
// The first two slaves carry biss_sim::scenarioEds() (SlaveEds.h) with start bank 1 (register 0x41
// = 1): the common part in bank 1, the BP part in bank 2.

#include <memory>
#include <string>

#include "sim/biss/SlaveChain.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"

namespace sim::kq3 {

class Kq3Scenario {
public:
    static constexpr const char* environmentVariable = "KQ3SIM_SCENARIO";

    // nullptr for an empty or unknown name.
    static std::unique_ptr<Kq3Scenario> fromName(const std::string& name);
    // A test's own chain behind the chip; attach device() to an adapter (Kq3Attach.h).
    static std::unique_ptr<Kq3Scenario> withChain(std::shared_ptr<biss_sim::SlaveChain> chain,
                                                  BissChainLine::Motion motion = {});
    static std::unique_ptr<Kq3Scenario> fromEnvironment();

    Kq3Chip& chip() { return kq3; }
    Kq3SpiDevice& device() { return spi; }
    biss_sim::SlaveChain& chain() { return *slaves; }

private:
    Kq3Scenario(std::shared_ptr<biss_sim::SlaveChain> chain, BissChainLine::Motion motion);

    std::shared_ptr<biss_sim::SlaveChain> slaves;
    Kq3Chip kq3;
    Kq3SpiDevice spi;
};

}  // namespace sim::kq3
