#pragma once
// Literal bit sequences and a frame-by-frame driver for flows in tests.

#include <string>
#include <tuple>
#include <vector>

#include "biss/ControlCommunicationFlow.h"
#include "tests/foundation/BitText.h"

namespace bitscript {

// Runs a flow frame by frame from its start bit: frame t gets cds[t] (0 beyond the script;
// cds[0] belongs to the start bit and is not reported). Returns the CDM of every frame run.
// Stops when the flow completes or after maxFrames.
template <typename Flow>
std::vector<int> runScripted(Flow& flow, const std::vector<int>& cds, size_t maxFrames = 2000) {
    std::vector<int> cdms{flow.firstCdm() ? 1 : 0};
    for (size_t t = 1; !flow.isComplete() && t < maxFrames; ++t) {
        const auto pair = flow.nextCdsDependentCdm();
        const bool c = t < cds.size() && cds[t] != 0;
        cdms.push_back((c ? std::get<1>(pair) : std::get<0>(pair)) ? 1 : 0);
        flow.lastReceivedCds(c);
    }
    return cdms;
}

// The CDMs a look-ahead writes, as 0/1 values.
inline std::vector<int> lookAhead(const biss::ControlCommunicationFlow& flow, unsigned int length, bool ignored) {
    std::vector<unsigned char> buffer(200, 9);
    const unsigned int n = ignored ? flow.nextCdsIgnoredCdmBits(buffer.data(), length)
                                   : flow.nextCdsIndependentCdmBits(buffer.data(), length);
    return std::vector<int>(buffer.begin(), buffer.begin() + n);
}

}  // namespace bitscript
