// The connection layer in a library of its own, for a test program that loads and unloads it.

#include <cstdint>

#include "biss/connection/BISS_2WQ_interface.h"

extern "C" {

__attribute__((visibility("default"))) int layer_open(uint32_t* handle) { return BISS_Open(handle); }

__attribute__((visibility("default"))) int layer_set_interface(uint32_t handle, uint32_t type) {
    return BISS_SetInterface(handle, type, "");
}

}  // extern "C"
