#pragma once
// The KQ3 chip model as the FTDI emulator's SPI device (chip select pin 3, active low).
//
// Attach it with ftemu_attach_spi_device(adapter, Kq3SpiDevice::chipSelectPin, 1, &device)
// (sim/kq3/Kq3Attach.h does this). The emulator's virtual ticks become the chip's time.
// With host time coupling (the default) the chip's time also never falls behind the host's
// own steady clock, so that waits the host spends outside the SPI stream (sleeps, USB round
// trips) let frames run as on the real adapter. The host clock is taken as late as the
// device time of the last reply byte it could have read: on the real adapter a host that
// waited for replies is never ahead of the stream, while a write-only stream runs on after
// FT_Write returns and the host's sleep overlaps it. Without coupling only the clocked bits
// and idle clocks of the stream count, which makes a test's timing exact.

#include <chrono>
#include <cstdint>

#include "sim/ftdi/SpiDevice.h"
#include "sim/kq3/Kq3Chip.h"

namespace sim::kq3 {

class Kq3SpiDevice : public ftemu::SpiDevice {
public:
    static constexpr uint32_t chipSelectPin = 3;

    explicit Kq3SpiDevice(Kq3Chip& chip);

    void setHostTimeCoupling(bool on) { coupled = on; }

    void select(uint64_t time) override;
    void deselect(uint64_t time) override;
    uint8_t exchange(const ftemu::SpiBits& bits) override;
    void timeAdvanced(uint64_t now) override;

private:
    Nanoseconds chipTime(uint64_t ticks);
    Nanoseconds hostNow() const;

    Kq3Chip& chip;
    bool coupled = true;
    std::chrono::steady_clock::time_point origin;
    Nanoseconds last = 0;
    Nanoseconds hostLag = 0;  // device time of the last reply byte minus the host clock then
    uint64_t lastTicks = 0;
    unsigned int bitsIn = 0;  // bits of the current byte received so far
    uint8_t mosi = 0;
    uint8_t reply = 0;
};

}  // namespace sim::kq3
