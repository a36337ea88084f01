#include "biss/ReadSlaveRegisterCommunicationFlow.h"

#include <stdexcept>

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

ReadSlaveRegisterCommunicationFlow::ReadSlaveRegisterCommunicationFlow(unsigned char slaveId_,
                                                                       unsigned char address_, uint32_t count_,
                                                                       bool headerCdsIgnored)
    : slaveId(slaveId_), address(address_), count(count_), header(slaveId_, address_, headerCdsIgnored) {
    if (count == 0) {
        throw exception::NotSupported("Invalid number of registers (is 0)");
    }
    data.reserve(count);
}

ControlCommunicationFlow::CdmPair ReadSlaveRegisterCommunicationFlow::nextCdsDependentCdm() const {
    switch (cdmSelector) {
    case 0:
        return header.nextCdsDependentCdm();
    case 1:
        return {true, true};  // R
    case 2:
        return {false, false};  // W
    case 3:
        return {part.firstCdm(), part.firstCdm()};
    case 4:
        return part.nextCdsDependentCdm();
    default:
        return {false, false};
    }
}

unsigned int ReadSlaveRegisterCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                           unsigned int length) const {
    return countCdsIndependentFrames(*this, buffer, length);
}

unsigned int ReadSlaveRegisterCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char*, unsigned int) const {
    if (isComplete()) {
        return 0;
    }
    throwNotImplemented();
}

bool ReadSlaveRegisterCommunicationFlow::nextCdsIgnoredCdm() const { throwNotImplemented(); }

bool ReadSlaveRegisterCommunicationFlow::isCdsRelevant() const {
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

bool ReadSlaveRegisterCommunicationFlow::isCdsFlowRelevant() const {
    if (phase == bytePhase) {
        return part.isCdsFlowRelevant();
    }
    return phase == afterByte;
}

void ReadSlaveRegisterCommunicationFlow::byteComplete(bool checkCrc) {
    if (checkCrc && calculateCRC(BitVector::fromValue(part.getData(), 8)) != part.getCrc()) {
        throw exception::RegisterCommunicationFailed("Data CRC fail");
    }
    data.push_back(part.getData());
    phase = afterByte;
    if (data.size() == count) {
        ++cdmSelector;
    } else {
        part = ReadRegisterCommunicationPart();
        cdmSelector = 3;
    }
}

void ReadSlaveRegisterCommunicationFlow::step(bool cds, Advance how) {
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
        if (how == Advance::report && !cds) {
            throw exception::RegisterAccessFailed();
        }
        phase = writeEcho;
        ++cdmSelector;
        break;
    case writeEcho:
        if (how == Advance::report && cds) {
            throw exception::RegisterAccessFailed();
        }
        phase = bytePhase;
        ++cdmSelector;
        break;
    case bytePhase:
        if (how == Advance::report) {
            part.lastReceivedCds(cds);
        } else if (how == Advance::ignore) {
            throw exception::NotSupported("ignoreLastCds makes no sense with read data");
        } else {
            part.skipLastCds();
        }
        if (part.isLast()) {
            ++cdmSelector;
        }
        if (part.isComplete()) {
            byteComplete(how == Advance::report);
        }
        break;
    case afterByte:
        if (how == Advance::report && cds) {
            // The slave ends the read, whatever was asked.
            phase = completePhase;
            cdmSelector = 7;
        } else if (data.size() < count) {
            phase = bytePhase;
            cdmSelector = 4;
        } else {
            ++cdmSelector;
            phase = stopPhase;
        }
        break;
    case stopPhase:
        if (cdmSelector <= 6) {
            ++cdmSelector;
        }
        phase = completePhase;
        break;
    default:
        if (how != Advance::skip) {
            throwCompleted();
        }
        break;
    }
}

void ReadSlaveRegisterCommunicationFlow::lastReceivedCds(bool cds) { step(cds, Advance::report); }

void ReadSlaveRegisterCommunicationFlow::ignoreLastCds() { step(false, Advance::ignore); }

void ReadSlaveRegisterCommunicationFlow::skipLastCds() { step(false, Advance::skip); }

}  // namespace biss
