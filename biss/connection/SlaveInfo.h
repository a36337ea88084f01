#pragma once
// The labels kept for one slave.

#include <string>

namespace biss {

struct SlaveInfo {
    std::string slaveLabel;
    std::string manufacturerLabel;
    std::string thirdLabel;
};

}  // namespace biss
