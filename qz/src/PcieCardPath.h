#pragma once
// Interface 6: a master chip on a PCI Express card, each master register a byte lane of a
// 32-bit word in the card's register region. The master object refuses the interface
// (bCheckPCIe), so nothing in the library reaches these methods; they stand complete for a
// build that offers the card.

#include <cstdint>

#include "qz/src/BissErrorEnum.h"
#include "qz/src/PcieCardAccess.h"

class PcieCardPath {
public:
    static constexpr uint32_t kRegisterRegion = 3;

    // The card driver counts as missing: selecting interface 6 ends here.
    static constexpr BISS_ErrorEnum bCheckPCIe() { return eBISS_INVALID_INTERFACE; }

    explicit PcieCardPath(PcieCardAccess& card) : card_(card) {}

    // All four: true on failure.
    bool bOpenPcie();
    bool bClosePcie();
    bool bReadPcieRegister(uint32_t address, uint32_t* value);
    bool bWritePcieRegister(uint32_t address, uint32_t value);

    uint32_t handle() const { return handle_; }

private:
    PcieCardAccess& card_;
    uint32_t handle_ = 0;
};
