// Control communication emulated frame by frame by the master object: digit-text CRCs,
// the header and data bits of mode 0 accesses, and BiSS commands, checked in the KQ3 model's
// frame log and in the slave models' registers.

#include <gtest/gtest.h>

#include <vector>

#include "sim/kq3/BissChainLine.h"
#include "tests/qz/src/CommRig.h"

namespace {

using qztest::CommRig;

TEST(DigitTexts, CrcOfBitsAndValues) {
    EXPECT_EQ(BissClass::strValueToBits(0x13, 5), "11001");
    EXPECT_EQ(BissClass::strValueToBits(0x13, 5, true), "10011");
    EXPECT_EQ(BissClass::strValueToBits(0x43, 7), "1100001");
    // The header of slave 0, address 0: a single 1 at position 10 gives x^14 mod x^4+x+1 = 0x9.
    EXPECT_EQ(BissClass::strCrcOfBits("00000000001", "11001"), BissClass::strValueToBits(0x9, 4));
    EXPECT_EQ(BissClass::strCrcOfBits("01000010001", "11001"), BissClass::strValueToBits(0x8, 4));
    EXPECT_EQ(BissClass::strCrcOfBits("00000000000", "11001"), "0000");
    // A start text is where the register begins.
    EXPECT_EQ(BissClass::strCrcOfBitsStart("", "11001", "1010"), "1010");
    EXPECT_NE(BissClass::strCrcOfBitsStart("1", "11001", "1000"), BissClass::strCrcOfBits("1", "11001"));
}

class ControlFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(c.open(4), eBISS_OK);
        ASSERT_EQ(c.master.eInitBissComm(), eBISS_OK);
        c.clear();
    }
    void TearDown() override { EXPECT_EQ(c.chip().misuseCount(), 0u); }

    BISS_ErrorEnum read(uint32_t slave, uint32_t address, uint32_t n, std::vector<uint32_t>& out) {
        out.assign(n, 0xFFFF);
        uint32_t count = n;
        const BISS_ErrorEnum r = c.master.eReadSlaveRegister(0, slave, address, &count, out.data());
        out.resize(count);
        return r;
    }

    CommRig c;
};

TEST_F(ControlFrames, HeaderCrcIsSentInvertedInBitsTwelveToFifteen) {
    struct Case {
        uint8_t address;
        std::vector<uint8_t> crcCdms;  // frames 12..15: 0x04 sends 0, 0x02 sends 1
    };
    const Case cases[] = {{0x00, {0, 1, 1, 0}}, {0x42, {0, 1, 1, 1}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.address));
        c.slave(0).setRegisterValue(k.address, 0x5A);
        c.clear();
        std::vector<uint32_t> out;
        ASSERT_EQ(read(0, k.address, 1, out), eBISS_OK);
        EXPECT_EQ(out, std::vector<uint32_t>{0x5A});
        const std::vector<uint8_t> cdms = qztest::singleFrameCdms(c.chip());
        ASSERT_EQ(cdms.size(), 34u);  // bits 0..33
        EXPECT_EQ(cdms[0], 1);
        EXPECT_EQ(cdms[1], 1);
        EXPECT_EQ(std::vector<uint8_t>(cdms.begin() + 12, cdms.begin() + 16), k.crcCdms);
        EXPECT_EQ(c.master.controlFrameState().sentBits.substr(0, 8), "01011010");  // 0x5A, lsb first
    }
}

TEST_F(ControlFrames, EveryRepeatOfTheStartBitWaitIsOneFrameMoreUpToAHundred) {
    for (const uint32_t busy : {1u, 7u, 99u}) {
        SCOPED_TRACE(busy);
        c.slave(1).faults().busyFrames = busy;
        c.slave(1).setRegisterValue(0x20, 0xC3);
        c.clear();
        std::vector<uint32_t> out;
        ASSERT_EQ(read(1, 0x20, 1, out), eBISS_OK);
        EXPECT_EQ(out, std::vector<uint32_t>{0xC3});
        EXPECT_EQ(qztest::singleFrameCdms(c.chip()).size(), 34u + busy);
        EXPECT_EQ(c.master.controlFrameState().retries, busy);
    }
    c.slave(1).faults().busyFrames = 100;
    std::vector<uint32_t> out;
    EXPECT_EQ(read(1, 0x20, 1, out), eBISS_REGISTER_ERROR);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(c.master.controlFrameState().kind, 0);
}

TEST_F(ControlFrames, ChainedReadSendsTheHeaderOnce) {
    for (uint8_t k = 0; k < 3; ++k) {
        c.slave(2).setRegisterValue(0x10 + k, 0xA0 + k);
    }
    c.clear();
    std::vector<uint32_t> out;
    ASSERT_EQ(read(2, 0x10, 3, out), eBISS_OK);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xA0, 0xA1, 0xA2}));
    // Byte 1: bits 0..31; bytes 2 and 3 from bit 18 on, the last to bit 33.
    EXPECT_EQ(qztest::singleFrameCdms(c.chip()).size(), 32u + 14u + 16u);
}

TEST_F(ControlFrames, SsiProtocolRefusesReadsAndWritesUnchecked) {
    c.master.config().eSetSetting(2, 2);
    std::vector<uint32_t> out;
    EXPECT_EQ(read(0, 0, 1, out), eBISS_FRAME_ERROR);
    EXPECT_TRUE(c.chip().frameLog().empty());
    // Nothing answers as it should, yet no CDS is looked at.
    c.slave(0).faults().noAcknowledge = true;
    uint32_t count = 1;
    uint32_t data = 0x33;
    EXPECT_EQ(c.master.eWriteSlaveRegister(0, 0, 0x05, &count, &data, 255), eBISS_OK);
    EXPECT_EQ(qztest::singleFrameCdms(c.chip()).size(), 46u);  // bits 0..45
    EXPECT_EQ(count, 1u);
}

TEST_F(ControlFrames, WritesEndAsTheSameBytesInTheSlave) {
    std::vector<uint32_t> bytes = {0x01, 0x80, 0xFF, 0x00, 0x7E};
    uint32_t count = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(c.master.eWriteSlaveRegister(0, 1, 0x08, &count, bytes.data(), 255), eBISS_OK);
    EXPECT_EQ(count, 5u);
    for (uint8_t k = 0; k < 5; ++k) {
        EXPECT_EQ(c.slave(1).registerValue(0x08 + k), bytes[k]) << int(k);
    }
}

TEST_F(ControlFrames, FailedFirstByteOfAWriteFailsTheWrite) {
    // The slave garbles the CRC of the first byte only: the fault is lifted once the
    // first byte's 32 frames have run. The second byte, sent without a header, finds the
    // slave out of the communication.
    uint32_t frames = 0;
    c.chip().attachLine(std::make_shared<sim::kq3::BissChainLine>(
        c.rig.usb.chain, [&frames](biss_sim::SlaveChain& chain, double) {
            chain.slave(1).faults().corruptRegisterCrc = ++frames <= 32;
        }));
    std::vector<uint32_t> two = {0x11, 0x22};
    uint32_t count = 2;
    EXPECT_EQ(c.master.eWriteSlaveRegister(0, 1, 0x08, &count, two.data(), 255), eBISS_REGISTER_ERROR);
    EXPECT_EQ(c.slave(1).registerBytesWritten(), 0u);
    EXPECT_FALSE(c.slave(1).isInControlCommunication());
}

TEST_F(ControlFrames, SlaveErrorsEndTheRead) {
    {
        SCOPED_TRACE("no R/W echo");
        c.slave(0).faults().refuseRegisterAccess = true;
        std::vector<uint32_t> out;
        EXPECT_EQ(read(0, 0, 1, out), eBISS_FRAME_ERROR);
        EXPECT_TRUE(out.empty());
        c.slave(0).faults().refuseRegisterAccess = false;
    }
    {
        SCOPED_TRACE("bad register CRC");
        c.slave(0).faults().corruptRegisterCrc = true;
        c.slave(0).faults().registerFaultsFromByte = 2;
        std::vector<uint32_t> out;
        EXPECT_EQ(read(0, 0, 3, out), eBISS_FRAME_ERROR);
        EXPECT_TRUE(out.empty());
        c.slave(0).faults().corruptRegisterCrc = false;
    }
    // The 14 closing frames leave the line ready for the next access.
    c.slave(0).setRegisterValue(0x03, 0x99);
    std::vector<uint32_t> out;
    EXPECT_EQ(read(0, 3, 1, out), eBISS_OK);
    EXPECT_EQ(out, std::vector<uint32_t>{0x99});
}

TEST_F(ControlFrames, Commands) {
    EXPECT_EQ(c.master.eSendCommand(1, 4), eBISS_INVALID_INDEX);
    EXPECT_TRUE(c.chip().frameLog().empty());

    struct Case {
        uint8_t mask;
        std::vector<uint8_t> crcCdms;  // frames 26..29
    };
    for (const Case& k : {Case{0, {1, 1, 1, 1}}, Case{1, {0, 0, 1, 0}}}) {
        SCOPED_TRACE(int(k.mask));
        c.clear();
        ASSERT_EQ(c.master.eSendCommand(k.mask, 0), eBISS_OK);
        const std::vector<uint8_t> cdms = qztest::singleFrameCdms(c.chip());
        ASSERT_GE(cdms.size(), 30u);
        EXPECT_EQ(std::vector<uint8_t>(cdms.begin() + 26, cdms.begin() + 30), k.crcCdms);
        EXPECT_EQ(std::vector<uint8_t>(cdms.begin(), cdms.begin() + 14), std::vector<uint8_t>(14, 0));
        EXPECT_EQ(cdms[14], 1);
        EXPECT_EQ(cdms[15], 0);
    }
    // Mask 0: 14 frames of 0x04 after the stop frame, and 0xF3 never read.
    c.clear();
    ASSERT_EQ(c.master.eSendCommand(0, 2), eBISS_OK);
    const std::vector<uint8_t> cdms = qztest::singleFrameCdms(c.chip());
    EXPECT_EQ(cdms.size(), 31u + 14u);
    EXPECT_EQ(std::vector<uint8_t>(cdms.end() - 14, cdms.end()), std::vector<uint8_t>(14, 0));
    for (const qztest::Access& a : qztest::accesses()) {
        EXPECT_NE(a.address, 0xF3);
    }
}

TEST_F(ControlFrames, CommandReachesTheMaskedSlavesOnly) {
    ASSERT_EQ(c.master.eSendCommand(0x05, 3), eBISS_OK);
    EXPECT_EQ(c.slave(0).executedCommands(), std::vector<uint8_t>{3});
    EXPECT_TRUE(c.slave(1).executedCommands().empty());
    EXPECT_EQ(c.slave(2).executedCommands(), std::vector<uint8_t>{3});
    // Acknowledged: one frame of 0x02 and 14 of 0x04 after the 8 answer frames.
    EXPECT_EQ(qztest::singleFrameCdms(c.chip()).size(), 31u + 8u + 1u + 14u);
    // Not acknowledged: 7 frames of 0x04, and still no error.
    c.slave(2).faults().noAcknowledge = true;
    c.clear();
    ASSERT_EQ(c.master.eSendCommand(0x04, 1), eBISS_OK);
    EXPECT_EQ(qztest::singleFrameCdms(c.chip()).size(), 31u + 8u + 7u);
}

}  // namespace
