#pragma once
// The hook by which a chip model sits on a slave of the line model. The slave keeps the
// line protocol (control frames, CRCs, timing, faults, access log); the chip decides what
// goes into the frame, whether it answers on CDS, and what its registers do. A slave
// without a chip is the plain one: a position channel and banked register storage.

#include <cstdint>
#include <vector>

#include "sim/biss/SlaveDataChannel.h"

namespace biss_sim {

class Slave;

class ChipModel {
public:
    virtual ~ChipModel() = default;

    // The channels the slave sends in the coming frame, in line order.
    virtual std::vector<ChannelFrame> frameChannels(const Slave& slave) const = 0;
    // False: the chip drives no CDS (no acknowledge, no answers), yet it keeps decoding
    // the CDM, so a write sent without waiting for answers still reaches it.
    virtual bool answersControl(const Slave& slave) const = 0;
    // A register byte the master reads (bus address 0..127).
    virtual uint8_t readRegister(Slave& slave, uint8_t address) = 0;
    // A register byte the master wrote, its CRC checked.
    virtual void writeRegister(Slave& slave, uint8_t address, uint8_t value) = 0;
    // A BiSS command (0..3) that selected this slave.
    virtual void command(Slave& slave, uint8_t command) = 0;
};

}  // namespace biss_sim
