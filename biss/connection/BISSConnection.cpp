#include "biss/connection/BISSConnection.h"

namespace qarn::BISS_Dll {

BissCore& DllCore() {
    static BissCore core;
    return core;
}

}  // namespace qarn::BISS_Dll
