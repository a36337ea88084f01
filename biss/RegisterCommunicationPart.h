#pragma once
// One data byte of a register access: the wait for the slave's start bit, eight data bits
// and four CRC bits. Read: the slave sends them; write: the master sends them and the
// slave echoes each one frame later.

#include <cstdint>

#include "biss/ControlCommunicationFlow.h"

namespace biss {

// What both directions share: the wait for the start bit, the place in the section and
// the byte and CRC it carries.
class RegisterCommunicationPart : public ControlCommunicationFlow {
public:
    bool isComplete() const override { return state == completeState; }
    bool isLast() const override { return position == lastPosition; }
    bool isFirst() const override { return first; }
    bool firstCdm() const override { return true; }
    bool isCdsRelevant() const override { return state < completeState; }
    bool isCdsFlowRelevant() const override { return state == 0; }

    unsigned char getData() const { return data; }
    unsigned char getCrc() const { return crc; }
    uint32_t getBusyFrames() const { return busyFrames; }

protected:
    RegisterCommunicationPart(unsigned char data, unsigned char crc);
    RegisterCommunicationPart(const RegisterCommunicationPart&) = default;
    RegisterCommunicationPart& operator=(const RegisterCommunicationPart&) = default;

    static constexpr int32_t completeState = 13;
    static constexpr uint32_t lastPosition = 12;

    // One frame of the wait for the start bit; false once the slave has been busy for
    // more wait frames than allowed.
    bool waitFrame(bool cds);
    void advance();

    uint32_t position = 0;
    int32_t state = 0;
    unsigned char data;
    unsigned char crc;
    bool first = true;
    uint32_t busyFrames = 0;
};

class ReadRegisterCommunicationPart : public RegisterCommunicationPart {
public:
    ReadRegisterCommunicationPart() : RegisterCommunicationPart(0, 0) {}

    // CDM 1 while the slave is busy, 0 in the frame that brings its start bit; then 0.
    CdmPair nextCdsDependentCdm() const override;
    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    // A start bit later than the 20th wait frame raises biss::exception::RegisterAccessFailed.
    void lastReceivedCds(bool cds) override;
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;
    void skipLastCds();
};

class WriteRegisterCommunicationPart : public RegisterCommunicationPart {
public:
    explicit WriteRegisterCommunicationPart(unsigned char byte);

    // (1, D7) while waiting for the start bit, then D6..D0, C3..C0 and a final 0.
    CdmPair nextCdsDependentCdm() const override;
    unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const override;
    unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const override;
    // Checks each echo; failures raise biss::exception::RegisterCommunicationFailed.
    void lastReceivedCds(bool cds) override;
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;
    void skipLastCds();

private:
    bool dataBit(int32_t bit) const { return ((data >> bit) & 1u) != 0; }
    bool crcBit(int32_t bit) const { return ((crc >> bit) & 1u) != 0; }
};

}  // namespace biss
