#pragma once
// Shared by the fuzz targets and the regression replay of their findings.

#include <cstdio>
#include <cstdlib>

namespace qzx_fuzz {

// A broken invariant is a finding: stop so that the input is kept.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "finding: %s\n", what);
        std::abort();
    }
}

}  // namespace qzx_fuzz
