/*
 * Sends the header of a register access bit by bit and watches the acknowledges arriving
 * meanwhile. The position counter selects the CDM to send, while state counts the acknowledge
 * frames and then marks completion. After each frame the caller reports, ignores or skips its CDS,
 * and these three paths share advance.
 */
#include "biss/RegisterCommunicationHeaderPart.h"

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

namespace {

// CTS (1: register access), id bits 2..0, address bits 6..0; the highest bit is sent first.
BitVector headerBits(unsigned char slaveId, unsigned char address) {
    // Slave 2 and address 0x10 give 0x400 | 0x100 | 0x10 = 0x510, sent as 1 010 0010000.
    const uint32_t bits = (1u << 10) | ((slaveId & 0x7u) << 7) | (address & 0x7Fu);
    return BitVector::fromValue(bits, 11);
}

}  // namespace

RegisterCommunicationHeaderPart::RegisterCommunicationHeaderPart(unsigned char slaveId_, unsigned char address_,
                                                                 bool cdsIgnored_)
    : slaveId(slaveId_), address(address_), crc(calculateCRC(headerBits(slaveId_, address_))),
      cdsIgnored(cdsIgnored_) {}

bool RegisterCommunicationHeaderPart::cdmAt(uint32_t at) const {
    if (at == 0) {
        return true;  // CTS: register access
    }
    if (at <= 3) {
        return ((slaveId >> (3 - at)) & 1u) != 0;
    }
    if (at <= 10) {
        return ((address >> (10 - at)) & 1u) != 0;
    }
    // Positions 11 to 14 send CRC bits 3 down to 0; position 15 falls through to a closing 0.
    if (at <= 14) {
        return ((crc >> (14 - at)) & 1u) != 0;
    }
    return false;
}

ControlCommunicationFlow::CdmPair RegisterCommunicationHeaderPart::nextCdsDependentCdm() const {
    const bool cdm = cdmAt(position);
    return {cdm, cdm};
}

unsigned int RegisterCommunicationHeaderPart::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                        unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

unsigned int RegisterCommunicationHeaderPart::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                    unsigned int length) const {
    return countCdsIgnoredFrames(*this, buffer, length);
}

void RegisterCommunicationHeaderPart::advance() {
    // State and position rise together for nine frames. State then rests at 9 while position walks
    // to 15, and the frame at 15 completes the part, the sixteenth in total.
    if (state < acknowledgeStates) {
        ++state;
        ++position;
    } else if (position == lastPosition) {
        state = completeState;
    } else {
        ++position;
    }
}

void RegisterCommunicationHeaderPart::lastReceivedCds(bool cds) {
    if (state == completeState) {
        throwCompleted();
    }
    if (state < 0) {
        return;
    }
    if (state < acknowledgeStates) {
        // State k carries slave k's acknowledge: for slave 2 a 0 in state 2 throws, while a 0 in
        // another state just leaves its bit clear.
        if (cds) {
            acknowledge = static_cast<uint16_t>(acknowledge | (1u << state));
        } else if (slaveId <= 7 && slaveId == state) {
            throw exception::RegisterCommunicationFailed();
        }
    }
    advance();
}

void RegisterCommunicationHeaderPart::ignoreLastCds() {
    if (state == completeState) {
        throwCompleted();
    }
    // Moves on without looking at the acknowledge, so its bit stays 0 and a missing answer from
    // the addressed slave goes unnoticed here.
    if (state >= 0) {
        advance();
    }
}

void RegisterCommunicationHeaderPart::skipLastCds() {
    // Skipping a completed header does nothing, whereas reporting or ignoring a CDS then is
    // refused.
    if (state >= 0 && state != completeState) {
        advance();
    }
}

}  // namespace biss
