/*
 * Adapts a shared slave chain to the line interface: a full frame first lets the optional motion
 * callback move the slaves, then runs the chain and copies its result.
 */
#include "sim/kq3/BissChainLine.h"

#include <utility>

namespace sim::kq3 {

BissChainLine::BissChainLine(std::shared_ptr<biss_sim::SlaveChain> chain, Motion m)
    : slaves(std::move(chain)), motion(std::move(m)) {}

bool BissChainLine::answers() const { return slaves->size() > 0 && !slaves->slave(0).faults().silent; }

LineFrame BissChainLine::frame(double time, bool cdmIfCds0, bool cdmIfCds1) {
    if (motion) {
        motion(*slaves, time);
    }
    const biss_sim::Frame f = slaves->runFrame(cdmIfCds0, cdmIfCds1);
    LineFrame out;
    // A wrong start bit looks to the chip like no answer at all.
    out.answered = f.answered && f.startBit;
    out.cds = f.cds;
    out.cdm = f.cdm;
    out.bits = f.dataBits();
    return out;
}

// With both CDM choices equal, the bit sent does not depend on the CDS.
void BissChainLine::reducedFrame(bool cdm) { slaves->runControlFrame(cdm, cdm); }

}  // namespace sim::kq3
