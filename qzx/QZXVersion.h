#pragma once
// The version of the main library: 3.17.0.3.

#include <cstdint>
#include <string>

namespace qzx2wq {

struct Version {
    static constexpr uint32_t majorNumber = 3;
    static constexpr uint32_t minorNumber = 17;

    // "3.17.0.3".
    static std::string Get();
};

}  // namespace qzx2wq
