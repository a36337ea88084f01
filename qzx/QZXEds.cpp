// EDS functions of the QZX device object: single EDS parameters, the values derived from the
// chip parameters, the BiSS profile and the copies between chip image and EDS image.
#include "qzx/QZX.h"

// Placeholders until the EDS functions stand.
QZX_ErrorEnum QZXClass::eSetEdsParam(uint32_t, uint32_t) { return eQZX_EDS_UNDEFINED; }
QZX_ErrorEnum QZXClass::eGetEdsParam(uint32_t, uint32_t* value) {
    *value = 0;
    return eQZX_EDS_UNDEFINED;
}
QZX_ErrorEnum QZXClass::eReadEdsParams() { return eQZX_EDS_UNDEFINED; }
QZX_ErrorEnum QZXClass::eWriteEdsParams() { return eQZX_EDS_UNDEFINED; }
QZX_ErrorEnum QZXClass::eUpdateEds() { return eQZX_OK; }
QZX_ErrorEnum QZXClass::eUpdateBissProfile() { return eQZX_OK; }
QZX_ErrorEnum QZXClass::eUpdateEDS_BP() { return eQZX_OK; }
QZX_ErrorEnum QZXClass::eSyncQzxEds() { return eQZX_OK; }
QZX_ErrorEnum QZXClass::eSyncBissEds() { return eQZX_OK; }
