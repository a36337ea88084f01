#pragma once
// The EDS image of a slave: the common part in bank 0 and the BP part in bank 1.

#include <cstdint>

#include "biss/eds/EDSBankRegisterAddress.h"
#include "biss/eds/EdsPart.h"
#include "foundation/ChipRegister.h"

namespace biss::eds {

class SimpleEdsContainer : public chip::RegisterInterface<EdsAddress, uint8_t> {
public:
    using chip::RegisterInterface<EdsAddress, uint8_t>::setRegisterValue;

    // Any bank but 0 and 1, or a register above 63, raises qarn::InvalidAddress.
    void setRegisterValue(const EdsAddress& address, uint8_t value) override;
    uint8_t getRegisterValue(const EdsAddress& address) const override;

    EdsPart& commonPart() { return common_; }
    const EdsPart& commonPart() const { return common_; }
    EdsPart& bpPart() { return bp_; }
    const EdsPart& bpPart() const { return bp_; }

private:
    EdsPart common_;
    EdsPart bp_;
};

enum class EdsAccess { reading, writing };

// Splits a linear address (bank * 64 + register) into bank and register before they are
// narrowed to 8 bits, so a bank of 256 and more is refused as itself instead of wrapping
// onto bank 0. Banks other than 0 and 1 raise qarn::InvalidAddress with the message of
// the access.
EdsAddress edsAddressOf(uint32_t linearAddress, EdsAccess access);

}  // namespace biss::eds
