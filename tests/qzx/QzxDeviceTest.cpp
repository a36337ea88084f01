// The QZX device object end to end: through the BISS_* functions, both emulated adapters in
// one program and QZX chip models on their slave lines.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "qzx/QZX.h"
#include "sim/kq3/Kq3SpiFrameDecoder.h"
#include "sim/qzx/QzxChip.h"
#include "tests/biss/connection/EmulatedAdapters.h"
#include "tests/qzx/QzxDeviceRig.h"

namespace {

using connection_test::kq3uInterface;
using connection_test::kq4uInterface;
using sim::qzx::QzxChip;

using qzx_test::Device;

TEST(QzxBissErrors, EveryStatusHasItsCode) {
    constexpr int expected[24] = {0, 13, 2, 3, 4, 13, 13, 13, 8, 13, 13, 13, 12, 13, 23, 13, 13, 13, 13, 13, 22, 27, 24, 25};
    for (int status = 0; status < 24; ++status) {
        EXPECT_EQ(QZXClass::eConvertBissError(status), expected[status]) << status;
    }
    for (const int status : {24, 0xFFFF, -1}) {
        EXPECT_EQ(QZXClass::eConvertBissError(status), 13) << status;
    }
}

TEST(QzxPresence, DriverLibrariesAreLoadedAndKept) {
    // The emulated FTDI driver lies on the library path; no parallel-port driver does.
    {
        Device device;
        EXPECT_EQ(device.cfgValue(0), 1u);
        EXPECT_EQ(device.cfgValue(1), 0u);
        EXPECT_TRUE(device.bCheckUSB());
        EXPECT_FALSE(device.bCheckLPT());
        EXPECT_FALSE(device.bCheckDLL("libno-such-driver.so"));
        EXPECT_FALSE(device.bCheckDLL(nullptr));
    }
    void* held = dlopen("libftd2xx.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(held, nullptr);
    if (held != nullptr) {
        dlclose(held);
    }
}

TEST(QzxGeometry, NoConnectionNeededForTheFrameSums) {
    Device d;
    ASSERT_EQ(d.eOpen(), 0);
    ASSERT_EQ(d.eSetRegister(105, 0x4C, 0), 0);

    // SSI frame (p31) with 16 multiturn bits.
    for (const auto& [p, v] : {std::pair<uint32_t, uint32_t>{23, 1}, {28, 2}, {31, 1}, {30, 2}}) {
        ASSERT_EQ(d.eSetParam(p, v, 0), 0) << p;
    }
    ASSERT_TRUE(d.bSetSensDatLen());
    EXPECT_EQ(d.cfgValue(7), 16u);
    EXPECT_EQ(d.cfgValue(8), 11u);
    EXPECT_EQ(d.ulSensDatLen, 27u);

    // The plain BiSS frame takes its multiturn count from p33 alone: 12 with it.
    ASSERT_EQ(d.eSetParam(31, 0, 0), 0);
    ASSERT_EQ(d.eSetParam(33, 1, 0), 0);
    ASSERT_TRUE(d.bSetSensDatLen());
    EXPECT_EQ(d.cfgValue(7), 12u);
    ASSERT_EQ(d.eSetParam(31, 1, 0), 0);

    // Parameter 28 has two bits: a code past the multiturn table cannot be set.
    EXPECT_EQ(d.eSetParam(28, 4, 0), 7);

    // Plain BiSS frame, p30 = 2, no multiturn by p33, no extra bits: 13 bits and CRC-6.
    for (const auto& [p, v] : {std::pair<uint32_t, uint32_t>{28, 2}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}}) {
        ASSERT_EQ(d.eSetParam(p, v, 0), 0) << "plain " << p;
    }
    ASSERT_EQ(d.eSetCfgValue(5, 9), 0);  // the master is to be written again
    EXPECT_EQ(d.ulConfigBiss(2, 30), 0u);
    EXPECT_EQ(d.cfgValue(7), 0u);
    EXPECT_EQ(d.cfgValue(8), 13u);
    EXPECT_EQ(d.ulSensDatLen, 13u);
    EXPECT_EQ(d.frameParam(0, eBISS_FRAME_TOTAL_LENGTH), 19u);
    EXPECT_EQ(d.frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL), 0x43u);
    EXPECT_EQ(d.frameParam(0, eBISS_FRAME_CRC_INVERTED), 1u);
    // Without an interface the mode is not remembered.
    EXPECT_EQ(d.internalValue(0), 0u);
}

TEST(QzxGeometry, OtherSlavesFramesGoToTheirChannelFromTheFarEnd) {
    Device d;
    ASSERT_EQ(d.eOpen(), 0);
    d.ulSlaveCnt = 3;
    ASSERT_EQ(d.eSetCfgValue(4, 0), 0);
    // Slave 1: 16 multiturn bits, CRC-16, field 2; slave 2: no multiturn, CRC-6, field 5.
    d.ucaSlaveReg19[1] = 64 | 2;
    d.ucaSlaveReg20[1] = 2 << 3;
    d.ucaSlaveReg28[1] = 0x04;
    d.ucaSlaveReg19[2] = 0;
    d.ucaSlaveReg20[2] = 5 << 3;
    d.ucaSlaveReg28[2] = 0;
    d.vSetBissFrame();
    EXPECT_EQ(d.frameParam(1, eBISS_FRAME_CRC_POLYNOMIAL), 0x190D9u);
    EXPECT_EQ(d.frameParam(1, eBISS_FRAME_TOTAL_LENGTH), 17u + (2 + 15) + 17u);
    EXPECT_EQ(d.frameParam(0, eBISS_FRAME_CRC_POLYNOMIAL), 0x43u);
    EXPECT_EQ(d.frameParam(0, eBISS_FRAME_TOTAL_LENGTH), 7u + (5 + 9) + 1u);
    EXPECT_EQ(d.frameParam(0, eBISS_FRAME_CRC_INVERTED), 1u);
    EXPECT_EQ(d.frameParam(2, eBISS_FRAME_TOTAL_LENGTH), 0u);
}

TEST(QzxImage, ParameterAndRegisterRulesWithoutHardware) {
    Device d;
    ASSERT_EQ(d.eOpen(), 0);
    uint32_t value = 0xDEAD;
    EXPECT_EQ(d.eGetParam(3, &value), 21);
    EXPECT_EQ(value, 0u);
    value = 0xDEAD;
    EXPECT_EQ(d.eGetRegister(3, &value), 21);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(d.eSetParam(3, 1, 0), 21);
    EXPECT_EQ(d.eSetRegister(3, 1, 0), 21);
    EXPECT_EQ(d.eReadStatus(), 21);

    ASSERT_EQ(d.eSetParam(108, 0x4C, 0), 0);
    EXPECT_EQ(d.eGetParam(124, &value), 5);
    EXPECT_EQ(d.eSetParam(68, 64, 0), 7);
    // With parameter 65 the CRC start value may be larger.
    ASSERT_EQ(d.eSetParam(65, 1, 0), 0);
    EXPECT_EQ(d.eSetParam(68, 64, 0), 0);
    ASSERT_EQ(d.eGetParam(68, &value), 0);
    EXPECT_EQ(value, 64u);
    ASSERT_EQ(d.eSetParam(65, 0, 0), 0);
    // Past the image: refused with the data model's code, nothing stored.
    EXPECT_EQ(d.eSetRegister(2048, 1, 0), 6);
    EXPECT_EQ(d.eSetRegister(2047, 0x5A, 0), 0);
    EXPECT_EQ(d.ram(2047), 0x5Au);
    EXPECT_EQ(d.eSetCfgValue(10, 2), 7);
    EXPECT_EQ(d.eSetCfgValue(10, 3), 0);
    EXPECT_EQ(d.cfgValue(10), 3u);

    // Nothing selected: every chip access gives 16.
    uint32_t count = 1;
    uint32_t data[4] = {};
    EXPECT_EQ(d.eSetParam(3, 1, 1), 16);
    EXPECT_EQ(d.eReadParams(), 16);
    EXPECT_EQ(d.eWriteRegister(0, data, &count, 0), 16);
    EXPECT_EQ(d.eReadRegister(0, data, &count), 16);
    EXPECT_EQ(d.eWriteEeprom(), 16);
    EXPECT_EQ(d.eWriteCommand(2), 16);
    EXPECT_EQ(d.eInitialize(), 16);
    EXPECT_EQ(d.eReadVersion(), 16);
    EXPECT_EQ(d.eSaveMasterConfig("x"), 16);
    uint32_t first = 7;
    uint32_t second = 7;
    EXPECT_EQ(d.eSwitchToBiss(1, &first, &second), 16);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 0u);
    char text[100] = {};
    EXPECT_EQ(d.eGetInterfaceInfo(1, text), 4);
}

// ---- end to end over both adapters ----

using QzxDeviceTest = qzx_test::QzxDeviceRig;

struct IdentificationCase {
    uint8_t version;
    uint8_t revision;
    int code;
    uint32_t cfg3;  // configuration value 3 afterwards
};

TEST_P(QzxDeviceTest, MasterIdentification) {
    constexpr IdentificationCase cases[] = {
        {131, 0, 15, 0}, {131, 1, 0, 1}, {0x47, 0, 0, 1}, {132, 0, 0, 0},
        {0, 0, 3, 0},    {255, 2, 3, 1}, {130, 1, 15, 1},
    };
    for (const IdentificationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.version} << "/" << int{c.revision});
        setIdentification(c.version, c.revision);
        openDevice();
        EXPECT_EQ(device->eSetInterface(GetParam(), ""), c.code);
        EXPECT_EQ(device->cfgValue(2), c.version);
        EXPECT_EQ(device->cfgValue(3), c.cfg3);
        EXPECT_EQ(device->eInterface, c.code == 0 ? GetParam() : 0u);
        // A refused master stays selected in the BiSS layer.
        EXPECT_EQ(device->biSSInterface(), GetParam());
        device.reset();
    }
}

TEST_P(QzxDeviceTest, MasterRegisterThatForgetsGivesTwelve) {
    forgetRegisterE2();
    openDevice();
    EXPECT_EQ(device->eSetInterface(GetParam(), ""), 12);
    EXPECT_EQ(device->eInterface, 0u);
    EXPECT_EQ(device->biSSInterface(), GetParam());
}

TEST_P(QzxDeviceTest, FailedReselectionKeepsTheInterfaceOfTheObject) {
    openDevice();
    select();
    if (GetParam() == kq3uInterface) {
        chip.setForgetRegisterE2(true);
    } else {
        kq4u->withChip([](sim::kq4u::Kq4Chip& c) { c.setForgetRegisterE2(true); });
    }
    EXPECT_EQ(device->eSetInterface(GetParam(), ""), 12);
    EXPECT_EQ(device->eInterface, GetParam());
    EXPECT_EQ(device->biSSInterface(), GetParam());
}

TEST_P(QzxDeviceTest, TypesTheLayerDoesNotServeGiveFour) {
    openDevice();
    for (const uint32_t type : {1u, 2u, 3u}) {
        EXPECT_EQ(device->eSetInterface(type, ""), 4) << type;
        EXPECT_EQ(device->eInterface, 0u);
    }
    select();
    EXPECT_EQ(device->eSetInterface(0, ""), 0);
    EXPECT_EQ(device->biSSInterface(), 0u);
    EXPECT_EQ(device->eInterface, 0u);
}

TEST_P(QzxDeviceTest, TheSameModeTwiceWritesNothing) {
    openDevice();
    select();
    // The selection's configuration ran before the interface counted; this one writes.
    EXPECT_EQ(device->ulConfigBiss(2, 30), 0u);
    countSelection();
    const size_t before = traffic();
    EXPECT_EQ(device->ulConfigBiss(2, 30), 0u);
    EXPECT_EQ(traffic(), before);
    EXPECT_EQ(device->ulConfigBiss(0, 30), 0u);
    EXPECT_GT(traffic(), before);
    const size_t afterMode0 = traffic();
    EXPECT_EQ(device->ulConfigBiss(0, 30), 0u);
    EXPECT_EQ(traffic(), afterMode0);
}

struct ModeFrames {
    uint32_t mode;
    std::array<uint32_t, 6> lengthAndPolynomial;  // slaves 0, 1, 2: length, polynomial
};

TEST_P(QzxDeviceTest, FrameParametersOfTheRegisterModes) {
    openDevice();
    select();
    constexpr ModeFrames cases[] = {
        {0, {64, 0, 64, 0, 0, 0}},
        {4, {64, 0, 64, 0, 64, 0}},
        {1, {1, 0, 1, 0, 1, 0}},
        {3, {1, 0, 0, 0, 0, 0}},
    };
    for (const ModeFrames& c : cases) {
        SCOPED_TRACE(c.mode);
        // Slaves 1 and 2 start from the sensor frame, which leaves them 0.
        device->eSetCfgValue(5, 9);
        ASSERT_EQ(device->ulConfigBiss(2, 30), 0u);
        ASSERT_EQ(device->ulConfigBiss(c.mode, 3500), 0u);
        for (uint32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(device->frameParam(s, eBISS_FRAME_TOTAL_LENGTH), c.lengthAndPolynomial[2 * s]) << s;
            EXPECT_EQ(device->frameParam(s, eBISS_FRAME_CRC_POLYNOMIAL), c.lengthAndPolynomial[2 * s + 1]) << s;
        }
        EXPECT_EQ(device->internalValue(0), c.mode);
        countSelection();  // each sensor configuration writes 229 again
    }
    EXPECT_EQ(comParam(device->ulBissHandle, eBISS_PROTOCOL), 2u);
    EXPECT_EQ(comParam(device->ulBissHandle, eBISS_REDUCED_FRAMES), 1u);
    EXPECT_EQ(comParam(device->ulBissHandle, eBISS_SSI_WRITE_TIMEOUT), 3500u);
}

TEST_P(QzxDeviceTest, SensorConfigurationWritesTheMasterInOrder) {
    openDevice();
    select();
    const size_t before = masterWrites().size();
    device->eSetCfgValue(5, 9);
    ASSERT_EQ(device->ulConfigBiss(2, 30), 0u);
    countSelection();
    // The sequence comes first; the driver's own writes of the master parameters follow.
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {
        {224, 0}, {225, 0}, {226, 0}, {227, 0}, {226, 0}, {229, 0xC0}, {233, 0}, {239, 0}, {245, 0}};
    EXPECT_EQ(masterWritesFrom(before, expected.size()), expected);
}

TEST_P(QzxDeviceTest, OldKq3MasterRunsTheChannelLoop) {
    if (GetParam() != kq3uInterface) {
        GTEST_SKIP() << "version 131 is a KQ3";
    }
    chip.setIdentification(131, 1);
    openDevice();
    select();
    EXPECT_EQ(device->cfgValue(3), 1u);
    const size_t before = masterWrites().size();
    device->eSetCfgValue(5, 9);
    ASSERT_EQ(device->ulConfigBiss(2, 30), 0u);
    countSelection();
    // The control registers of channels 0 to 2 keep 0x80 on this master: each of them gets
    // its RAM cleared twice, then is switched off again. Channels 3 to 7 do not exist here,
    // the 0x80 falls into reserved bits. No 239 and 245 without bit 0x40.
    constexpr uint8_t channels = 3;
    expectedReservedWrites += 8 - channels;
    std::vector<std::pair<uint8_t, uint8_t>> expected = {{224, 0}, {225, 0}, {226, 0}, {227, 0},
                                                         {226, 0}, {229, 0xC0}, {233, 0}};
    for (uint8_t j = 0; j < 8; ++j) {
        const auto control = static_cast<uint8_t>(192 + 4 * j);
        expected.emplace_back(control, 0x80);
        if (j >= channels) {
            continue;
        }
        expected.emplace_back(244, 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (const uint8_t base : {static_cast<uint8_t>(8 * j), static_cast<uint8_t>(64 + 8 * j)}) {
                for (uint8_t k = 0; k < 8; ++k) {
                    expected.emplace_back(static_cast<uint8_t>(base + k), 0);
                }
            }
            expected.emplace_back(244, 0x20);
        }
        expected.emplace_back(244, 0);
        expected.emplace_back(control, 0);
    }
    EXPECT_EQ(masterWritesFrom(before, expected.size()), expected);
}

TEST_P(QzxDeviceTest, SwitchToBissOnAChipAlreadyInBiss) {
    openAndReadChip();
    uint32_t first = 7;
    uint32_t second = 7;
    EXPECT_EQ(device->eSwitchToBiss(1, &first, &second), 0);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 0u);
}

TEST_P(QzxDeviceTest, SwitchFromSsiByTheReducedFrameWrite) {
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) {
        q.setStartMode(QzxChip::StartMode::ssi);
        q.setRegister(109, 0x06 | 0x30);
        q.setRegister(48, 1);
    });
    uint32_t first = 7;
    uint32_t second = 7;
    EXPECT_EQ(device->eSwitchToBiss(1, &first, &second), 0);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u);
    // The SSI write did it: register accesses stay in mode 0, not single-bit frames.
    EXPECT_EQ(device->internalValue(3), 0u);
    withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
        EXPECT_TRUE(q.answersControl());
        ASSERT_FALSE(s.accessLog().empty());
        const auto& last = s.accessLog().back();
        EXPECT_EQ(last.kind, biss_sim::RegisterAccessRecord::Kind::write);
        EXPECT_EQ(last.address, 20u);
        EXPECT_EQ(last.value, (0x36 & 0xF9) | 4);
    });
}

TEST_P(QzxDeviceTest, ConfigurationWriteToAnSsiChipGivesElevenAndLeavesItInSsi) {
    openAndReadChip();
    ASSERT_EQ(device->eSetParam(31, 0, 0), 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) {
        q.setStartMode(QzxChip::StartMode::ssi);
        q.setRegister(48, 1);
    });
    std::array<uint32_t, QZXClass::kWriteParamsResults> results{};
    results.fill(0xDEAD);
    EXPECT_EQ(device->eWriteParams(1, results.data()), 11);
    countSelection();
    for (uint32_t k = 0; k < results.size(); ++k) {
        EXPECT_EQ(results[k], 0u) << k;
    }
    uint32_t p31 = 7;
    ASSERT_EQ(device->eGetParam(31, &p31), 0);
    EXPECT_EQ(p31, 0u);
    withQzx(0, [&](QzxChip& q, biss_sim::Slave&) {
        EXPECT_FALSE(q.answersControl());
        EXPECT_EQ(q.registerValue(3), device->ram(3));
    });
}

TEST_P(QzxDeviceTest, SwitchThatTheChipRefusesGivesTwenty) {
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) {
        q.setStartMode(QzxChip::StartMode::ssi);
        q.setStatus(0x40);
        q.setRegister(48, 0);
    });
    uint32_t first = 7;
    uint32_t second = 7;
    EXPECT_EQ(device->eSwitchToBiss(1, &first, &second), 20);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(device->cfgValue(11), 1u);
}

TEST_P(QzxDeviceTest, StoredInterfaceRegisterUnreadableGivesEighteen) {
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) {
        q.setStartMode(QzxChip::StartMode::ssi);
        q.setRegister(109, 255);
        q.setRegister(48, 1);
    });
    uint32_t first = 7;
    uint32_t second = 7;
    EXPECT_EQ(device->eSwitchToBiss(1, &first, &second), 18);
}

TEST_P(QzxDeviceTest, ImageOnlyParametersTouchNoHardware) {
    openAndReadChip();
    const size_t before = traffic();
    ASSERT_EQ(device->eSetParam(23, 1, 0), 0);
    ASSERT_EQ(device->eSetParam(28, 2, 0), 0);
    ASSERT_EQ(device->eSetParam(30, 5, 0), 0);
    EXPECT_EQ(device->ram(125), 0x65u);
    EXPECT_EQ(traffic(), before);
}

TEST_P(QzxDeviceTest, BusyBitThatNeverClearsGivesThirteenAfterFiftyReads) {
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
        q.setBusyReads(QzxChip::busyForever);
        s.clearAccessLog();
    });
    platform::RecordedSleeps sleeps;
    EXPECT_EQ(device->eWriteCommand(2), 13);
    EXPECT_EQ(reads96(0), 50u);
    EXPECT_EQ(sleeps.count(QZXClass::kCommandPauseMs), 1u);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { EXPECT_EQ(q.commands(), (std::vector<uint8_t>{2})); });
}

TEST_P(QzxDeviceTest, CommandWaitsUntilTheChipIsReady) {
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
        q.setBusyReads(3);
        s.clearAccessLog();
    });
    platform::RecordedSleeps sleeps;
    EXPECT_EQ(device->eWriteCommand(5), 0);
    EXPECT_EQ(reads96(0), 4u);
}

TEST_P(QzxDeviceTest, VerifyOnABitThatDoesNotHoldGivesEleven) {
    openAndReadChip();
    // Register 104 is read-only in the chip.
    EXPECT_EQ(device->eSetRegister(104, 0x01, 2), 11);
    EXPECT_EQ(device->eSetParam(100, 1, 2), 11);
    EXPECT_EQ(device->eSetRegister(7, 0x5A, 2), 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { EXPECT_EQ(q.registerValue(7), 0x5A); });
}

TEST_P(QzxDeviceTest, EepromStoreWritesTheStoredRegistersAfterTheCommand) {
    openAndReadChip();
    ASSERT_EQ(device->eSetRegister(66, 0x62, 0), 0);
    ASSERT_EQ(device->eSetRegister(121, 0x33, 0), 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setBusyReads(2); });
    EXPECT_EQ(device->eWriteEeprom(), 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) {
        EXPECT_EQ(q.eeprom().stores, 1u);
        EXPECT_EQ(q.eeprom().registers[66], 0x62);
        EXPECT_EQ(q.eeprom().registers[121], 0x33);
        EXPECT_EQ(q.commands(), (std::vector<uint8_t>{1}));
    });
}

TEST_P(QzxDeviceTest, EepromRefusedWhileTheChipReportsAnError) {
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setErrorBits(0x08); });
    ASSERT_EQ(device->eReadError(), 0);
    EXPECT_EQ(device->cfgValue(11), 1u);
    // Parameter 104 is that error bit.
    uint32_t p104 = 0;
    ASSERT_EQ(device->eGetParam(104, &p104), 0);
    ASSERT_EQ(p104, 1u);
    withQzx(0, [](QzxChip&, biss_sim::Slave& s) { s.clearAccessLog(); });
    EXPECT_EQ(device->eWriteEeprom(), 23);
    withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
        EXPECT_TRUE(q.commands().empty());
        EXPECT_TRUE(s.accessLog().empty());
        EXPECT_EQ(q.eeprom().stores, 0u);
    });
}

TEST_P(QzxDeviceTest, ConfigurationReadAndWriteBack) {
    openAndReadChip();
    EXPECT_EQ(device->ulSlaveCnt, 1u);
    std::array<uint32_t, QZXClass::kWriteParamsResults> results{};
    results.fill(0xDEAD);
    ASSERT_EQ(device->eSetParam(3, 1, 0), 0);
    const int code = device->eWriteParams(2, results.data());
    countSelection();
    EXPECT_EQ(code, 0);
    for (uint32_t k = 31; k <= 45; ++k) {
        EXPECT_EQ(results[k], 0u) << k;
    }
    EXPECT_EQ(results[0], 1u);
    // Version 0x4C: registers 0 to 59 written and compared, the rest of the room left 0.
    EXPECT_EQ(results[59], 1u);
    EXPECT_EQ(results[60], 0u);
    withQzx(0, [&](QzxChip& q, biss_sim::Slave&) {
        for (uint32_t r = 0; r < 50; ++r) {
            EXPECT_EQ(q.registerValue(static_cast<uint8_t>(r)), device->ram(r)) << r;
        }
    });
}

TEST_P(QzxDeviceTest, BadInputIsRefusedAndSendsNothing) {
    openAndReadChip();
    uint32_t data[4] = {1, 2, 3, 4};
    uint32_t count = 0;
    const size_t before = traffic();
    EXPECT_EQ(device->eWriteRegister(0, data, &count, 0), 7);
    EXPECT_EQ(device->eReadRegister(0, data, &count), 7);
    EXPECT_EQ(traffic(), before);

    // A slave number the BiSS layer refuses: its converted code, nothing sent, the chip
    // untouched. (The master is set for register access first, so that it has nothing to write.)
    ASSERT_EQ(device->ulConfigBiss(0, 30), 0u);
    ASSERT_EQ(device->eSetCfgValue(4, 8), 0);
    count = 1;
    const size_t beforeRefused = traffic();
    const int refused = device->eWriteRegister(7, data, &count, 0);
    EXPECT_EQ(traffic(), beforeRefused);
    uint32_t direct = 1;
    EXPECT_EQ(refused, QZXClass::eConvertBissError(BISS_WriteSlaveRegister(device->ulBissHandle, 0, 8, 7, &direct, data)));
    EXPECT_NE(refused, 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
        EXPECT_NE(q.registerValue(7), 1);
        (void)s;
    });
    ASSERT_EQ(device->eSetCfgValue(4, 0), 0);

    char text[100] = {};
    if (GetParam() == kq3uInterface) {
        EXPECT_EQ(device->eGetInterfaceInfo(3, text), 4);
    } else {
        EXPECT_EQ(device->eGetInterfaceInfo(3, text), 5);
        EXPECT_EQ(device->eGetInterfaceInfo(0, text), 0);
        EXPECT_EQ(std::string(text), "KQ4U0001");
    }
}

TEST_P(QzxDeviceTest, ConfigurationReadOfAChipTakenForSsiGivesSeventeen) {
    openAndReadChip();
    uint32_t data = 0x4C;
    uint32_t count = 1;
    // A write in SSI mode leaves the chip addressed over SSI.
    device->eWriteRegister(7, &data, &count, 1);
    EXPECT_EQ(device->internalValue(2), 1u);
    EXPECT_EQ(device->eReadParams(), 17);
}

TEST_P(QzxDeviceTest, RawBlockReadAndWrite) {
    openAndReadChip();
    uint32_t data[3] = {0x11, 0x22, 0x33};
    uint32_t count = 3;
    ASSERT_EQ(device->eWriteRegister(4, data, &count, 0), 0);
    EXPECT_EQ(count, 3u);
    uint32_t back[3] = {};
    count = 3;
    ASSERT_EQ(device->eReadRegister(4, back, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 3), std::vector<uint32_t>(data, data + 3));
}

TEST_P(QzxDeviceTest, SsiChipsWaitHalfASecondAfterAFrame) {
    openAndReadChip();
    ASSERT_EQ(device->eSetParam(31, 0, 0), 0);
    withQzx(0, [](QzxChip&, biss_sim::Slave& s) { s.clearAccessLog(); });
    platform::RecordedSleeps sleeps;
    EXPECT_EQ(device->eTestDataBus(), 0);
    EXPECT_EQ(sleeps.count(QZXClass::kSettlePauseMs), 1u);
    EXPECT_EQ(reads96(0), 0u);
}

// The pauses as they really are, once.
TEST_P(QzxDeviceTest, CommandPausesTwoHundredMillisecondsForReal) {
    openAndReadChip();
    const uint64_t before = platform::clockMilliseconds();
    EXPECT_EQ(device->eWriteCommand(3), 0);
    EXPECT_GE(platform::clockMilliseconds() - before, uint64_t{QZXClass::kCommandPauseMs});
}

TEST_P(QzxDeviceTest, UnplugDuringTheConfigurationWriteThenPluggedAgain) {
    openAndReadChip();
    std::array<uint32_t, QZXClass::kWriteParamsResults> results{};
    int code = 0;
    if (GetParam() == kq3uInterface) {
        ftemu_unplug_after(connection_test::ftdiAdapter, 40);
        code = device->eWriteParams(0, results.data());
        EXPECT_EQ(code, 8);
        ftemu_replug(connection_test::ftdiAdapter);
        countSelection();  // the object still has the KQ3U, so the reselection configures it
    } else {
        withQzx(0, [](QzxChip&, biss_sim::Slave& s) { s.clearAccessLog(); });
        // Cut once the chip has taken the first byte of the configuration block.
        kq4u->unplugWhen([](const biss_sim::SlaveChain& c) {
            const auto& log = c.slave(0).accessLog();
            return std::any_of(log.begin(), log.end(), [](const biss_sim::RegisterAccessRecord& r) {
                return r.kind == biss_sim::RegisterAccessRecord::Kind::write && r.address == 0;
            });
        });
        code = device->eWriteParams(0, results.data());
        // The adapter is gone when the driver waits for the reply to its next request: a
        // transfer error of the USB transport, BiSS status 8 for the register write, QZX 8.
        EXPECT_EQ(code, 8);
        ASSERT_EQ(device->eSetInterface(0, ""), 0);
        replaceKq4u({});
    }
    ASSERT_EQ(device->eSetInterface(GetParam(), ""), 0);
    EXPECT_EQ(device->eReadVersion(), 0);
    // A cut during the switch check leaves the chip taken for SSI; a register read is BiSS again.
    uint32_t block[4] = {};
    uint32_t count = 4;
    EXPECT_EQ(device->eReadRegister(0, block, &count), 0);
    EXPECT_EQ(device->eReadParams(), 0);
}

TEST_P(QzxDeviceTest, ForwardersReachTheBissLayer) {
    openAndReadChip();
    EXPECT_EQ(device->eInitialize(), 0);

    // The pins as they are, set again unchanged (the SPI pins among them); the KQ4U has
    // none and reports 0 for both.
    uint32_t outputs = 0xDEAD;
    uint32_t levels = 0xDEAD;
    ASSERT_EQ(device->eGetKQ3UPins(&outputs, &levels), 0);
    if (GetParam() == kq3uInterface) {
        EXPECT_NE(outputs, 0u);
    } else {
        EXPECT_EQ(outputs, 0u);
        EXPECT_EQ(levels, 0u);
    }
    ASSERT_EQ(device->eSetKQ3UPins(outputs, levels), 0);
    uint32_t outputsAgain = 0xDEAD;
    uint32_t levelsAgain = 0xDEAD;
    ASSERT_EQ(device->eGetKQ3UPins(&outputsAgain, &levelsAgain), 0);
    EXPECT_EQ(outputsAgain, outputs);
    EXPECT_EQ(levelsAgain, levels);

    // The listing follows the sensor configuration, which the call writes again.
    const std::string file = testing::TempDir() + "qzx_master_" + std::to_string(GetParam()) + ".txt";
    std::remove(file.c_str());
    ASSERT_EQ(device->eSaveMasterConfig(file.c_str()), 0);
    countSelection();
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 49u);
    std::remove(file.c_str());
}

// The masters report a chip that refuses or does not answer differently: the KQ3U a refusal
// as a register error (23) and silence as a failed communication (13), the KQ4U the other way
// round; the device object passes the converted status on. The KQ3 driver runs the control
// frames itself: the missing R/W echo is an access failure (BiSS 14), and a silent chip's
// frames never end, so its wait gives up (BiSS 15). The KQ4's engine leaves only status bits,
// and its driver takes a register error on clean frames for a failed register communication
// (BiSS 24) and one with a frame error, as a silent chip leaves it, for a failed access (14).
struct ChipFaultCodes {
    int refused;
    int silent;
};
constexpr ChipFaultCodes kq3uFaultCodes{23, 13};
constexpr ChipFaultCodes kq4uFaultCodes{13, 23};

TEST_P(QzxDeviceTest, ChipFaultsGiveTheConvertedStatus) {
    const ChipFaultCodes& codes = GetParam() == kq3uInterface ? kq3uFaultCodes : kq4uFaultCodes;
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRefusal(true); });
    uint32_t value = 0;
    uint32_t count = 1;
    EXPECT_EQ(device->eReadRegister(7, &value, &count), codes.refused);
    // The busy wait gives up: after 50 refused attempts, or at once on another failure.
    EXPECT_EQ(device->eTestDataBus(), 13);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRefusal(false); });
    EXPECT_EQ(device->eTestDataBus(), 0);

    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setNoAnswer(true); });
    EXPECT_EQ(device->eReadVersion(), codes.silent);
    EXPECT_EQ(device->eReadParams(), codes.silent);
    EXPECT_EQ(device->ulSlaveCnt, 0u);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setNoAnswer(false); });
    EXPECT_EQ(device->eInitialize(), 0);
    EXPECT_EQ(device->eReadVersion(), 0);
}

// A register write the chip refuses is a failure, even though the sensor configuration that
// follows it succeeds; the next write works again.
TEST_P(QzxDeviceTest, RefusedRegisterWriteIsNotReportedAsSuccess) {
    const ChipFaultCodes& codes = GetParam() == kq3uInterface ? kq3uFaultCodes : kq4uFaultCodes;
    openAndReadChip();
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRefusal(true); });
    for (const uint32_t verify : {1u, 2u}) {
        EXPECT_EQ(device->eSetRegister(7, 0x5A, verify), codes.refused) << verify;
        countSelection();  // the failed write is followed by the sensor configuration
    }
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) {
        q.setRefusal(false);
        EXPECT_NE(q.registerValue(7), 0x5A);
    });
    EXPECT_EQ(device->eSetRegister(7, 0x5A, 2), 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { EXPECT_EQ(q.registerValue(7), 0x5A); });
}

// A chip taken for SSI gets the configuration with parameter 31 set only for the transfer: a
// failed transfer leaves the image's parameter 31 at 0 as well.
TEST_P(QzxDeviceTest, FailedConfigurationWriteLeavesParameter31AsItWas) {
    openAndReadChip();
    ASSERT_EQ(device->eSetParam(31, 0, 0), 0);
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRefusal(true); });
    std::array<uint32_t, QZXClass::kWriteParamsResults> results{};
    for (const uint32_t verify : {0u, 1u}) {
        EXPECT_NE(device->eWriteParams(verify, results.data()), 0) << verify;
        uint32_t p31 = 7;
        ASSERT_EQ(device->eGetParam(31, &p31), 0);
        EXPECT_EQ(p31, 0u) << verify;
    }
}

// Register slave i sends data channel N - 1 - i: with ids from the far end the chip that
// answers slave 0's register accesses is the one at the far end.
TEST_P(QzxDeviceTest, TwoSlavesNumberedFromTheFarEnd) {
    attachChips(2, biss_sim::SlaveIds::fromFarEnd);
    withQzx(1, [](QzxChip& q, biss_sim::Slave& s) {
        EXPECT_EQ(s.id(), 0u);
        q.setRegister(7, 0xA1);
    });
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setRegister(7, 0xB2); });
    // Positions told apart by the chip that answers as slave 0 (far end) and as slave 1.
    constexpr uint64_t farPosition = 0x1AA;
    constexpr uint64_t nearPosition = 0x015;
    withQzx(1, [](QzxChip& q, biss_sim::Slave&) { q.setPosition(farPosition); });
    withQzx(0, [](QzxChip& q, biss_sim::Slave&) { q.setPosition(nearPosition); });
    openAndReadChip();
    EXPECT_EQ(device->ulSlaveCnt, 2u);
    EXPECT_EQ(device->ram(7), 0xA1u);
    uint32_t value = 0;
    uint32_t count = 1;
    ASSERT_EQ(device->eSetCfgValue(4, 1), 0);
    ASSERT_EQ(device->eReadRegister(7, &value, &count), 0);
    EXPECT_EQ(value, 0xB2u);

    // Both chips as they start: 9 Gray-coded single-turn bits, bits A and B (sent inverted,
    // so 1 for a clear bit) and CRC-6.
    const uint32_t h = device->ulBissHandle;
    for (uint32_t n = 0; n < 2; ++n) {
        ASSERT_EQ(BISS_SetFrameParam(h, n, eBISS_FRAME_CRC_POLYNOMIAL, 0x43), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, n, eBISS_FRAME_CRC_INVERTED, 1), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, n, eBISS_FRAME_TOTAL_LENGTH, 11 + 6), 0);
    }
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    auto word = [](uint64_t position) { return static_cast<uint32_t>(((position ^ (position >> 1)) << 2) | 3u); };
    uint32_t high[QZXClass::kMaxSlaves + 1] = {};
    uint32_t low[QZXClass::kMaxSlaves + 1] = {};
    uint32_t crc = 0;
    uint32_t done = 0;
    ASSERT_EQ(BISS_ReadSCD(h, high, low, &crc, 0, &done), 0);
    // Register slave i sends data channel N - 1 - i.
    EXPECT_EQ(low[2 - 1 - 0], word(farPosition));
    EXPECT_EQ(low[2 - 1 - 1], word(nearPosition));
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, QzxDeviceTest, ::testing::Values(kq3uInterface, kq4uInterface),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == kq3uInterface ? std::string("Kq3u") : std::string("Kq4u");
                         });

}  // namespace
