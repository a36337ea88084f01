#pragma once
// The version of the BiSS connection layer.

#include <cstdint>
#include <string>

namespace biss_2wq {

struct Version {
    static constexpr uint32_t majorNumber = 7;
    static constexpr uint32_t minorNumber = 5;

    // "7.5.0.0".
    static std::string Get();
};

}  // namespace biss_2wq
