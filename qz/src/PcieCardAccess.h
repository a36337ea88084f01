#pragma once
// What the card path needs of a PCI Express I/O card's driver: each call returns a signed
// 16-bit status, 0 for success. No driver is bound in this library; tests supply a card.

#include <array>
#include <cstdint>

class PcieCardAccess {
public:
    using Status = int16_t;
    static constexpr uint32_t kMaxCards = 30;

    virtual ~PcieCardAccess() = default;
    virtual Status initialise() = 0;
    virtual Status listCards(uint8_t* count, std::array<uint8_t, kMaxCards>& slots) = 0;
    virtual Status openCard(uint32_t index, uint32_t* handle) = 0;
    virtual Status closeCard(uint32_t handle) = 0;
    virtual Status readWord(uint32_t handle, uint32_t region, uint32_t offset, uint32_t* word) = 0;
    virtual Status writeWord(uint32_t handle, uint32_t region, uint32_t offset, uint32_t word) = 0;
};
