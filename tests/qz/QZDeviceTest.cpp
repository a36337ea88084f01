// The device procedures through the QZ_* exports of the shipped library, with a QZ chip model
// behind the emulated masters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "qz/QZinterface.h"
#include "tests/qz/QzRig.h"

namespace {

using qztest::QzRig;

// Chip registers of the frame: 19 multi-turn, 20 single-turn code and modes, 21 flags.
constexpr uint8_t kMultiTurn12 = 0xC3;
constexpr uint8_t kBissCode4 = 0x44;  // 13 single-turn bits, BiSS mode

// Owns one open device handle and closes it at the end of the scope, also when selecting the
// interface failed, since the tests of refused masters still query it. Copying is barred because
// two objects would close the same handle. The conversion operator lets an object stand wherever a
// QZ_ function takes a handle.
class Handle {
public:
    explicit Handle(QzRig& rig) : handle(rig.open(&selected)) {}
    ~Handle() { QZ_Close(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator uint32_t() const { return handle; }

    int32_t selected = -1;  // before handle: the open writes it
    uint32_t handle;
};

// The five words are multi-turn position, single-turn position, two status flags and the extra
// byte. The array starts at zero, so words a failed call does not write read as 0.
std::array<uint32_t, 5> readSens(uint32_t handle, int32_t expected = QZ_RESULT_OK) {
    std::array<uint32_t, 5> v{};
    EXPECT_EQ(QZ_ReadSens(handle, v.data()), expected);
    return v;
}

uint32_t config(uint32_t handle, uint32_t index) {
    uint32_t v = 0;
    EXPECT_EQ(QZ_GetConfig(handle, index, &v), QZ_RESULT_OK);
    return v;
}

// Reads the device's copy in memory, not the chip. It works without an interface, and a change
// made in the chip shows here only after a read procedure has fetched it.
uint32_t imageRegister(uint32_t handle, uint32_t address) {
    uint32_t v = 0;
    EXPECT_EQ(QZ_GetRegister(handle, address, &v), QZ_RESULT_OK);
    return v;
}

// The master chips the device accepts or refuses, on the FTDI adapter.
TEST(QZDeviceSelection, MastersByVersion) {
    struct Case {
        uint8_t version;
        uint8_t revision;
        int32_t result;
    };
    // Two kinds of refusal are kept apart: 132, or 131 with revision 0, is a master that was found
    // but is unsupported, while 0 and 255 count as no master at all.
    const Case cases[] = {
        {131, 1, QZ_RESULT_OK}, {72, 3, QZ_RESULT_OK},  // bit 6: the family, revision taken as 1
        {132, 1, QZ_RESULT_MASTER_UNSUPPORTED}, {131, 0, QZ_RESULT_MASTER_UNSUPPORTED},
        {0, 1, QZ_RESULT_NOT_FOUND}, {255, 1, QZ_RESULT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        QzRig rig(4, c.version, c.revision);
        Handle h(rig);
        EXPECT_EQ(h.selected, c.result);
        // A refused master leaves no interface stored, yet the BiSS layer keeps it selected.
        EXPECT_EQ(QZ_ReadStatusRegister(h), c.result == QZ_RESULT_OK ? QZ_RESULT_OK : QZ_RESULT_NO_INTERFACE);
        uint32_t interface = 9;
        EXPECT_EQ(QZ_GetInterface(h, &interface), QZ_RESULT_OK);
        EXPECT_EQ(interface, 4u);
        // The version read from the master stays available as configuration value 3 even after a
        // refusal.
        EXPECT_EQ(config(h, 3), c.version);
    }
}

// A master whose register 0xE2 takes every value but 0x11 (the BiSS layer's own test, with
// the inverse of what 0xE2 holds, passes), on the parallel port.
class PortLosing0x11 : public lptemu::Kq3ChipPort {
public:
    using Kq3ChipPort::Kq3ChipPort;
    // Only the one write is dropped, so the register keeps its previous value and a later read
    // does not return 0x11; everything else reaches the chip as usual.
    void busWrite(uint8_t address, uint8_t value, lptemu::Nanoseconds t) override {
        if (address != 0xE2 || value != 0x11) {
            Kq3ChipPort::busWrite(address, value, t);
        }
    }
};

TEST(QZDeviceSelection, MasterRegisterE2NotKeeping0x11GivesTwelve) {
    QzRig rig(1);
    // The port works on the rig's own chip and must be attached before the handle opens the
    // interface. Being declared before the handle, it also outlives it, so closing still finds the
    // port in place.
    PortLosing0x11 port(rig.usb.chip);
    lptemu_attach(LPTEMU_BUS_A, &port);
    Handle h(rig);
    EXPECT_EQ(h.selected, QZ_RESULT_COMMUNICATION);
    EXPECT_EQ(QZ_Initialize(h), QZ_RESULT_NO_INTERFACE);
    // One that keeps nothing is refused by the BiSS layer already: not found.
    QzRig forgetting(4);
    forgetting.usb.chip.setForgetRegisterE2(true);
    Handle other(forgetting);
    EXPECT_EQ(other.selected, QZ_RESULT_NOT_FOUND);
}

TEST(QZDeviceSelection, InterfaceZeroDeselectsAndKeepsTheConnection) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    EXPECT_EQ(QZ_SetInterface(h, 0, ""), QZ_RESULT_OK);
    uint32_t interface = 9;
    EXPECT_EQ(QZ_GetInterface(h, &interface), QZ_RESULT_OK);
    // Interface 0 is a valid choice, not an error, and the handle stays usable: the next selection
    // works without another QZ_Open.
    EXPECT_EQ(interface, 0u);
    // Selecting again starts from a fresh master object.
    EXPECT_EQ(QZ_SetInterface(h, 4, ""), QZ_RESULT_OK);
    EXPECT_EQ(QZ_Initialize(h), QZ_RESULT_OK);
}

TEST(QZDeviceParams, VerifyModeZeroNeedsNoInterface) {
    uint32_t h = 0;
    ASSERT_EQ(QZ_Open(&h), QZ_RESULT_OK);
    EXPECT_EQ(config(h, 1), 1u);  // both drivers found by name
    EXPECT_EQ(config(h, 2), 1u);
    // Mode 0 changes only the image, here registers 4 to 6 with 0x12, 0x34 and 0x56. Any mode that
    // has to reach the chip fails without an interface, as the call with mode 1 shows.
    EXPECT_EQ(QZ_SetParam(h, 4, 0x123456, 0), QZ_RESULT_OK);
    EXPECT_EQ(imageRegister(h, 5), 0x34u);
    EXPECT_EQ(QZ_SetParam(h, 4, 1, 1), QZ_RESULT_NO_INTERFACE);
    // The range is checked in mode 0 too: parameter 13 has four bits, so 16 is one too many.
    EXPECT_EQ(QZ_SetParam(h, 13, 16, 0), QZ_RESULT_VALUE);
    EXPECT_EQ(QZ_Close(h), QZ_RESULT_OK);
}

TEST(QZDeviceParams, WritesGoToTheChipAndVerifyModeTwoReadsBack) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    EXPECT_EQ(QZ_SetParam(h, 4, 0x123456, 1), QZ_RESULT_OK);
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        EXPECT_EQ(chip.registerValue(4), 0x12);
        EXPECT_EQ(chip.registerValue(5), 0x34);
        EXPECT_EQ(chip.registerValue(6), 0x56);
        chip.setRegister(0x69, 0);
    });
    // Parameters 22 and 24 fold into image register 124, which is not written.
    EXPECT_EQ(QZ_SetParam(h, 22, 0xC5, 2), QZ_RESULT_OK);
    EXPECT_EQ(QZ_SetParam(h, 24, 3, 2), QZ_RESULT_OK);
    // The 5 comes from 0xC5 and the 3 from parameter 24, so the image entry becomes 0x28 | 0x03 =
    // 0x2B, while the chip's own register 124 still reads 0 below.
    EXPECT_EQ(imageRegister(h, 124), (5u << 3) | 3u);
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave& slave) {
        EXPECT_EQ(chip.registerValue(19), 0xC5);
        EXPECT_EQ(chip.registerValue(124), 0);
        slave.faults().misreadAddress = 2;
    });
    // The fault falsifies reads of address 2 only. Mode 2 reads back and sees the difference; mode
    // 1 sends the same value without reading and therefore succeeds.
    EXPECT_EQ(QZ_SetParam(h, 2, 0x40, 2), QZ_RESULT_VERIFY);
    EXPECT_EQ(QZ_SetParam(h, 2, 0x40, 1), QZ_RESULT_OK);
}

TEST(QZDeviceParams, WriteParamsReportsEveryRegisterAndTheDifferenceAtForty) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    for (uint32_t r = 0; r < 50; ++r) {
        // Mode 0 prepares the image alone, registers 0 to 49 with 1 to 50, so that everything the
        // chip holds later was brought there by QZ_WriteParams.
        ASSERT_EQ(QZ_SetRegister(h, r, r + 1, 0), QZ_RESULT_OK);
    }
    rig.withChip([](sim::qz::QzChip&, biss_sim::Slave& slave) { slave.faults().misreadAddress = 40; });
    std::array<uint32_t, 50> results{};
    // The filler 7 is neither of the result words 0 and 1, so an entry that was not written can be
    // recognised.
    results.fill(7);
    EXPECT_EQ(QZ_WriteParams(h, 1, results.data()), QZ_RESULT_VERIFY);
    for (uint32_t r = 0; r < 50; ++r) {
        // A difference at 40 does not end the run: registers 41 to 49 are still written, compared
        // and reported as 1, and only the overall result turns into the verify error.
        EXPECT_EQ(results[r], r == 40 ? 0u : 1u) << r;
    }
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        for (uint8_t r = 0; r < 50; ++r) {
            EXPECT_EQ(chip.registerValue(r), r + 1);
        }
    });
    // Without verifying nothing is read back and the words stay.
    results.fill(7);
    EXPECT_EQ(QZ_WriteParams(h, 0, results.data()), QZ_RESULT_OK);
    EXPECT_EQ(results[40], 7u);
}

TEST(QZDeviceParams, ReadParamsTakesRegistersEepromAndVersion) {
    QzRig rig;
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        for (uint8_t r = 0; r < 128; ++r) {
            // Each register gets a value of its own, up to 0xFF in register 127, so data stored
            // under a wrong address would not match.
            chip.setRegister(r, static_cast<uint8_t>(0x80 + r));
        }
        chip.setRegister(0x69, 0x21);
    });
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    EXPECT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    for (uint32_t r : {0u, 31u, 32u, 49u, 120u, 127u}) {
        EXPECT_EQ(imageRegister(h, r), 0x80 + r) << r;
    }
    // The chip holds 0xB2 in register 50, yet the image keeps 0: the register lies outside what
    // QZ_ReadParams fetches.
    EXPECT_EQ(imageRegister(h, 50), 0u);
    EXPECT_EQ(imageRegister(h, 105), 0x21u);
}

// A register of 120..127 the chip does not deliver keeps its image entry; the others and
// the result are as without it.
constexpr uint8_t kRefused = 123;

class QZDeviceUnreadable : public ::testing::TestWithParam<uint32_t> {};

TEST_P(QZDeviceUnreadable, ReadParamsKeepsTheImageOfAnUnreadRegister) {
    QzRig rig(GetParam());
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        for (uint8_t r = 120; r < 128; ++r) {
            chip.setRegister(r, static_cast<uint8_t>(0x80 + r));
        }
        chip.refuseReads(kRefused);
    });
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    for (uint32_t r = 120; r < 128; ++r) {
        // Presetting 0x11 in the image alone makes a skipped register visible; had register 123
        // been read, it would show 0xFB.
        ASSERT_EQ(QZ_SetRegister(h, r, 0x11, 0), QZ_RESULT_OK);
    }
    // The refusal reaches the host as a failed read.
    uint32_t count = 1;
    uint32_t word = 0;
    // The raw read makes sure that the refusal takes effect. Without it, the OK of QZ_ReadParams
    // below could simply mean that nothing was refused.
    EXPECT_EQ(QZ_ReadRegister(h, kRefused, &count, &word), QZ_RESULT_BISS);
    EXPECT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    for (uint32_t r = 120; r < 128; ++r) {
        EXPECT_EQ(imageRegister(h, r), r == kRefused ? 0x11u : 0x80 + r) << r;
    }
    // Once the refusal is lifted, the same call fills the entry, so a failed read leaves no
    // lasting block on the register.
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) { chip.refuseReads(std::nullopt); });
    EXPECT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    EXPECT_EQ(imageRegister(h, kRefused), 0x80u + kRefused);
}

// Repeats the test for interfaces 1, 3, 4 and 5; the generator makes the test names end in If1,
// If3, If4 and If5.
INSTANTIATE_TEST_SUITE_P(Interfaces, QZDeviceUnreadable, ::testing::Values(1u, 3u, 4u, 5u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "If" + std::to_string(i.param); });

TEST(QZDeviceRegisters, StatusErrorAndVersionLandInTheImage) {
    QzRig rig;
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        chip.setStatus(0x5A);
        chip.setErrorBits(0x81);
        chip.setVersion(0x33);
    });
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    EXPECT_EQ(QZ_ReadStatusRegister(h), QZ_RESULT_OK);
    EXPECT_EQ(QZ_ReadErrorRegister(h), QZ_RESULT_OK);
    EXPECT_EQ(QZ_ReadVersionRegister(h), QZ_RESULT_OK);
    EXPECT_EQ(imageRegister(h, 96), 0x5Au);
    EXPECT_EQ(imageRegister(h, 104), 0x81u);
    EXPECT_EQ(imageRegister(h, 105), 0x33u);
    uint32_t bit = 0;
    // QZ_GetParam takes the bit from the image, so the error register must have been read first.
    // 0x81 has bit 7 set, which gives 1.
    EXPECT_EQ(QZ_GetParam(h, 67, &bit), QZ_RESULT_OK);  // error register bit 7
    EXPECT_EQ(bit, 1u);
}

TEST(QZDeviceRegisters, EepromStoreTakesRegisters120To127) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    for (uint32_t r = 120; r < 128; ++r) {
        // The values 20 to 27 exist only in the image at this point, so the store procedure has to
        // send them to the chip before it can make them permanent.
        ASSERT_EQ(QZ_SetRegister(h, r, r - 100, 0), QZ_RESULT_OK);
    }
    EXPECT_EQ(QZ_WriteEeprom(h), QZ_RESULT_OK);
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        EXPECT_EQ(chip.stores(), 1u);
        // Overwriting register 121 after the store separates working from stored values: only a
        // restore from the stored copy brings back 21 after the power cycle.
        chip.setRegister(121, 0);
        chip.powerCycle();
        for (uint8_t r = 120; r < 128; ++r) {
            EXPECT_EQ(chip.registerValue(r), r - 100);
        }
    });
}

TEST(QZDeviceRegisters, BlockAccessAndVerifiedSingleRegisters) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    std::array<uint32_t, 4> out = {1, 2, 3, 4};
    uint32_t count = 4;
    EXPECT_EQ(QZ_WriteRegister(h, 60, &count, out.data()), QZ_RESULT_OK);
    std::array<uint32_t, 4> in{};
    count = 4;
    EXPECT_EQ(QZ_ReadRegister(h, 60, &count, in.data()), QZ_RESULT_OK);
    EXPECT_EQ(in, out);
    EXPECT_EQ(imageRegister(h, 60), 0u);  // raw access leaves the image
    // An empty block is refused as a bad value instead of succeeding without effect.
    count = 0;
    EXPECT_EQ(QZ_ReadRegister(h, 60, &count, in.data()), QZ_RESULT_VALUE);
    EXPECT_EQ(QZ_SetRegister(h, 70, 0x5A, 2), QZ_RESULT_OK);
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave& slave) {
        EXPECT_EQ(chip.registerValue(70), 0x5A);
        slave.faults().misreadAddress = 70;
    });
    EXPECT_EQ(QZ_SetRegister(h, 70, 0x5A, 2), QZ_RESULT_VERIFY);
}

// The register engine keeps 7 address bits: 128 and above would reach another register.
TEST(QZDeviceRegisters, AddressesAbove127GiveSixWithNothingSent) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    // Clears the log first so that accesses made while opening cannot hide whether the refused
    // calls sent anything.
    rig.withChip([](sim::qz::QzChip&, biss_sim::Slave& slave) { slave.clearAccessLog(); });
    std::array<uint32_t, 2> words = {0x11, 0x22};
    // Cut to seven bits these would become 0, 127 and 5, all existing registers, so a missing
    // range check would hit the wrong one without an error.
    for (const uint32_t address : {0x80u, 0xFFu, 0x185u}) {
        uint32_t count = 2;
        EXPECT_EQ(QZ_SetRegister(h, address, 0x33, 1), QZ_RESULT_ADDRESS);
        EXPECT_EQ(QZ_WriteRegister(h, address, &count, words.data()), QZ_RESULT_ADDRESS);
        EXPECT_EQ(QZ_ReadRegister(h, address, &count, words.data()), QZ_RESULT_ADDRESS);
        // A refused call leaves the caller's count as it was, so it cannot be taken for the number
        // of words moved.
        EXPECT_EQ(count, 2u);
    }
    EXPECT_EQ(words[0], 0x11u);
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave& slave) {
        EXPECT_TRUE(slave.accessLog().empty());
        EXPECT_EQ(chip.registerValue(0), 0);
    });
}

// A block may end at register 127 at most: one that runs past it would go on at register 0.
TEST(QZDeviceRegisters, BlocksPast127GiveSixWithNothingSent) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    std::array<uint32_t, 32> words{};
    for (uint32_t k = 0; k < words.size(); ++k) {
        words[k] = 0xA0 + k;
    }
    std::array<uint8_t, 128> before{};
    // The snapshot is the reference for both parts: refused blocks may change no register, and
    // accepted ones must not spill over into register 0.
    rig.withChip([&](sim::qz::QzChip& chip, biss_sim::Slave& slave) {
        for (uint32_t r = 0; r < before.size(); ++r) {
            before[r] = chip.registerValue(static_cast<uint8_t>(r));
        }
        slave.clearAccessLog();
    });
    struct Block {
        uint32_t first;
        uint32_t count;
    };
    // The first three start in range but end too far: 97 + 32 reaches 128, one past the end. The
    // last starts out of range, though cut to seven bits it would begin at 120.
    for (const Block b : {Block{120, 16}, Block{127, 2}, Block{97, 32}, Block{0x178, 9}}) {
        uint32_t count = b.count;
        EXPECT_EQ(QZ_WriteRegister(h, b.first, &count, words.data()), QZ_RESULT_ADDRESS) << b.first << "+" << b.count;
        EXPECT_EQ(count, b.count);
        std::array<uint32_t, 32> in{};
        EXPECT_EQ(QZ_ReadRegister(h, b.first, &count, in.data()), QZ_RESULT_ADDRESS) << b.first << "+" << b.count;
        EXPECT_EQ(in, (std::array<uint32_t, 32>{}));
    }
    rig.withChip([&](sim::qz::QzChip& chip, biss_sim::Slave& slave) {
        EXPECT_TRUE(slave.accessLog().empty());
        for (uint32_t r = 0; r < before.size(); ++r) {
            EXPECT_EQ(chip.registerValue(static_cast<uint8_t>(r)), before[r]) << r;
        }
    });

    // Blocks that end at 127 are moved whole (from 106 on: 96, 104 and 105 are the chip's own).
    for (const Block b : {Block{120, 8}, Block{127, 1}, Block{106, 22}}) {
        uint32_t count = b.count;
        ASSERT_EQ(QZ_WriteRegister(h, b.first, &count, words.data()), QZ_RESULT_OK) << b.first;
        std::array<uint32_t, 32> in{};
        ASSERT_EQ(QZ_ReadRegister(h, b.first, &count, in.data()), QZ_RESULT_OK) << b.first;
        EXPECT_EQ(count, b.count);
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + b.count, words.begin())) << b.first;
        rig.withChip([&](sim::qz::QzChip& chip, biss_sim::Slave&) {
            // The last word of each block belongs in register 127: 0xA7 for eight words, 0xA0 for
            // one and 0xB5 for 22.
            EXPECT_EQ(chip.registerValue(127), static_cast<uint8_t>(words[b.count - 1])) << b.first;
            EXPECT_EQ(chip.registerValue(0), before[0]);
        });
    }
    std::array<uint32_t, 32> in{};
    uint32_t count = 32;
    // 96 + 32 ends exactly at 127, the largest start for a block of 32. Its last word is the one
    // the 22-word block from 106 left in register 127.
    EXPECT_EQ(QZ_ReadRegister(h, 96, &count, in.data()), QZ_RESULT_OK);
    EXPECT_EQ(count, 32u);
    EXPECT_EQ(in[31], words[21]);
}

TEST(QZDeviceMasterConfig, ListingIsWritten) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    const std::string file = ::testing::TempDir() + "qz-master-config.txt";
    // The file name is fixed, so a listing from an earlier run must go first or it could satisfy
    // the line count.
    std::remove(file.c_str());
    EXPECT_EQ(QZ_SaveMasterConfig(h, file.c_str()), QZ_RESULT_OK);
    std::ifstream in(file);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
    }
    EXPECT_EQ(lines, 49);
    std::remove(file.c_str());
}

// Sensor frames through every interface of the older library.
class QZDeviceSensor : public ::testing::TestWithParam<uint32_t> {};

TEST_P(QZDeviceSensor, BissFrameGivesStatusBitsPositionsAndTheExtraByte) {
    QzRig rig(GetParam());
    // Multi-turn 0xABC in frame bits 26..15, single-turn 0x1234 in bits 14..2, bits 1..0 = 10.
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        chip.setRegister(19, kMultiTurn12);
        chip.setRegister(20, kBissCode4);
        chip.setRegister(0x67, 0x5C);
        // The chip model takes both positions as one number with the 13 single-turn bits lowest.
        // In the frame they move up by two to make room for the status bits, hence the shift by 15
        // in the check below.
        chip.setPosition(uint64_t{0xABC} << 13 | 0x1234);
        chip.setStatusBits(true, false);
        EXPECT_EQ(chip.frame().channel.data, uint64_t{0xABC} << 15 | uint64_t{0x1234} << 2 | 0x2);
    });
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    // Brings registers 19 and 20, which describe the frame, from the chip into the image before
    // the sensor data is read.
    ASSERT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    const std::array<uint32_t, 5> v = readSens(h);
    EXPECT_EQ(v, (std::array<uint32_t, 5>{0xABC, 0x1234, 1, 0, 0x5C}));
    EXPECT_EQ(config(h, 8), 12u);
    EXPECT_EQ(config(h, 9), 13u);
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        // The second frame swaps the two flags and changes both positions, so exchanged flags or
        // values kept from the first read would be noticed.
        chip.setPosition(uint64_t{0x123} << 13 | 0x0FED);
        chip.setStatusBits(false, true);
    });
    EXPECT_EQ(readSens(h), (std::array<uint32_t, 5>{0x123, 0x0FED, 0, 1, 0x5C}));
}

INSTANTIATE_TEST_SUITE_P(Interfaces, QZDeviceSensor, ::testing::Values(1u, 3u, 4u, 5u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return "If" + std::to_string(i.param); });

TEST(QZDeviceSensorFormats, SsiWidthsAndExtendedSsi) {
    QzRig rig;
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    // SSI, code 0 (9 bits) raised to 13, 12 multi-turn bits, alarm and parity bits.
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        chip.setRegister(20, 0x01);
        chip.setRegister(21, 0xC0);
        // 0x1ABC needs all 13 single-turn bits, so a decoder using the 9 bits of code 0 would cut
        // it and shift the multi-turn part.
        chip.setPosition(uint64_t{0x9A5} << 13 | 0x1ABC);
        chip.setStatusBits(true, false);
    });
    ASSERT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    EXPECT_EQ(readSens(h), (std::array<uint32_t, 5>{0x9A5, 0x1ABC, 1, 0, 0}));
    EXPECT_EQ(config(h, 9), 13u);
    EXPECT_EQ(config(h, 8), 12u);
    // Extended SSI: the extra byte and both flags from the frame.
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        chip.setRegister(19, 0xC1);
        chip.setRegister(20, 0x22);
        chip.setRegister(0x67, 0xA7);
        // 0x12345 needs 17 bits and 0x7FF fills 11, so the widths of the previous format would
        // split this frame wrongly. The parameters are read again below because the chip's
        // registers have changed since.
        chip.setPosition(uint64_t{0x12345} << 11 | 0x7FF);
        chip.setStatusBits(false, true);
    });
    ASSERT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    EXPECT_EQ(readSens(h), (std::array<uint32_t, 5>{0x12345, 0x7FF, 0, 1, 0xA7}));
}

TEST(QZDeviceSensorFormats, CodeSevenWithVersionBitZeroGives24SingleTurnBits) {
    QzRig rig;
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        // 0x74 holds 7 in bits 6 to 4, the field of parameter 24. Bit 0 of the version is set
        // here, not clear, and the position uses the full 24 bits with no multi-turn part.
        chip.setRegister(20, 0x74);
        chip.setVersion(0x01);
        chip.setPosition(0xABCDEF);
    });
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    ASSERT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    EXPECT_EQ(readSens(h)[1], 0xABCDEFu);
    EXPECT_EQ(config(h, 9), 24u);
    EXPECT_EQ(config(h, 8), 0u);
}

TEST(QZDeviceSensorFormats, SlaveIdNotZeroTakesNoStatusBits) {
    QzRig rig;
    rig.withChip([](sim::qz::QzChip& chip, biss_sim::Slave&) {
        chip.setRegister(19, kMultiTurn12);
        chip.setRegister(20, kBissCode4);
        chip.setRegister(0x67, 0x5C);
        chip.setPosition(uint64_t{0xABC} << 13 | 0x1234);
        chip.setStatusBits(true, true);
    });
    Handle h(rig);
    ASSERT_EQ(h.selected, QZ_RESULT_OK);
    ASSERT_EQ(QZ_ReadParams(h), QZ_RESULT_OK);
    // Configuration value 5 is the slave ID; any value but 0 drops the special treatment of the
    // two lowest bits.
    ASSERT_EQ(QZ_SetConfig(h, 5, 1), QZ_RESULT_OK);
    // The positions come from the lowest bits of the frame, the status bits among them.
    const uint64_t frame = uint64_t{0xABC} << 15 | uint64_t{0x1234} << 2 | 0x3;
    // With 12 and 13 bits taken from the bottom, the multi-turn word becomes 0xAF2 and the
    // single-turn word 0x08D3, the status bits being the lowest two of it. The flags and the extra
    // byte read 0.
    EXPECT_EQ(readSens(h), (std::array<uint32_t, 5>{static_cast<uint32_t>((frame >> 13) & 0xFFF),
                                                    static_cast<uint32_t>(frame & 0x1FFF), 0, 0, 0}));
}

TEST(QZDeviceSensorFormats, NoInterfaceGivesSixteen) {
    uint32_t h = 0;
    ASSERT_EQ(QZ_Open(&h), QZ_RESULT_OK);
    std::array<uint32_t, 5> v = {9, 9, 9, 9, 9};
    EXPECT_EQ(QZ_ReadSens(h, v.data()), QZ_RESULT_NO_INTERFACE);
    // The filler 9 remains, so a refused read does not clear the caller's buffer.
    EXPECT_EQ(v[0], 9u);
    // The four functions share one signature, which the deduced list type requires; a call with
    // further arguments has to be checked separately, like QZ_ReadSens above.
    for (auto call : {QZ_ReadParams, QZ_Initialize, QZ_WriteEeprom, QZ_ReadStatusRegister}) {
        EXPECT_EQ(call(h), QZ_RESULT_NO_INTERFACE);
    }
    EXPECT_EQ(QZ_Close(h), QZ_RESULT_OK);
}

}  // namespace
