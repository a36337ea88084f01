#pragma once
// Literal CDM and CDS sequences for driving the slave line model frame by frame.

#include <vector>

#include "sim/biss/SlaveChain.h"
#include "tests/foundation/BitText.h"

namespace bitscript {

// Runs one frame per CDM and returns each frame's CDS.
inline std::vector<int> run(biss_sim::SlaveChain& chain, const std::vector<int>& cdms) {
    std::vector<int> cds;
    for (const int cdm : cdms) {
        cds.push_back(chain.runFrame(cdm != 0).cds ? 1 : 0);
    }
    return cds;
}

}  // namespace bitscript
