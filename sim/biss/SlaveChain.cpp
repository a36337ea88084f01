#include "sim/biss/SlaveChain.h"

#include <stdexcept>
#include <string>

namespace biss_sim {

std::vector<bool> Frame::dataBits() const {
    std::vector<bool> out;
    for (const ChannelFrame& channel : channels) {
        const std::vector<bool> bits = channel.bits();
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

SlaveChain::SlaveChain(unsigned count, SlaveIds ids) {
    if (count == 0 || count > maxSlaves) {
        throw std::invalid_argument("A BiSS chain holds 1 to 8 slaves (is " + std::to_string(count) + ")");
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned id = ids == SlaveIds::fromFarEnd ? count - 1 - i : i;
        slaves_.push_back(std::make_unique<Slave>(static_cast<uint8_t>(id)));
    }
}

Slave& SlaveChain::slave(unsigned position) { return *slaves_.at(position); }

const Slave& SlaveChain::slave(unsigned position) const { return *slaves_.at(position); }

unsigned SlaveChain::reachableSlaves() const {
    // A silent slave also cuts off the ones behind it.
    unsigned n = 0;
    while (n < slaves_.size() && !slaves_[n]->faults().silent) {
        ++n;
    }
    return n;
}

bool SlaveChain::nextCds(unsigned reachable) const {
    bool cds = false;
    for (unsigned i = 0; i < reachable; ++i) {
        cds = slaves_[i]->controlBit() || cds;
    }
    return cds;
}

void SlaveChain::deliverCdm(bool cdm) {
    // Every slave sees the CDM on the clock line, reachable or not.
    for (const auto& s : slaves_) {
        s->receiveCdm(cdm);
    }
    ++frames_;
}

Frame SlaveChain::runFrame(bool cdmIfCds0, bool cdmIfCds1) {
    Frame frame;
    const unsigned reachable = reachableSlaves();
    frame.answered = reachable > 0;
    frame.startBit = frame.answered && !slaves_.front()->faults().wrongStartBit;
    frame.cds = nextCds(reachable);
    frame.channels.reserve(reachable);
    for (unsigned i = 0; i < reachable; ++i) {
        slaves_[i]->appendFrameChannels(frame.channels);
    }
    frame.cdm = frame.cds ? cdmIfCds1 : cdmIfCds0;
    deliverCdm(frame.cdm);
    return frame;
}

bool SlaveChain::runControlFrame(bool cdmIfCds0, bool cdmIfCds1) {
    const bool cds = nextCds(reachableSlaves());
    deliverCdm(cds ? cdmIfCds1 : cdmIfCds0);
    return cds;
}

}  // namespace biss_sim
