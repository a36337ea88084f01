// The chip versions the older library drives: channel counts, whole mode bytes, the flag
// pairs of 0xF1 / 0xF2, the CDS in 0xF8 on version 82, and a slave line held low until an
// MA pulse.

#include <gtest/gtest.h>

#include "Kq3TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Version and revision select the layout together: 131/0 and 131/1 differ only in their mode
// bytes.
struct LayoutCase {
    uint8_t version;
    uint8_t revision;
    uint8_t channels;
    bool wideModeBytes;
};

constexpr LayoutCase kLayouts[] = {
    {2, 1, 3, false}, {131, 0, 3, false}, {131, 1, 3, true}, {72, 2, 6, true},
    {72, 3, 6, true}, {82, 0, 8, true},   {132, 4, 8, true},
};

TEST(Kq3VersionLayout, ChannelRegistersAndModeBytesByVersion) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(testing::Message() << int(c.version) << "/" << int(c.revision));
        sim::kq3::Kq3Chip chip;
        chip.setIdentification(c.version, c.revision);
        kq3test::SpiHost host(chip);
        // All eight channels are tried on every version; registers of a channel the chip lacks
        // drop the write and read 0.
        for (uint8_t n = 0; n < 8; ++n) {
            const uint8_t c0 = static_cast<uint8_t>(0xC0 + 4 * n);
            host.write(c0, {0x53});
            host.write(static_cast<uint8_t>(c0 + 2), {0x80});
            const bool present = n < c.channels;
            EXPECT_EQ(host.read(c0), present ? 0x53 : 0x00) << int(n);
            EXPECT_EQ(host.read(static_cast<uint8_t>(c0 + 2)), present ? 0x80 : 0x00) << int(n);
        }
        // Two writes are lost per absent channel: 10 on a chip with three channels, none on one
        // with eight.
        EXPECT_EQ(chip.counters().reservedBitWrites, 2u * (8 - c.channels));
        chip.resetCounters();
        for (const uint8_t reg : {0xEC, 0xED, 0xEE}) {
            host.write(reg, {0xAA});
        }
        EXPECT_EQ(host.read(0xEC), c.wideModeBytes ? 0xAA : 0x00);
        // Without whole mode bytes only bit 1 of the 0xAA sticks in 0xED, and each of the three
        // writes counts as touching reserved bits.
        EXPECT_EQ(host.read(0xED), c.wideModeBytes ? 0xAA : 0x02);
        EXPECT_EQ(host.read(0xEE), c.wideModeBytes ? 0xAA : 0x00);
        EXPECT_EQ(chip.counters().reservedBitWrites, c.wideModeBytes ? 0u : 3u);
        // The data registers of every channel are the chip's own.
        chip.resetCounters();
        // This is the last data register, 0x17 with three channels and 0x3F with eight. Writing 0
        // there isn't counted, while a nonzero value counts as a read-only write.
        host.write(static_cast<uint8_t>(8 * c.channels - 1), {0x00});
        EXPECT_EQ(chip.counters().reservedBitWrites + chip.counters().readOnlyWrites, 0u);
        host.write(static_cast<uint8_t>(8 * c.channels - 1), {0x01});
        EXPECT_EQ(chip.counters().readOnlyWrites, 1u);
    }
}

TEST(Kq3VersionLayout, EightChannelsFilledWithTheirFlagPairsAndTheCds) {
    kq3test::ChipWithChain rig(8);
    // The version comes first because it decides which channel registers exist to take the setup
    // below.
    rig.chip.setIdentification(82, 1);
    for (unsigned i = 0; i < 8; ++i) {
        rig.chain->slave(i).setPosition(0x10000 * (i + 1));
        rig.host.write(static_cast<uint8_t>(0xC0 + 4 * i), {kq3test::channelSdlen26, kq3test::channelCrc6Inverted});
    }
    rig.host.write(0xE6, {0x00});
    rig.host.write(0xF4, {0x04});
    rig.host.wait(200000);
    for (unsigned i = 0; i < 8; ++i) {
        const Bytes d = rig.host.read(static_cast<uint8_t>(8 * i), 3);
        // The position sits above nE and nW, both 1: slave 0 at 0x10000 gives 0x40003, read as 03
        // 00 04.
        EXPECT_EQ(d[0] | (d[1] << 8) | (d[2] << 16), static_cast<int>(((0x10000u * (i + 1)) << 2) | 3u)) << i;
    }
    EXPECT_EQ(rig.host.read(0xF1), 0xFF);
    EXPECT_EQ(rig.host.read(0xF2), 0xFF);
    const bool cds = (rig.host.read(0xF3) & 0x40) != 0;
    // The CDS level itself isn't fixed here; 0xF3 and 0xF8 only have to agree on it.
    EXPECT_EQ((rig.host.read(0xF8) & 0x02) != 0, cds);

    rig.chain->slave(5).faults().corruptDataCrc = true;
    rig.host.write(0xF4, {0x04});
    rig.host.wait(200000);
    EXPECT_EQ(rig.host.read(0xF1), 0xFF);
    // 0xF2 holds channels 4 to 7, two bits each, so channel 5 owns bits 2 and 3 and 0xFF becomes
    // 0xF3. The other channels keep their flags.
    EXPECT_EQ(rig.host.read(0xF2), 0xF3);  // both bits of channel 5 clear
    EXPECT_EQ(rig.chip.misuseCount(), 0u);
}

TEST(Kq3VersionLayout, BasicChipKeepsOnlyTheOddFlags) {
    kq3test::ChipWithChain rig(3);
    for (unsigned i = 0; i < 3; ++i) {
        rig.host.write(static_cast<uint8_t>(0xC0 + 4 * i), {kq3test::channelSdlen26, kq3test::channelCrc6Inverted});
    }
    rig.host.write(0xF4, {0x04});
    rig.host.wait(200000);
    // Only the upper bit of each pair is set for the three channels, bits 1, 3 and 5; full pairs
    // would read 0x3F.
    EXPECT_EQ(rig.host.read(0xF1), 0x2A);
    EXPECT_EQ(rig.host.read(0xF2), 0x00);
    EXPECT_EQ(rig.host.read(0xF8) & 0x02, 0x00);
}

TEST(Kq3VersionLayout, SlaveLineHeldLowUntilAnMaPulse) {
    kq3test::ChipWithChain rig(1);
    EXPECT_EQ(rig.host.read(0xF8) & 0x01, 0x01);
    // From here bit 0 of 0xF8 reads 0 although the slave is still attached.
    rig.chip.holdSlaveLineLow();
    EXPECT_EQ(rig.host.read(0xF8) & 0x01, 0x00);
    rig.host.write(0xF5, {0x30});  // MA forced high: no pulse yet
    EXPECT_EQ(rig.host.read(0xF8) & 0x01, 0x00);
    // Going low and then high again completes the pulse; 0x00 afterwards ends the forcing and
    // hands MA back to the chip.
    rig.host.write(0xF5, {0x10});  // MA low
    rig.host.write(0xF5, {0x30});
    rig.host.write(0xF5, {0x00});
    rig.host.wait(100000);
    EXPECT_EQ(rig.host.read(0xF8) & 0x01, 0x01);
}

}  // namespace
