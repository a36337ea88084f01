#pragma once
// A parameter as a bit field of a byte-register image: {register, highest bit, width,
// direction}. The field starts at the highest bit of its register and, when it does not end
// there, goes on at bit 7 of the next register (the next higher one for direction 1, the next
// lower one otherwise, numbers wrapping as bytes). The first register holds the most
// significant bits. The chip models and the EDS map of both libraries share this walk.

#include <cstdint>

#include "qzx/datalib/Bits64.h"
#include "qzx/datalib/UL64Class.h"

namespace datalib {

struct FieldDefinition {
    uint8_t ucRegister;
    uint8_t ucMsb;
    uint8_t ucWidth;
    uint8_t ucDirection;
};

// One register's share of a field: its bits highBit..highBit-bitCount+1 hold the field bits
// valueLsb+bitCount-1..valueLsb.
struct FieldPart {
    uint8_t ucRegister;
    uint32_t highBit;
    uint32_t bitCount;
    uint32_t valueLsb;
};

// Visits the parts most significant first and returns their number; width 0 visits none.
template <typename Visit>
constexpr uint32_t walkField(const FieldDefinition& field, Visit&& visit) {
    uint32_t visited = 0;
    uint32_t remaining = field.ucWidth;
    uint32_t highBit = field.ucMsb;
    uint8_t reg = field.ucRegister;
    while (remaining > 0) {
        const uint32_t available = highBit + 1;
        const uint32_t take = available < remaining ? available : remaining;
        visit(FieldPart{reg, highBit, take, remaining - take});
        ++visited;
        remaining -= take;
        reg = static_cast<uint8_t>(field.ucDirection == 1 ? reg + 1 : reg - 1);
        highBit = 7;
    }
    return visited;
}

// The lowest register of the field: its first for direction 1, its last otherwise.
constexpr uint8_t lowestRegister(const FieldDefinition& field, uint32_t visited) {
    return static_cast<uint8_t>(field.ucDirection == 1 ? field.ucRegister : field.ucRegister - visited + 1);
}

// readByte(register) gives a register's byte. The value is built most significant part first,
// modulo 2^64.
template <typename ReadByte>
uint64_t extractField(const FieldDefinition& field, ReadByte&& readByte) {
    uint64_t value = 0;
    walkField(field, [&](const FieldPart& part) {
        const uint64_t bits =
            shiftRight64(uint8_t(readByte(part.ucRegister)), part.highBit - part.bitCount + 1) & lowMask64(part.bitCount);
        value = shiftLeft64(value, part.bitCount) + bits;
    });
    return value;
}

// Puts into each register of the walk the next bits of the value from its most significant end,
// keeping the register's other bits: writeByte(register, byte). Returns the registers visited.
template <typename ReadByte, typename WriteByte>
uint32_t insertField(const FieldDefinition& field, const UL64Class& value, ReadByte&& readByte, WriteByte&& writeByte) {
    return walkField(field, [&](const FieldPart& part) {
        const uint32_t lsb = part.highBit - part.bitCount + 1;
        const uint64_t mask = shiftLeft64(lowMask64(part.bitCount), lsb) & 0xFFu;
        const uint64_t bits = shiftLeft64(
            value.ulExtractData(static_cast<uint8_t>(part.valueLsb + part.bitCount - 1), static_cast<uint8_t>(part.bitCount)),
            lsb);
        const uint8_t old = uint8_t(readByte(part.ucRegister));
        writeByte(part.ucRegister, static_cast<uint8_t>((old & ~mask) | (bits & mask)));
    });
}

}  // namespace datalib
