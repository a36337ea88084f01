#pragma once
// One 64-byte part of a slave's electronic data sheet, closed by its checksum byte.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ChipRegister.h"

namespace biss::eds {

// Register 63 holds the 8-bit sum of registers 0 to 62. Every write keeps that sum right,
// so a part whose checksum was right stays right; writes to register 63 itself are ignored.
class EdsPart : public chip::RegisterInterface<uint8_t, uint8_t> {
public:
    static constexpr uint8_t checkSumAddress = 63;
    static constexpr uint32_t registerCount = 64;

    using chip::RegisterInterface<uint8_t, uint8_t>::setRegisterValue;

    // An address above 63 raises qarn::InvalidAddress; nothing is changed then.
    void setRegisterValue(const uint8_t& address, uint8_t value) override;
    uint8_t getRegisterValue(const uint8_t& address) const override;

    const std::array<uint8_t, registerCount>& data() const { return bytes_; }

    // Takes all 64 bytes at once; bytes whose checksum byte is wrong raise
    // qarn::InvalidEdsCheckSum and leave the part as it was.
    void replace(const std::array<uint8_t, registerCount>& bytes);

private:
    std::array<uint8_t, registerCount> bytes_{};
};

// The sum of every byte but the last, as an integer; its low 8 bits are what the last byte
// of a sound part holds.
uint32_t calculateChecksum(const EdsPart& part);
uint32_t calculateChecksum(const std::vector<uint8_t>& bytes);

}  // namespace biss::eds
