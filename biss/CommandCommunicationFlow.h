#pragma once
// A BiSS command: two command bits to the slaves selected by an 8-bit mask, followed, for
// a mask other than 0, by an 8-bit answer in the CDS bits (bit 0 first). Nothing depends
// on a CDS, so the whole command can run as one burst.

#include <cstdint>

#include "biss/ControlCommunicationFlow.h"

namespace biss {

class CommandCommunicationFlow : public ControlCommunicationFlow {
public:
    // Mask bit k selects slave k; mask 0 addresses all slaves and gets no answer. Bits 1..0
    // of the command are sent.
    CommandCommunicationFlow(unsigned char slaveMask, unsigned char command);

    bool isComplete() const override { return state == completeState; }
    bool isLast() const override { return position == lastPosition; }
    bool isFirst() const override { return state == 0; }
    bool firstCdm() const override { return true; }
    CdmPair nextCdsDependentCdm() const override;
    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    void lastReceivedCds(bool cds) override;
    bool isCdsRelevant() const override;
    bool isCdsFlowRelevant() const override { return false; }
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;
    void skipLastCds();

    uint16_t getAcknowledge() const { return acknowledge; }
    unsigned char getAnswer() const { return answer; }
    unsigned char getCrc() const { return crc; }
    unsigned char getSlaveMask() const { return slaveMask; }
    unsigned char getCommand() const { return command; }

private:
    static constexpr int32_t acknowledgeStates = 9;
    static constexpr int32_t commandRestState = 9;
    static constexpr int32_t firstAnswerState = 10;
    static constexpr int32_t lastFrameState = 18;
    static constexpr int32_t completeState = 19;
    static constexpr uint32_t lastPosition = 24;

    bool cdmAt(uint32_t at) const;
    void advance(bool cds, bool record);

    uint32_t position = 0;
    int32_t state = 0;
    unsigned char slaveMask;
    unsigned char command;
    uint16_t acknowledge = 0;
    unsigned char answer = 0;
    unsigned char crc;
    bool cdsIgnored = false;
};

}  // namespace biss
