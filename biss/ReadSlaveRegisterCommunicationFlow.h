#pragma once
// A complete slave register read: header, R and W bits, then per byte the start-bit wait,
// 8 data and 4 CRC bits, and the frame that either asks for the next byte or ends.

#include <cstdint>
#include <vector>

#include "biss/ControlCommunicationFlow.h"
#include "biss/RegisterCommunicationHeaderPart.h"
#include "biss/RegisterCommunicationPart.h"

namespace biss {

class ReadSlaveRegisterCommunicationFlow : public ControlCommunicationFlow {
public:
    // headerCdsIgnored: the header's acknowledge frames need not be reported (they are still
    // checked when they are). A count of 0 raises biss::exception::NotSupported: it would
    // read until the slave stops.
    ReadSlaveRegisterCommunicationFlow(unsigned char slaveId, unsigned char address, uint32_t count,
                                       bool headerCdsIgnored);

    bool isComplete() const override { return phase == completePhase; }
    bool isLast() const override { return cdmSelector == 7; }
    bool isFirst() const override { return phase == 0; }
    bool firstCdm() const override { return true; }
    CdmPair nextCdsDependentCdm() const override;
    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    void lastReceivedCds(bool cds) override;
    bool isCdsRelevant() const override;
    bool isCdsFlowRelevant() const override;
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;
    void skipLastCds();

    // The bytes read so far; after completion possibly fewer than asked (the slave ended).
    const std::vector<unsigned char>& getData() const { return data; }
    uint16_t getAcknowledge() const { return header.getAcknowledge(); }
    uint32_t getCount() const { return count; }
    unsigned char getSlaveId() const { return slaveId; }
    unsigned char getAddress() const { return address; }

private:
    enum Phase : int32_t { headerPhase = 0, readEcho = 1, writeEcho = 2, bytePhase = 3, afterByte = 4,
                           stopPhase = 5, completePhase = 6 };

    // How the flow moves on from a frame; the CDS only matters after a byte.
    enum class Advance { report, ignore, skip };
    void step(bool cds, Advance how);
    void byteComplete(bool checkCrc);

    uint32_t cdmSelector = 0;
    int32_t phase = headerPhase;
    unsigned char slaveId;
    unsigned char address;
    uint32_t count;
    RegisterCommunicationHeaderPart header;
    std::vector<unsigned char> data;
    ReadRegisterCommunicationPart part;
};

}  // namespace biss
