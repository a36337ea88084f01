/*
 * Checks the EDS image a connection holds, as seen through parameter ids and through linear
 * register addresses. Both routes reach the same 128 bytes: the common part at 0 to 63 and the BP
 * part at 64 to 127, with the last byte of each part holding its checksum. The tests write by one
 * route and read by the other, so a wrong register, byte order or bit shows, and they compare the
 * stored checksums with sums computed here.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "ConnectionFixture.h"
#include "tests/biss/eds/TranscribedEdsTable.h"

namespace {

using namespace connection_test;

constexpr uint32_t bpBank = 64;  // linear address of BP register 0

class EdsFunctions : public ConnectionTest {
protected:
    // The base class goes first, as it asserts that no connection is open yet; opening the handle
    // earlier would break that check.
    void SetUp() override {
        ConnectionTest::SetUp();
        handle = openConnection();
    }

    // Expects the read to succeed and returns the value, so calls can stand inside comparisons. If
    // the call fails without writing, the start value comes back, which no 8-bit register can
    // hold.
    uint32_t reg(uint32_t address) {
        uint32_t value = 0xDEADBEEFu;
        EXPECT_EQ(BISS_GetEdsRegister(handle, address, &value), 0) << "address " << address;
        return value;
    }
    uint32_t param(uint32_t id) {
        uint32_t value = 0xDEADBEEFu;
        EXPECT_EQ(BISS_GetEdsParam(handle, id, &value), 0) << "id " << id;
        return value;
    }
    // Adds registers 0 to 62 of the part that starts at base and leaves out 63, the checksum
    // itself. Only the low 8 bits count.
    uint32_t sumOfPart(uint32_t base) {
        uint32_t sum = 0;
        for (uint32_t r = 0; r < 63; ++r) {
            sum += reg(base + r);
        }
        return sum & 0xFFu;
    }

    uint32_t handle = 0;
};

// Byte k of parameter i, most significant first; never 0, different within a parameter.
uint8_t distinctByte(uint32_t id, size_t k) { return static_cast<uint8_t>(id * 2 + k + 1); }

// All 97 parameters into one image: each lands in exactly its registers, most significant byte
// in the lower register, the one-bit ones in their bit, and the checksum follows every write.
TEST_F(EdsFunctions, EveryParameterWritesExactlyItsRegisters) {
    // Starts at zero like the image of a new connection and collects what the writes should leave,
    // so a stray write to another register shows in the final sweep.
    std::array<uint32_t, 128> expected{};
    for (const eds_test::TranscribedParameter& p : eds_test::transcribedEdsTable()) {
        SCOPED_TRACE(p.name);
        const uint32_t base = p.inBpPart ? bpBank : 0;
        uint32_t value = 0;
        if (p.bit == eds_test::wholeBytes) {
            for (size_t k = 0; k < p.registers.size(); ++k) {
                // Builds the value from the top byte down. For id 14 with two registers the bytes
                // are 14 * 2 + 1 = 0x1D and 0x1E, so the value is 0x1D1E and the lower register
                // must read 0x1D.
                value = (value << 8) | distinctByte(p.id, k);
                expected[base + p.registers[k]] = distinctByte(p.id, k);
            }
        } else {
            value = 1;
            // Combined with OR because several one-bit parameters share a register; an assignment
            // would lose the bits expected from earlier ones.
            expected[base + p.registers[0]] |= 1u << p.bit;
        }
        ASSERT_EQ(BISS_SetEdsParam(handle, p.id, value), 0);
        EXPECT_EQ(param(p.id), value);
        // Both parts are checked after each write, so a checksum that is late, or updated in the
        // wrong part, is caught at the parameter that caused it.
        EXPECT_EQ(reg(63), sumOfPart(0));
        EXPECT_EQ(reg(bpBank + 63), sumOfPart(bpBank));
    }
    for (uint32_t address = 0; address < 128; ++address) {
        // Skips 63 and 127, the checksums, which the loop above has already compared.
        if (address % 64 != 63) {
            EXPECT_EQ(reg(address), expected[address]) << "address " << address;
        }
    }
    // Registers of no parameter.
    for (const uint32_t address : {19u, 53u, 54u, 55u, 56u, 57u, 58u, 59u, 60u, 61u, 62u, bpBank + 7, bpBank + 58,
                                   bpBank + 59, bpBank + 60, bpBank + 61, bpBank + 62}) {
        EXPECT_EQ(reg(address), 0u) << "address " << address;
    }
}

TEST_F(EdsFunctions, MultiByteValuesAreBigEndian) {
    ASSERT_EQ(BISS_SetEdsParam(handle, 14, 0x1234), 0);  // PON_DLY
    EXPECT_EQ(reg(14), 0x12u);
    EXPECT_EQ(reg(15), 0x34u);
    ASSERT_EQ(BISS_SetEdsParam(handle, 81, 0x01020304), 0);  // MT_CNT
    EXPECT_EQ(reg(bpBank + 16), 1u);
    EXPECT_EQ(reg(bpBank + 17), 2u);
    EXPECT_EQ(reg(bpBank + 18), 3u);
    EXPECT_EQ(reg(bpBank + 19), 4u);
    ASSERT_EQ(BISS_SetEdsParam(handle, 18, 0xAB), 0);  // BANK1, past the unused register 19
    EXPECT_EQ(reg(20), 0xABu);
    EXPECT_EQ(reg(19), 0u);
}

TEST_F(EdsFunctions, FormatBitsUseOnlyTheLowValueBitAndKeepTheirNeighbours) {
    for (uint32_t k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        // The format registers lie 4 apart and their parameter ids 6 apart: k = 1 gives register
        // 22 with ids 20 to 22, k = 8 gives register 50 with ids 62 to 64.
        const uint32_t address = 22 + 4 * (k - 1);
        const uint32_t stop = 20 + 6 * (k - 1);
        // The upper four bits are set beforehand to show that bit writes keep them: 0xF0 becomes
        // 0xF8 with bit 3, then 0xFB with bits 0 and 1. The value 2 has bit 0 clear, so it clears
        // bit 3 and leaves 0xF3.
        ASSERT_EQ(BISS_SetEdsRegister(handle, address, 0xF0), 0);
        ASSERT_EQ(BISS_SetEdsParam(handle, stop, 1), 0);
        EXPECT_EQ(reg(address), 0xF8u);
        ASSERT_EQ(BISS_SetEdsParam(handle, stop + 1, 1), 0);
        ASSERT_EQ(BISS_SetEdsParam(handle, stop + 2, 1), 0);
        EXPECT_EQ(reg(address), 0xFBu);
        ASSERT_EQ(BISS_SetEdsParam(handle, stop, 2), 0);  // only bit 0 of the value counts
        EXPECT_EQ(reg(address), 0xF3u);
        EXPECT_EQ(param(stop), 0u);
    }
}

TEST_F(EdsFunctions, ValueBitsAboveTheWidthAreDropped) {
    // Unlike an oversized communication parameter, which is refused with 7, an oversized EDS value
    // is accepted and cut to the width of its registers.
    ASSERT_EQ(BISS_SetEdsParam(handle, 5, 0x1FF), 0);
    EXPECT_EQ(reg(5), 0xFFu);
    EXPECT_EQ(param(5), 0xFFu);
    ASSERT_EQ(BISS_SetEdsParam(handle, 69, 0xABCD1234u), 0);  // BP_ID, 16 bits
    EXPECT_EQ(param(69), 0x1234u);
}

TEST_F(EdsFunctions, RegisterWritesKeepTheChecksum) {
    ASSERT_EQ(BISS_SetEdsRegister(handle, 5, 0x12), 0);
    EXPECT_EQ(reg(5), 0x12u);
    // The other registers of the part are still 0, so the checksum equals the one byte written.
    EXPECT_EQ(reg(63), 0x12u);
    // Writes to the two checksum registers report success but have no effect, so a caller cannot
    // tell from the result that the value was dropped.
    EXPECT_EQ(BISS_SetEdsRegister(handle, 63, 0x99), 0);
    EXPECT_EQ(BISS_SetEdsRegister(handle, 127, 0x99), 0);
    EXPECT_EQ(reg(63), 0x12u);
    EXPECT_EQ(reg(127), 0u);
    ASSERT_EQ(BISS_SetEdsRegister(handle, bpBank + 1, 0x1AB), 0);  // the low 8 bits
    EXPECT_EQ(reg(bpBank + 1), 0xABu);
}

TEST_F(EdsFunctions, SixtyThreeBytesOfFFSumToC1) {
    for (uint32_t r = 0; r < 63; ++r) {
        ASSERT_EQ(BISS_SetEdsRegister(handle, bpBank + r, 0xFF), 0);
    }
    // 63 * 255 = 16065 = 0x3EC1, of which the low byte stays. The common part keeps its 0, so the
    // parts are summed separately.
    EXPECT_EQ(reg(bpBank + 63), 0xC1u);
    EXPECT_EQ(reg(63), 0u);
}

struct RefusedCall {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing and get the handle as
    // an argument.
    int (*call)(uint32_t handle);
    int result;
    const char* details;
};

// 16389 is bank 256, register 5: an 8-bit bank would wrap to 0 and hit common register 5.
TEST_F(EdsFunctions, RefusedCallsNameTheirCauseAndChangeNothing) {
    // An unknown parameter id or a null pointer gives 5, an address outside the two parts gives 6.
    // The bank in the message is the address divided by 64: 200 gives 3, and 0xFFFFFFFF gives
    // 67108863.
    const RefusedCall cases[] = {
        {"get id 97", [](uint32_t h) { uint32_t v = 0; return BISS_GetEdsParam(h, 97, &v); }, 5,
         "Invalid EDS-parameter: id = 97."},
        {"set id 97", [](uint32_t h) { return BISS_SetEdsParam(h, 97, 1); }, 5, "Invalid EDS-parameter: id = 97."},
        {"set id 0xFFFFFFFF", [](uint32_t h) { return BISS_SetEdsParam(h, 0xFFFFFFFFu, 1); }, 5,
         "Invalid EDS-parameter: id = 4294967295."},
        {"read 128", [](uint32_t h) { uint32_t v = 0; return BISS_GetEdsRegister(h, 128, &v); }, 6,
         "Reading from invalid Eds-Bank Address '2'! Only 0 (common-part) and 1 (bp-part) allowed."},
        {"write 200", [](uint32_t h) { return BISS_SetEdsRegister(h, 200, 1); }, 6,
         "Writing to invalid Eds-Bank Address '3'! Only 0 (common-part) and 1 (bp-part) allowed."},
        {"write 16389", [](uint32_t h) { return BISS_SetEdsRegister(h, 16389, 0x77); }, 6,
         "Writing to invalid Eds-Bank Address '256'! Only 0 (common-part) and 1 (bp-part) allowed."},
        {"read 16389", [](uint32_t h) { uint32_t v = 0; return BISS_GetEdsRegister(h, 16389, &v); }, 6,
         "Reading from invalid Eds-Bank Address '256'! Only 0 (common-part) and 1 (bp-part) allowed."},
        {"write 0xFFFFFFFF", [](uint32_t h) { return BISS_SetEdsRegister(h, 0xFFFFFFFFu, 1); }, 6,
         "Writing to invalid Eds-Bank Address '67108863'! Only 0 (common-part) and 1 (bp-part) allowed."},
        {"get into nothing", [](uint32_t h) { return BISS_GetEdsParam(h, 0, nullptr); }, 5, ""},
        {"read into nothing", [](uint32_t h) { return BISS_GetEdsRegister(h, 0, nullptr); }, 5, ""},
    };
    // Puts a known value where a wrapped bank would land, so that the refused write of 0x77 to
    // 16389 would show in the last check.
    ASSERT_EQ(BISS_SetEdsRegister(handle, 5, 0x12), 0);
    for (const RefusedCall& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = Snapshot::of(handle);
        EXPECT_EQ(c.call(handle), c.result);
        EXPECT_EQ(status().details, c.details);
        EXPECT_TRUE(Snapshot::of(handle) == before);
    }
    EXPECT_EQ(reg(5), 0x12u);
}

TEST_F(EdsFunctions, AReadOfARefusedAddressLeavesTheCallersWord) {
    // One word serves both refused calls, so a write by either of them changes the pattern.
    uint32_t value = 0x5A5A5A5Au;
    EXPECT_EQ(BISS_GetEdsRegister(handle, 16389, &value), 6);
    EXPECT_EQ(BISS_GetEdsParam(handle, 97, &value), 5);
    EXPECT_EQ(value, 0x5A5A5A5Au);
}

}  // namespace
