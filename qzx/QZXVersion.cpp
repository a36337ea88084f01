#include "qzx/QZXVersion.h"

namespace qzx2wq {

std::string Version::Get() {
    return std::to_string(majorNumber) + "." + std::to_string(minorNumber) + ".0." + std::to_string(majorNumber);
}

}  // namespace qzx2wq
