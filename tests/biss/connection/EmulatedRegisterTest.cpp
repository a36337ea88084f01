// Slave registers, commands and the EDS through both emulated adapters: what reaches the slave
// models' registers, in which order, and what a failing slave leaves behind.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "EmulatedAdapters.h"
#include "sim/biss/SlaveEds.h"
#include "tests/biss/connection/EdsChecksums.h"

namespace {

using namespace connection_test;
using biss_sim::RegisterAccessRecord;
using Kind = RegisterAccessRecord::Kind;
using Log = std::vector<RegisterAccessRecord>;

// Goes past the C interface to the object behind an open handle, for methods that the tests call
// directly and whose errors arrive as exceptions instead of codes.
biss_2wq::BissHandle& mutableHandle(uint32_t handle) {
    return core().handles.getPointer(static_cast<int>(handle))->bissHandle;
}

class Registers : public OnEachAdapter {
protected:
    // A connection on the adapter with count slaves set up.
    uint32_t connect(unsigned count) {
        // The slaves are attached before the adapter is selected and set up, and the logs are
        // cleared last, so that a log holds nothing but the accesses of the test itself.
        attachSlaves(count);
        const uint32_t h = select();
        configureSlaves(h, count);
        clearLogs();
        return h;
    }

    // Hands out the slave inside the model's chain, not a copy, so later calls through the
    // reference see what the library has written since.
    biss_sim::Slave& slaveOf(unsigned n) {
        biss_sim::Slave* slave = nullptr;
        withSlaves(type(), [&slave, n](biss_sim::SlaveChain& c) { slave = &c.slave(n); });
        return *slave;
    }

    void clearLogs() {
        withSlaves(type(), [](biss_sim::SlaveChain& c) {
            for (unsigned n = 0; n < c.size(); ++n) {
                c.slave(n).clearAccessLog();
            }
        });
    }

    // Returns a copy, which stays as it was when later accesses extend the slave's own log.
    Log logOf(unsigned n) {
        Log log;
        withSlaves(type(), [&log, n](biss_sim::SlaveChain& c) { log = c.slave(n).accessLog(); });
        return log;
    }

    // The library uses count in both directions: it goes in as the number of bytes to send and
    // comes back as the number written, which is what written receives.
    static int write(uint32_t h, uint32_t regProtocol, uint32_t slave, uint32_t address,
                     const std::vector<uint32_t>& data, uint32_t* written = nullptr) {
        uint32_t count = static_cast<uint32_t>(data.size());
        const int code = BISS_WriteSlaveRegister(h, regProtocol, slave, address, &count, data.data());
        if (written != nullptr) {
            *written = count;
        }
        return code;
    }

    // The result is cut to the count the library reports, so a refused or failed read gives an
    // empty vector. The buffer has one element more than asked for; if the library reported that
    // one too, its canary would spoil the comparison.
    static std::vector<uint32_t> read(uint32_t h, uint32_t regProtocol, uint32_t slave, uint32_t address,
                                      uint32_t wanted, int* code) {
        std::vector<uint32_t> data(wanted + 1, canary);
        uint32_t count = wanted;
        *code = BISS_ReadSlaveRegister(h, regProtocol, slave, address, &count, data.data());
        data.resize(count);
        return data;
    }
};

// The step of 7 repeats no byte within the lengths used, so shifted or swapped bytes show. The
// slave number moves the start by 0x40: pattern(0, 3) is 1, 8, 15 and pattern(1, 2) is 0x41, 0x48.
std::vector<uint32_t> pattern(uint32_t slave, uint32_t count) {
    std::vector<uint32_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back((slave * 0x40 + i * 7 + 1) & 0xFF);
    }
    return bytes;
}

TEST_P(Registers, WritesAndReadsLeaveTheSameBytesInEachSlave) {
    const uint32_t h = connect(3);
    for (uint32_t slave = 0; slave < 3; ++slave) {
        // The lengths 32 and 33 lie on both sides of the engine's 32 bytes. With register protocol
        // 0 a longer access has to succeed as well, unlike in the BiSS-B test.
        for (const uint32_t count : {1u, 8u, 32u, 33u, 64u}) {
            const std::vector<uint32_t> bytes = pattern(slave + count, count);
            ASSERT_EQ(write(h, 0, slave, 0, bytes), 0) << slave << " " << count;
            for (uint32_t i = 0; i < count; ++i) {
                // The model's registers are checked as well as the read below, because a write and
                // a read that went wrong in the same way would still agree with each other.
                ASSERT_EQ(slaveOf(slave).registerValue(static_cast<uint8_t>(i)), bytes[i]) << slave << " " << i;
            }
            int readCode = -1;
            EXPECT_EQ(read(h, 0, slave, 0, count, &readCode), bytes) << slave << " " << count;
            EXPECT_EQ(readCode, 0);
        }
    }
}

TEST_P(Registers, BissBRegisterProtocolOnTheKq3u) {
    if (type() != kq3uInterface) {
        GTEST_SKIP() << "the KQ4U model runs no BiSS-B register communication";
    }
    const uint32_t h = connect(2);
    // The second argument selects the register protocol, 1 for BiSS-B and 0 for the other one.
    ASSERT_EQ(write(h, 1, 1, 0x10, {0xA1, 0xB2, 0xC3}), 0);
    EXPECT_EQ(slaveOf(1).registerValue(0x11), 0xB2);
    int code = -1;
    EXPECT_EQ(read(h, 1, 1, 0x10, 3, &code), (std::vector<uint32_t>{0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(code, 0);
    // Reading with protocol 0 what protocol 1 wrote shows that both reach the same registers.
    EXPECT_EQ(read(h, 0, 1, 0x10, 3, &code), (std::vector<uint32_t>{0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(code, 0);

    const std::vector<uint32_t> full = pattern(9, 32);
    ASSERT_EQ(write(h, 1, 0, 0, full), 0);
    EXPECT_EQ(read(h, 1, 0, 0, 32, &code), full);
    // The chip's engine holds 32 bytes: the driver refuses more as an invalid argument.
    EXPECT_EQ(write(h, 1, 0, 0, pattern(9, 33)), 15);
    // Registers 0 to 31 already hold the same pattern from the write before, so register 32 is the
    // one that would reveal a part of the refused write.
    EXPECT_EQ(slaveOf(0).registerValue(32), 0);
}

TEST_P(Registers, RefusedAddressSendsNothing) {
    const uint32_t h = connect(1);
    // Register addresses end at 127. The error comes before any access, which the empty log
    // confirms.
    EXPECT_EQ(write(h, 0, 0, 128, {1}), 6);
    int code = -1;
    EXPECT_TRUE(read(h, 0, 0, 128, 1, &code).empty());
    EXPECT_EQ(code, 6);
    EXPECT_TRUE(logOf(0).empty());
}

// A data word above 0xFF is accepted and cut to its low eight bits: 0x1FF arrives as 0xFF.
TEST_P(Registers, HighDataBitsAreDropped) {
    const uint32_t h = connect(1);
    ASSERT_EQ(write(h, 0, 0, 0x12, {0x1FF}), 0);
    EXPECT_EQ(slaveOf(0).registerValue(0x12), 0xFF);
}

TEST_P(Registers, AVerifiedWriteStopsAtTheByteReadBackDifferently) {
    const uint32_t h = connect(1);
    // The fault changes what is read back from 0x12, not what is stored there, so the write itself
    // succeeds and the comparison fails.
    withSlaves(type(), [](biss_sim::SlaveChain& c) { c.slave(0).faults().misreadAddress = 0x12; });
    try {
        mutableHandle(h).writeSlaveRegisterVerified(0, 0, 0x10, {1, 2, 3, 4});
        // Reached if nothing was thrown; without it the test would pass although the verification
        // never failed.
        ADD_FAILURE() << "no verify failure";
    } catch (const qarn::VerifyFailed& error) {
        EXPECT_EQ(error.code, 11);
        EXPECT_EQ(error.details, "");
    }
    EXPECT_EQ(slaveOf(0).registerValue(0x10), 1);
    EXPECT_EQ(slaveOf(0).registerValue(0x11), 2);
    EXPECT_EQ(slaveOf(0).registerValue(0x13), 0);
    // Three bytes, not two: the byte that fails its check has already been written. The error
    // undoes nothing, and byte 0x13 is never sent.
    EXPECT_EQ(slaveOf(0).registerBytesWritten(), 3u);
}

TEST_P(Registers, IdentifiersFromTheSlavesRegisters) {
    const uint32_t h = connect(2);
    withSlaves(type(), [](biss_sim::SlaveChain& c) {
        biss_sim::Slave& s = c.slave(1);
        // Identifiers are read with the high byte at the lower address, so 0x12 at 0x42 and 0x34
        // at 0x43 give 0x1234. The six bytes from 0x78 and the two from 0x7E are put together in
        // the same way.
        s.setRegisterValue(0x42, 0x12);
        s.setRegisterValue(0x43, 0x34);
        for (uint8_t i = 0; i < 6; ++i) {
            s.setRegisterValue(static_cast<uint8_t>(0x78 + i), static_cast<uint8_t>(i + 1));
        }
        s.setRegisterValue(0x7E, 0xAB);
        s.setRegisterValue(0x7F, 0xCD);
    });
    biss_2wq::BissHandle& handle = mutableHandle(h);
    EXPECT_EQ(handle.readSlaveBissProfileId(0, 1), 0x1234);
    EXPECT_EQ(handle.readSlaveDeviceId(0, 1), 0x010203040506u);
    EXPECT_EQ(handle.readSlaveManufacturerId(0, 1), 0xABCD);
}

TEST_P(Registers, ACommandReachesTheSlavesOfTheMask) {
    const uint32_t h = connect(3);
    // The mask has one bit per slave: 0x05 is bits 0 and 2, so slave 1 must not execute command 2.
    ASSERT_EQ(BISS_SendCommand(h, 0x05, 2), 0);
    EXPECT_EQ(slaveOf(0).executedCommands(), (std::vector<uint8_t>{2}));
    EXPECT_TRUE(slaveOf(1).executedCommands().empty());
    EXPECT_EQ(slaveOf(2).executedCommands(), (std::vector<uint8_t>{2}));
}

TEST_P(Registers, ProtocolTwoWithReducedFramesWritesInTheReducedForm) {
    const uint32_t h = connect(1);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_PROTOCOL, 2), 0);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_REDUCED_FRAMES, 1), 0);
    // The model's counter runs on from earlier frames, so the test compares it with this value
    // instead of with zero.
    const uint32_t reducedBefore = chip.counters().reducedFrames;
    uint32_t written = 0;
    const int code = write(h, 0, 0, 0x20, {0x5A, 0x6B}, &written);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(written, 2u);
    if (type() == kq3uInterface) {
        EXPECT_GT(chip.counters().reducedFrames, reducedBefore);
    } else {
        // The KQ4 driver's reduced-frame write is its register engine's access.
        EXPECT_EQ(slaveOf(0).registerValue(0x20), 0x5A);
        EXPECT_EQ(slaveOf(0).registerValue(0x21), 0x6B);
    }
}

// A slave that acknowledges but refuses the access, and one that does not answer at all.
// The two masters decide differently: the KQ3 runs the control frames itself and sees a
// refusal in the R/W echo (14); with a silent slave its frames never end and the driver's
// wait for them gives up (15). The KQ4's engine only reports its status bits: a register
// error on clean frames is a failed register communication (24), one with a frame error,
// as a silent slave leaves it, a failed access (14).
struct SlaveFaultStatuses {
    int refusedRead;
    int refusedWrite;
    int silentRead;
    int silentWrite;
};
constexpr SlaveFaultStatuses kq3uFaultStatuses{14, 14, 15, 15};
constexpr SlaveFaultStatuses kq4uFaultStatuses{24, 24, 14, 14};

TEST_P(Registers, ARefusingOrSilentSlaveGivesTheMastersStatus) {
    const SlaveFaultStatuses& expected = type() == kq3uInterface ? kq3uFaultStatuses : kq4uFaultStatuses;
    const uint32_t h = connect(1);
    struct Fault {
        const char* what;
        // A pointer to the member lets the loop switch the same fault on and, after the failed
        // accesses, off again.
        bool biss_sim::Faults::*knob;
        int readStatus;
        int writeStatus;
    };
    const Fault faults[] = {
        {"refused", &biss_sim::Faults::refuseRegisterAccess, expected.refusedRead, expected.refusedWrite},
        {"silent", &biss_sim::Faults::silent, expected.silentRead, expected.silentWrite},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        withSlaves(type(), [&f](biss_sim::SlaveChain& c) { c.slave(0).faults().*f.knob = true; });
        int code = -1;
        EXPECT_TRUE(read(h, 0, 0, 0x10, 1, &code).empty());
        EXPECT_EQ(code, f.readStatus);
        // Starts at a value the call cannot leave by chance, so the 0 below proves that the
        // library reported no byte written.
        uint32_t written = 99;
        EXPECT_EQ(write(h, 0, 0, 0x10, {0x5A}, &written), f.writeStatus);
        EXPECT_EQ(written, 0u);
        withSlaves(type(), [&f](biss_sim::SlaveChain& c) { c.slave(0).faults().*f.knob = false; });
        EXPECT_NE(slaveOf(0).registerValue(0x10), 0x5A);
        // With the fault gone, a new initialisation has to bring the connection back: the write
        // that follows succeeds, and the second fault starts from a working line.
        ASSERT_EQ(BISS_InitBissComm(h), 0);
        ASSERT_EQ(write(h, 0, 0, 0x11, {0x33}), 0);
    }
}

// Runs every test of the suite once per adapter; inside a test, type() tells which one it is.
INSTANTIATE_TEST_SUITE_P(Adapters, Registers, testing::Values(kq3uInterface, kq4uInterface), adapterName);

// ---- the EDS between slave and image ----

constexpr uint8_t checksumOffset = 63;

// An EDS whose checksums the test computes: common part in startBank, BP part in bpBank.
biss_sim::EdsBytes fixtureEds(uint8_t bpBank) {
    biss_sim::EdsBytes eds{};
    // The loop stops at 62 because byte 63 of each half is its checksum. sealEds comes last, since
    // the fields set after the loop change the sums.
    for (unsigned i = 0; i < 63; ++i) {
        eds[i] = static_cast<uint8_t>(0x90 + i * 3);
        eds[64 + i] = static_cast<uint8_t>(0x20 + i * 5);
    }
    eds[1] = 2;        // EDS_LEN
    eds[20] = bpBank;  // BANK1
    eds[64 + 1] = 1;   // BP_LEN
    connection_test::sealEds(eds);
    return eds;
}

// Works on two copies of the EDS: the 128-byte image in the connection, common part first and BP
// part from byte 64, and the banks of the slave model. The tests check which copy changes when a
// transfer succeeds, is refused or breaks off.
class Eds : public Registers {
protected:
    std::array<uint32_t, 128> image(uint32_t h) {
        std::array<uint32_t, 128> bytes{};
        for (uint32_t a = 0; a < 128; ++a) {
            EXPECT_EQ(BISS_GetEdsRegister(h, a, &bytes[a]), 0);
        }
        return bytes;
    }

    // Byte 63 of each part of the image the sum of its bytes 0 to 62.
    void sealImage(uint32_t h) {
        // Has to run after the last change to the image, because setting a parameter changes bytes
        // that the sums cover.
        const std::array<uint32_t, 128> bytes = image(h);
        for (const uint32_t part : {0u, 64u}) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < 63; ++i) {
                sum += bytes[part + i];
            }
            ASSERT_EQ(BISS_SetEdsRegister(h, part + checksumOffset, sum & 0xFF), 0);
        }
    }

    // The image holds the common part of eds and a BP part still all zero.
    void expectCommonPartOnly(uint32_t h, const biss_sim::EdsBytes& eds) {
        // Counts on a BP part that was zero before the read, as on a fresh connection; an earlier
        // complete read would leave its bytes there.
        const std::array<uint32_t, 128> bytes = image(h);
        for (unsigned i = 0; i < 64; ++i) {
            EXPECT_EQ(bytes[i], eds[i]) << i;
            EXPECT_EQ(bytes[64 + i], 0u) << i;
        }
    }

    void place(unsigned slave, uint8_t startBank, const biss_sim::EdsBytes& eds) {
        withSlaves(type(), [&](biss_sim::SlaveChain& c) { biss_sim::placeEds(c.slave(slave), startBank, eds); });
    }
};

TEST_P(Eds, NoStartBankFailsAfterOneRegisterRead) {
    const uint32_t h = connect(1);
    // Both values in register 0x41 mean that the slave names no start bank.
    for (const uint8_t startBank : {uint8_t{0}, uint8_t{255}}) {
        withSlaves(type(), [startBank](biss_sim::SlaveChain& c) {
            c.slave(0).setRegisterValue(biss_sim::Slave::edsStartBankRegister, startBank);
            // The second round must not find the register read of the first in the log.
            c.slave(0).clearAccessLog();
        });
        const std::array<uint32_t, 128> before = image(h);
        EXPECT_EQ(BISS_ReadEdsParams(h, 0), 21);
        EXPECT_EQ(status().details, "Start Address not defined.");
        // A log entry holds the kind, the bank selected at that moment, the register and the
        // value. This single read is all that may happen; no bank is selected.
        EXPECT_EQ(logOf(0), (Log{{Kind::read, 0, 0x41, startBank}}));
        EXPECT_EQ(image(h), before);
    }
}

TEST_P(Eds, ABpBankEqualToTheStartBankKeepsTheCommonPart) {
    const uint32_t h = connect(1);
    place(0, 2, fixtureEds(2));
    EXPECT_EQ(BISS_ReadEdsParams(h, 0), 22);
    EXPECT_EQ(status().details, "Invalid BP-Bank-Address.");
    // The start bank and the common part have been taken over by the time the BP bank is found
    // invalid, so an error here does not mean an unchanged connection.
    EXPECT_EQ(comParam(h, eBISS_EDS_START_BANK), 2u);
    expectCommonPartOnly(h, fixtureEds(2));
}

TEST_P(Eds, AWrongChecksumLeavesThatPart) {
    const uint32_t h = connect(1);
    biss_sim::EdsBytes eds = fixtureEds(5);
    // Flipping one bit of the BP checksum leaves the common part valid. That part is kept, and the
    // BP part does not reach the image.
    eds[64 + checksumOffset] ^= 0x01;
    place(0, 4, eds);
    EXPECT_EQ(BISS_ReadEdsParams(h, 0), 23);
    expectCommonPartOnly(h, eds);
}

TEST_P(Eds, RefusedImagesSendNothing) {
    const uint32_t h = connect(1);
    // On a new connection the start bank is still 0, which is refused before the contents matter.
    EXPECT_EQ(BISS_WriteEdsParams(h, 0), 22);
    EXPECT_EQ(status().details, "Address '0' not valid.");

    ASSERT_EQ(BISS_SetComParam(h, eBISS_EDS_START_BANK, 2), 0);
    struct Case {
        uint32_t edsLength;
        uint32_t bpLength;
        uint32_t bpBank;
        const char* details;
    };
    // An EDS length of 0 or 5 is refused, as is a BP length of 4. The BP bank may not be 0, 255 or
    // the start bank, which is 2 here.
    for (const Case& c : {Case{0, 0, 3, "Invalid Eds-length."}, Case{5, 0, 3, "Invalid Eds-length."},
                          Case{1, 4, 3, "Invalid BP-length."}, Case{4, 3, 2, "Invalid Bp-Bank-Address."},
                          Case{1, 0, 0, "Invalid Bp-Bank-Address."}, Case{1, 0, 255, "Invalid Bp-Bank-Address."}}) {
        ASSERT_EQ(BISS_SetEdsParam(h, 1, c.edsLength), 0);
        // Parameter numbers are not byte offsets: 68 is the BP length, which fixtureEds keeps at
        // byte 65, and 18 is the BP bank, kept there at byte 20.
        ASSERT_EQ(BISS_SetEdsParam(h, 68, c.bpLength), 0);
        ASSERT_EQ(BISS_SetEdsParam(h, 18, c.bpBank), 0);
        // With correct sums in each round, the refusal can only come from the field under test.
        sealImage(h);
        EXPECT_EQ(BISS_WriteEdsParams(h, 0), 22) << c.details;
        EXPECT_EQ(status().details, c.details);
    }
    EXPECT_TRUE(logOf(0).empty());
}

TEST_P(Eds, WritingSendsTheStartBankTheBanksAndEachByteVerified) {
    const uint32_t h = connect(1);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_EDS_START_BANK, 2), 0);
    for (uint32_t a = 0; a < 128; ++a) {
        // The raw bytes go in first, as they would overwrite the parameters, and the sums follow
        // at the end. The image is then read once more, so the expected log includes the
        // checksums.
        ASSERT_EQ(BISS_SetEdsRegister(h, a, (a * 13 + 5) & 0xFF), 0);
    }
    ASSERT_EQ(BISS_SetEdsParam(h, 1, 1), 0);
    ASSERT_EQ(BISS_SetEdsParam(h, 68, 0), 0);
    ASSERT_EQ(BISS_SetEdsParam(h, 18, 3), 0);
    sealImage(h);
    const std::array<uint32_t, 128> bytes = image(h);

    ASSERT_EQ(BISS_WriteEdsParams(h, 0), 0);
    // Register 0x41 receives the start bank, then 0x40 selects it. Both entries carry bank 0,
    // because the selection takes effect after its own write.
    Log expected{{Kind::write, 0, 0x41, 2}, {Kind::write, 0, 0x40, 2}};
    for (uint8_t r = 0; r < 64; ++r) {
        const auto b = static_cast<uint8_t>(bytes[r]);
        expected.push_back({Kind::write, 2, r, b});
        // Each byte is read back before the next is sent, so a bad byte stops the write where it
        // occurs.
        expected.push_back({Kind::read, 2, r, b});
    }
    // The EDS length of 1 means one bank of 64 bytes before the switch to bank 3. This entry still
    // carries bank 2, the one selected until then. The full log has 2 + 128 + 1 + 128 = 259
    // entries.
    expected.push_back({Kind::write, 2, 0x40, 3});
    for (uint8_t r = 0; r < 64; ++r) {
        const auto b = static_cast<uint8_t>(bytes[64 + r]);
        expected.push_back({Kind::write, 3, r, b});
        expected.push_back({Kind::read, 3, r, b});
    }
    EXPECT_EQ(logOf(0), expected);
}

TEST_P(Eds, RoundTripOfAChangedParameter) {
    const uint32_t h = connect(2);
    place(1, 4, fixtureEds(5));
    // The read also stores the slave's start bank 4 in the connection, and the later write uses it
    // without the test setting it.
    ASSERT_EQ(BISS_ReadEdsParams(h, 1), 0);
    EXPECT_EQ(comParam(h, eBISS_EDS_START_BANK), 4u);
    ASSERT_EQ(BISS_SetEdsParam(h, 14, 0x1234), 0);  // PON_DLY
    sealImage(h);
    ASSERT_EQ(BISS_WriteEdsParams(h, 1), 0);

    biss_sim::EdsBytes eds = fixtureEds(5);
    // The parameter takes two bytes with the high one first: 0x1234 becomes 0x12 at byte 14 and
    // 0x34 at byte 15.
    eds[14] = 0x12;
    eds[15] = 0x34;
    unsigned sum = 0;
    // The sum is computed from the fixture and not from the image, so a mistake in the image
    // cannot confirm itself.
    for (unsigned i = 0; i < 63; ++i) {
        sum += eds[i];
    }
    const biss_sim::Slave& slave = slaveOf(1);
    EXPECT_EQ(slave.bankRegister(4, 14), 0x12);
    EXPECT_EQ(slave.bankRegister(4, 15), 0x34);
    EXPECT_EQ(slave.bankRegister(4, checksumOffset), static_cast<uint8_t>(sum));
    for (unsigned i = 0; i < 64; ++i) {
        EXPECT_EQ(slave.bankRegister(5, static_cast<uint8_t>(i)), eds[64 + i]) << i;
    }
    EXPECT_EQ(slaveOf(0).registerBytesWritten(), 0u);

    // Clears the value in the image first, so that the 0x1234 read afterwards has to come from the
    // slave.
    ASSERT_EQ(BISS_SetEdsParam(h, 14, 0), 0);
    ASSERT_EQ(BISS_ReadEdsParams(h, 1), 0);
    uint32_t delay = 0;
    ASSERT_EQ(BISS_GetEdsParam(h, 14, &delay), 0);
    EXPECT_EQ(delay, 0x1234u);
}

TEST_P(Eds, ASlaveLeavingMidWriteKeepsTheBytesBefore) {
    const uint32_t h = connect(1);
    place(0, 4, fixtureEds(5));
    ASSERT_EQ(BISS_ReadEdsParams(h, 0), 0);
    ASSERT_EQ(BISS_SetEdsParam(h, 14, 0x1234), 0);
    sealImage(h);
    // 0x41, 0x40, then each byte written and read back: the slave goes once byte 14 is written.
    withSlaves(type(), [](biss_sim::SlaveChain& c) { c.slave(0).faults().dropOutAfterTotalBytes = 2 + 2 * 14 + 1; });
    // The exact code is left open, as the two masters report a silent slave differently.
    EXPECT_NE(BISS_WriteEdsParams(h, 0), 0);
    const biss_sim::EdsBytes eds = fixtureEds(5);
    const biss_sim::Slave& slave = slaveOf(0);
    // The limit is 2 + 28 + 1 = 31 accesses: two for the bank registers, two for each of bytes 0
    // to 13, and the write of byte 14. Its read-back gets no answer, and byte 15 is never sent.
    EXPECT_EQ(slave.bankRegister(4, 14), 0x12);
    EXPECT_EQ(slave.bankRegister(4, 15), eds[15]);
    // The write is not rolled back: the bank now holds the new byte 14 beside the old checksum,
    // and bank 4 stays selected.
    EXPECT_EQ(slave.bankRegister(4, checksumOffset), eds[checksumOffset]);
    EXPECT_EQ(slave.registerValue(biss_sim::Slave::bankSelectRegister), 4);
}

// Deriving from Registers brings the helpers but not its instantiation, so this suite needs its
// own.
INSTANTIATE_TEST_SUITE_P(Adapters, Eds, testing::Values(kq3uInterface, kq4uInterface), adapterName);

}  // namespace
