// Sensor reading of the QZX device object: one single-cycle frame, the chip's word out of it,
// Gray to binary, and the split into turns, position and status values.
#include "qzx/QZX.h"

// Placeholder until the reading stands: no slave answers.
QZX_ErrorEnum QZXClass::eReadSens(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                                  uint32_t*, uint32_t*) {
    return eQZX_BISS_FAILED;
}

void QZXClass::vConvSensData(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) {}

void QZXClass::vGrayToBin(const UL64Class&, uint32_t, uint32_t, UL64Class* result) { result->vSetValue(0u, 0u); }
