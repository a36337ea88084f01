// The parallel-port emulator on its own: the port registers, the records and the misuse
// each wiring catches. Driven through its exported port functions, as the driver's callers do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/lpt/Kq3ChipPort.h"
#include "sim/lpt/LptEmulatorControl.h"

extern "C" {
void DlPortWritePortUchar(uint32_t port, uint8_t value);
uint8_t DlPortReadPortUchar(uint32_t port);
}

namespace {

std::vector<std::string> misuse() {
    std::vector<std::string> all;
    for (uint32_t i = 0; i < lptemu_misuse_count(); ++i) {
        all.emplace_back(lptemu_misuse(i));
    }
    return all;
}

struct LptEmulator : testing::Test {
    void SetUp() override { lptemu_reset(); }
    void TearDown() override { lptemu_reset(); }
    void attach(lptemu_wiring wiring) { lptemu_attach(wiring, &port); }
    static void control(std::initializer_list<uint8_t> values) {
        for (const uint8_t v : values) {
            DlPortWritePortUchar(0x37A, v);
        }
    }
    // One serial bit: clock set, then clear, the bit inverted on line 1.
    static void serialBits(uint32_t value, int bits, uint8_t lines = 0x00) {
        for (int b = bits - 1; b >= 0; --b) {
            const uint8_t data = ((value >> b) & 1u) != 0 ? 0x00 : 0x02;
            control({static_cast<uint8_t>(lines | data | 0x01), static_cast<uint8_t>(lines | data)});
        }
    }

    sim::kq3::Kq3Chip chip;
    lptemu::Kq3ChipPort port{chip};
};

TEST_F(LptEmulator, PortWithoutAdapter) {
    EXPECT_EQ(DlPortReadPortUchar(0x379), 0xFF);
    lptemu_set_open_status(0x5A);
    EXPECT_EQ(DlPortReadPortUchar(0x379), 0x5A);
    DlPortWritePortUchar(0x378, 0x3C);
    EXPECT_EQ(DlPortReadPortUchar(0x378), 0x3C);  // output: the latch reads back
    DlPortWritePortUchar(0x37A, 0x20);
    EXPECT_EQ(DlPortReadPortUchar(0x378), 0xFF);  // input: nothing drives
    EXPECT_EQ(DlPortReadPortUchar(0x37A), 0x20);
    EXPECT_EQ(DlPortReadPortUchar(0x3BC), 0xFF);  // no port there
    EXPECT_EQ(lptemu_access_count(), 8u);
    EXPECT_EQ(lptemu_time(), 8000u);
    EXPECT_EQ(misuse(), std::vector<std::string>{});
    lptemu_access a{};
    ASSERT_EQ(lptemu_get_access(2, &a), 1);
    EXPECT_EQ(a.write, 1);
    EXPECT_EQ(a.port, 0x378u);
    EXPECT_EQ(a.value, 0x3C);
    ASSERT_EQ(lptemu_get_access(3, &a), 1);
    EXPECT_EQ(a.write, 0);
    EXPECT_EQ(a.value, 0x3C);
    EXPECT_EQ(lptemu_get_access(8, &a), 0);
}

TEST_F(LptEmulator, UnwiredStatusLinesReadOne) {
    attach(LPTEMU_BUS_A);
    EXPECT_EQ(DlPortReadPortUchar(0x379), 0xFF);  // EOT set, the rest pulled up
    attach(LPTEMU_SERIAL);
    EXPECT_EQ(DlPortReadPortUchar(0x379), 0x7F);  // released read line: bit 7 reads 0
}

TEST_F(LptEmulator, BusMisuse) {
    struct Case {
        const char* what;
        lptemu_wiring wiring;
        std::vector<uint8_t> controls;
        bool readData;
        std::vector<std::string> misuse;
    };
    const Case cases[] = {
        {"write strobe, no address", LPTEMU_BUS_A, {0x06, 0x07, 0x06}, false,
         {"write strobe without an address latched"}},
        {"read enable, no address", LPTEMU_BUS_B, {0x27, 0x26}, false, {"read enable without an address latched"}},
        {"data read while the port drives", LPTEMU_BUS_A, {0x06}, true,
         {"data port read while the port drives the data lines"}},
        {"read enable, port driving", LPTEMU_BUS_A, {0x06, 0x04, 0x06, 0x02}, false,
         {"read enable while the port drives the data lines"}},
        {"address latched from the input", LPTEMU_BUS_B, {0x23, 0x21, 0x23}, false,
         {"address latched while the data port is input"}},
        {"write with the port input", LPTEMU_BUS_B, {0x03, 0x01, 0x03, 0x23, 0x22, 0x23}, false,
         {"write strobe while the data port is input"}},
        {"address latch in a data strobe", LPTEMU_BUS_A, {0x06, 0x04, 0x06, 0x07, 0x05}, false,
         {"address latch during a data strobe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lptemu_reset();
        attach(c.wiring);
        for (const uint8_t v : c.controls) {
            DlPortWritePortUchar(0x37A, v);
        }
        if (c.readData) {
            DlPortReadPortUchar(0x378);
        }
        EXPECT_EQ(misuse(), c.misuse);
    }
}

TEST_F(LptEmulator, SerialFrameWithTheWrongClockCount) {
    struct Case {
        const char* what;
        uint32_t bits;
        int count;
        const char* misuse;
    };
    const Case cases[] = {
        {"write without its value", 0x02E2, 16, "serial frame of 16 clocks for command 0x02"},
        {"instruction with an extra byte", 0x070100, 24, "serial frame of 24 clocks for command 0x07"},
        {"byte cut short", 0x02, 5, "serial frame of 5 clocks for command none"},
        {"unknown command", 0x0901, 16, "serial frame of 16 clocks for command 0x09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lptemu_reset();
        attach(LPTEMU_SERIAL);
        control({0x07});
        serialBits(c.bits, c.count);
        control({0x07});
        EXPECT_EQ(misuse(), std::vector<std::string>{c.misuse});
        EXPECT_EQ(lptemu_register_access_count(), 0u);
    }
}

TEST_F(LptEmulator, SerialFramesReachTheChip) {
    attach(LPTEMU_SERIAL);
    control({0x07});
    serialBits(0x02C1A1, 24);  // write 0xA1 to 0xC1
    control({0x07});
    EXPECT_EQ(chip.peek(0xC1), 0xA1);
    // Read it back: the reply shows, inverted, on status bit 7 after each read clock.
    control({0x27});
    serialBits(0x03C1, 16, 0x20);
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
        control({0x21, 0x20});
        value = static_cast<uint8_t>((value << 1) | ((DlPortReadPortUchar(0x379) & 0x80) == 0 ? 1 : 0));
    }
    control({0x27, 0x26});
    EXPECT_EQ(value, 0xA1);
    lptemu_register_access r{};
    ASSERT_EQ(lptemu_register_access_count(), 2u);
    ASSERT_EQ(lptemu_get_register_access(1, &r), 1);
    EXPECT_EQ(r.write, 0);
    EXPECT_EQ(r.command, 0x03);
    EXPECT_EQ(r.address, 0xC1);
    EXPECT_EQ(r.value, 0xA1);
    EXPECT_EQ(misuse(), std::vector<std::string>{});
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST_F(LptEmulator, ChipTimeFollowsThePortAccesses) {
    attach(LPTEMU_BUS_A);
    lptemu_set_access_time(2500);
    control({0x06});
    DlPortWritePortUchar(0x378, 0xE2);
    control({0x04, 0x06, 0x06});
    DlPortWritePortUchar(0x378, 0x5A);
    control({0x07, 0x06});
    EXPECT_EQ(chip.peek(0xE2), 0x5A);
    EXPECT_EQ(chip.now(), 8 * 2500);  // written when the strobe ends, at the eighth access
    EXPECT_EQ(lptemu_time(), 8u * 2500u);
}

}  // namespace
