// The in-process emulation that programs get from KQ4SIM_SCENARIO.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sim/kq4u/Kq4uDevice.h"

namespace {

using sim::kq4u::Kq4Chip;

// Sets up channel 1, runs one frame and returns the position without the nE and nW bits below it.
// The device runs in real time, hence the sleep before the registers are read. Each call starts
// exactly one frame.
std::uint32_t singleFramePosition(sim::kq4u::Kq4uDevice& device) {
  device.withChip([](Kq4Chip& c) {
    c.write(0xC0, 0x59);  // 26 bits
    c.write(0xC1, 0xA1);  // CRC 0x43
    c.write(0xF4, 0x04);  // one frame, CDM 0
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto r = device.registers();
  EXPECT_EQ(r[0xF1] & 0x02, 0x02);  // CRC ok
  return (r[0x00] | r[0x01] << 8 | r[0x02] << 16 | r[0x03] << 24) >> 2;
}

TEST(Kq4SimScenario, MovingSensorAdvancesEveryFrame) {
  ::setenv("KQ4SIM_SCENARIO", "moving", 1);
  ::setenv("KQ4SIM_PRODUCT", "KQ5U", 1);
  // The environment is read in this call, so both variables have to be set before it and can go
  // right after.
  const auto emulation = sim::kq4u::emulationFromEnvironment();
  ::unsetenv("KQ4SIM_SCENARIO");
  ::unsetenv("KQ4SIM_PRODUCT");
  ASSERT_NE(emulation, nullptr);
  auto& device = emulation->device();
  EXPECT_EQ(device.usbDevice().description().productId, sim::kq4u::kq5uProductId);
  const std::uint32_t first = singleFramePosition(device);
  // The sensor moves by 1000 per frame, so the time between the calls doesn't matter.
  EXPECT_EQ(singleFramePosition(device), first + 1000);
}

TEST(Kq4SimScenario, UnknownScenarioAndUnsetEnvironment) {
  ::unsetenv("KQ4SIM_SCENARIO");
  EXPECT_EQ(sim::kq4u::emulationFromEnvironment(), nullptr);
  EXPECT_THROW(sim::kq4u::Kq4uEmulation("flying"), std::invalid_argument);
}

}  // namespace
