// One table of communication scenarios over every interface that reaches the KQ3 chip
// model: each row an interface, each scenario run on a fresh rig.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "tests/qz/src/CommRig.h"

namespace {

using qztest::CommRig;

// The number is the one passed to open(); the name appears in the trace of a failure.
struct InterfaceRow {
    uint32_t interface;
    const char* name;
};

constexpr InterfaceRow kInterfaces[] = {
    {1, "parallel port, bus A"},
    {3, "parallel port, serial"},
    {4, "FTDI adapter"},
    {5, "USBIO adapter"},
};

// The slave count sets the size of the fresh rig, so run can use the slaves from 0 to slaves - 1
// and no others.
struct Scenario {
    const char* name;
    unsigned slaves;
    std::function<void(CommRig&)> run;
};

std::vector<uint32_t> pattern(uint32_t n, uint32_t seed) {
    std::vector<uint32_t> v(n);
    for (uint32_t k = 0; k < n; ++k) {
        // 37 is odd, so the values don't repeat within 256 bytes, and a shifted or doubled byte
        // shows. Seed 0x24 gives 0x24, 0x49, 0x6E.
        v[k] = (seed + 37 * k) & 0xFF;
    }
    return v;
}

// A write of n bytes in the mode, read back in the other mode and compared in the slave.
void roundTrip(CommRig& c, uint32_t mode, uint32_t slave, uint32_t address, uint32_t n) {
    SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << n << " bytes");
    // The seed depends on the slave and on n, so the bytes left by an earlier, shorter round don't
    // pass for the new ones.
    std::vector<uint32_t> bytes = pattern(n, 0x11 * (slave + 1) + n);
    uint32_t count = n;
    ASSERT_EQ(c.master.eWriteSlaveRegister(mode, slave, address, &count, bytes.data(), 255), eBISS_OK);
    EXPECT_EQ(count, n);
    for (uint32_t k = 0; k < n; ++k) {
        // Looks into the slave model itself, so an error shared by the write and the read path
        // can't cancel out.
        ASSERT_EQ(c.slave(slave).registerValue(static_cast<uint8_t>(address + k)), bytes[k]) << k;
    }
    std::vector<uint32_t> back(n, 0xFFFF);
    // The count is input and output at once and has to be set again before each call. The 0xFFFF
    // in the buffer can't be a register byte.
    count = n;
    ASSERT_EQ(c.master.eReadSlaveRegister(1 - mode, slave, address, &count, back.data()), eBISS_OK);
    EXPECT_EQ(count, n);
    EXPECT_EQ(back, bytes);
}

const Scenario kScenarios[] = {
    {"positions of 1 to 3 slaves", 3,
     [](CommRig& c) {
         for (uint32_t n = 1; n <= 3; ++n) {
             SCOPED_TRACE(n);
             // The rig has three slaves throughout; only the number the master reads changes.
             c.master.vSetSlaveCount(n);
             std::vector<uint32_t> high(3, 7);
             std::vector<uint32_t> low(3, 7);
             for (unsigned s = 0; s < n; ++s) {
                 c.slave(s).setPosition(0x123456 * (s + 1) + n);
             }
             uint32_t mask = 0;
             ASSERT_EQ(c.master.eReadSCD(high.data(), low.data(), &mask, nullptr, nullptr), eBISS_OK);
             // The mask is 0xFF even for one slave: without an error it isn't cut down to the
             // slaves in use.
             EXPECT_EQ(mask, 0xFFu);
             for (unsigned s = 0; s < n; ++s) {
                 EXPECT_EQ(low[s], ((c.slave(s).position() << 2) | 3) & 0xFFFFFFFF) << s;
                 EXPECT_EQ(high[s], 0u);
             }
         }
     }},
    {"mode 0 writes read back in mode 1", 2,
     [](CommRig& c) {
         for (const uint32_t n : {1u, 2u, 32u}) {
             // 32 bytes start at 0x00 and the short writes at 0x20.
             roundTrip(c, 0, 1, 0x20 - (n == 32 ? 0x20 : 0), n);
         }
     }},
    {"mode 1 writes read back in mode 0", 3,
     [](CommRig& c) {
         for (const uint32_t n : {1u, 7u, 32u}) {
             roundTrip(c, 1, 2, 0x08, n);
         }
     }},
    {"a command to a mask", 3,
     [](CommRig& c) {
         // Bit s of the mask addresses slave s: 0x06 is slaves 1 and 2, so slave 0 must have
         // executed nothing.
         ASSERT_EQ(c.master.eSendCommand(0x06, 2), eBISS_OK);
         EXPECT_TRUE(c.slave(0).executedCommands().empty());
         EXPECT_EQ(c.slave(1).executedCommands(), std::vector<uint8_t>{2});
         EXPECT_EQ(c.slave(2).executedCommands(), std::vector<uint8_t>{2});
     }},
    {"a slave that does not answer register accesses", 2,
     [](CommRig& c) {
         c.slave(1).faults().refuseRegisterAccess = true;
         std::vector<uint32_t> data(2, 0);
         uint32_t count = 2;
         // Mode 0 on the USBIO adapter runs in its register engine.
         EXPECT_EQ(c.master.eReadSlaveRegister(0, 1, 0, &count, data.data()),
                   c.master.interface() == BissClass::kUsbio ? eBISS_REGISTER_ERROR : eBISS_FRAME_ERROR);
         EXPECT_EQ(count, 0u);
         count = 2;
         EXPECT_EQ(c.master.eReadSlaveRegister(1, 1, 0, &count, data.data()), eBISS_REGISTER_ERROR);
         EXPECT_EQ(count, 0u);
         // The other slave still answers.
         count = 1;
         EXPECT_EQ(c.master.eReadSlaveRegister(0, 0, 0x41, &count, data.data()), eBISS_OK);
     }},
    {"a bad data CRC", 3,
     [](CommRig& c) {
         c.slave(1).faults().corruptDataCrc = true;
         std::vector<uint32_t> high(3);
         std::vector<uint32_t> low(3);
         uint32_t mask = 0;
         EXPECT_EQ(c.master.eReadSCD(high.data(), low.data(), &mask, nullptr, nullptr), eBISS_FRAME_ERROR);
         // Slave 1 drops out of the lowest three bits: 111 becomes 101. The bits above belong to
         // no slave of this rig and aren't compared.
         EXPECT_EQ(mask & 0x07, 0x05u);
     }},
    {"a register request riding on single-cycle reads", 1,
     [](CommRig& c) {
         c.slave(0).setRegisterValue(0x12, 0x6C);
         BissConfigClass& cfg = c.master.config();
         // Setting 7 is 0 for a read and 1 for a write, 8 the register address, 9 the slave and 10
         // the data, which a read fills in.
         cfg.eSetSetting(7, 0);
         cfg.eSetSetting(8, 0x12);
         cfg.eSetSetting(9, 0);
         uint32_t control = 1;
         uint32_t status = 0;
         uint32_t low = 0;
         uint32_t frames = 0;
         ASSERT_EQ(c.master.eReadSCD(nullptr, &low, nullptr, &control, &status), eBISS_OK);
         // The control word goes with the first read alone; the later ones pass null and carry the
         // request onward until the status leaves 0. The limit of 100 ends the loop if that never
         // happens.
         for (frames = 1; status == 0 && frames < 100; ++frames) {
             ASSERT_EQ(c.master.eReadSCD(nullptr, &low, nullptr, nullptr, &status), eBISS_OK);
         }
         EXPECT_EQ(frames, 34u);
         uint32_t v = 0;
         cfg.eGetSetting(10, &v);
         EXPECT_EQ(v, 0x6Cu);
         // The position is still right in the last frame, so the request doesn't disturb the data.
         EXPECT_EQ(low, (c.slave(0).position() << 2 | 3) & 0xFFFFFFFF);
     }},
    {"a register write riding on single-cycle reads", 2,
     [](CommRig& c) {
         BissConfigClass& cfg = c.master.config();
         cfg.eSetSetting(7, 1);
         cfg.eSetSetting(8, 0x2A);
         cfg.eSetSetting(9, 1);
         cfg.eSetSetting(10, 0xB6);
         uint32_t control = 1;
         uint32_t status = 0;
         // Counts the starting read as well, so the total is the number of frames from the request
         // to its status.
         uint32_t frames = 1;
         ASSERT_EQ(c.master.eReadSCD(nullptr, nullptr, nullptr, &control, &status), eBISS_OK);
         for (; status == 0 && frames < 100; ++frames) {
             ASSERT_EQ(c.master.eReadSCD(nullptr, nullptr, nullptr, nullptr, &status), eBISS_OK);
         }
         EXPECT_EQ(frames, 46u);  // bits 0..45
         EXPECT_EQ(c.slave(1).registerValue(0x2A), 0xB6);
     }},
};

// The adapter's register engine start writes 0xE5 with bit 7 and the mode bit 1 set, which
// the chip model holds reserved and counts.
uint32_t engineSlaveIdWrites(qztest::UsbioRig& usbio) {
    uint32_t n = 0;
    for (const auto& [address, value] : usbio.adapter.registerWrites()) {
        // One for each write to 0xE5 that has bit 7 or bit 1 set, however many of the two.
        n += address == 0xE5 && (value & 0x82) != 0 ? 1 : 0;
    }
    return n;
}

TEST(CommunicationScenarios, EveryScenarioOnEveryInterface) {
    for (const InterfaceRow& row : kInterfaces) {
        for (const Scenario& s : kScenarios) {
            SCOPED_TRACE(testing::Message() << row.name << ": " << s.name);
            // A new rig for each pair, so faults, register contents and counters don't reach the
            // next scenario.
            CommRig c(s.slaves);
            ASSERT_EQ(c.open(row.interface), eBISS_OK);
            ASSERT_EQ(c.master.eInitBissComm(), eBISS_OK);
            // Drops what opening and initialising left in the records, so the scenario is judged
            // on its own traffic.
            c.clear();
            s.run(c);
            // The engine starts on the USBIO adapter are expected misuse, counted from the
            // adapter's own log; on the other interfaces the count must be 0.
            EXPECT_EQ(c.chip().misuseCount(), c.usbio ? engineSlaveIdWrites(*c.usbio) : 0u);
        }
    }
}

// The serial wiring reads 0xF0 through the chip's status frame: the register, with bit 0
// telling a data cycle not yet reported instead of EOT.
TEST(CommunicationScenarios, SerialWiringReads0xF0WithNewDataInBit0) {
    CommRig c(1);
    ASSERT_EQ(c.open(3), eBISS_OK);
    uint32_t v = 0;
    ASSERT_EQ(c.master.eReadMasterRegister(0xF0, &v), eBISS_OK);
    // No data cycle has run yet, so bit 0 must read 0 whatever EOT says in the chip's own
    // register; the other seven bits have to agree.
    EXPECT_EQ(v, c.chip().peek(0xF0) & 0xFEu);
    uint32_t low = 0;
    ASSERT_EQ(c.master.eReadSCD(nullptr, &low, nullptr, nullptr, nullptr), eBISS_OK);
    EXPECT_EQ(low, (c.slave(0).position() << 2 | 3) & 0xFFFFFFFF);
    // The frame was started by a single write of 0x04 to 0xF4.
    EXPECT_EQ(qztest::writesOf(0xF4, 0x04), 1u);  // no BiSS start
    ASSERT_EQ(c.master.eReadMasterRegister(0xF0, &v), eBISS_OK);
    EXPECT_EQ(v & 0x01, 0u);  // reported by the frame's own wait
}

// Each wait here costs a real second of the process clock.
// The USBIO adapter's own waits are covered with its transport.
TEST(CommunicationTimeouts, FramesThatNeverEndBreakAndRestart) {
    for (const InterfaceRow& row : kInterfaces) {
        if (row.interface == BissClass::kUsbio) {
            continue;
        }
        SCOPED_TRACE(row.name);
        CommRig c(1);
        ASSERT_EQ(c.open(row.interface), eBISS_OK);
        // Attached after opening, so the interface comes up on the ordinary line and the frames
        // that follow are the ones that hang.
        c.chip().attachLine(std::make_shared<qztest::HangingLine>());
        uint32_t low = 0;
        EXPECT_EQ(c.master.eReadSCD(nullptr, &low, nullptr, nullptr, nullptr), eBISS_TIMEOUT);
        if (row.interface != 4) {
            // The chip never finished: the BiSS start ran and broke off the frame.
            EXPECT_GE(c.chip().counters().breaks, 1u);
        }
        // The count so far, since the single-cycle read may have broken off a frame already; the
        // register access has to add at least one more.
        const uint32_t breaks = c.chip().counters().breaks;
        std::vector<uint32_t> data(1, 0);
        uint32_t count = 1;
        EXPECT_EQ(c.master.eReadSlaveRegister(0, 0, 0, &count, data.data()), eBISS_TIMEOUT);
        EXPECT_EQ(count, 0u);
        EXPECT_GT(c.chip().counters().breaks, breaks);
        // The command register is back at 0, so no start is left standing after the timeout.
        EXPECT_EQ(c.chip().peek(0xF4), 0);
    }
}

TEST(CommunicationFailures, UnplugInTheMiddleOfAnAccessGivesTheTransportCode) {
    // The adapter vanishes after 3, 40 or 200 calls, which puts the break at different depths of
    // the same four-byte access.
    for (const uint32_t calls : {3u, 40u, 200u}) {
        SCOPED_TRACE(calls);
        CommRig c(2);
        ASSERT_EQ(c.open(4), eBISS_OK);
        ASSERT_EQ(c.master.eInitBissComm(), eBISS_OK);
        c.slave(1).setRegisterValue(0x30, 0x5D);
        std::vector<uint32_t> data(4, 0);
        uint32_t count = 4;
        ftemu_unplug_after(0, calls);
        EXPECT_EQ(c.master.eReadSlaveRegister(0, 1, 0x30, &count, data.data()), eBISS_FTDI_FAILED);
        ftemu_replug(0);
        ASSERT_EQ(c.rig.select(c.master, 4), eBISS_OK);
        // Without skip, so each register is written again and not passed over because the master
        // last saw it with the wanted value.
        ASSERT_EQ(c.master.eWriteMasterParams(false), eBISS_OK);
        ASSERT_EQ(c.master.eInitBissComm(), eBISS_OK);
        // The failed access was given a count of 4; one byte is enough to show that the link works
        // again, and its 0x5D was put in the slave before the unplugging.
        count = 1;
        EXPECT_EQ(c.master.eReadSlaveRegister(0, 1, 0x30, &count, data.data()), eBISS_OK);
        EXPECT_EQ(data[0], 0x5Du);
    }
}

}  // namespace
