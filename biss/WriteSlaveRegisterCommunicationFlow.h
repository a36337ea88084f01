#pragma once
// A complete slave register write: header, R and W bits, then per byte the start-bit wait,
// 8 data and 4 CRC bits with their echoes, and between bytes one frame in which the slave
// may end the write.

#include <cstdint>
#include <vector>

#include "biss/RegisterCommunicationPart.h"
#include "biss/SlaveRegisterCommunicationFlow.h"

namespace biss {

class WriteSlaveRegisterCommunicationFlow : public SlaveRegisterCommunicationFlow {
public:
    // An empty vector raises std::out_of_range.
    WriteSlaveRegisterCommunicationFlow(unsigned char slaveId, unsigned char address,
                                        std::vector<unsigned char> data);

    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    bool nextCdsIgnoredCdm() const override;

    // Bytes whose every echo came back (or that were sent with the CDS ignored).
    uint32_t getWritten() const { return written; }
    const std::vector<unsigned char>& getData() const { return data; }

private:
    void step(bool cds, Advance how) override;
    const ControlCommunicationFlow& bytePart() const override { return part; }
    bool bytesLeft() const override { return written < data.size(); }

    std::vector<unsigned char> data;
    uint32_t written = 0;
    WriteRegisterCommunicationPart part;
};

}  // namespace biss
