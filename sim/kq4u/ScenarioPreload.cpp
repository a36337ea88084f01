// A library to preload (after umockdev's preload) into a program that drives a KQ4U or
// KQ5U through the ordinary libusb path: at load it plugs in the emulated adapter of the
// scenario named by KQ4SIM_SCENARIO (see Kq4uDevice.h), its slaves carrying an EDS like
// the KQ3U scenarios' (bank 1 named by register 0x41, 64 bytes, byte 63 the 8-bit sum of
// bytes 0 to 62), and unplugs it at exit.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "sim/kq4u/Kq4uDevice.h"

namespace {

constexpr std::uint8_t kEdsBank = 1;

void fillEds(biss_sim::SlaveChain& chain) {
  for (unsigned k = 0; k < chain.size(); ++k) {
    biss_sim::Slave& slave = chain.slave(k);
    slave.setRegisterValue(biss_sim::Slave::edsStartBankRegister, kEdsBank);
    std::uint8_t sum = 0;
    for (std::uint8_t i = 0; i < 63; ++i) {
      const auto value = static_cast<std::uint8_t>(0x10 + i);
      slave.setBankRegister(kEdsBank, i, value);
      sum = static_cast<std::uint8_t>(sum + value);
    }
    slave.setBankRegister(kEdsBank, 63, sum);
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
