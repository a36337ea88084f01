// The QZX chip model behind the KQ3 driver, the KQ3 chip model and the FTDI emulator: the
// reduced frames the driver clocks by hand reach a chip in SSI mode.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/qzx/QzxChip.h"
#include "tests/biss/master/Kq3EmulatedRig.h"

namespace {

using Bytes = std::vector<unsigned char>;
using sim::qzx::QzxChip;

class QzxChipOnKq3 : public ::testing::Test, public kq3test::Kq3EmulatedRig {
protected:
    std::shared_ptr<QzxChip> qzx = QzxChip::attachTo(chain->slave(0));

    void SetUp() override {
        open();
        kq3->addDataChannel().setDataLength(11).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
        kq3->initPhysicalDataChannel();
        kq3->initCommunication();
    }

    void TearDown() override {
        closeDriver();
        EXPECT_EQ(chip.misuseCount(), 0u);
        detachChip();
    }
};

TEST_F(QzxChipOnKq3, SsiChipIsSwitchedToBissByAReducedFrameWrite) {
    qzx->setStartMode(QzxChip::StartMode::ssi);
    EXPECT_TRUE(kq3->readSlaveRegisters(0, 105, 1).empty()) << "no answer in SSI mode";

    // The chip follows the host's clock for reduced frames: a time-out long enough that a
    // scheduling delay of the test cannot pass for it, the default again for the frames after.
    chip.setSlaveTimeout(5e-3);
    kq3->configSsiWriteTimeout(10e-3);
    kq3->writeSlaveRegistersViaReducedBissFrames(0, QzxChip::interfaceRegister, {0x04});
    chip.setSlaveTimeout(20e-6);
    EXPECT_GT(chip.counters().reducedFrames, 0u);
    EXPECT_EQ(qzx->registerValue(QzxChip::interfaceRegister), 0x04);
    EXPECT_TRUE(qzx->answersControl());
    EXPECT_EQ(kq3->readSlaveRegisters(0, 105, 1), Bytes{0x4C});
}

TEST_F(QzxChipOnKq3, CommandAndBusyStatusThroughTheRegisterEngine) {
    qzx->setBusyReads(2);
    EXPECT_EQ(kq3->writeSlaveRegisters(0, QzxChip::statusCommandRegister, {0x01}), 1u);
    EXPECT_EQ(kq3->readSlaveRegisters(0, QzxChip::statusCommandRegister, 1), Bytes{0x04});
    EXPECT_EQ(kq3->readSlaveRegisters(0, QzxChip::statusCommandRegister, 1), Bytes{0x04});
    EXPECT_EQ(kq3->readSlaveRegisters(0, QzxChip::statusCommandRegister, 1), Bytes{0x00});
    EXPECT_EQ(qzx->commands(), std::vector<uint8_t>{1});
    EXPECT_EQ(qzx->eeprom().stores, 1u);
}

}  // namespace
