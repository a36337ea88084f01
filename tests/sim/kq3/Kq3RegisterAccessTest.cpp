// The register bank as the host sees it: writable field bits, read-only bits, reserved bits.

#include <gtest/gtest.h>

#include "Kq3TestSupport.h"

namespace {

struct AccessCase {
    uint8_t address;
    uint8_t written;
    uint8_t readBack;   // chip just powered up, nothing running
    bool readOnly;      // the write counts as an attempt on read-only bits
    bool reserved;      // the write counts as setting bits no field covers
};

// Every write of 0xFF, and what reads back afterwards.
constexpr AccessCase accessCases[] = {
    {0x00, 0xFF, 0x00, true, false},  // SCDATA1, filled only by frames
    {0x17, 0xFF, 0x00, true, false},  // SCDATA3 top byte
    {0x18, 0xFF, 0x00, false, true},  // nothing behind it
    {0x80, 0xFF, 0xFF, false, false}, // RDATA1 / IDS
    {0x9F, 0xFF, 0xFF, false, false}, // RDATA32
    {0xC0, 0xFF, 0xFF, false, false}, // ACTnSENS1, ENSENS1, SDLEN1
    {0xC1, 0xFF, 0xFF, false, false}, // INVCRCS1, SENSCRCPOLY1
    {0xC2, 0xFF, 0x80, false, true},  // GRAY1 alone
    {0xC3, 0xFF, 0x00, false, true},  // fourth register of the block
    {0xCA, 0xFF, 0x80, false, true},  // GRAY3
    {0xE2, 0xFF, 0xFF, false, false}, // WNR, REGADR
    {0xE3, 0xFF, 0x1F, false, true},  // REGNUM
    {0xE5, 0xFF, 0x78, false, true},  // REGVERS, SLAVEID
    {0xE6, 0xFF, 0xFF, false, false}, // FREQR, FREQS
    {0xE8, 0xFF, 0xFF, false, false}, // FREQAGS
    {0xEA, 0xFF, 0x01, true, false},  // REVISION
    {0xEB, 0xFF, 0x02, true, false},  // VERSION
    {0xED, 0xFF, 0x03, false, true},  // SELSSI1, BISSMOD1
    {0xF0, 0x00, 0xD9, true, false},  // status: errors inactive, EOT
    {0xF1, 0xFF, 0x00, true, true},   // SVALID3..1
    {0xF3, 0xFF, 0x00, true, true},   // CDMTIMEOUT, REG, REGBYTES
    {0xF5, 0xFF, 0x37, false, true},  // MAVS, MAFS, IDDQ, IFTEST, CLKENI
    {0xF8, 0xFF, 0x00, true, true},   // REG1, SL1 (no line: SL low)
};

TEST(Kq3RegisterAccess, WritesKeepReadOnlyAndReservedBits) {
    for (const AccessCase& c : accessCases) {
        SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << int(c.address));
        sim::kq3::Kq3Chip chip;
        kq3test::SpiHost host(chip);
        if (c.address == 0xF5) {
            // MAFS with MAVS 1 leaves MA high: no hand-clocked frame starts.
        }
        host.write(c.address, {c.written});
        EXPECT_EQ(host.read(c.address), c.readBack);
        const sim::kq3::Kq3Counters n = chip.counters();
        EXPECT_EQ(n.readOnlyWrites, c.readOnly ? 1u : 0u);
        EXPECT_EQ(n.reservedBitWrites, c.reserved ? 1u : 0u);
    }
}

TEST(Kq3RegisterAccess, WritingTheSameValueToReadOnlyBitsIsNoMisuse) {
    sim::kq3::Kq3Chip chip;
    kq3test::SpiHost host(chip);
    host.write(0xEA, {0x01});  // REVISION as it stands
    host.write(0x00, {0x00});
    EXPECT_EQ(chip.misuseCount(), 0u);
}

TEST(Kq3RegisterAccess, IdentificationComesFromTheControlApi) {
    sim::kq3::Kq3Chip chip;
    chip.setIdentification(0x8A, 0x07);
    kq3test::SpiHost host(chip);
    EXPECT_EQ(host.read(0xEA, 2), (std::vector<uint8_t>{0x07, 0x8A}));
    host.write(0xEA, {0x00});  // the older host software clears it when VERSION bit 7 is set
    EXPECT_EQ(host.read(0xEA), 0x07);
}

TEST(Kq3RegisterAccess, ForgetfulRegisterE2KeepsItsValue) {
    sim::kq3::Kq3Chip chip;
    kq3test::SpiHost host(chip);
    host.write(0xE2, {0x25});
    chip.setForgetRegisterE2(true);
    host.write(0xE2, {0x11});
    EXPECT_EQ(host.read(0xE2), 0x25);
    host.write(0xE3, {0x11});  // its neighbours keep what they are given
    EXPECT_EQ(host.read(0xE3), 0x11);
    chip.setForgetRegisterE2(false);
    host.write(0xE2, {0x11});
    EXPECT_EQ(host.read(0xE2), 0x11);
}

TEST(Kq3RegisterAccess, PokeSetsReadOnlyBitsForFaultInjection) {
    sim::kq3::Kq3Chip chip;
    chip.poke(0xF1, 0xFF);
    kq3test::SpiHost host(chip);
    EXPECT_EQ(host.read(0xF1), 0x2A);
}

}  // namespace
