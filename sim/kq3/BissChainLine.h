#pragma once
// The BiSS slave line model as the KQ3 chip model's line.

#include <functional>
#include <memory>

#include "sim/biss/SlaveChain.h"
#include "sim/kq3/SlaveLine.h"

namespace sim::kq3 {

class BissChainLine : public SlaveLine {
public:
    // Called before every frame with the chip's time in seconds (a moving sensor, say).
    using Motion = std::function<void(biss_sim::SlaveChain&, double seconds)>;

    explicit BissChainLine(std::shared_ptr<biss_sim::SlaveChain> chain, Motion motion = {});

    biss_sim::SlaveChain& chain() { return *slaves; }

    bool answers() const override;
    LineFrame frame(double time, bool cdmIfCds0, bool cdmIfCds1) override;
    void reducedFrame(bool cdm) override;
    bool idleLevel() const override { return answers(); }

private:
    std::shared_ptr<biss_sim::SlaveChain> slaves;
    Motion motion;
};

}  // namespace sim::kq3
