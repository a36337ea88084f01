// The emulator build with a KQ3U scenario, loaded the way the driver loads it, with
// KQ3SIM_SCENARIO=moving set by the test's environment.

#include <gtest/gtest.h>

#include "Kq3MpsseHost.h"
#include "platform/DynamicLibrary.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Throwing on a missing export fails the test with the symbol's name, before a null function
// pointer can be called.
template <typename F>
F symbol(const platform::DynamicLibrary& library, const char* name) {
    void* address = library.symbol(name);
    if (address == nullptr) {
        throw std::runtime_error(name);
    }
    return reinterpret_cast<F>(address);
}

class Kq3MovingScenario : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs without the library.
        ASSERT_TRUE(library.open(KQ3U_EMULATOR));
        const kq3test::D2xx d2xx{
            symbol<decltype(kq3test::D2xx::openEx)>(library, "FT_OpenEx"),
            symbol<decltype(kq3test::D2xx::close)>(library, "FT_Close"),
            symbol<decltype(kq3test::D2xx::write)>(library, "FT_Write"),
            symbol<decltype(kq3test::D2xx::read)>(library, "FT_Read"),
            symbol<decltype(kq3test::D2xx::queueStatus)>(library, "FT_GetQueueStatus"),
            symbol<decltype(kq3test::D2xx::setBitMode)>(library, "FT_SetBitMode"),
        };
        advanceTime = symbol<void (*)(uint32_t, uint64_t)>(library, "ftemu_advance_time");
        host = std::make_unique<kq3test::MpsseHost>(d2xx);
        host->write(0xC0, {0x59, 0xA1});  // 26 bits, CRC-6 checked by the chip, inverted
        host->write(0xE6, {0x04});        // 2 MHz
    }
    // The host calls through pointers into the library, so it has to go first; the member order
    // below gives the same sequence.
    void TearDown() override { host.reset(); }

    // Runs one sensor frame and waits for bit 0 of 0xF0. The shift drops the two flag bits nE and
    // nW: raw 0x17 is position 5. Three bytes leave the low 22 bits of the position.
    uint32_t position() {
        host->write(0xF4, {0x04});
        while ((host->read(0xF0) & 0x01) == 0) {
        }
        const Bytes d = host->read(0x00, 3);
        EXPECT_EQ(host->read(0xF1), 0x02);
        return (d[0] | (d[1] << 8) | (d[2] << 16)) >> 2;
    }
    // Reads from slave 0. The address must stay below 0x80, because bit 7 of 0xE2 would turn the
    // read into a write.
    Bytes slaveRegisters(uint8_t address, uint8_t count) {
        host->write(0xE2, {address, static_cast<uint8_t>(count - 1)});
        host->write(0xE5, {0x00});
        host->write(0xF4, {0x08});
        while ((host->read(0xF4) & 0x08) != 0) {
        }
        return host->read(0x80, count);
    }

    platform::DynamicLibrary library;
    void (*advanceTime)(uint32_t, uint64_t) = nullptr;
    std::unique_ptr<kq3test::MpsseHost> host;
};

TEST_F(Kq3MovingScenario, PositionAdvancesWithTime) {
    const uint32_t first = position();
    advanceTime(0, 60000);  // 10 ms of idle bus
    const uint32_t second = position();
    // 10 ms at that rate is 1000 steps, and the SPI traffic can only add time.
    EXPECT_GE(second - first, 1000u);  // 100 000 steps per second
    // The difference is unsigned, so a position running backwards would wrap to a huge value and
    // fail here.
    EXPECT_LT(second - first, 1000000u);
}

TEST_F(Kq3MovingScenario, SlaveCarriesAnEdsInItsStartBank) {
    // Register 0x41 names the bank that is then selected through 0x40.
    EXPECT_EQ(slaveRegisters(0x41, 1), (Bytes{0x01}));
    host->write(0x80, {0x01});
    host->write(0xE2, {0x80 | 0x40, 0x00});  // write bank select 0x40 := 1
    host->write(0xF4, {0x08});
    // The bank change must have reached the slave before the next read starts.
    while ((host->read(0xF4) & 0x08) != 0) {
    }
    EXPECT_EQ(slaveRegisters(0x00, 4), (Bytes{0x10, 0x11, 0x12, 0x13}));
}

}  // namespace
