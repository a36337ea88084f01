#pragma once
// An EDS register address: a bank (0 common part, 1 BP part) and a register within it.

#include <cstdint>
#include <tuple>

namespace biss::eds {

template <typename Bank, typename Register, typename Linear, Linear BankSize>
struct EDSBankRegisterAddress {
    Bank bank{};
    Register reg{};

    // bank * BankSize + register.
    constexpr Linear linear() const {
        return static_cast<Linear>(static_cast<Linear>(bank) * BankSize + static_cast<Linear>(reg));
    }
    static constexpr EDSBankRegisterAddress fromLinear(Linear address) {
        return {static_cast<Bank>(address / BankSize), static_cast<Register>(address % BankSize)};
    }

    friend constexpr bool operator<(const EDSBankRegisterAddress& a, const EDSBankRegisterAddress& b) {
        return a.bank < b.bank || (a.bank == b.bank && a.reg < b.reg);
    }
    friend constexpr bool operator==(const EDSBankRegisterAddress& a, const EDSBankRegisterAddress& b) {
        return a.bank == b.bank && a.reg == b.reg;
    }
    friend constexpr bool operator!=(const EDSBankRegisterAddress& a, const EDSBankRegisterAddress& b) {
        return !(a == b);
    }
};

using EdsAddress = EDSBankRegisterAddress<uint8_t, uint8_t, uint16_t, uint16_t{64}>;

}  // namespace biss::eds
