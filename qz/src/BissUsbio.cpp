// Branch points of the master object into the USBIO adapter (interface 5). The adapter's
// transport is not part of this build: interface 5 is never selected, and each of these
// reports the interface as unusable.

#include "qz/src/BissClass.h"

BISS_ErrorEnum BissClass::eUsbioInitBiss() { return eBISS_INVALID_INTERFACE; }

BISS_ErrorEnum BissClass::eUsbioReadScd(uint32_t, uint8_t*, uint32_t*, uint32_t*, uint32_t) {
    return eBISS_INVALID_INTERFACE;
}

BISS_ErrorEnum BissClass::eUsbioWritePacket(const uint8_t*, const uint8_t*, uint32_t, uint32_t*) {
    return eBISS_INVALID_INTERFACE;
}

BISS_ErrorEnum BissClass::eUsbioReadPacket(uint8_t, uint32_t, uint32_t*) { return eBISS_INVALID_INTERFACE; }

BISS_ErrorEnum BissClass::eUsbioReadSlaveRegister(uint32_t, uint32_t, uint32_t*, uint32_t*) {
    return eBISS_INVALID_INTERFACE;
}

BISS_ErrorEnum BissClass::eUsbioWriteSlaveRegister(uint32_t, uint32_t, uint32_t*, uint32_t*) {
    return eBISS_INVALID_INTERFACE;
}
