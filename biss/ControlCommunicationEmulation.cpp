/*
 * Turns register accesses and commands into frames on the link. An operation checks its arguments,
 * sends idle frames, builds a fresh flow and steps it until it is complete, then takes the result
 * and the acknowledge bits from it. The two run loops collect frames whose CDS is not needed in a
 * pending list, which goes out ahead of the next frame that is sent. Frames must reach the link in
 * the order the flow produced them, so the list is emptied or put in front of a burst first.
 */
#include "biss/ControlCommunicationEmulation.h"

#include <array>

#include "biss/CommandCommunicationFlow.h"
#include "biss/ReadSlaveRegisterCommunicationFlow.h"
#include "biss/RegisterAccessCheck.h"
#include "biss/WriteSlaveRegisterCommunicationFlow.h"
#include "foundation/CommunicationInterfaceException.h"

namespace biss {

namespace {

using Pending = std::vector<std::tuple<bool, bool>>;

// Room for the frames that can pile up between two CDS-relevant frames.
constexpr size_t pendingReserve = 17;

}  // namespace

// Only the address of the link is kept, so the link has to outlive this object.
ControlCommunicationEmulation::ControlCommunicationEmulation(PackageBasedMultiCycleDataI& link_, bool ignoreCds_)
    : link(&link_), ignoreCds(ignoreCds_) {}

void ControlCommunicationEmulation::sendCDM(bool cdm) { link->sendCDSDependentedCDM(cdm, cdm); }

void ControlCommunicationEmulation::sendIdleFrames() {
    std::array<std::tuple<bool, bool>, idleFrames> idle{};
    // Both elements are false, so CDM stays 0 whatever the CDS is.
    idle.fill({false, false});
    link->sendCDMBurst(idle.data(), idleFrames);
}

void ControlCommunicationEmulation::flush(Pending& pending) {
    if (!pending.empty()) {
        link->sendCDMBurst(pending.data(), static_cast<unsigned int>(pending.size()));
        // The list is cleared so that the same frames cannot go out twice; its capacity stays for
        // the next ones.
        pending.clear();
    }
}

unsigned int ControlCommunicationEmulation::sendBurst(ControlCommunicationFlow& flow, FrameSource source,
                                                      bool started, Pending& pending, bool report) {
    std::array<unsigned char, maxBurstFrames> cdm{};
    std::array<unsigned char, maxBurstFrames> cds{};
    // Room for at least one flow frame must remain. The flow reads a length of 0 as no limit and
    // would then write past the end of cdm. With 62 pending frames and the start bit the prefix is
    // 63, which leaves 1.
    if (pending.size() + 1 >= maxBurstFrames) {
        flush(pending);  // their CDS is not looked at, so they need not share the burst
    }
    unsigned int prefix = 0;
    if (!started) {
        cdm[prefix++] = 1;  // the start bit, frame 0
    }
    for (const auto& pair : pending) {
        cdm[prefix++] = std::get<0>(pair) ? 1 : 0;
    }
    pending.clear();
    // The flow writes its CDMs behind the prefix and may add at most what is left of the 64
    // frames.
    const unsigned int frames = prefix + (flow.*source)(cdm.data() + prefix, maxBurstFrames - prefix);
    const unsigned int received = link->sendCdsIndependentCDMBurst(cdm.data(), cds.data(), frames);
    if (received < frames) {
        // The flow has moved past frames whose CDS never came: it cannot go on.
        throw exception::CommunicationFailed("Control communication: CDM burst incomplete");
    }
    // Reporting begins after the prefix: the CDS of the start bit is not reported, and the flow
    // was already moved past the pending frames when they were queued.
    for (unsigned int k = prefix; k < frames; ++k) {
        if (report) {
            flow.lastReceivedCds(cds[k] != 0);
        } else {
            flow.ignoreLastCds();
        }
    }
    return frames;
}

// Each pass sends a burst if the flow offers one, then handles a single frame. The single frame is
// the one that stopped the burst, or simply the next one when the burst was full.
void ControlCommunicationEmulation::run(ControlCommunicationFlow& flow) {
    Pending pending;
    pending.reserve(pendingReserve);
    bool started = false;
    do {
        // A null buffer with length 0 only asks for the count and leaves the flow unchanged.
        if (flow.nextCdsIndependentCdmBits(nullptr, 0) > 0) {
            sendBurst(flow, &ControlCommunicationFlow::nextCdsIndependentCdmBits, started, pending, true);
            started = true;
            // A burst can finish the flow, and then there is no further frame to ask for.
            if (flow.isComplete()) {
                break;
            }
        } else if (!started) {
            pending.emplace_back(true, true);  // the start bit
        }
        const ControlCommunicationFlow::CdmPair pair = flow.nextCdsDependentCdm();
        if (flow.isCdsRelevant()) {
            // Pending frames come earlier in the sequence, so they have to leave before this one.
            // It goes out alone because its CDS must be known before the flow can continue.
            flush(pending);
            link->sendCDSDependentedCDM(std::get<0>(pair), std::get<1>(pair));
            flow.lastReceivedCds(link->getLastCDS());
        } else {
            pending.push_back(pair);
            flow.ignoreLastCds();
        }
        started = true;
    } while (!flow.isComplete());
    // The flow may complete while its last frames are still queued; without this they would never
    // be sent.
    flush(pending);
}

// No CDS is reported to the flow, so all its frames can go out in bursts. With 100 flow frames the
// first burst holds the start bit and 63 of them. One of the other 37 is then queued, and the next
// burst carries it together with the last 36.
void ControlCommunicationEmulation::runIgnoringCds(WriteSlaveRegisterCommunicationFlow& flow) {
    Pending pending;
    pending.reserve(pendingReserve);
    bool started = false;
    while (!flow.isComplete()) {
        if (flow.nextCdsIgnoredCdmBits(nullptr, 0) > 0) {
            sendBurst(flow, &ControlCommunicationFlow::nextCdsIgnoredCdmBits, started, pending, false);
            started = true;
            if (flow.isComplete()) {
                break;
            }
        }
        const bool cdm = flow.nextCdsIgnoredCdm();
        pending.emplace_back(cdm, cdm);
        flow.ignoreLastCds();
    }
    flush(pending);
}

unsigned int ControlCommunicationEmulation::writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                                const std::vector<unsigned char>& data) {
    // This comes before the argument check, so an empty write returns 0 for any slave or address
    // and keeps the previous acknowledge bits.
    if (data.empty()) {
        return 0;
    }
    checkRegisterAccess(slaveId, address, data.size());
    sendIdleFrames();
    WriteSlaveRegisterCommunicationFlow flow(slaveId, address, data);
    try {
        if (ignoreCds) {
            runIgnoringCds(flow);
        } else {
            run(flow);
        }
    } catch (const exception::RegisterCommunicationFailed& failure) {
        // With at least one byte written the failure is dropped here, and the count returned below
        // tells the caller how far the write got.
        if (flow.getWritten() == 0) {
            throw exception::RegisterAccessFailed(failure.what());
        }
    }
    // Also reached after a dropped failure, but not when the exception above leaves the function;
    // lastAcknowledge then keeps its old value.
    lastAcknowledge = flow.getAcknowledge();
    return flow.getWritten();
}

std::vector<unsigned char> ControlCommunicationEmulation::readSlaveRegisters(unsigned char slaveId,
                                                                             unsigned char address,
                                                                             unsigned char count) {
    checkRegisterAccess(slaveId, address, count);
    sendIdleFrames();
    ReadSlaveRegisterCommunicationFlow flow(slaveId, address, count, true);
    try {
        run(flow);
    } catch (const exception::RegisterAccessFailed& failure) {
        if (flow.getData().empty()) {
            // The handler below does not catch this, because handlers of one try block do not see
            // each other's exceptions. With some bytes already read, control goes on to return
            // them.
            throw exception::RegisterAccessFailed(failure.what());
        }
    } catch (const exception::RegisterCommunicationFailed&) {
        // A missing acknowledge or a CRC failure: the caller sees the short result.
    }
    lastAcknowledge = flow.getAcknowledge();
    return flow.getData();
}

unsigned char ControlCommunicationEmulation::sendCommand(unsigned char slaveMask, unsigned char command) {
    checkCommand(command);
    sendIdleFrames();
    CommandCommunicationFlow flow(slaveMask, command);
    // The whole command fits in the first burst: 25 flow frames plus the start bit, or 18 plus the
    // start bit for mask 0. The flow is therefore complete before run asks for a single frame.
    run(flow);
    lastAcknowledge = flow.getAcknowledge();
    return flow.getAnswer();
}

void ControlCommunicationEmulation::writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId,
                                                                            unsigned char address,
                                                                            const std::vector<unsigned char>& data) {
    if (data.empty()) {
        return;
    }
    checkRegisterAccess(slaveId, address, data.size());
    for (unsigned int i = 0; i < idleFrames; ++i) {
        link->sendReducedFrameCDM(false);
    }
    WriteSlaveRegisterCommunicationFlow flow(slaveId, address, data);
    // The start bit is sent by hand, because the flow's own frames begin after it.
    link->sendReducedFrameCDM(true);
    while (!flow.isComplete()) {
        link->sendReducedFrameCDM(flow.nextCdsIgnoredCdm());
        flow.ignoreLastCds();
    }
    // No CDS is read on this path, so there are no acknowledge bits to keep and those of an
    // earlier communication are wiped.
    lastAcknowledge = 0;
}

void ControlCommunicationEmulation::sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) {
    checkCommand(command);
    for (unsigned int i = 0; i < idleFrames; ++i) {
        link->sendReducedFrameCDM(false);
    }
    CommandCommunicationFlow flow(slaveMask, command);
    link->sendReducedFrameCDM(true);
    while (!flow.isComplete()) {
        link->sendReducedFrameCDM(flow.nextCdsIgnoredCdm());
        flow.ignoreLastCds();
    }
}

}  // namespace biss
