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

}  // namespace biss::eds
