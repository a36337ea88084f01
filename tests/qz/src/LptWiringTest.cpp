// The three adapter wirings over the KQ3 chip model: every writable register written and
// read back through each, one decoded register access per sequence, no misuse anywhere.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LptTestSupport.h"
#include "qz/src/LptClass.h"
#include "sim/kq3/Kq3RegisterBank.h"
#include "sim/lpt/Kq3ChipPort.h"

namespace {

namespace reg = sim::kq3::reg;

struct Wiring {
    const char* name;
    lptemu_wiring kind;
    std::function<void(LptClass&, uint8_t, uint8_t)> write;
    std::function<uint8_t(LptClass&, uint8_t)> read;
};

const Wiring kWirings[] = {
    {"interface 1", LPTEMU_BUS_A, &LptClass::vWriteRegister1, &LptClass::ucReadRegister1},
    {"interface 2", LPTEMU_BUS_B, &LptClass::vWriteRegister2, &LptClass::ucReadRegister2},
    {"interface 3", LPTEMU_SERIAL, &LptClass::vWriteRegister3, &LptClass::ucReadRegister3},
};

struct Rig {
    explicit Rig(const Wiring& w) : wiring(w) {
        lptemu_reset();
        lptemu_attach(w.kind, &port);
    }
    ~Rig() { lptemu_reset(); }
    void write(uint8_t address, uint8_t value) { wiring.write(lpt, address, value); }
    uint8_t read(uint8_t address) { return wiring.read(lpt, address); }
    void expectNoMisuse() {
        EXPECT_EQ(lpttest::misuse(), std::vector<std::string>{});
        EXPECT_EQ(chip.misuseCount(), 0u);
    }

    const Wiring& wiring;
    sim::kq3::Kq3Chip chip;
    lptemu::Kq3ChipPort port{chip};
    LptClass lpt{0x378};
};

// Bits the host may change and read back as written; the instruction register only its
// SWRAMBANK bit, which starts nothing.
uint8_t writableBits(uint8_t address) {
    if (address == reg::INSTRUCTION) {
        return reg::SWRAMBANK;
    }
    const sim::kq3::RegisterAccess a = sim::kq3::registerAccess(address);
    return static_cast<uint8_t>(a.fieldBits & ~a.readOnly);
}

TEST(LptWirings, EveryWritableRegisterReadsBackAsWritten) {
    for (const Wiring& w : kWirings) {
        SCOPED_TRACE(w.name);
        Rig rig(w);
        uint32_t registers = 0;
        for (uint32_t a = 0; a < 256; ++a) {
            const uint8_t address = static_cast<uint8_t>(a);
            const uint8_t bits = writableBits(address);
            if (bits == 0) {
                continue;
            }
            ++registers;
            // A pattern that differs from register to register, then its complement.
            const uint8_t pattern = static_cast<uint8_t>((a * 37u + 0x5Bu) & bits);
            for (const uint8_t v : {pattern, static_cast<uint8_t>(~pattern & bits)}) {
                rig.write(address, v);
                ASSERT_EQ(rig.chip.peek(address) & bits, v) << "write of 0x" << std::hex << a;
                ASSERT_EQ(rig.read(address) & bits, v) << "read of 0x" << std::hex << a;
            }
        }
        EXPECT_EQ(registers, 32u + 9u + 7u + 1u + 1u);  // RDATA, channels, E2..ED, F4, F5
        EXPECT_EQ(lptemu_register_access_count(), registers * 4);
        rig.expectNoMisuse();
    }
}

TEST(LptWirings, EachSequenceIsOneRegisterAccess) {
    for (const Wiring& w : kWirings) {
        SCOPED_TRACE(w.name);
        Rig rig(w);
        rig.write(0xC1, 0xA1);
        EXPECT_EQ(rig.read(0xC1), 0xA1);
        EXPECT_EQ(rig.read(reg::VERSION), 0x02);  // the model's identification
        const auto log = lpttest::registerAccesses();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0].write, 1);
        EXPECT_EQ(log[0].address, 0xC1);
        EXPECT_EQ(log[0].value, 0xA1);
        EXPECT_EQ(log[1].write, 0);
        EXPECT_EQ(log[1].address, 0xC1);
        EXPECT_EQ(log[2].address, reg::VERSION);
        EXPECT_EQ(log[2].command, w.kind == LPTEMU_SERIAL ? 0x03 : 0x00);
        rig.expectNoMisuse();
    }
}

TEST(LptWirings, EndOfTransmissionFollowsTheChip) {
    for (const Wiring& w : kWirings) {
        SCOPED_TRACE(w.name);
        Rig rig(w);
        EXPECT_TRUE(rig.lpt.bReadEot());
        rig.write(reg::INSTRUCTION, reg::GETSENS0);  // no slave answers: the frame never ends
        EXPECT_FALSE(rig.lpt.bReadEot());
        rig.write(reg::INSTRUCTION, reg::BREAK);
        EXPECT_TRUE(rig.lpt.bReadEot());
        rig.expectNoMisuse();
    }
}

// The serial read of 0xF0 is the chip's status frame: register 0xF0 with bit 0 telling new
// data instead of EOT; the 8-bit bus reads register 0xF0 itself.
TEST(LptWirings, StatusRegisterReadDiffersBetweenBusAndSerialInBit0) {
    Rig bus(kWirings[0]);
    EXPECT_EQ(bus.read(reg::STATUS), reg::nERR | reg::nWDERR | reg::nSENSERR | reg::nREGERR | reg::EOT);
    bus.write(reg::INSTRUCTION, reg::GETSENS0);
    EXPECT_EQ(bus.read(reg::STATUS) & reg::EOT, 0);
    bus.expectNoMisuse();

    Rig serial(kWirings[2]);
    EXPECT_EQ(serial.read(reg::STATUS), reg::nERR | reg::nWDERR | reg::nSENSERR | reg::nREGERR);  // no new data
    serial.write(reg::INSTRUCTION, reg::GETSENS0);
    EXPECT_EQ(serial.read(reg::STATUS) & 0x01, 0);
    const auto log = lpttest::registerAccesses();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].command, 0x07);
    EXPECT_EQ(log[2].command, 0x05);
    serial.expectNoMisuse();
}

}  // namespace
