#include "biss/WriteSlaveRegisterCommunicationFlow.h"

#include <utility>

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

WriteSlaveRegisterCommunicationFlow::WriteSlaveRegisterCommunicationFlow(unsigned char slaveId_,
                                                                         unsigned char address_,
                                                                         std::vector<unsigned char> data_)
    : SlaveRegisterCommunicationFlow(slaveId_, address_, false, false), data(std::move(data_)),
      part(data.at(0)) {}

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

void WriteSlaveRegisterCommunicationFlow::step(bool cds, Advance how) {
    if (phase != bytePhase) {
        stepFrame(cds, how);
        return;
    }
    if (stepSection(part, cds, how)) {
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
}

}  // namespace biss
