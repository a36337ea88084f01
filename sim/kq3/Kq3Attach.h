#pragma once
// Attaching the KQ3 chip model to an emulated adapter. Header only: the caller links the
// FTDI emulator library, sim_kq3 does not.

#include "sim/ftdi/FtdiEmulatorControl.h"
#include "sim/kq3/Kq3SpiDevice.h"

namespace sim::kq3 {

inline void attachToAdapter(uint32_t adapter, Kq3SpiDevice& device) {
    ftemu_attach_spi_device(adapter, Kq3SpiDevice::chipSelectPin, 1, &device);
}

inline void detachFromAdapter(uint32_t adapter) { ftemu_detach_spi_device(adapter, Kq3SpiDevice::chipSelectPin); }

}  // namespace sim::kq3
