#include "biss/connection/Version.h"

namespace biss_2wq {

std::string Version::Get() { return std::to_string(majorNumber) + "." + std::to_string(minorNumber) + ".0.0"; }

}  // namespace biss_2wq
