// Part of the emulator build in the kq3 folder: at load it puts the KQ3 chip of the scenario
// named by KQ3SIM_SCENARIO (sim/kq3/Kq3Scenario.h) behind the port with the wiring of
// interface 1, so that a program using the port through the ordinary driver loading path
// meets a working adapter.

#include <memory>

#include "sim/kq3/Kq3Scenario.h"
#include "sim/lpt/Kq3ChipPort.h"
#include "sim/lpt/LptEmulatorControl.h"

namespace {

class InstalledScenario {
public:
    InstalledScenario() {
        try {
            scenario = sim::kq3::Kq3Scenario::fromEnvironment();
            if (scenario) {
                port = std::make_unique<lptemu::Kq3ChipPort>(scenario->chip());
                lptemu_attach(LPTEMU_BUS_A, port.get());
            }
        } catch (...) {
            port.reset();
            scenario.reset();
        }
    }
    ~InstalledScenario() {
        if (port) {
            lptemu_detach();
        }
    }
    InstalledScenario(const InstalledScenario&) = delete;
    InstalledScenario& operator=(const InstalledScenario&) = delete;

private:
    std::unique_ptr<sim::kq3::Kq3Scenario> scenario;
    std::unique_ptr<lptemu::Kq3ChipPort> port;
};

const InstalledScenario installed;

}  // namespace
