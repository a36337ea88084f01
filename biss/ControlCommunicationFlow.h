#pragma once
// BiSS-C control communication as a bit-level state machine: one CDM out and one CDS in
// per frame. A flow does no I/O; whoever runs the frames asks it for the next CDM and
// reports the CDS of that same frame.
//
// Calling order: at least 14 frames with CDM 0, then frame 0 with firstCdm() (its CDS is
// not reported), then per frame until isComplete(): either the pair of
// nextCdsDependentCdm() followed by lastReceivedCds() (required when isCdsFlowRelevant()
// or the pair's elements differ), or a burst of the frames announced by
// nextCdsIndependentCdmBits() with one lastReceivedCds() each, or, when isCdsRelevant() is
// false, nextCdsIgnoredCdm() followed by ignoreLastCds().

#include <cstdint>
#include <tuple>

#include "foundation/BitVector.h"

namespace biss {

class ControlCommunicationFlow {
public:
    // Element 0: the CDM to send when this frame's CDS is 0; element 1: when it is 1.
    using CdmPair = std::tuple<bool, bool>;

    virtual ~ControlCommunicationFlow() = default;

    virtual bool isComplete() const = 0;
    // The next CDM is the final one of the current section.
    virtual bool isLast() const = 0;
    // No CDS has been reported yet.
    virtual bool isFirst() const = 0;
    virtual bool firstCdm() const = 0;
    virtual CdmPair nextCdsDependentCdm() const = 0;
    // Number of coming frames that can run as one burst, their CDMs (0 or 1 per byte)
    // written to buffer (may be null); a non-zero length limits the count.
    virtual unsigned int nextCdsIndependentCdmBits(unsigned char* buffer, unsigned int length) const = 0;
    // The CDMs of all remaining frames when no CDS will be looked at; same arguments.
    virtual unsigned int nextCdsIgnoredCdmBits(unsigned char* buffer, unsigned int length) const = 0;
    virtual void lastReceivedCds(bool cds) = 0;
    // The next frame's CDS must be reported; when false ignoreLastCds may be used.
    virtual bool isCdsRelevant() const = 0;
    // The next frame's CDS decides how the flow goes on: it cannot be part of a burst.
    virtual bool isCdsFlowRelevant() const = 0;
    virtual bool nextCdsIgnoredCdm() const = 0;
    virtual void ignoreLastCds() = 0;

    // The 4-bit control CRC: polynomial x^4 + x + 1, start 0, result XORed with 0xF. The
    // vector's highest bit is the first one sent.
    static unsigned char calculateCRC(const BitVector& bits);

protected:
    ControlCommunicationFlow() = default;
    ControlCommunicationFlow(const ControlCommunicationFlow&) = default;
    ControlCommunicationFlow& operator=(const ControlCommunicationFlow&) = default;

    // Texts shared by the flows.
    static constexpr const char* completedMessage = "call lastReceivedCds on completed communication part";
    static constexpr const char* notImplementedMessage = "not implemented";
    static constexpr const char* skipStartBitMessage = "skipLastCds is not possible for the 'S' bit";
    static constexpr const char* busyTimeoutMessage = "Wait for slave busy timeout. CDS S bit set not set to high";

    [[noreturn]] static void throwCompleted();
    [[noreturn]] static void throwNotImplemented();
    // nextCdsIgnoredCdmBits of a flow that cannot run with the CDS ignored: nothing is
    // left once it is complete, before that "not implemented".
    unsigned int cdsIgnoredFramesNotSupported() const;

    // Look-ahead shared by the flows: on the copy, count frames that can run as a burst.
    // Flow needs isComplete, isCdsFlowRelevant, nextCdsDependentCdm and skipLastCds.
    template <typename Flow>
    static unsigned int countCdsIndependentFrames(Flow copy, unsigned char* buffer, unsigned int length);
    // On the copy, the CDMs of all remaining frames under ignoreLastCds.
    template <typename Flow>
    static unsigned int countCdsIgnoredFrames(Flow copy, unsigned char* buffer, unsigned int length);
};

template <typename Flow>
unsigned int ControlCommunicationFlow::countCdsIndependentFrames(Flow copy, unsigned char* buffer,
                                                                 unsigned int length) {
    if (copy.isComplete()) {
        return 0;
    }
    unsigned int count = 0;
    for (;;) {
        const CdmPair pair = copy.nextCdsDependentCdm();
        if (std::get<0>(pair) != std::get<1>(pair) || copy.isCdsFlowRelevant()) {
            break;
        }
        if (buffer != nullptr && (length == 0 || count < length)) {
            buffer[count] = std::get<0>(pair) ? 1 : 0;
        }
        copy.skipLastCds();
        ++count;
        if (copy.isComplete() || (length != 0 && count == length)) {
            break;
        }
    }
    return count;
}

template <typename Flow>
unsigned int ControlCommunicationFlow::countCdsIgnoredFrames(Flow copy, unsigned char* buffer,
                                                             unsigned int length) {
    unsigned int count = 0;
    while (!copy.isComplete() && (length == 0 || count < length)) {
        if (buffer != nullptr) {
            buffer[count] = copy.nextCdsIgnoredCdm() ? 1 : 0;
        }
        copy.ignoreLastCds();
        ++count;
    }
    return count;
}

}  // namespace biss
