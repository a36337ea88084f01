#pragma once
// The 15 header bits of a register access after the start bit (CTS, slave id, address,
// control CRC) and the acknowledge bits that come back meanwhile.

#include <cstdint>

#include "biss/ControlCommunicationFlow.h"

namespace biss {

class RegisterCommunicationHeaderPart : public ControlCommunicationFlow {
public:
    // Sends the low three bits of the slave id and the low seven of the address; an id
    // above 7 is sent but its acknowledge is not checked.
    RegisterCommunicationHeaderPart(unsigned char slaveId, unsigned char address, bool cdsIgnored = false);

    bool isComplete() const override { return state == completeState; }
    bool isLast() const override { return position == lastPosition; }
    bool isFirst() const override { return state == 0; }
    bool firstCdm() const override { return true; }
    CdmPair nextCdsDependentCdm() const override;
    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    // Records the acknowledge bits; a 0 from the addressed slave raises
    // biss::exception::RegisterCommunicationFailed (empty message).
    void lastReceivedCds(bool cds) override;
    bool isCdsRelevant() const override { return !cdsIgnored && state >= 0 && state < acknowledgeStates; }
    bool isCdsFlowRelevant() const override { return false; }
    bool nextCdsIgnoredCdm() const override { return cdmAt(position); }
    void ignoreLastCds() override;
    void skipLastCds();

    // Bit k set when the CDS of header frame k + 1 (k = 0..8) was 1.
    uint16_t getAcknowledge() const { return acknowledge; }
    unsigned char getCrc() const { return crc; }
    uint32_t getPosition() const { return position; }

private:
    static constexpr int32_t acknowledgeStates = 9;
    static constexpr int32_t completeState = 10;
    static constexpr uint32_t lastPosition = 15;

    bool cdmAt(uint32_t at) const;
    void advance();

    uint32_t position = 0;
    int32_t state = 0;
    unsigned char slaveId;
    unsigned char address;
    uint16_t acknowledge = 0;
    unsigned char crc;
    bool cdsIgnored;
};

}  // namespace biss
