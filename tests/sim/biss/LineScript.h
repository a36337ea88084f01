#pragma once
// Literal CDM and CDS sequences for driving the slave line model frame by frame.

#include <string>
#include <vector>

#include "sim/biss/SlaveChain.h"

namespace linescript {

// "1 010 0000101" -> {1,0,1,0,0,0,0,0,1,0,1}; blanks only group the bits.
inline std::vector<int> bits(const std::string& text) {
    std::vector<int> out;
    for (const char c : text) {
        if (c == '0' || c == '1') {
            out.push_back(c - '0');
        }
    }
    return out;
}

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<int> zeros(size_t n) { return std::vector<int>(n, 0); }

// Runs one frame per CDM and returns each frame's CDS.
inline std::vector<int> run(biss_sim::SlaveChain& chain, const std::vector<int>& cdms) {
    std::vector<int> cds;
    for (const int cdm : cdms) {
        cds.push_back(chain.runFrame(cdm != 0).cds ? 1 : 0);
    }
    return cds;
}

}  // namespace linescript
