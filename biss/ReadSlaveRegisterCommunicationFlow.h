#pragma once
// A complete slave register read: header, R and W bits, then per byte the start-bit wait,
// 8 data and 4 CRC bits, and the frame that either asks for the next byte or ends.

#include <cstdint>
#include <vector>

#include "biss/RegisterCommunicationPart.h"
#include "biss/SlaveRegisterCommunicationFlow.h"

namespace biss {

class ReadSlaveRegisterCommunicationFlow : public SlaveRegisterCommunicationFlow {
public:
    // headerCdsIgnored: the header's acknowledge frames need not be reported (they are still
    // checked when they are). A count of 0 raises biss::exception::NotSupported: it would
    // read until the slave stops.
    ReadSlaveRegisterCommunicationFlow(unsigned char slaveId, unsigned char address, uint32_t count,
                                       bool headerCdsIgnored);

    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    bool nextCdsIgnoredCdm() const override;

    // The bytes read so far; after completion possibly fewer than asked (the slave ended).
    const std::vector<unsigned char>& getData() const { return data; }
    uint32_t getCount() const { return count; }

private:
    void step(bool cds, Advance how) override;
    const ControlCommunicationFlow& bytePart() const override { return part; }
    bool bytesLeft() const override { return data.size() < count; }
    void byteComplete(bool checkCrc);

    uint32_t count;
    std::vector<unsigned char> data;
    ReadRegisterCommunicationPart part;
};

}  // namespace biss
