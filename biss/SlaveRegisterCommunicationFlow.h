#pragma once
// What a slave register read and a slave register write share: the header, the R and W
// bits with their echoes, the frame after each byte and the closing frame. The byte
// sections, and what a frame after completion means, are the subclass's.

#include <cstdint>

#include "biss/ControlCommunicationFlow.h"
#include "biss/RegisterCommunicationHeaderPart.h"

namespace biss {

class SlaveRegisterCommunicationFlow : public ControlCommunicationFlow {
public:
    bool isComplete() const override { return phase == completePhase; }
    bool isLast() const override { return cdmSelector == 7; }
    bool isFirst() const override { return phase == 0; }
    bool firstCdm() const override { return true; }
    CdmPair nextCdsDependentCdm() const override;
    void lastReceivedCds(bool cds) override { step(cds, Advance::report); }
    bool isCdsRelevant() const override;
    bool isCdsFlowRelevant() const override;
    void ignoreLastCds() override { step(false, Advance::ignore); }
    void skipLastCds() { step(false, Advance::skip); }

    uint16_t getAcknowledge() const { return header.getAcknowledge(); }
    unsigned char getSlaveId() const { return slaveId; }
    unsigned char getAddress() const { return address; }

protected:
    enum Phase : int32_t { headerPhase = 0, readEcho = 1, writeEcho = 2, bytePhase = 3, afterByte = 4,
                           stopPhase = 5, completePhase = 6 };

    // How the flow moves on from a frame; the CDS only matters after a byte.
    enum class Advance { report, ignore, skip };

    // read: the R bit is sent as 1 and the W bit as 0; a write sends them the other way.
    SlaveRegisterCommunicationFlow(unsigned char slaveId, unsigned char address, bool read,
                                   bool headerCdsIgnored);
    SlaveRegisterCommunicationFlow(const SlaveRegisterCommunicationFlow&) = default;
    SlaveRegisterCommunicationFlow& operator=(const SlaveRegisterCommunicationFlow&) = default;

    virtual void step(bool cds, Advance how) = 0;
    // One frame of a section (the header or a byte); true once the section is complete.
    template <typename Section>
    bool stepSection(Section& section, bool cds, Advance how);
    // One frame of the header, the R/W echoes, the frame after a byte or the closing frame.
    void stepFrame(bool cds, Advance how);
    // The byte section now running.
    virtual const ControlCommunicationFlow& bytePart() const = 0;
    // Another byte is due after the frame that follows a byte.
    virtual bool bytesLeft() const = 0;

    uint32_t cdmSelector = 0;
    int32_t phase = headerPhase;
    RegisterCommunicationHeaderPart header;

private:
    unsigned char slaveId;
    unsigned char address;
    bool read;
};

template <typename Section>
bool SlaveRegisterCommunicationFlow::stepSection(Section& section, bool cds, Advance how) {
    if (how == Advance::report) {
        section.lastReceivedCds(cds);
    } else if (how == Advance::ignore) {
        section.ignoreLastCds();
    } else {
        section.skipLastCds();
    }
    if (section.isLast()) {
        ++cdmSelector;
    }
    return section.isComplete();
}

}  // namespace biss
