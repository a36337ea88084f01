// The two port functions of the emulated driver, with a 32-bit port number.

#include "sim/lpt/Emulator.h"

extern "C" {

void DlPortWritePortUchar(uint32_t port, uint8_t value) {
    try {
        lptemu::Emulator::instance().write(port, value);
    } catch (...) {
    }
}

uint8_t DlPortReadPortUchar(uint32_t port) {
    try {
        return lptemu::Emulator::instance().read(port);
    } catch (...) {
        return 0xFF;
    }
}

}  // extern "C"
