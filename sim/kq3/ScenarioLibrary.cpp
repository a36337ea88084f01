// Part of the emulator build in the kq3u folder: at load it attaches the KQ3 chip of the
// scenario named by KQ3SIM_SCENARIO to adapter 0, so that a program using the adapter
// through the ordinary driver loading path meets a working KQ3U.

#include <memory>

#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Scenario.h"

namespace {

class InstalledScenario {
public:
    InstalledScenario() {
        try {
            scenario = sim::kq3::Kq3Scenario::fromEnvironment();
            if (scenario) {
                sim::kq3::attachToAdapter(0, scenario->device());
            }
        } catch (...) {
            scenario.reset();
        }
    }
    ~InstalledScenario() {
        if (scenario) {
            sim::kq3::detachFromAdapter(0);
        }
    }
    InstalledScenario(const InstalledScenario&) = delete;
    InstalledScenario& operator=(const InstalledScenario&) = delete;

private:
    std::unique_ptr<sim::kq3::Kq3Scenario> scenario;
};

const InstalledScenario installed;

}  // namespace
