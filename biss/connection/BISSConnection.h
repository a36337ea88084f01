#pragma once
// One open BiSS connection and the layer's one registry of them.

#include "biss/connection/BissHandle.h"
#include "biss/connection/CentralController.h"
#include "biss/connection/ErrorLog.h"

namespace qarn::BISS_Dll {

// The log is built first and goes last; the handle deselects its interface as it goes.
struct BISSConnection {
    ErrorLog errorLog;
    biss_2wq::BissHandle bissHandle;
};

using BissCore = CentralController<BISSConnection>;

// Built on first use, so a call made during any static initialisation finds it; destroyed
// when the library is unloaded, closing every connection still open.
BissCore& DllCore();

}  // namespace qarn::BISS_Dll
