// EDS functions of the QZX device object: the profile bytes and the derived EDS parameters
// in the connection's EDS image, the copies between the chip image and that EDS image, and
// the slave's EDS banks through both emulated adapters.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "qzx/QZX.h"
#include "tests/platform/TempFolder.h"
#include "tests/qzx/QzxDeviceRig.h"

namespace {

using qzx_test::Device;
using qzx_test::kq3uInterface;
using qzx_test::kq4uInterface;
using qzx_test::QzxChip;
using Params = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kBank = 64;
constexpr uint32_t kUntouched = 0xEE;

// A device with its BiSS connection but no interface, the chip data taken as read.
class EdsImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(d.eOpen(), 0);
        ASSERT_EQ(d.eSetRegister(105, 0x4C, 0), 0);
    }

    void set(const Params& params) {
        for (const auto& [p, v] : params) {
            ASSERT_EQ(d.eSetParam(p, v, 0), 0) << p;
        }
    }
    uint32_t eds(uint32_t id) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(d.eGetEdsParam(id, &value), 0) << id;
        return value;
    }
    uint32_t edsRegister(uint32_t address) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(BISS_GetEdsRegister(d.ulBissHandle, address, &value), 0) << address;
        return value;
    }
    // The EDS image filled with a pattern that never reads 0xEE.
    void fillEdsImage() {
        for (uint32_t a = 0; a < 2 * kBank; ++a) {
            BISS_SetEdsRegister(d.ulBissHandle, a, (a * 7 + 3) & 0xFF);
        }
    }
    void fillImageBanks(uint32_t first, uint32_t count, uint32_t value) {
        for (uint32_t e = first * kBank; e < (first + count) * kBank; ++e) {
            ASSERT_EQ(d.eSetRegister(e, value, 0), 0);
        }
    }
    bool bankUntouched(uint32_t bank) {
        for (uint32_t i = 0; i < kBank; ++i) {
            if (d.ram(bank * kBank + i) != kUntouched) {
                return false;
            }
        }
        return true;
    }

    Device d;
};

struct ProfileCase {
    const char* name;
    uint32_t selection;
    Params params;
    uint32_t hi;
    uint32_t lo;
    uint32_t id;
};

TEST_F(EdsImage, ProfileBytesAndIdentifier) {
    const ProfileCase cases[] = {
        // p65 and len 45 (st 21 + 24): 0x63 and the length.
        {"selection 3 p65", 3, {{65, 1}, {30, 12}}, 99, 45, 0x632D},
        {"selection 3 plain", 3, {{30, 2}}, 98, 13, 0x620D},
        {"selection 3 p68 only", 3, {{68, 5}}, 99, 17, 0x6311},
        // mt 12, st 12, len 26: hi 1 + 40, lo 128 + res 13.
        {"selection 1 len 26", 1, {{23, 1}, {28, 3}, {30, 3}}, 41, 141, 0x298D},
        {"selection 1 len 14", 1, {{30, 3}}, 44, 13, 0x2C0D},
        {"selection 1 len 38", 1, {{23, 1}, {28, 0}, {30, 3}}, 39, 13, 0x270D},
        // res 12 (p20 1) + 8 by interpolation 12 on a version with bit 0 clear.
        {"selection 1 len 50", 1, {{23, 1}, {28, 0}, {30, 15}, {20, 1}, {11, 12}}, 35, 20, 0x2314},
        {"selection 1 other len", 1, {{30, 4}}, 0, 0, 0},
        {"selection 1 p65", 1, {{65, 1}, {30, 3}}, 0, 0, 0},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        set({{20, 0}, {11, 0}, {23, 0}, {28, 0}, {30, 0}, {65, 0}, {68, 0}});
        set(c.params);
        ASSERT_EQ(d.eSetCfgValue(10, c.selection), 0);
        EXPECT_EQ(d.ram(66), c.hi);
        EXPECT_EQ(d.ram(67), c.lo);
        EXPECT_EQ(eds(69), c.id);
    }
}

TEST_F(EdsImage, InterpolationWithTheVersionBit) {
    // r 13 gives res + 10 on a version with bit 0 set, res + 9 without.
    set({{30, 3}, {11, 13}});
    ASSERT_EQ(d.eSetCfgValue(10, 1), 0);
    EXPECT_EQ(d.ram(67), 13u + 9);
    ASSERT_EQ(d.eSetRegister(105, 0x4D, 0), 0);
    ASSERT_EQ(d.eUpdateBissProfile(), 0);
    EXPECT_EQ(d.ram(67), 13u + 10);
}

TEST_F(EdsImage, BpBankFollowsTheSelection) {
    ASSERT_EQ(d.eSetRegister(65, 5, 0), 0);
    // Selection 0 (never set): the BP bank is cleared.
    ASSERT_EQ(d.eSetEdsParam(18, 7), 0);
    ASSERT_EQ(d.eUpdateBissProfile(), 0);
    EXPECT_EQ(eds(18), 0u);
    ASSERT_EQ(d.eSetCfgValue(10, 3), 0);
    EXPECT_EQ(eds(18), 3u);
    for (const auto& [before, after] : {std::pair<uint32_t, uint32_t>{7, 7}, {255, 3}, {5, 3}, {0, 3}}) {
        ASSERT_EQ(d.eSetEdsParam(18, before), 0);
        ASSERT_EQ(d.eUpdateBissProfile(), 0);
        EXPECT_EQ(eds(18), after) << before;
    }
}

TEST_F(EdsImage, ProfileBytesStayWithoutChipData) {
    ASSERT_EQ(d.eSetRegister(66, 0x2A, 0), 0);
    ASSERT_EQ(d.eSetRegister(105, 0, 0), 21);
    ASSERT_EQ(d.eSetCfgValue(10, 3), 0);
    EXPECT_EQ(d.ram(66), 0x2Au);
    // Every parameter reads 0: st 9, len 11.
    EXPECT_EQ(eds(69), 0x620Bu);
}

TEST_F(EdsImage, DerivedParametersOfAChipWithAllParametersZero) {
    ASSERT_EQ(d.eUpdateEds(), 0);
    constexpr std::pair<uint32_t, uint32_t> expected[] = {{19, 11}, {23, 0x21}, {1, 2},    {77, 9},  {79, 0},
                                                          {82, 8192}, {83, 1}, {84, 0x21}, {85, 0}, {75, 0},
                                                          {81, 1}};
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(eds(id), value) << id;
    }
}

TEST_F(EdsImage, DerivedParametersOfALongFrame) {
    ASSERT_EQ(d.eSetRegister(105, 0x4D, 0), 0);
    set({{65, 1}, {68, 0x123}, {20, 1}, {30, 6}, {23, 1}, {28, 1}, {11, 13}});
    ASSERT_EQ(d.eSetCfgValue(10, 3), 0);
    ASSERT_EQ(d.eUpdateEds(), 0);
    // st 15, mt 20, len 15 + 20 + 24 + 6.
    constexpr std::pair<uint32_t, uint32_t> expected[] = {
        {19, 65}, {23, 0},           {1, 2},      {77, 12},     {79, 3},     {82, 4096},
        {83, 1024}, {84, 0xC86C},    {85, 0x123}, {75, 20},     {81, 1u << 20}, {69, 0x6341},
    };
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(eds(id), value) << id;
    }
    // Interpolation counts 9 to 11 and 14 are 8; 15 is 2^15.
    for (const auto& [r, count] : {std::pair<uint32_t, uint32_t>{9, 8}, {11, 8}, {14, 8}, {15, 32768}, {8, 256}}) {
        set({{11, r}});
        ASSERT_EQ(d.eUpdateEds(), 0);
        EXPECT_EQ(eds(83), count) << r;
    }
}

TEST_F(EdsImage, ProfileSelectionFromTheImage) {
    for (const auto& [hi, selection] :
         {std::pair<uint32_t, uint32_t>{0x62, 3}, {0x6F, 3}, {0x29, 1}, {0x40, 0}, {0x00, 0}, {0xA2, 0}}) {
        ASSERT_EQ(d.eSetRegister(66, hi, 0), 0);
        ASSERT_EQ(d.eSetRegister(67, 0x77, 0), 0);
        ASSERT_EQ(d.eUpdateEDS_BP(), 0);
        EXPECT_EQ(d.cfgValue(10), selection) << hi;
        // Stored as it is: the profile bytes are not computed again.
        EXPECT_EQ(d.ram(66), hi);
        EXPECT_EQ(d.ram(67), 0x77u);
    }
}

struct SyncCase {
    uint32_t edsLength;
    uint32_t bpLength;
    int code;
    uint32_t commonBanks;
    uint32_t bpBanks;
};

TEST_F(EdsImage, EdsImageIntoTheChipImageByItsLengths) {
    constexpr SyncCase cases[] = {
        {2, 1, 0, 1, 1},  {4, 1, 0, 3, 1},  {3, 2, 0, 1, 2}, {1, 1, 24, 1, 1}, {5, 2, 24, 2, 2},
        {5, 4, 24, 1, 3}, {0, 0, 24, 1, 0}, {3, 5, 24, 1, 3}, {9, 0, 24, 4, 0},
    };
    constexpr uint32_t start = 2;
    constexpr uint32_t bp = 8;
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "EDS length " << c.edsLength << ", BP length " << c.bpLength);
        fillEdsImage();
        ASSERT_EQ(d.eSetEdsParam(1, c.edsLength), 0);
        ASSERT_EQ(d.eSetEdsParam(68, c.bpLength), 0);
        ASSERT_EQ(d.eSetEdsParam(18, bp), 0);
        fillImageBanks(start, 5, kUntouched);
        fillImageBanks(bp, 5, kUntouched);
        ASSERT_EQ(d.eSetRegister(65, start, 0), 0);
        EXPECT_EQ(d.eSyncQzxEds(), c.code);
        for (uint32_t j = 0; j < 5; ++j) {
            EXPECT_EQ(bankUntouched(start + j), j >= c.commonBanks) << "common bank " << j;
            EXPECT_EQ(bankUntouched(bp + j), j >= c.bpBanks) << "BP bank " << j;
        }
        // The first common bank is EDS addresses 0..63; the first BP bank follows the common ones.
        EXPECT_EQ(d.ram(start * kBank + 5), (5u * 7 + 3));
        EXPECT_EQ(d.ram(start * kBank), edsRegister(0));
        if (c.bpBanks > 0 && c.commonBanks == 1) {
            EXPECT_EQ(d.ram(bp * kBank + 5), ((64u + 5) * 7 + 3) & 0xFF);
        }
    }
}

TEST_F(EdsImage, NoChipEdsCopiesNothing) {
    for (const uint32_t start : {0u, 255u}) {
        fillEdsImage();
        ASSERT_EQ(d.eSetEdsParam(1, 1), 0);  // 24 with a chip EDS
        ASSERT_EQ(d.eSetEdsParam(68, 1), 0);
        ASSERT_EQ(d.eSetEdsParam(18, 3), 0);
        // Bank 1 holds the fixed registers; the others are free to watch.
        fillImageBanks(0, 1, kUntouched);
        fillImageBanks(2, 4, kUntouched);
        ASSERT_EQ(d.eSetRegister(65, start, 0), 0);
        EXPECT_EQ(d.eSyncQzxEds(), 0);
        for (const uint32_t bank : {0u, 2u, 3u, 4u, 5u}) {
            EXPECT_TRUE(bankUntouched(bank)) << bank;
        }
        const uint32_t before = edsRegister(7);
        EXPECT_EQ(d.eSyncBissEds(), 0);
        EXPECT_EQ(edsRegister(7), before);
        uint32_t startBank = 0xDEAD;
        ASSERT_EQ(BISS_GetComParam(d.ulBissHandle, eBISS_EDS_START_BANK, &startBank), 0);
        EXPECT_EQ(startBank, start);
    }
}

struct BissSyncCase {
    uint32_t bpLength;  // in the chip's BP bank
    int code;
};

TEST_F(EdsImage, ChipImageIntoTheEdsImage) {
    constexpr uint32_t start = 2;
    constexpr uint32_t bp = 5;
    // A BP length of 0 copies the one bank, it does not go on for ever.
    constexpr BissSyncCase cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 24}, {0, 0}};
    for (const BissSyncCase& c : cases) {
        SCOPED_TRACE(c.bpLength);
        for (uint32_t i = 0; i < kBank; ++i) {
            ASSERT_EQ(d.eSetRegister(start * kBank + i, 0x40 + i, 0), 0);
            ASSERT_EQ(d.eSetRegister(bp * kBank + i, 0x90 + i, 0), 0);
        }
        ASSERT_EQ(d.eSetRegister(start * kBank + 20, bp, 0), 0);  // the common part names the BP bank
        ASSERT_EQ(d.eSetRegister(bp * kBank + 1, c.bpLength, 0), 0);
        ASSERT_EQ(d.eSetEdsParam(18, 9), 0);
        ASSERT_EQ(d.eSetRegister(65, start, 0), 0);
        ASSERT_EQ(BISS_SetComParam(d.ulBissHandle, eBISS_EDS_START_BANK, 0), 0);
        EXPECT_EQ(d.eSyncBissEds(), c.code);
        EXPECT_EQ(edsRegister(0), 0x40u);
        EXPECT_EQ(edsRegister(62), 0x40u + 62);
        EXPECT_EQ(eds(18), bp);
        EXPECT_EQ(edsRegister(64), 0x90u);
        EXPECT_EQ(edsRegister(64 + 62), 0x90u + 62);
        EXPECT_EQ(eds(68), c.bpLength);
        uint32_t startBank = 0;
        ASSERT_EQ(BISS_GetComParam(d.ulBissHandle, eBISS_EDS_START_BANK, &startBank), 0);
        EXPECT_EQ(startBank, start);
    }
}

// The sequences of the parameter file exports: save after the EDS image went into the chip
// image, load and then the other way when the file holds a chip EDS.
TEST_F(EdsImage, SaveAndLoadOfTheParameterFileWithTheEds) {
    qzx_test::TempFolder folder;
    const std::string file = folder.file("params.hex");
    fillEdsImage();
    ASSERT_EQ(d.eSetEdsParam(1, 1), 0);
    ASSERT_EQ(d.eSetEdsParam(68, 1), 0);
    ASSERT_EQ(d.eSetEdsParam(18, 3), 0);
    ASSERT_EQ(d.eSetRegister(65, 2, 0), 0);
    const int synced = d.eSyncQzxEds();
    EXPECT_EQ(synced, 24);
    ASSERT_EQ(d.eSaveParam(file.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(d.ram(3 * kBank + 5), ((64u + 5) * 7 + 3) & 0xFF);

    const auto load = [&](Device& into) {
        const QZX_ErrorEnum loaded = into.eLoadParam(file.c_str());
        uint32_t start = 0;
        into.eGetRamValue(65, &start);
        if (loaded == eQZX_OK && start != 0 && start != 255) {
            into.eSyncBissEds();
            into.eUpdateEDS_BP();
        }
        return loaded;
    };
    {
        Device other;
        ASSERT_EQ(other.eOpen(), 0);
        ASSERT_EQ(load(other), 0);
        uint32_t value = 0;
        ASSERT_EQ(BISS_GetEdsRegister(other.ulBissHandle, 5, &value), 0);
        EXPECT_EQ(value, 5u * 7 + 3);
        ASSERT_EQ(BISS_GetEdsRegister(other.ulBissHandle, 64 + 5, &value), 0);
        EXPECT_EQ(value, ((64u + 5) * 7 + 3) & 0xFF);
    }
    // A file without a chip EDS leaves the EDS image as it was.
    ASSERT_EQ(d.eSetRegister(65, 0, 0), 0);
    ASSERT_EQ(d.eSaveParam(file.c_str()), 0);
    Device other;
    ASSERT_EQ(other.eOpen(), 0);
    for (uint32_t a = 0; a < 2 * kBank; ++a) {
        BISS_SetEdsRegister(other.ulBissHandle, a, 0x11);
    }
    ASSERT_EQ(load(other), 0);
    for (const uint32_t a : {0u, 5u, 20u, 64u, 69u, 126u}) {
        uint32_t value = 0;
        ASSERT_EQ(BISS_GetEdsRegister(other.ulBissHandle, a, &value), 0);
        EXPECT_EQ(value, 0x11u) << a;
    }
}

// ---- the slave's EDS through both adapters ----

class QzxEdsTest : public qzx_test::QzxDeviceRig {
protected:
    void TearDown() override {
        expectedReservedWrites = chip.counters().reservedBitWrites;
        QzxDeviceRig::TearDown();
    }

    // An EDS in chip banks 2 (common) and 3 (BP), each part with its checksum.
    void putEdsIntoTheChip() {
        withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
            q.setRegister(65, 2);
            std::array<uint8_t, 64> common{};
            std::array<uint8_t, 64> bp{};
            for (uint8_t i = 0; i < 63; ++i) {
                common[i] = static_cast<uint8_t>(0x10 + i);
                bp[i] = static_cast<uint8_t>(0x80 + i);
            }
            common[1] = 2;   // EDS length
            common[20] = 3;  // BP bank
            bp[1] = 1;       // BP length
            for (auto* part : {&common, &bp}) {
                uint8_t sum = 0;
                for (uint8_t i = 0; i < 63; ++i) {
                    sum = static_cast<uint8_t>(sum + (*part)[i]);
                }
                (*part)[63] = sum;
            }
            for (uint8_t i = 0; i < 64; ++i) {
                s.setBankRegister(2, i, common[i]);
                s.setBankRegister(3, i, bp[i]);
            }
            s.clearAccessLog();
        });
    }

    uint32_t edsRegister(uint32_t address) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(BISS_GetEdsRegister(device->ulBissHandle, address, &value), 0);
        return value;
    }
};

TEST_P(QzxEdsTest, ReadTheSlavesEds) {
    openAndReadChip();
    putEdsIntoTheChip();
    ASSERT_EQ(device->eReadEdsParams(), 0);
    EXPECT_EQ(edsRegister(0), 0x10u);
    EXPECT_EQ(edsRegister(20), 3u);
    EXPECT_EQ(edsRegister(62), 0x10u + 62);
    EXPECT_EQ(edsRegister(64), 0x80u);
    EXPECT_EQ(edsRegister(64 + 62), 0x80u + 62);
    // The chip is left on its configuration bank.
    withQzx(0, [](QzxChip& q, biss_sim::Slave& s) {
        EXPECT_EQ(q.registerValue(64), 0);
        EXPECT_EQ(s.selectedBank(), 0);
    });
}

TEST_P(QzxEdsTest, WriteTheSlavesEdsWithTheDerivedParameters) {
    openAndReadChip();
    putEdsIntoTheChip();
    ASSERT_EQ(device->eReadEdsParams(), 0);
    ASSERT_EQ(device->eSetCfgValue(10, 3), 0);
    ASSERT_EQ(device->eSetRegister(65, 2, 0), 0);
    uint32_t p31 = 0;
    ASSERT_EQ(device->eGetParam(31, &p31), 0);
    ASSERT_EQ(p31, 1u);
    ASSERT_EQ(device->eWriteEdsParams(), 0);
    withQzx(0, [](QzxChip&, biss_sim::Slave& s) {
        // EDS 19 (common 21) := 11 and the BP identifier 0x620B (BP 2, 3) of the chip's parameters.
        EXPECT_EQ(s.bankRegister(2, 1), 2);
        EXPECT_EQ(s.bankRegister(2, 21), 11);
        EXPECT_EQ(s.bankRegister(3, 2), 0x62);
        EXPECT_EQ(s.bankRegister(3, 3), 0x0B);
        EXPECT_EQ(s.selectedBank(), 0);
        // A BiSS chip's interface register is not written.
        for (const auto& r : s.accessLog()) {
            EXPECT_FALSE(r.kind == biss_sim::RegisterAccessRecord::Kind::write && r.bank == 0 && r.address == 20);
        }
    });
}

TEST_P(QzxEdsTest, SsiChipGetsItsInterfaceBitForTheTransfer) {
    openAndReadChip();
    putEdsIntoTheChip();
    ASSERT_EQ(device->eReadEdsParams(), 0);
    ASSERT_EQ(device->eSetCfgValue(10, 3), 0);
    ASSERT_EQ(device->eSetRegister(65, 2, 0), 0);
    // The image takes the chip for SSI; the chip answers register writes all the same.
    ASSERT_EQ(device->eSetParam(31, 0, 0), 0);
    ASSERT_EQ(device->eSetParam(30, 5, 0), 0);
    const uint32_t own = device->ram(20);
    ASSERT_EQ(own & 0x04, 0u);
    withQzx(0, [](QzxChip&, biss_sim::Slave& s) { s.clearAccessLog(); });
    ASSERT_EQ(device->eWriteEdsParams(), 0);
    withQzx(0, [&](QzxChip& q, biss_sim::Slave& s) {
        std::vector<uint32_t> writes20;
        size_t firstBankWrite = 0;
        size_t lastWrite20 = 0;
        for (size_t k = 0; k < s.accessLog().size(); ++k) {
            const auto& r = s.accessLog()[k];
            if (r.kind != biss_sim::RegisterAccessRecord::Kind::write) {
                continue;
            }
            if (r.bank == 0 && r.address == 20) {
                writes20.push_back(r.value);
                lastWrite20 = k;
            } else if (r.bank == 3 && firstBankWrite == 0) {
                firstBankWrite = k;
            }
        }
        EXPECT_EQ(writes20, (std::vector<uint32_t>{(own & 0xF9) + 4, own}));
        EXPECT_GT(firstBankWrite, 0u);
        EXPECT_GT(lastWrite20, firstBankWrite);
        EXPECT_EQ(q.registerValue(20), own);
        EXPECT_EQ(s.bankRegister(2, 21), 16);  // st 14 + 2
    });
    EXPECT_EQ(device->internalValue(2), 1u);
}

// The interface bit set for the transfer is taken back also when the transfer is refused.
TEST_P(QzxEdsTest, RefusedTransferGivesTheSsiChipItsInterfaceBack) {
    openAndReadChip();
    putEdsIntoTheChip();
    ASSERT_EQ(device->eReadEdsParams(), 0);
    ASSERT_EQ(device->eSetParam(31, 0, 0), 0);
    // No EDS start bank: the BiSS layer refuses the EDS as not valid.
    ASSERT_EQ(device->eSetRegister(65, 0, 0), 0);
    const uint32_t own = device->ram(20);
    ASSERT_EQ(own & 0x04, 0u);
    EXPECT_EQ(device->eWriteEdsParams(), 24);
    withQzx(0, [&](QzxChip& q, biss_sim::Slave&) { EXPECT_EQ(q.registerValue(20), own); });
    EXPECT_EQ(device->internalValue(2), 1u);
}

TEST_P(QzxEdsTest, WithoutAnInterfaceSixteen) {
    openDevice();
    EXPECT_EQ(device->eReadEdsParams(), 16);
    EXPECT_EQ(device->eWriteEdsParams(), 16);
    // The EDS parameters live in the connection and need no interface.
    EXPECT_EQ(device->eSetEdsParam(69, 0x1234), 0);
    uint32_t value = 0;
    EXPECT_EQ(device->eGetEdsParam(69, &value), 0);
    EXPECT_EQ(value, 0x1234u);
    value = 0xDEAD;
    const int refused = device->eGetEdsParam(97, &value);
    EXPECT_NE(refused, 0);
    EXPECT_EQ(value, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, QzxEdsTest, ::testing::Values(kq3uInterface, kq4uInterface),
                         qzx_test::adapterName);

}  // namespace
