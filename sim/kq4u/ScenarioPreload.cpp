// A library to preload (after umockdev's preload) into a program that drives a KQ4U or
// KQ5U through the ordinary libusb path: at load it plugs in the emulated adapter of the
// scenario named by KQ4SIM_SCENARIO (see Kq4uDevice.h), its slaves carrying the KQ3U
// scenarios' EDS (biss_sim::scenarioEds() with start bank 1), and unplugs it at exit.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "sim/biss/SlaveEds.h"
#include "sim/kq4u/Kq4uDevice.h"

namespace {

constexpr std::uint8_t kEdsBank = 1;

void fillEds(biss_sim::SlaveChain& chain) {
  const biss_sim::EdsBytes eds = biss_sim::scenarioEds();
  for (unsigned k = 0; k < chain.size(); ++k) {
    biss_sim::placeEds(chain.slave(k), kEdsBank, eds);
  }
}

class InstalledScenario {
 public:
  InstalledScenario() {
    try {
      emulation_ = sim::kq4u::emulationFromEnvironment();
      if (emulation_) {
        try {
          emulation_->device().withSlaves(fillEds);
        } catch (const std::logic_error&) {
          // the scenario without slaves
        }
      }
    } catch (const std::exception& e) {
      // No exception may leave a library's load; the program then finds no adapter.
      std::fprintf(stderr, "KQ4U emulator: %s\n", e.what());
      emulation_.reset();
    }
  }
  InstalledScenario(const InstalledScenario&) = delete;
  InstalledScenario& operator=(const InstalledScenario&) = delete;

 private:
  std::unique_ptr<sim::kq4u::Kq4uEmulation> emulation_;
};

const InstalledScenario installed;

}  // namespace
