#pragma once
// The register link's arrangement on the emulator: pin 4 high, chip select on pin 3,
// active low, 6 MHz, a register-file device behind the chip select.

#include "FtdiEmulatorTestSupport.h"
#include "sim/ftdi/RegisterFileSpiDevice.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/FtdiMPSSESpiMode.h"

#include <memory>

namespace ftdi_test {

// The records start once the device is attached.
class SpiLinkTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        usb::FtdiMPSSEPin pin4(*engine, 4);
        pin4.configAsOutput(true);
        pin4.set_pin_(true, false);
        master = std::make_unique<usb::FtdiMPSSESpiMode>(*engine);
        chipSelect = std::make_unique<usb::FtdiMPSSEPin>(*engine, 3);
        chipSelect->configAsOutput(true);
        slave = &master->addSlave(*chipSelect);
        slave->setClockFrequency(6e6);
        slave->setSlaveSelectInverted(true);
        prepareSlave();
        ftemu_attach_spi_device(0, 3, 1, &device);
        ftemu_clear_records();
    }
    void TearDown() override {
        master.reset();
        chipSelect.reset();
        EngineTest::TearDown();
    }
    // The fixture's last step on the slave before the device is attached.
    virtual void prepareSlave() = 0;

    ftemu::RegisterFileSpiDevice device;
    std::unique_ptr<usb::FtdiMPSSESpiMode> master;
    std::unique_ptr<usb::FtdiMPSSEPin> chipSelect;
    usb::FtdiMPSSESpiModeSlave* slave = nullptr;
};

}  // namespace ftdi_test
