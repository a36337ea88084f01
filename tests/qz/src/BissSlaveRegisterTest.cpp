// Slave registers through the master chip's register engine, with and without its
// automatic frames, and the EDS banks of a slave.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tests/qz/src/CommRig.h"

namespace {

using qztest::Access;
using qztest::CommRig;
using qztest::R;
using qztest::W;

// Runs register reads, register writes and EDS bank transfers of a master object against emulated
// slaves. The tests prepare register values or faults in a slave model, make the call, and then
// compare the returned code, count and data with what the slave holds. Many also compare the chip
// accesses recorded since the last clear(), so that call has to stand between the preparation and
// the transfer under test. Byte counts go in and out through one variable, which is why it is set
// again before a call that depends on it.
TEST(RegisterEngine, ReadOfFourBytesSetsUpTheEngineAndClearsTheCountAfterwards) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    for (uint8_t k = 0; k < 4; ++k) {
        c.slave(2).setRegisterValue(0x10 + k, 0x31 + k);
    }
    // Drops what was recorded so far, because the write list below is compared as a whole and in
    // order.
    c.clear();
    std::vector<uint32_t> data(4, 0);
    uint32_t count = 4;
    ASSERT_EQ(c.master.eReadSlaveRegister(1, 2, 0x10, &count, data.data()), eBISS_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(data, (std::vector<uint32_t>{0x31, 0x32, 0x33, 0x34}));
    // 0xE3 takes the count less one, so 4 bytes give 3. It goes back to 0 as the last write, after
    // the start instruction 8 at 0xF4.
    EXPECT_EQ(qztest::writes(), (std::vector<Access>{W(0xE3, 3), W(0xE2, 0x10), W(0xE5, 0x10), W(0xE4, 1),
                                                     W(0xF4, 8), W(0xE3, 0)}));
    std::vector<Access> reads;
    for (const Access& a : qztest::accesses()) {
        // Only the 32 data registers 0x80 to 0x9F are of interest; other reads are left out.
        if (!a.write && a.address >= 0x80 && a.address < 0xA0) {
            reads.push_back(a);
        }
    }
    // Exactly four data registers are read for four bytes, so fetching the whole block would fail
    // here.
    EXPECT_EQ(reads, (std::vector<Access>{R(0x80), R(0x81), R(0x82), R(0x83)}));
    EXPECT_EQ(c.chip().misuseCount(), 0u);
}

TEST(RegisterEngine, CountsOutsideTheMasterGiveSixteenWithoutAccess) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    std::vector<uint32_t> data(33, 0);
    for (uint32_t mode : {0u, 1u}) {
        // Mode 1 is tried one above the 32 bytes a single transfer can carry, mode 0 with nothing
        // to move.
        uint32_t count = mode == 1 ? 33 : 0;
        EXPECT_EQ(c.master.eReadSlaveRegister(mode, 0, 0, &count, data.data()), eBISS_INVALID_BYTE_COUNT);
        count = mode == 1 ? 33 : 0;
        EXPECT_EQ(c.master.eWriteSlaveRegister(mode, 0, 0, &count, data.data(), 255), eBISS_INVALID_BYTE_COUNT);
    }
    // open() ends with clear(), so a transfer counted here would come from the four refused calls.
    EXPECT_EQ(c.rig.transfers(), 0u);
    uint32_t count = 1;
    // Each of the three calls puts one argument out of range: mode 2, slave 8, then address 256.
    EXPECT_EQ(c.master.eReadSlaveRegister(2, 0, 0, &count, data.data()), eBISS_INVALID_INDEX);
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 8, 0, &count, data.data()), eBISS_INVALID_INDEX);
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 0, 256, &count, data.data()), eBISS_INVALID_ADDRESS);
}

TEST(RegisterEngine, WritesOfOneMaskedByteAndOfManyBytes) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.slave(1).setRegisterValue(0x22, 0xAB);
    uint32_t count = 1;
    uint32_t value = 0x05;
    // Bits set in the mask come from the value, the others stay as the slave has them: (0xAB &
    // 0xF0) | (0x05 & 0x0F) = 0xA5. The caller's own value must not take on the merged byte.
    ASSERT_EQ(c.master.eWriteSlaveRegister(1, 1, 0x22, &count, &value, 0x0F), eBISS_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(c.slave(1).registerValue(0x22), 0xA5);
    EXPECT_EQ(value, 0x05u);

    std::vector<uint32_t> bytes(32);
    // 32 is the largest count taken in one write. The values run from 0x40 to 0x5F without a
    // repeat, so a byte landing at the wrong address shows.
    std::iota(bytes.begin(), bytes.end(), 0x40);
    count = 32;
    ASSERT_EQ(c.master.eWriteSlaveRegister(1, 1, 0x00, &count, bytes.data(), 255), eBISS_OK);
    EXPECT_EQ(count, 32u);
    for (uint8_t k = 0; k < 32; ++k) {
        EXPECT_EQ(c.slave(1).registerValue(k), bytes[k]) << int(k);
    }
    EXPECT_EQ(c.chip().peek(0xE3), 0);
    EXPECT_EQ(c.chip().misuseCount(), 0u);
}

TEST(RegisterEngine, ErrorsOfTheEngineGiveFourteenWithTheBytesItMoved) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.slave(2).faults().refuseRegisterAccess = true;
    std::vector<uint32_t> data(4, 0);
    uint32_t count = 4;
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 2, 0, &count, data.data()), eBISS_REGISTER_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(qztest::writesOf(0xF4, 0x10), 1u);  // the engine reset after its error
    c.slave(2).faults().refuseRegisterAccess = false;

    c.slave(2).faults().corruptRegisterCrc = true;
    // The CRC fault is held back at first, so that the engine can move some bytes before it stops
    // with an error.
    c.slave(2).faults().registerFaultsFromByte = 3;
    for (uint8_t k = 0; k < 4; ++k) {
        c.slave(2).setRegisterValue(k, 0x70 + k);
    }
    count = 4;
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 2, 0, &count, data.data()), eBISS_REGISTER_ERROR);
    EXPECT_LE(count, 4u);
    // How many bytes count as moved is left open up to the four asked. Of those, just the first
    // two are compared, as they come before the fault sets in.
    for (uint32_t k = 0; k < count && k < 2; ++k) {
        EXPECT_EQ(data[k], 0x70u + k);
    }
    // The line is usable at once.
    c.slave(2).faults().corruptRegisterCrc = false;
    count = 1;
    // Address 1 is read on purpose: the failed read could have left 0x70 in data[0], never 0x71,
    // so the match proves a fresh transfer.
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 2, 1, &count, data.data()), eBISS_OK);
    EXPECT_EQ(data[0], 0x71u);
}

// A slave that never sends its start bit leaves 0xF0 bit 3 set and bit 6 clear: no success,
// and no stale bytes of the data registers delivered.
TEST(RegisterEngine, SlaveThatNeverReactsGivesFourteenInBothDirections) {
    CommRig c;
    ASSERT_EQ(c.open(4), eBISS_OK);
    c.slave(1).setRegisterValue(0x20, 0x11);
    std::vector<uint32_t> data(2, 0);
    uint32_t count = 2;
    // This good read from slave 1 leaves real bytes in the chip's data registers, which a careless
    // failure path could then hand out as slave 2's answer.
    ASSERT_EQ(c.master.eReadSlaveRegister(1, 1, 0x20, &count, data.data()), eBISS_OK);
    c.slave(2).faults().busyFrames = 2000;
    c.clear();
    // 0x1234 does not fit in a byte, so no register content can be mistaken for the untouched
    // buffer.
    data.assign(2, 0x1234);
    count = 2;
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 2, 0x20, &count, data.data()), eBISS_REGISTER_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(data, (std::vector<uint32_t>{0x1234, 0x1234}));
    EXPECT_EQ(qztest::writesOf(0xF4, 0x10), 1u);
    uint32_t value = 0x77;
    count = 1;
    EXPECT_EQ(c.master.eWriteSlaveRegister(1, 2, 0x20, &count, &value, 255), eBISS_REGISTER_ERROR);
    EXPECT_EQ(count, 0u);
    // The slave's register still has its initial 0, so the refused write did not get through in
    // part.
    EXPECT_EQ(c.slave(2).registerValue(0x20), 0);
}

TEST(RegisterEngine, Master132ReadsModeZeroThroughAutomaticFramesInPiecesOf32) {
    CommRig c(3, 132, 0);
    ASSERT_EQ(c.open(4), eBISS_OK);
    for (uint8_t k = 0; k < 40; ++k) {
        c.slave(1).setRegisterValue(k, 0x90 + k);
    }
    // Setting 16 is what the test later finds in 0xE8, written once for each piece of the read.
    c.master.config().eSetSetting(16, 0x10);
    c.clear();
    std::vector<uint32_t> data(40, 0);
    // 40 bytes are more than one transfer holds and are split into 32 and 8: 0xE3 gets 31 and then
    // 7, and the second piece starts at address 32.
    uint32_t count = 40;
    ASSERT_EQ(c.master.eReadSlaveRegister(0, 1, 0, &count, data.data()), eBISS_OK);
    EXPECT_EQ(count, 40u);
    for (uint8_t k = 0; k < 40; ++k) {
        EXPECT_EQ(data[k], 0x90u + k) << int(k);
    }
    // Instruction 9 starts each piece here, where the mode 1 read above uses 8.
    EXPECT_EQ(qztest::writesOf(0xF4, 9), 2u);
    EXPECT_EQ(qztest::writesOf(0xE3, 31), 1u);
    EXPECT_EQ(qztest::writesOf(0xE3, 7), 1u);
    EXPECT_EQ(qztest::writesOf(0xE2, 32), 1u);
    EXPECT_EQ(qztest::writesOf(0xE5, 0xC8), 2u);
    EXPECT_EQ(qztest::writesOf(0xE8, 0x10), 2u);
    EXPECT_GT(qztest::framesOf(c.chip(), sim::kq3::FrameKind::Engine), 0u);
    // The bytes must come through engine frames alone; one single frame would mean that the
    // control frame path had run.
    EXPECT_EQ(qztest::framesOf(c.chip(), sim::kq3::FrameKind::Single), 0u);
    // 0xE5 bit 7 is no field of the model's chip; both writes are counted.
    EXPECT_EQ(c.chip().counters().reservedBitWrites, 2u);

    // Writes go through it at once.
    std::vector<uint32_t> bytes = {1, 2, 3};
    count = 3;
    ASSERT_EQ(c.master.eWriteSlaveRegister(0, 1, 0x05, &count, bytes.data(), 255), eBISS_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(c.slave(1).registerValue(0x06), 2);
    count = 33;
    std::vector<uint32_t> many(33, 0);
    // Reads in this mode are split into pieces but writes are not, so 33 bytes are refused.
    EXPECT_EQ(c.master.eWriteSlaveRegister(0, 1, 0, &count, many.data(), 255), eBISS_INVALID_BYTE_COUNT);
}

// Fixture with one slave on interface 1 and the BiSS start already done. bank() lays a valid EDS
// bank into the slave for the read test, while the write test fills the master's image instead.
class Eds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(c.open(1), eBISS_OK);
        ASSERT_EQ(c.master.eInitBissComm(), eBISS_OK);
    }
    // One bank at 5: parameter 0 (its first byte) not 255, the sheet one bank long.
    void bank(uint8_t length) {
        biss_sim::Slave& s = c.slave(0);
        // Register 0x41 names the bank where the slave's EDS begins.
        s.setRegisterValue(0x41, 5);
        uint32_t sum = 0;
        for (uint8_t j = 0; j < 63; ++j) {
            const uint8_t v = j == 0 ? 0x01 : static_cast<uint8_t>(j * 3);
            s.setBankRegister(5, j, v);
            sum += v;
        }
        // Byte 63 holds the low byte of the sum over bytes 0 to 62. Here 1 + 3 * (1 + ... + 62) =
        // 5860, which leaves 0xE4.
        s.setBankRegister(5, 63, static_cast<uint8_t>(sum));
        uint32_t def = 0;
        (void)def;
        // EDS length parameter: written into the image's place of parameter 1 by a read.
        setEdsLength(length);
    }
    // Changes the length parameter inside a bank that already has its checksum, so it must run
    // after byte 63 is set. A failed ASSERT leaves only this helper, and the calling test goes on.
    void setEdsLength(uint8_t length) {
        BissConfigClass::ParamDef d;
        ASSERT_EQ(c.master.config().eGetParamDef(1, &d), eBISS_OK);
        // Byte 63 is the checksum itself, so the parameter must lie below it for the correction at
        // the end to hold.
        ASSERT_LT(d.reg, 63);
        biss_sim::Slave& s = c.slave(0);
        const uint8_t old = s.bankRegister(5, d.reg);
        BissConfigClass scratch;
        // The scratch object starts from the register's present byte, so that setting the
        // parameter keeps any bits of it that belong to something else.
        scratch.eSetImageValue(d.reg, old);
        scratch.eSetEdsParam(1, length);
        uint32_t now = 0;
        scratch.eGetImageValue(d.reg, &now);
        s.setBankRegister(5, d.reg, static_cast<uint8_t>(now));
        // Corrects the checksum by the difference alone: if the byte went from 3 to 1, 0xE4 would
        // become 0xE2. The cast wraps the result modulo 256.
        s.setBankRegister(5, 63, static_cast<uint8_t>(s.bankRegister(5, 63) - old + now));
    }
    CommRig c{1};
};

TEST_F(Eds, ReadWholeBanksWithTheirChecks) {
    bank(1);
    ASSERT_EQ(c.master.eReadEds(0), eBISS_OK);
    uint32_t v = 0;
    c.master.config().eGetSetting(17, &v);
    // The read stores the start bank it found at 0x41 in setting 17, the same setting that
    // eWriteEds takes its target bank from.
    EXPECT_EQ(v, 5u);
    for (uint8_t j = 0; j < 64; ++j) {
        c.master.config().eGetImageValue(j, &v);
        EXPECT_EQ(v, c.slave(0).bankRegister(5, j)) << int(j);
    }
    // Raises the checksum by one and leaves the data alone, so the sum no longer matches.
    c.slave(0).setBankRegister(5, 63, static_cast<uint8_t>(c.slave(0).bankRegister(5, 63) + 1));
    EXPECT_EQ(c.master.eReadEds(0), eBISS_EDS_CHECKSUM);
    c.slave(0).setRegisterValue(0x41, 255);
    // The checksum is still wrong at this point, so this result also shows that the start bank is
    // judged first.
    EXPECT_EQ(c.master.eReadEds(0), eBISS_EDS_START_BANK);
}

TEST_F(Eds, WriteSetsByteSixtyThreeToTheSum) {
    // Bank 6 differs from the fixture's bank 5, so the write has to follow the setting.
    c.master.config().eSetSetting(17, 6);
    for (uint32_t j = 0; j < 63; ++j) {
        c.master.config().eSetImageValue(j, j + 1);
    }
    // Comes after the fill loop, which would otherwise overwrite the length with its pattern.
    c.master.config().eSetEdsParam(1, 1);
    c.master.config().eSetImageValue(63, 0x00);  // whatever the image holds there
    uint32_t sum = 0;
    // Summed from the image rather than from the pattern, because the length parameter may have
    // changed one of the bytes.
    for (uint32_t j = 0; j < 63; ++j) {
        uint32_t v = 0;
        c.master.config().eGetImageValue(j, &v);
        sum += v;
    }
    ASSERT_EQ(c.master.eWriteEds(0), eBISS_OK);
    for (uint8_t j = 0; j < 63; ++j) {
        uint32_t v = 0;
        c.master.config().eGetImageValue(j, &v);
        EXPECT_EQ(c.slave(0).bankRegister(6, j), v) << int(j);
    }
    EXPECT_EQ(c.slave(0).bankRegister(6, 63), sum & 0xFF);
    // 255 stands for no bank here too, and the write is refused with its own code.
    c.master.config().eSetSetting(17, 255);
    EXPECT_EQ(c.master.eWriteEds(0), eBISS_EDS_BANK);
}

}  // namespace

namespace {

// The chip behind the parallel port, made to report an engine error (0xF0 bits 6 and 3
// clear) with more bytes moved than any access asks (0xF3 REGBYTES 31).
class OverReportingPort : public lptemu::Kq3ChipPort {
public:
    using Kq3ChipPort::Kq3ChipPort;
    // The real read runs first in either case, so the chip carries out the transfer and only the
    // reported status is altered.
    uint8_t busRead(uint8_t address, lptemu::Nanoseconds t) override {
        const uint8_t v = Kq3ChipPort::busRead(address, t);
        if (!on) {
            return v;
        }
        // Clearing 0x48 takes bits 6 and 3 out of the status; setting 0x1F makes the low five bits
        // 31, so a count of 2 reads as 31.
        return address == 0xF0 ? static_cast<uint8_t>(v & ~0x48) : address == 0xF3 ? static_cast<uint8_t>(v | 0x1F) : v;
    }
    // Stays off until the rig is open, since the set-up accesses need the true status.
    bool on = false;
};

TEST(RegisterEngine, ByteCountReportedAboveTheAskedOneIsCutBeforeCopying) {
    CommRig c;
    OverReportingPort port(c.chip());
    ASSERT_EQ(c.open(1), eBISS_OK);
    // open() has put the rig's own port in place; it is swapped for the altered one in front of
    // the same chip.
    lptemu_detach();
    lptemu_attach(static_cast<lptemu_wiring>(1), &port);
    c.slave(0).setRegisterValue(0x04, 0x44);
    c.slave(0).setRegisterValue(0x05, 0x55);
    port.on = true;
    // Exactly the two words asked: a copy of 31 would run past them (ASan sees it).
    std::vector<uint32_t> data(2, 0);
    uint32_t count = 2;
    EXPECT_EQ(c.master.eReadSlaveRegister(1, 0, 0x04, &count, data.data()), eBISS_REGISTER_ERROR);
    // The reported 31 is cut to the 2 asked, and those two bytes are still delivered along with
    // the error.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(data, (std::vector<uint32_t>{0x44, 0x55}));
    count = 2;
    EXPECT_EQ(c.master.eWriteSlaveRegister(1, 0, 0x04, &count, data.data(), 255), eBISS_REGISTER_ERROR);
    EXPECT_EQ(count, 2u);
    port.on = false;
    // The emulator was given the address of a local object, so it is detached before that object
    // goes away.
    lptemu_detach();
}

// Each read at another address, so that a read the chip never ran would show the bytes of
// the one before. Version 132 on the FTDI adapter reads through the automatic frames at
// 0xE8 = 9; the other interfaces run the control frames.
TEST(RegisterEngine, ModeZeroReadsAndWritesOfOneAndTwoBytesInARowOnMaster132) {
    struct Read {
        uint32_t address;
        uint32_t count;
    };
    // One and two byte reads alternate without repeating an address. Together they cover ten
    // registers between 0x10 and 0x1A.
    constexpr Read kReads[] = {{0x10, 1}, {0x11, 2}, {0x14, 1}, {0x15, 1}, {0x16, 2}, {0x18, 1}, {0x19, 2}};
    for (const uint32_t interface : {1u, 3u, 4u, 5u}) {
        SCOPED_TRACE(testing::Message() << "interface " << interface);
        CommRig c(3, 132, 0);
        ASSERT_EQ(c.open(interface), eBISS_OK);
        ASSERT_EQ(c.master.eInitBissComm(), eBISS_OK);
        c.master.config().eSetSetting(16, 9);
        for (uint8_t k = 0; k < 12; ++k) {
            // The bytes 0x00 and 0xFF sit at 0x14 and 0x15, which are read one after the other as
            // single bytes; neighbouring registers hold different values.
            c.slave(1).setRegisterValue(0x10 + k, k == 4 ? 0x00 : (k == 5 ? 0xFF : 0x21 * k + 0x0F));
        }
        // The BiSS start clocks single frames of its own, so the log is emptied after it or the
        // frame check at the end would count them.
        c.clear();
        for (const Read& r : kReads) {
            SCOPED_TRACE(testing::Message() << "address " << r.address << ", " << r.count << " bytes");
            std::vector<uint32_t> data(2, 0x1234);
            uint32_t count = r.count;
            ASSERT_EQ(c.master.eReadSlaveRegister(0, 1, r.address, &count, data.data()), eBISS_OK);
            EXPECT_EQ(count, r.count);
            for (uint32_t k = 0; k < r.count; ++k) {
                EXPECT_EQ(data[k], c.slave(1).registerValue(static_cast<uint8_t>(r.address + k))) << k;
            }
        }
        // Writes in between, each read back at once.
        for (const Read& r : kReads) {
            SCOPED_TRACE(testing::Message() << "write at " << r.address << ", " << r.count << " bytes");
            // The bytes depend on the address, so each write differs from the last: 0x10 gives
            // 0xD0 and 0x4A, 0x11 gives 0xD1 and 0x4B. They go 0x20 higher, clear of the pattern
            // read before.
            std::vector<uint32_t> bytes = {0xC0 + r.address, 0x5A ^ r.address};
            uint32_t count = r.count;
            ASSERT_EQ(c.master.eWriteSlaveRegister(0, 1, r.address + 0x20, &count, bytes.data(), 255), eBISS_OK);
            std::vector<uint32_t> back(2, 0x1234);
            count = r.count;
            ASSERT_EQ(c.master.eReadSlaveRegister(0, 1, r.address + 0x20, &count, back.data()), eBISS_OK);
            for (uint32_t k = 0; k < r.count; ++k) {
                EXPECT_EQ(back[k], bytes[k]) << k;
                EXPECT_EQ(c.slave(1).registerValue(static_cast<uint8_t>(r.address + 0x20 + k)), bytes[k]) << k;
            }
        }
        if (interface == 4) {
            // Each of the seven entries causes three transfers, one plain read, one write and one
            // read back, so 21 starts are expected.
            EXPECT_EQ(qztest::writesOf(0xF4, 9), 3 * std::size(kReads));
            EXPECT_EQ(qztest::writesOf(0xE8, 9), 3 * std::size(kReads));
            EXPECT_EQ(qztest::framesOf(c.chip(), sim::kq3::FrameKind::Single), 0u);
            // 0xE5 bit 7 is no field of the model's chip; nothing else is misuse.
            EXPECT_EQ(c.chip().misuseCount(), c.chip().counters().reservedBitWrites);
            EXPECT_EQ(c.chip().counters().reservedBitWrites, 3 * std::size(kReads));
        }
    }
}

}  // namespace
