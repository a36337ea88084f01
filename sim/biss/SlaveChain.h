#pragma once
// A BiSS-C line with 1 to 8 slaves, run one frame at a time.
//
// Per frame the master's side sees, in this order: the start bit, the CDS bit, then each
// answering slave's data channel in chain order (position 0, nearest the master, first).
// After the frame the master sends its CDM. The slaves decide the frame's CDS before they
// see that frame's CDM, and answer a CDM one frame later. A CDM is either plain or chosen
// by the master from the CDS of the same frame (the CDS-dependent form master chips offer).
//
// Typical use by a master-chip model, once per frame it runs:
//
//     const biss_sim::Frame f = chain.runFrame(cdmIfCds0, cdmIfCds1);
//     if (!f.answered) { /* line time-out */ }
//     f.cds;                       // the chip's control bit for this frame
//     f.channels[n].data / .crc;   // slave n's data field and CRC as received, last bit at bit 0
//
// runControlFrame() runs the same frame but builds no channel data, for callers that only
// exchange control bits; a reduced frame (CDM only, as a master forcing the clock line
// sends it) is runControlFrame(cdm, cdm) with its result ignored.
//
// Test controls: slave(n) gives the slave at chain position n with its position, error
// and warning bits, data channel, registers, Faults and chip model. Its id is n, or
// size() - 1 - n when the chain numbers its ids from the far end (SlaveIds::fromFarEnd);
// the channels come in chain order either way.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/biss/Slave.h"

namespace biss_sim {

struct Frame {
    bool answered = false;  // false: the first slave is silent, nothing came back (time-out)
    bool startBit = false;  // level where the start bit belongs; true on a healthy line
    bool cds = false;       // the control bit of this frame
    bool cdm = false;       // the CDM sent after it
    // The data channels that reached the master: those of the slaves up to the first silent
    // one, in chain order (a chip model may send more than one).
    std::vector<ChannelFrame> channels;

    // Data bits of all channels in line order (no start bit, no CDS).
    std::vector<bool> dataBits() const;
};

// How slave ids follow the chain positions.
enum class SlaveIds {
    chainOrder,  // id = position: the slave nearest the master is 0
    fromFarEnd,  // id = size - 1 - position: the slave at the far end is 0
};

class SlaveChain {
public:
    static constexpr unsigned maxSlaves = 8;

    // Slaves get the ids 0..count-1 in the order chosen. std::invalid_argument for 0 or above 8.
    explicit SlaveChain(unsigned count = 1, SlaveIds ids = SlaveIds::chainOrder);

    unsigned size() const { return static_cast<unsigned>(slaves_.size()); }
    // By chain position; std::out_of_range beyond the chain.
    Slave& slave(unsigned position);
    const Slave& slave(unsigned position) const;

    Frame runFrame(bool cdm) { return runFrame(cdm, cdm); }
    Frame runFrame(bool cdmIfCds0, bool cdmIfCds1);
    // The same frame without the channel data; returns the CDS.
    bool runControlFrame(bool cdmIfCds0, bool cdmIfCds1);

    uint64_t frameCount() const { return frames_; }

private:
    unsigned reachableSlaves() const;
    bool nextCds(unsigned reachable) const;
    void deliverCdm(bool cdm);

    std::vector<std::unique_ptr<Slave>> slaves_;
    uint64_t frames_ = 0;
};

}  // namespace biss_sim
