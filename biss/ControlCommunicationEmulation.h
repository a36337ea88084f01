#pragma once
// BiSS-C register access and commands emulated bit by bit over a master that can only run
// frames with a chosen CDM and report their CDS. Runs of CDS-independent frames go out as
// bursts of at most 64 frames; frames whose CDM or path depends on the CDS go one by one.

#include <cstdint>
#include <tuple>
#include <vector>

#include "biss/ControlCommunicationFlow.h"
#include "biss/ControlCommunicationI.h"
#include "biss/PackageBasedMultiCycleDataI.h"

namespace biss {

class WriteSlaveRegisterCommunicationFlow;

class ControlCommunicationEmulation : public ControlCommunicationI {
public:
    // ignoreCds: register writes are driven without looking at any CDS (SSI lines have none).
    explicit ControlCommunicationEmulation(PackageBasedMultiCycleDataI& link, bool ignoreCds = false);

    // Each operation is one complete control communication, preceded by 14 frames of CDM 0.
    // Bad arguments (see biss/RegisterAccessCheck.h) are refused before any frame runs.
    //
    // Write: an empty vector returns 0 without a frame. A failure before the first byte is
    // written raises biss::exception::RegisterAccessFailed with the failure's text; a later
    // one returns the bytes written.
    unsigned int writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                     const std::vector<unsigned char>& data) override;
    // Read: a failed R/W echo or busy time-out with no byte read raises
    // biss::exception::RegisterAccessFailed; any other register failure returns the bytes
    // read so far, possibly none.
    std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                  unsigned char count) override;
    // Returns the answer; catches nothing.
    unsigned char sendCommand(unsigned char slaveMask, unsigned char command) override;
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                 const std::vector<unsigned char>& data) override;
    // Always ends with std::runtime_error "not implemented" after 15 reduced frames.
    void sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) override;

    // Acknowledge bits 0..8 of the last communication (also of one whose failure was
    // absorbed); 0 after a reduced-frame write.
    uint16_t getLastAcknowledge() const { return lastAcknowledge; }

private:
    static constexpr unsigned int idleFrames = 14;
    static constexpr unsigned int maxBurstFrames = 64;

    void sendCDM(bool cdm);
    void sendIdleFrames();
    void run(ControlCommunicationFlow& flow);
    void runIgnoringCds(WriteSlaveRegisterCommunicationFlow& flow);
    // Start bit (when not yet sent) and pending frames, then the flow's frames, as one burst.
    using FrameSource = unsigned int (ControlCommunicationFlow::*)(unsigned char*, unsigned int) const;
    unsigned int sendBurst(ControlCommunicationFlow& flow, FrameSource source, bool started,
                           std::vector<std::tuple<bool, bool>>& pending, bool report);
    void flush(std::vector<std::tuple<bool, bool>>& pending);

    PackageBasedMultiCycleDataI* link;
    uint16_t lastAcknowledge = 0;
    bool ignoreCds;
};

}  // namespace biss
