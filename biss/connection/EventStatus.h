#pragma once
// The outcome of the last BISS_* call, shared by all connections.

#include "foundation/VxException.h"

namespace qarn {

class EventStatus : public VxException {
public:
    EventStatus();

    // Code, category, hint and details of the error.
    void Set(const VxException& error);
    // Code 0, category 0, hint "OK", no details.
    void Reset();

    // Keeps the code and category of an error whose texts could not be copied (memory ran
    // out); never raises.
    void SetCodeOnly(int16_t errorCode, int16_t errorCategory) noexcept;
};

}  // namespace qarn
