#pragma once
// How the KQ3 driver reaches its chip's registers: register images in, register
// images out. The driver borrows one; it never knows the wire underneath.

#include "foundation/ChipRegister.h"

#include <cstdint>
#include <vector>

namespace biss::master {

template <typename Registers>
class RegisterCommunication {
public:
    virtual void init() = 0;
    // Writes every register of the map.
    virtual void writeRegisters(const Registers& registers) = 0;
    // One entry per distinct address.
    virtual Registers readRegisters(const std::vector<unsigned char>& addresses) = 0;
    // One image per completed automatic data cycle of the chip.
    virtual std::vector<Registers> readMultiCycleRegisters(const std::vector<unsigned char>& addresses,
                                                           uint32_t count) = 0;
    // The maps' registers as one series of write frames, back to back.
    virtual void writeRegistersSequence(const std::vector<Registers>& sequence) = 0;
    // The same with one frame starting about every `period` seconds.
    virtual void writeRegistersSequence(const std::vector<Registers>& sequence, double period) = 0;
    virtual ~RegisterCommunication() = default;

protected:
    RegisterCommunication() = default;
    RegisterCommunication(const RegisterCommunication&) = default;
    RegisterCommunication& operator=(const RegisterCommunication&) = default;
};

using Kq3Registers = chip::RegisterMap<unsigned char, unsigned char>;

}  // namespace biss::master
