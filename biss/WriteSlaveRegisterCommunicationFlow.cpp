#include "biss/WriteSlaveRegisterCommunicationFlow.h"

#include <utility>

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

WriteSlaveRegisterCommunicationFlow::WriteSlaveRegisterCommunicationFlow(unsigned char slaveId_,
                                                                         unsigned char address_,
                                                                         std::vector<unsigned char> data_)
    : slaveId(slaveId_), address(address_), data(std::move(data_)), header(slaveId_, address_, false),
      part(data.at(0)) {}

ControlCommunicationFlow::CdmPair WriteSlaveRegisterCommunicationFlow::nextCdsDependentCdm() const {
    switch (cdmSelector) {
    case 0:
        return header.nextCdsDependentCdm();
    case 1:
        return {false, false};  // R
    case 2:
        return {true, true};  // W
    case 3:
        return {part.firstCdm(), part.firstCdm()};
    case 4:
        return part.nextCdsDependentCdm();
    default:
        return {false, false};
    }
}

bool WriteSlaveRegisterCommunicationFlow::nextCdsIgnoredCdm() const {
    switch (cdmSelector) {
    case 0:
        return header.nextCdsIgnoredCdm();
    case 1:
        return false;
    case 2:
    case 3:
        return true;
    case 4:
        return part.nextCdsIgnoredCdm();
    default:
        return false;
    }
}

unsigned int WriteSlaveRegisterCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                            unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

unsigned int WriteSlaveRegisterCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                        unsigned int length) const {
    return countCdsIgnoredFrames(*this, buffer, length);
}

bool WriteSlaveRegisterCommunicationFlow::isCdsRelevant() const {
    switch (phase) {
    case headerPhase:
        return header.isCdsRelevant();
    case bytePhase:
        return part.isCdsRelevant();
    case readEcho:
    case writeEcho:
    case afterByte:
        return true;
    default:
        return false;
    }
}

bool WriteSlaveRegisterCommunicationFlow::isCdsFlowRelevant() const {
    if (phase == bytePhase) {
        return part.isCdsFlowRelevant();
    }
    return phase == afterByte;
}

void WriteSlaveRegisterCommunicationFlow::step(bool cds, Advance how) {
    switch (phase) {
    case headerPhase:
        if (how == Advance::report) {
            header.lastReceivedCds(cds);
        } else if (how == Advance::ignore) {
            header.ignoreLastCds();
        } else {
            header.skipLastCds();
        }
        if (header.isLast()) {
            ++cdmSelector;
        }
        if (header.isComplete()) {
            phase = readEcho;
        }
        break;
    case readEcho:
        if (how == Advance::report && cds) {
            throw exception::RegisterAccessFailed();
        }
        phase = writeEcho;
        ++cdmSelector;
        break;
    case writeEcho:
        if (how == Advance::report && !cds) {
            throw exception::RegisterAccessFailed();
        }
        phase = bytePhase;
        ++cdmSelector;
        break;
    case bytePhase:
        if (how == Advance::report) {
            part.lastReceivedCds(cds);
        } else if (how == Advance::ignore) {
            part.ignoreLastCds();
        } else {
            part.skipLastCds();
        }
        if (part.isLast()) {
            ++cdmSelector;
        }
        if (part.isComplete()) {
            ++written;
            if (written < data.size()) {
                part = WriteRegisterCommunicationPart(data[written]);
                phase = afterByte;
                cdmSelector = 3;
            } else {
                // No frame follows the last byte's final echo.
                phase = completePhase;
                cdmSelector = 7;
            }
        }
        break;
    case afterByte:
        if (how == Advance::report && cds) {
            phase = completePhase;  // the slave ends the write
            cdmSelector = 7;
        } else if (written < data.size()) {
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

void WriteSlaveRegisterCommunicationFlow::lastReceivedCds(bool cds) { step(cds, Advance::report); }

void WriteSlaveRegisterCommunicationFlow::ignoreLastCds() { step(false, Advance::ignore); }

void WriteSlaveRegisterCommunicationFlow::skipLastCds() { step(false, Advance::skip); }

}  // namespace biss
