#pragma once

// The chip's line interface over the BiSS-C slave line model.

#include <functional>

#include "sim/biss/SlaveChain.h"
#include "sim/kq4u/Kq4Line.h"

namespace sim::kq4u {

class BissLine : public Kq4Line {
 public:
  explicit BissLine(biss_sim::SlaveChain& chain, double lineDelaySeconds = 0.0)
      : chain_(chain), lineDelay_(lineDelaySeconds) {}

  LineFrame runFrame(CdmChoice cdm, std::size_t bitsWanted) override;
  void setLineDelay(double seconds) { lineDelay_ = seconds; }
  // Called before every frame, e.g. to move a sensor.
  void setBeforeFrame(std::function<void(biss_sim::SlaveChain&)> hook) { beforeFrame_ = std::move(hook); }

 private:
  biss_sim::SlaveChain& chain_;
  double lineDelay_;
  std::function<void(biss_sim::SlaveChain&)> beforeFrame_;
};

}  // namespace sim::kq4u
