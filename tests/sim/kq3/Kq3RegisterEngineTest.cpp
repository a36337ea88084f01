// The chip's own register engine against the BiSS slave line model.

#include <gtest/gtest.h>

#include "Kq3TestSupport.h"
#include "sim/kq3/Kq3RegisterEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// bits says how many low bits of value enter the CRC, most significant first. The transmitted code
// is the inverted remainder of x^4 + x + 1: 0x01 leaves 0x3 and goes out as 0xC, and a zero value
// gives 0xF, not 0.
struct CrcCase {
    uint32_t value;
    unsigned int bits;
    uint8_t crc;
};

TEST(Kq3ControlCrc, MatchesTheControlFrameExamples) {
    // The 11-bit headers are a leading 1 in bit 10, the slave number in bits 7 to 9 and seven
    // address bits, so slave 2 adds 2 << 7 = 0x100.
    constexpr CrcCase cases[] = {
        {(1u << 10) | 0x42, 11, 0x7},           // header, slave 0, address 0x42
        {(1u << 10) | 0x7F, 11, 0xC},           // slave 0, address 0x7F
        {(1u << 10) | (2u << 7), 11, 0x9},      // slave 2, address 0x00
        {0x00, 8, 0xF}, {0x01, 8, 0xC}, {0xA5, 8, 0x4}, {0xFF, 8, 0xB},
    };
    for (const CrcCase& c : cases) {
        EXPECT_EQ(sim::kq3::controlCrc(c.value, c.bits), c.crc) << std::hex << c.value;
    }
}

class Kq3EngineCommands : public testing::Test {
protected:
    Kq3EngineCommands() : rig(3) {}

    // Each slave gets its own channel, four registers apart (0xC0, 0xC4, 0xC8); the two values of
    // a write go to consecutive registers in one frame.
    void SetUp() override {
        for (unsigned s = 0; s < 3; ++s) {
            rig.host.write(static_cast<uint8_t>(0xC0 + 4 * s), {kq3test::channelSdlen26, kq3test::channelCrc6Inverted});
        }
        rig.host.write(0xE6, {kq3test::clock2MHz});
    }

    // Starts a command; returns the polls until REGCMD read 0, or -1.
    int run(bool write, uint8_t slave, uint8_t address, uint8_t count, bool ags = false) {
        // One run fills 0xE2 and 0xE3. Bit 7 of 0xE2 selects a write, and the length is stored
        // less one, so 32 bytes become 0x1F; count must be at least 1.
        rig.host.write(0xE2, {static_cast<uint8_t>((write ? 0x80 : 0x00) | address), static_cast<uint8_t>(count - 1)});
        rig.host.write(0xE5, {static_cast<uint8_t>(slave << 3)});
        // The start has to come last, because the chip counts setup registers written under a
        // running command as misuse.
        rig.host.write(0xF4, {static_cast<uint8_t>(0x08 | (ags ? 0x01 : 0x00))});
        // Seeing the bit set first proves that the 0 found by the loop below is a finished command
        // and not an ignored start.
        EXPECT_EQ(rig.host.read(0xF4) & 0x08, 0x08);
        // At most 1999 polls, 100 us apart, give a command about 200 ms of simulated time.
        // Counting from 1 keeps every success above the -1 of a timeout.
        for (int i = 1; i < 2000; ++i) {
            rig.host.wait(100000);
            if ((rig.host.read(0xF4) & 0x08) == 0) {
                return i;
            }
        }
        return -1;
    }
    uint8_t status() { return rig.host.read(0xF0); }
    // The count has five bits, so a full 32-byte transfer reads back as 0; callers compare with
    // count & 0x1F.
    uint8_t regbytes() { return rig.host.read(0xF3) & 0x1F; }

    kq3test::ChipWithChain rig;
};

TEST_F(Kq3EngineCommands, ReadsOneByteInTheFramesOfTheControlFrame) {
    rig.chain->slave(0).setRegisterValue(0x42, 0xA5);
    ASSERT_GT(run(false, 0, 0x42, 1), 0);
    EXPECT_EQ(rig.host.read(0x80), 0xA5);
    EXPECT_EQ(status(), 0xDD);  // nERR, nWDERR, nSENSERR, nREGERR, REGEND, EOT
    EXPECT_EQ(regbytes(), 1);
    // 14 idle, start .. W echo, the start bit in the first wait frame, 12 bits, 2 stop frames.
    EXPECT_EQ(rig.chip.counters().engineFrames, 14u + 19u + 1u + 12u + 2u);
    EXPECT_EQ(rig.chip.misuseCount(), 0u);
}

// The rig lives through all the loops, so slave registers and chip data carry over from one length
// to the next.
TEST_F(Kq3EngineCommands, ReadsAndWritesEverySlaveAndLength) {
    constexpr uint8_t counts[] = {1, 2, 7, 31, 32};
    for (uint8_t slave = 0; slave < 3; ++slave) {
        for (const uint8_t count : counts) {
            SCOPED_TRACE(testing::Message() << "slave " << int(slave) << ", " << int(count) << " bytes");
            const uint8_t address = static_cast<uint8_t>(0x10 + slave);
            Bytes data;
            for (uint8_t i = 0; i < count; ++i) {
                // Mixing in slave and count changes the first byte for every length, so a value
                // left from the round before can't pass. Slave 1 with 2 bytes gives 0x1E, 0x19.
                data.push_back(static_cast<uint8_t>(0x3C ^ (i * 7) ^ (slave << 5) ^ count));
            }
            rig.host.write(0x80, data);
            ASSERT_GT(run(true, slave, address, count, true), 0);
            EXPECT_EQ(rig.host.read(0xF4), 0x01);  // AGS given with REGCMD goes on afterwards
            rig.host.write(0xF4, {0x00});
            // 0x4C is nWDERR, nREGERR and REGEND: the command ended and neither active-low error
            // bit dropped.
            EXPECT_EQ(status() & 0x4C, 0x4C);
            EXPECT_EQ(regbytes(), count & 0x1F);
            for (uint8_t i = 0; i < count; ++i) {
                ASSERT_EQ(rig.chain->slave(slave).registerValue(static_cast<uint8_t>(address + i)), data[i]);
            }
            // Clearing all 32 data registers makes the comparison below depend on bytes the read
            // really fetched, not on those just written.
            rig.host.write(0x80, Bytes(32, 0x00));
            rig.host.wait(2000000);
            ASSERT_GT(run(false, slave, address, count), 0);
            EXPECT_EQ(rig.host.read(0x80, count), data);
            EXPECT_EQ(regbytes(), count & 0x1F);
            EXPECT_EQ(rig.host.read(0xF4), 0x00);
        }
    }
    EXPECT_EQ(rig.chip.misuseCount(), 0u);
}

// inject takes plain function pointers, which the captureless lambdas in the table convert to.
struct FaultCase {
    const char* name;
    void (*inject)(biss_sim::Slave&);
    bool write;
    uint8_t slave;
    uint8_t count;
    // Both bits are active low: 0x08 means a watchdog error, 0x40 a register error, 0x48 neither.
    uint8_t statusBits;  // nWDERR | nREGERR after the command
    uint8_t bytes;       // REGBYTES
};

// In the last case both error bits stay high although 1 of 3 bytes arrived, so only REGBYTES
// reveals the short read.
const FaultCase faultCases[] = {
    {"silent slave", [](biss_sim::Slave& s) { s.faults().silent = true; }, false, 0, 4, 0x08, 0},
    {"no such slave", [](biss_sim::Slave&) {}, false, 5, 4, 0x08, 0},
    {"no acknowledge", [](biss_sim::Slave& s) { s.faults().noAcknowledge = true; }, true, 0, 2, 0x08, 0},
    {"register access refused", [](biss_sim::Slave& s) { s.faults().refuseRegisterAccess = true; }, false, 0, 2, 0x40, 0},
    {"read CRC wrong", [](biss_sim::Slave& s) { s.faults().corruptRegisterCrc = true; }, false, 0, 3, 0x40, 0},
    {"write echo wrong", [](biss_sim::Slave& s) { s.faults().corruptDataEcho = true; }, true, 0, 3, 0x40, 0},
    {"busy too long", [](biss_sim::Slave& s) { s.faults().busyFrames = 25; }, false, 0, 2, 0x08, 0},
    {"drops out after two bytes", [](biss_sim::Slave& s) { s.faults().dropOutAfterBytes = 2; }, false, 0, 4, 0x08, 2},
    {"stop bit ends the read", [](biss_sim::Slave& s) { s.faults().wrongStopBit = true; }, false, 0, 3, 0x48, 1},
};

TEST(Kq3RegisterEngineFaults, ErrorBitsTellWhatWentWrong) {
    for (const FaultCase& c : faultCases) {
        SCOPED_TRACE(c.name);
        // A new chip and chain for every case keep faults and error bits from leaking into the
        // next one.
        kq3test::ChipWithChain rig(1);
        rig.host.write(0xE6, {kq3test::clock2MHz});
        c.inject(rig.chain->slave(0));
        rig.host.write(0xE2, {static_cast<uint8_t>((c.write ? 0x80 : 0x00) | 0x20), static_cast<uint8_t>(c.count - 1)});
        rig.host.write(0xE5, {static_cast<uint8_t>(c.slave << 3)});
        rig.host.write(0xF4, {0x08});
        // A fixed 50 ms instead of a poll: every fault has to have ended the command by then.
        rig.host.wait(50000000);
        EXPECT_EQ(rig.host.read(0xF4), 0x00);  // never hangs
        const uint8_t status = rig.host.read(0xF0);
        // REGEND is expected in every case, since a failed command also counts as ended.
        EXPECT_EQ(status & 0x4C, c.statusBits | 0x04);
        // nERR stays high only when both error bits do, which is the 0x48 case.
        EXPECT_EQ(status & 0x80, c.statusBits == 0x48 ? 0x80 : 0x00);  // nERR
        EXPECT_EQ(rig.host.read(0xF3) & 0x1F, c.bytes);
    }
}

TEST_F(Kq3EngineCommands, AgsStoppedDuringTheCommandDoesNotFollowIt) {
    rig.host.write(0xE2, {0x00, 0x03});
    rig.host.write(0xE5, {0x00});
    rig.host.write(0xF4, {0x09});
    EXPECT_EQ(rig.host.read(0xF4), 0x09);
    // Only the AGS bit goes; the read after it still shows 0x08, because writing 0 doesn't cancel
    // a running register command.
    rig.host.write(0xF4, {0x00});  // AGS := 0 while the register command runs
    EXPECT_EQ(rig.host.read(0xF4), 0x08);
    rig.host.wait(50000000);
    EXPECT_EQ(rig.host.read(0xF4), 0x00);
    EXPECT_EQ(rig.chip.counters().agsFrames, 0u);
}

// The host that stops the automatic frames and starts the next command at once: the frame
// under way ends first, then the command runs.
TEST_F(Kq3EngineCommands, CommandWrittenWhileTheLastAutomaticFrameEndsIsHeld) {
    rig.chain->slave(1).setRegisterValue(0x20, 0x5A);
    rig.chain->slave(1).setRegisterValue(0x30, 0xC3);
    rig.host.write(0xE8, {0x00});  // automatic frames back to back
    ASSERT_GT(run(false, 1, 0x20, 1, true), 0);
    ASSERT_EQ(rig.host.read(0x80), 0x5A);
    rig.host.write(0xF4, {0x00});
    // Without a frame still under way the next start would run at once and the hold would go
    // untested.
    ASSERT_TRUE(rig.chip.busy());  // the automatic frame under way completes
    const uint32_t commands = rig.chip.counters().engineCommands;
    // 0xE5 is left alone, so slave 1 from the earlier run() is still selected.
    rig.host.write(0xE2, {0x30, 0x00});
    rig.host.write(0xF4, {0x09});
    EXPECT_EQ(rig.host.read(0xF4) & 0x09, 0x09);
    // REGCMD already reads as set while the command counter hasn't moved: the start is accepted
    // but waiting.
    EXPECT_EQ(rig.chip.counters().engineCommands, commands);
    // No wait is needed, as every polling read itself moves the simulated clock by three byte
    // times and the gap, about 4.5 us.
    ASSERT_GT(rig.host.pollUntil(0xF4, 0x08, 0x00), 0);
    EXPECT_EQ(rig.chip.counters().engineCommands, commands + 1);
    EXPECT_EQ(rig.host.read(0x80), 0xC3);
    rig.host.write(0xF4, {0x00});
    // A later instruction replaces a held start.
    rig.host.write(0xF4, {0x08});
    rig.host.write(0xF4, {0x80});
    rig.host.wait(2000000);
    EXPECT_EQ(rig.host.read(0xF4), 0x00);
    // The count is unchanged since the previous command, so the replaced start never reached the
    // engine.
    EXPECT_EQ(rig.chip.counters().engineCommands, commands + 1);
    EXPECT_EQ(rig.chip.counters().framesStartedWhileBusy, 0u);
    EXPECT_EQ(rig.chip.misuseCount(), 0u);
}

TEST_F(Kq3EngineCommands, StartingAgainWhileItRunsIsCounted) {
    // Asking for 32 bytes keeps the command running during the SPI writes that follow.
    rig.host.write(0xE2, {0x00, 0x1F});
    rig.host.write(0xE5, {0x00});
    rig.host.write(0xF4, {0x08});
    rig.host.write(0xF4, {0x08});
    rig.host.write(0xE3, {0x00});  // REGNUM changed under the running command
    EXPECT_EQ(rig.chip.counters().framesStartedWhileBusy, 1u);
    EXPECT_EQ(rig.chip.counters().configWritesWhileBusy, 1u);
    // Instruction 0x80 breaks off the command, so 0xF4 reads 0 without any wait.
    rig.host.write(0xF4, {0x80});
    EXPECT_EQ(rig.host.read(0xF4), 0x00);
}

}  // namespace
