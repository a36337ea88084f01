#include "sim/kq4u/BissLine.h"

namespace sim::kq4u {

LineFrame BissLine::runFrame(CdmChoice cdm, std::size_t bitsWanted) {
  if (beforeFrame_) beforeFrame_(chain_);
  const biss_sim::Frame f = chain_.runFrame(cdm.ifCds0, cdm.ifCds1);
  LineFrame out;
  out.answered = f.answered && f.startBit;
  out.cds = f.cds;
  out.lineDelaySeconds = lineDelay_;
  if (out.answered) {
    out.bits = f.dataBits();
    // Past the last slave the line stays low.
    out.bits.resize(bitsWanted, false);
  }
  return out;
}

}  // namespace sim::kq4u
