#pragma once
// A complete slave register write: header, R and W bits, then per byte the start-bit wait,
// 8 data and 4 CRC bits with their echoes, and between bytes one frame in which the slave
// may end the write.

#include <cstdint>
#include <vector>

#include "biss/ControlCommunicationFlow.h"
#include "biss/RegisterCommunicationHeaderPart.h"
#include "biss/RegisterCommunicationPart.h"

namespace biss {

class WriteSlaveRegisterCommunicationFlow : public ControlCommunicationFlow {
public:
    // An empty vector raises std::out_of_range.
    WriteSlaveRegisterCommunicationFlow(unsigned char slaveId, unsigned char address,
                                        std::vector<unsigned char> data);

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

    // Bytes whose every echo came back (or that were sent with the CDS ignored).
    uint32_t getWritten() const { return written; }
    uint16_t getAcknowledge() const { return header.getAcknowledge(); }
    const std::vector<unsigned char>& getData() const { return data; }
    unsigned char getSlaveId() const { return slaveId; }
    unsigned char getAddress() const { return address; }

private:
    enum Phase : int32_t { headerPhase = 0, readEcho = 1, writeEcho = 2, bytePhase = 3, afterByte = 4,
                           stopPhase = 5, completePhase = 6 };

    enum class Advance { report, ignore, skip };
    void step(bool cds, Advance how);

    uint32_t cdmSelector = 0;
    int32_t phase = headerPhase;
    unsigned char slaveId;
    unsigned char address;
    std::vector<unsigned char> data;
    uint32_t written = 0;
    RegisterCommunicationHeaderPart header;
    WriteRegisterCommunicationPart part;
};

}  // namespace biss
