// Auto detection of the slaves through the FTDI transport: the master chip model as a
// version with 8 slaves, slaves whose identification registers name devices of the fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qz/src/BissHandles.h"
#include "tests/qz/src/CommRig.h"
#include "tests/qz/src/ProfileReadSupport.h"
#include "tests/qz/src/SlaveIdentifiers.h"

namespace {

using qztest::CommRig;

constexpr uint8_t kEightSlaveVersion = 82;
// Version 72 knows its slave limit only at revision 3.
constexpr uint8_t kNoLimitVersion = 72;

using qz_test::fixture;

void setDeviceId(biss_sim::Slave& s, uint8_t device) { qztest::setSlaveIdentifiers(s, device); }

uint32_t active(CommRig& c, uint32_t slave, uint32_t item) {
    uint32_t v = 0;
    c.master.config().eGetSlaveValue(slave, item, &v, 0);
    return v;
}

std::string activeDevice(CommRig& c, uint32_t slave) {
    return c.master.slaveTexts().strGetSlaveLabel(slave, SlaveTextTables::kDevice, SlaveTextTables::kActiveTable);
}

std::vector<std::string> activeLabels(CommRig& c, uint32_t slave) {
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < active(c, slave, 3); ++i) {
        labels.push_back(c.master.contents().clGetScdContent(slave, i, 0).strLabel);
    }
    return labels;
}

struct Detection : ::testing::Test {
    explicit Detection(unsigned slaves = 4) : c(slaves, kEightSlaveVersion, 0) {}
    void open() {
        ASSERT_EQ(c.open(BissClass::kFtdi), eBISS_OK);
    }
    CommRig c;
};

TEST_F(Detection, ThreeSlavesAnswerAndTheFourthFailsInBothModes) {
    open();
    for (uint8_t s = 0; s < 3; ++s) {
        setDeviceId(c.slave(s), static_cast<uint8_t>(s + 1));
    }
    c.slave(3).faults().refuseRegisterAccess = true;
    c.clear();
    uint32_t count = 99;
    ASSERT_EQ(c.master.eAutoDetection(fixture("auto_idbiss.xml").c_str(), &count), eBISS_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(c.master.ulGetSlaveCount(), 3u);
    // Last detected first; every row with its CRC width added.
    EXPECT_EQ(activeDevice(c, 0), "Third");
    EXPECT_EQ(active(c, 0, 0), 14u + 6u);
    EXPECT_EQ(active(c, 0, 1), 0x43u);
    EXPECT_EQ(active(c, 0, 2), 1u);
    EXPECT_EQ(activeLabels(c, 0), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(c.master.contents().clGetScdContent(0, 0, 0).ulLength, 10u);
    EXPECT_EQ(c.master.contents().clGetScdContent(0, 0, 0).strUnit, "mm");
    EXPECT_EQ(activeDevice(c, 1), "Second");
    EXPECT_EQ(active(c, 1, 0), 12u + 4u);
    EXPECT_EQ(activeDevice(c, 2), "First");
    EXPECT_EQ(active(c, 2, 0), 10u + 6u);
    for (uint32_t row = 3; row < 8; ++row) {
        EXPECT_EQ(active(c, row, 0), 0u) << row;
    }
}

// Eight slaves configured: the mode-0 set-up clears the channels up to 0xCB only, so the
// channels of slaves 3..7 stay and the frames outlast the polls of the adapter's single-cycle
// read (13). The master's own engine is not bound to them.
TEST(DetectionModes, FirstReadFailingInModeZeroSwitchesTheRunToModeOne) {
    CommRig c(8, kEightSlaveVersion, 0);
    ASSERT_EQ(c.open(BissClass::kFtdi), eBISS_OK);
    setDeviceId(c.slave(1), 2);
    setDeviceId(c.slave(2), 3);
    c.slave(3).faults().refuseRegisterAccess = true;
    c.clear();
    uint32_t count = 99;
    ASSERT_EQ(c.master.eAutoDetection(fixture("auto_idbiss.xml").c_str(), &count), eBISS_OK);
    EXPECT_EQ(count, 3u);
    // The mode-0 set-up ran before the first register only.
    EXPECT_EQ(qztest::writesOf(0xC0, 0x7F), 1u);
    EXPECT_EQ(qztest::writesOf(0xED, 1), 1u);
    // Every identification byte of the three slaves, then the fourth's two tries in mode 1.
    EXPECT_EQ(c.chip().counters().engineCommands, 3u * 8u + 1u);
    EXPECT_EQ(c.slave(0).accessLog().size(), 8u);
    EXPECT_EQ(activeDevice(c, 0), "Third");
    EXPECT_EQ(activeDevice(c, 1), "Second");
    EXPECT_EQ(activeDevice(c, 2), "Unknown Device");
    EXPECT_EQ(active(c, 2, 0), 0u);
}

TEST_F(Detection, NoSlaveAnsweringGivesFourteen) {
    open();
    c.slave(0).faults().refuseRegisterAccess = true;
    uint32_t count = 99;
    EXPECT_EQ(c.master.eAutoDetection(fixture("auto_idbiss.xml").c_str(), &count), eBISS_REGISTER_ERROR);
    EXPECT_EQ(count, 99u);
}

// One slave, then one that refuses register access.
struct OneSlaveDetection : Detection {
    OneSlaveDetection() : Detection(2) { c.slave(1).faults().refuseRegisterAccess = true; }
};

TEST_F(OneSlaveDetection, ZeroContentLeadsTheNextRow) {
    open();
    setDeviceId(c.slave(0), 4);
    uint32_t count = 99;
    ASSERT_EQ(c.master.eAutoDetection(fixture("auto_idbiss.xml").c_str(), &count), eBISS_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(active(c, 0, 0), 16u + 4u + 6u);
    EXPECT_EQ(activeLabels(c, 0), (std::vector<std::string>{"Z", "P"}));
    EXPECT_TRUE(c.master.contents().clGetScdContent(0, 0, 0).bZero);
    EXPECT_EQ(c.master.contents().clGetScdContent(0, 0, 0).ulLength, 4u);
    EXPECT_EQ(active(c, 1, 0), 0u);
}

TEST_F(OneSlaveDetection, ProfileLayoutReadsRegistersFortyTwoAndFortyThreeOnly) {
    open();
    c.slave(0).setRegisterValue(0x42, 0x1A);
    c.slave(0).setRegisterValue(0x43, 0x2B);
    c.clear();
    uint32_t count = 0;
    ASSERT_EQ(c.master.eAutoDetection(fixture("typical_profile.xml").c_str(), &count), eBISS_OK);
    EXPECT_EQ(count, 1u);
    std::vector<uint8_t> read;
    for (const biss_sim::RegisterAccessRecord& a : c.slave(0).accessLog()) {
        EXPECT_EQ(a.kind, biss_sim::RegisterAccessRecord::Kind::read);
        read.push_back(a.address);
    }
    EXPECT_EQ(read, (std::vector<uint8_t>{0x42, 0x43}));
    EXPECT_EQ(active(c, 0, 0), 16u + 6u);
    EXPECT_EQ(activeLabels(c, 0), (std::vector<std::string>{"ST", "ERR", "WRN"}));
}

TEST_F(OneSlaveDetection, UnknownProfileShowsManufacturerZero) {
    open();
    c.slave(0).setRegisterValue(0x42, 0x12);
    c.slave(0).setRegisterValue(0x43, 0x34);
    uint32_t count = 0;
    ASSERT_EQ(c.master.eAutoDetection(fixture("noprofile_profile.xml").c_str(), &count), eBISS_OK);
    EXPECT_EQ(count, 1u);
    char maker[kSlaveTextBufferSize] = {};
    char device[kSlaveTextBufferSize] = {};
    char status[kSlaveTextBufferSize] = {};
    ASSERT_EQ(c.master.eGetSlaveLabel(0, maker, device, status), eBISS_OK);
    EXPECT_STREQ(status, "Unknown Manufacturer 0x0000!");
    EXPECT_EQ(active(c, 0, 0), 0u);
}

TEST_F(OneSlaveDetection, FileErrors) {
    open();
    uint32_t count = 5;
    EXPECT_EQ(c.master.eAutoDetection(fixture("absent_idbiss.xml").c_str(), &count), eBISS_FILE_OPEN_FAILED);
    EXPECT_EQ(c.master.eAutoDetection(fixture("plain.xml").c_str(), &count), eBISS_FILE_FORMAT);
    EXPECT_EQ(count, 5u);
}

// Version 72 below revision 3 is a master of no known slave limit: nothing is detected, and
// the run still prepares the master and starts the line.
TEST(DetectionMaster, MaximumSlaveCountZeroDetectsNothing) {
    for (const uint8_t revision : {0, 2}) {
        SCOPED_TRACE(int(revision));
        CommRig c(2, kNoLimitVersion, revision);
        ASSERT_EQ(c.rig.select(c.master, BissClass::kFtdi), eBISS_OK);
        uint32_t maxSlaves = 99;
        uint32_t maxRegisters = 0;
        c.master.vGetMasterInfo(&maxSlaves, &maxRegisters, nullptr, nullptr);
        ASSERT_EQ(maxSlaves, 0u);
        EXPECT_EQ(maxRegisters, 64u);
        setDeviceId(c.slave(0), 1);
        c.master.vSetSlaveCount(2);
        c.clear();
        uint32_t count = 99;
        ASSERT_EQ(c.master.eAutoDetection(fixture("auto_idbiss.xml").c_str(), &count), eBISS_OK);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(c.master.ulGetSlaveCount(), 0u);
        EXPECT_TRUE(c.slave(0).accessLog().empty());
        for (uint32_t row = 0; row < 8; ++row) {
            EXPECT_EQ(active(c, row, 0), 0u) << row;
        }
        // The configuration reached the chip, mode bytes included.
        EXPECT_EQ(c.chip().peek(0xEC), 1);
        EXPECT_EQ(c.chip().peek(0xED), 0x55);
        EXPECT_EQ(qztest::writesOf(0xF4, 0x80), 0u);
        EXPECT_GT(qztest::framesOf(c.chip(), sim::kq3::FrameKind::Single), 0u);
        EXPECT_EQ(c.chip().misuseCount(), 0u);
    }
}

TEST(DetectionMaster, PreparationFailureReturnsItsCodeBeforeAnySlaveIsRead) {
    CommRig c(2, kEightSlaveVersion, 0);
    ASSERT_EQ(c.open(BissClass::kFtdi), eBISS_OK);
    setDeviceId(c.slave(0), 1);
    ftemu_unplug_after(0, 0);
    uint32_t count = 99;
    EXPECT_EQ(c.master.eAutoDetection(fixture("auto_idbiss.xml").c_str(), &count), eBISS_FTDI_FAILED);
    ftemu_replug(0);
    EXPECT_EQ(count, 99u);
    EXPECT_TRUE(c.slave(0).accessLog().empty());
}

// The handle function on a master of its own over the same emulated adapter.
TEST(DetectionHandle, DetectsAndWritesTheMasterOnRequest) {
    CommRig c(2, kEightSlaveVersion, 0);
    setDeviceId(c.slave(0), 1);
    c.slave(1).faults().refuseRegisterAccess = true;
    uint32_t h = 0;
    ASSERT_EQ(BISSM_Open(&h), eBISS_OK);
    ASSERT_EQ(BISSM_SetInterface(h, BissClass::kFtdi, ""), eBISS_OK);
    uint32_t count = 0;
    EXPECT_EQ(BISSM_AutoDetection(h, fixture("auto_idbiss.xml").c_str(), &count, 1), eBISS_OK);
    EXPECT_EQ(count, 1u);
    uint32_t length = 0;
    EXPECT_EQ(BISSM_GetFrameParam(h, 0, 0, &length), eBISS_OK);
    EXPECT_EQ(length, 10u + 6u);
    EXPECT_EQ(BISSM_AutoDetection(h, fixture("plain.xml").c_str(), &count, 1), eBISS_FILE_FORMAT);
    EXPECT_EQ(BISSM_Close(h), eBISS_OK);
}

}  // namespace
