/*
 * Runs a register read by passing each frame's outcome to step, which chooses by phase: byte
 * frames go to part, a completed flow accepts only skips, and the rest goes to stepFrame. When
 * part has its twelve bits, byteComplete stores the byte and leaves the byte phase.
 */
#include "biss/ReadSlaveRegisterCommunicationFlow.h"

#include <stdexcept>

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

ReadSlaveRegisterCommunicationFlow::ReadSlaveRegisterCommunicationFlow(unsigned char slaveId_,
                                                                       unsigned char address_, uint32_t count_,
                                                                       bool headerCdsIgnored)
    : SlaveRegisterCommunicationFlow(slaveId_, address_, true, headerCdsIgnored), count(count_) {
    if (count == 0) {
        throw exception::NotSupported("Invalid number of registers (is 0)");
    }
    data.reserve(count);
}

unsigned int ReadSlaveRegisterCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                           unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

unsigned int ReadSlaveRegisterCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char*, unsigned int) const {
    return cdsIgnoredFramesNotSupported();
}

bool ReadSlaveRegisterCommunicationFlow::nextCdsIgnoredCdm() const { throwNotImplemented(); }

void ReadSlaveRegisterCommunicationFlow::byteComplete(bool checkCrc) {
    // A byte whose final frame was skipped is not checked, because skipped frames leave no
    // received bits in part to compare.
    if (checkCrc && calculateCRC(BitVector::fromValue(part.getData(), 8)) != part.getCrc()) {
        throw exception::RegisterCommunicationFailed("Data CRC fail");
    }
    data.push_back(part.getData());
    phase = afterByte;
    if (data.size() == count) {
        ++cdmSelector;
    } else {
        // A finished part refuses further bits, so the next byte needs a new one that starts with
        // its own start-bit wait.
        part = ReadRegisterCommunicationPart();
        cdmSelector = 3;
    }
}

void ReadSlaveRegisterCommunicationFlow::step(bool cds, Advance how) {
    switch (phase) {
    case bytePhase:
        // Refused before part is touched: the read bytes exist only in the CDS, so ignoring it
        // would lose data.
        if (how == Advance::ignore) {
            throw exception::NotSupported("ignoreLastCds makes no sense with read data");
        }
        if (stepSection(part, cds, how)) {
            byteComplete(how == Advance::report);
        }
        break;
    case completePhase:
        if (how != Advance::skip) {
            throwCompleted();
        }
        break;
    default:
        stepFrame(cds, how);
    }
}

}  // namespace biss
