/*
 * Carries one register byte through the start-bit wait and twelve bit frames. Position selects the
 * CDM to send and state names the bit that the received CDS stands for; both stay 0 during the
 * wait and jump to 1 with the start bit. The read part assembles byte and CRC from the CDS but
 * leaves comparing them to its user, while the write part checks each echo itself. A part serves a
 * single byte and is complete at state 13.
 */
#include "biss/RegisterCommunicationPart.h"

#include <stdexcept>

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

namespace {

// The start bit must come within this many wait frames.
constexpr uint32_t maxBusyFrames = 20;

}  // namespace

RegisterCommunicationPart::RegisterCommunicationPart(unsigned char data_, unsigned char crc_)
    : data(data_), crc(crc_) {}

bool RegisterCommunicationPart::waitFrame(bool cds) {
    if (cds) {
        state = 1;
        position = 1;
    }
    first = false;
    ++busyFrames;
    // The frame with the start bit counts too: arriving in frame 20 it is accepted, in frame 21
    // the result is false and both callers throw although the bit came.
    return busyFrames <= maxBusyFrames;
}

void RegisterCommunicationPart::advance() {
    ++state;
    ++position;
}

// ---- read ----

ControlCommunicationFlow::CdmPair ReadRegisterCommunicationPart::nextCdsDependentCdm() const {
    if (position == 0) {
        return {true, false};
    }
    return {false, false};
}

unsigned int ReadRegisterCommunicationPart::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                      unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

// The slave's data is in the CDS, so a read part has no frames whose CDS may be ignored.
unsigned int ReadRegisterCommunicationPart::nextCdsIgnoredCdmBits(unsigned char*, unsigned int) const {
    return cdsIgnoredFramesNotSupported();
}

bool ReadRegisterCommunicationPart::nextCdsIgnoredCdm() const { throwNotImplemented(); }

void ReadRegisterCommunicationPart::ignoreLastCds() { throwNotImplemented(); }

void ReadRegisterCommunicationPart::lastReceivedCds(bool cds) {
    if (state >= completeState) {
        throwCompleted();
    }
    if (state == 0) {
        if (!waitFrame(cds)) {
            throw exception::RegisterAccessFailed(busyTimeoutMessage);
        }
        return;
    }
    if (state < 0) {
        return;
    }
    // States 1 to 8 fill data bits 7 to 0 and states 9 to 12 fill CRC bits 3 to 0. Both start at
    // 0, so only ones are stored: 0xA5 sets bits in states 1, 3, 6 and 8.
    if (cds && state <= 8) {
        data = static_cast<unsigned char>(data | (1u << (8 - state)));
    } else if (cds) {
        crc = static_cast<unsigned char>(crc | (1u << (12 - state)));
    }
    advance();
}

void ReadRegisterCommunicationPart::skipLastCds() {
    // How long the wait lasts depends on the slave, so without the CDS there is no telling whether
    // the start bit has come.
    if (state == 0) {
        throw exception::CommunicationFailed(skipStartBitMessage);
    }
    if (state < 0 || state >= completeState) {
        throwCompleted();
    }
    advance();
}

// ---- write ----

WriteRegisterCommunicationPart::WriteRegisterCommunicationPart(unsigned char byte)
    : RegisterCommunicationPart(byte, calculateCRC(BitVector::fromValue(byte, 8))) {}

ControlCommunicationFlow::CdmPair WriteRegisterCommunicationPart::nextCdsDependentCdm() const {
    if (position == 0) {
        // The first data bit goes out in the very frame that brings the start bit, which is why
        // position continues at 1 with D6.
        return {true, dataBit(7)};
    }
    const bool cdm = nextCdsIgnoredCdm();
    return {cdm, cdm};
}

bool WriteRegisterCommunicationPart::nextCdsIgnoredCdm() const {
    // Positions 0 to 7 give data bits 7 to 0, 8 to 11 give CRC bits 3 to 0, and 12 gives the
    // closing 0. That last frame is still needed to bring back the echo of CRC bit 0.
    if (position <= 7) {
        return dataBit(static_cast<int32_t>(7 - position));
    }
    if (position <= 11) {
        return crcBit(static_cast<int32_t>(11 - position));
    }
    return false;
}

unsigned int WriteRegisterCommunicationPart::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                       unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

unsigned int WriteRegisterCommunicationPart::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                   unsigned int length) const {
    return countCdsIgnoredFrames(*this, buffer, length);
}

void WriteRegisterCommunicationPart::lastReceivedCds(bool cds) {
    if (state == completeState) {
        throwCompleted();
    }
    if (state > completeState || state < 0) {
        return;
    }
    if (state == 0) {
        if (!waitFrame(cds)) {
            throw exception::RegisterCommunicationFailed(busyTimeoutMessage);
        }
        return;
    }
    if (state <= 8) {
        // The echo lags one frame: in state 1 the master sends D6 while the CDS returns D7, hence
        // 8 - state here against 7 - position when sending. A mismatch throws before the part
        // advances.
        if (cds != dataBit(8 - state)) {
            throw exception::RegisterCommunicationFailed("Register write fail: send DATA bit != received DATA bit");
        }
    } else if (cds != crcBit(12 - state)) {
        throw exception::RegisterCommunicationFailed("Register write fail: send CRC bit != received CRC bit");
    }
    advance();
}

void WriteRegisterCommunicationPart::ignoreLastCds() {
    if (state == completeState) {
        throwCompleted();
    }
    if (state > completeState || state < 0) {
        return;
    }
    // An ignored wait frame is taken as the one with the start bit: the part goes straight to the
    // data bits and busyFrames stays unchanged.
    if (state == 0) {
        state = 1;
        position = 1;
        first = false;
        return;
    }
    advance();
}

void WriteRegisterCommunicationPart::skipLastCds() {
    if (state == 0) {
        throw exception::CommunicationFailed(skipStartBitMessage);
    }
    if (state == completeState) {
        throwCompleted();
    }
    if (state > 0 && state < completeState) {
        advance();
    }
}

}  // namespace biss
