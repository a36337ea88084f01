#include "biss/SlaveRegisterCommunicationFlow.h"

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

SlaveRegisterCommunicationFlow::SlaveRegisterCommunicationFlow(unsigned char slaveId_, unsigned char address_,
                                                               bool read_, bool headerCdsIgnored)
    : header(slaveId_, address_, headerCdsIgnored), slaveId(slaveId_), address(address_), read(read_) {}

ControlCommunicationFlow::CdmPair SlaveRegisterCommunicationFlow::nextCdsDependentCdm() const {
    switch (cdmSelector) {
    case 0:
        return header.nextCdsDependentCdm();
    case 1:
        return {read, read};  // R
    case 2:
        return {!read, !read};  // W
    case 3:
        return {bytePart().firstCdm(), bytePart().firstCdm()};
    case 4:
        return bytePart().nextCdsDependentCdm();
    default:
        return {false, false};
    }
}

bool SlaveRegisterCommunicationFlow::isCdsRelevant() const {
    switch (phase) {
    case headerPhase:
        return header.isCdsRelevant();
    case bytePhase:
        return bytePart().isCdsRelevant();
    case readEcho:
    case writeEcho:
    case afterByte:
        return true;
    default:
        return false;
    }
}

bool SlaveRegisterCommunicationFlow::isCdsFlowRelevant() const {
    if (phase == bytePhase) {
        return bytePart().isCdsFlowRelevant();
    }
    return phase == afterByte;
}

void SlaveRegisterCommunicationFlow::stepFrame(bool cds, Advance how) {
    switch (phase) {
    case headerPhase:
        if (stepSection(header, cds, how)) {
            phase = readEcho;
        }
        break;
    case readEcho:
        // The slave echoes the R bit as sent.
        if (how == Advance::report && cds != read) {
            throw exception::RegisterAccessFailed();
        }
        phase = writeEcho;
        ++cdmSelector;
        break;
    case writeEcho:
        if (how == Advance::report && cds == read) {
            throw exception::RegisterAccessFailed();
        }
        phase = bytePhase;
        ++cdmSelector;
        break;
    case afterByte:
        if (how == Advance::report && cds) {
            // The slave ends the access, whatever was asked.
            phase = completePhase;
            cdmSelector = 7;
        } else if (bytesLeft()) {
            phase = bytePhase;
            cdmSelector = 4;
        } else {
            phase = stopPhase;
            ++cdmSelector;
        }
        break;
    case stopPhase:
        if (cdmSelector <= 6) {
            ++cdmSelector;
        }
        phase = completePhase;
        break;
    default:
        throwCompleted();
    }
}

}  // namespace biss
