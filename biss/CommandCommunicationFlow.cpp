/*
 * Steps through a command with two counters: state decides what an incoming CDS means, and
 * position decides which CDM goes out. They differ because several positions share one state and
 * mask 0 skips positions. Every reported or skipped frame goes through advance, while cdmAt only
 * looks up the bit for a position. Looking ahead for a burst works on a copy of the flow, so it
 * leaves both counters alone.
 */
#include "biss/CommandCommunicationFlow.h"

namespace biss {

namespace {

// CTS (0: command), slave mask reversed (mask bit 0 sent first), command bits 1..0.
BitVector commandBits(unsigned char slaveMask, unsigned char command) {
    uint32_t bits = 0;
    for (unsigned int k = 0; k < 8; ++k) {
        // Mask bit 0 lands in bit 9, just below the CTS in bit 10. Mask 0x01 with command 2 gives
        // 0x200 | 0x2 = 0x202.
        bits |= ((slaveMask >> k) & 1u) << (9 - k);
    }
    bits |= command & 0x3u;
    return BitVector::fromValue(bits, 11);
}

}  // namespace

CommandCommunicationFlow::CommandCommunicationFlow(unsigned char slaveMask_, unsigned char command_)
    : slaveMask(slaveMask_), command(command_), crc(calculateCRC(commandBits(slaveMask_, command_))) {}

// Positions 1 to 8 carry the mask, 9 and 10 the command, 11 to 14 the CRC, the last two with the
// high bit first. Position 15 is 1, 16 to 22 are 0, 23 is 1 and 24 is 0.
bool CommandCommunicationFlow::cdmAt(uint32_t at) const {
    if (at == 0) {
        return false;  // CTS: command
    }
    if (at <= 8) {
        return ((slaveMask >> (at - 1)) & 1u) != 0;
    }
    if (at <= 10) {
        return ((command >> (10 - at)) & 1u) != 0;
    }
    if (at <= 14) {
        return ((crc >> (14 - at)) & 1u) != 0;
    }
    return at == 15 || at == 23;
}

ControlCommunicationFlow::CdmPair CommandCommunicationFlow::nextCdsDependentCdm() const {
    const bool cdm = cdmAt(position);
    return {cdm, cdm};
}

unsigned int CommandCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                 unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

unsigned int CommandCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char*, unsigned int) const {
    return cdsIgnoredFramesNotSupported();
}

bool CommandCommunicationFlow::nextCdsIgnoredCdm() const { throwNotImplemented(); }

void CommandCommunicationFlow::ignoreLastCds() { throwNotImplemented(); }

bool CommandCommunicationFlow::isCdsRelevant() const {
    if (state >= 0 && state < acknowledgeStates) {
        return !cdsIgnored;
    }
    return state >= firstAnswerState && state < lastFrameState;
}

// With record false the counters move exactly as they do otherwise, but no CDS is stored; the
// look-ahead relies on this.
void CommandCommunicationFlow::advance(bool cds, bool record) {
    if (state >= 0 && state < acknowledgeStates) {
        if (record && cds) {
            acknowledge = static_cast<uint16_t>(acknowledge | (1u << state));
        }
        ++state;
        ++position;
    } else if (state == commandRestState) {
        // The state stays at 9 while positions 9 to 15 go out.
        if (position < 15) {
            ++position;
        } else {
            state = firstAnswerState;
            // Without an answer the positions 16 to 22 are left out. Both paths meet again at
            // position 24.
            position = slaveMask == 0 ? 23 : 16;
        }
    } else if (state >= firstAnswerState && state < lastFrameState) {
        if (slaveMask == 0) {
            state = lastFrameState;
            position = lastPosition;
        } else {
            if (record && cds) {
                // The first answer bit is the lowest: state 12 sets bit 2.
                answer = static_cast<unsigned char>(answer | (1u << (state - firstAnswerState)));
            }
            ++state;
            ++position;
        }
    } else if (state == lastFrameState) {
        state = completeState;
    }
}

void CommandCommunicationFlow::lastReceivedCds(bool cds) {
    // Without this check advance would silently do nothing on a finished flow.
    if (state == completeState) {
        throwCompleted();
    }
    advance(cds, true);
}

void CommandCommunicationFlow::skipLastCds() {
    if (state == completeState) {
        throwCompleted();
    }
    advance(false, false);
}

}  // namespace biss
