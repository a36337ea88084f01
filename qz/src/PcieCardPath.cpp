/*
 * Reaches byte-wide registers through a card that transfers 32-bit words: a read picks one byte
 * out of its word, a write reads the word, replaces that byte and writes the word back. bOpenPcie
 * has to come first, since it gets the handle the other calls use.
 */
#include "qz/src/PcieCardPath.h"

namespace {

// Address 0x16 lies in the word at 0x14, shifted by 16 bits; address bits above bit 7 are dropped.
constexpr uint32_t wordOffset(uint32_t address) { return address & 0xFCu; }
constexpr uint32_t laneShift(uint32_t address) { return 8u * (address & 3u); }

}  // namespace

bool PcieCardPath::bOpenPcie() {
    handle_ = 0;
    if (card_.initialise() != 0) {
        return true;
    }
    uint8_t count = 0;
    std::array<uint8_t, PcieCardAccess::kMaxCards> slots{};
    if (card_.listCards(&count, slots) != 0 || count == 0) {
        return true;
    }
    return card_.openCard(0, &handle_) != 0;
}

bool PcieCardPath::bClosePcie() { return card_.closeCard(handle_) != 0; }

bool PcieCardPath::bReadPcieRegister(uint32_t address, uint32_t* value) {
    uint32_t word = 0;
    const bool failed = card_.readWord(handle_, kRegisterRegion, wordOffset(address), &word) != 0;
    if (value != nullptr) {
        *value = (word >> laneShift(address)) & 0xFFu;
    }
    return failed;
}

bool PcieCardPath::bWritePcieRegister(uint32_t address, uint32_t value) {
    uint32_t word = 0;
    card_.readWord(handle_, kRegisterRegion, wordOffset(address), &word);  // status not checked
    const uint32_t shift = laneShift(address);
    word = (word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
    return card_.writeWord(handle_, kRegisterRegion, wordOffset(address), word) != 0;
}
