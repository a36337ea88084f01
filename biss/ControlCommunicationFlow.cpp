/*
 * Provides the control CRC and the error exits that the concrete flows share.
 */
#include "biss/ControlCommunicationFlow.h"

#include <stdexcept>

#include "foundation/Crc.h"

namespace biss {

unsigned char ControlCommunicationFlow::calculateCRC(const BitVector& bits) {
    // The three constants are built once, on the first call. 0x13 is binary 10011, the five
    // coefficients of the polynomial.
    static const BitVector crcPolynomial = BitVector::fromValue(0x13, 5);
    static const BitVector crcStartValue = BitVector::fromValue(0x0, 4);
    static const BitVector crcPostXor = BitVector::fromValue(0xF, 4);
    // The leading :: selects the free function; without it the name would find this member.
    BitVector crc = ::calculateCRC(crcPolynomial, bits, crcStartValue);
    crc ^= crcPostXor;
    return static_cast<unsigned char>(crc.get<uint16_t, 16>(0) & 0xFFu);
}

void ControlCommunicationFlow::throwCompleted() { throw std::overflow_error(completedMessage); }

void ControlCommunicationFlow::throwNotImplemented() { throw std::runtime_error(notImplementedMessage); }

unsigned int ControlCommunicationFlow::cdsIgnoredFramesNotSupported() const {
    if (isComplete()) {
        return 0;
    }
    throwNotImplemented();
}

}  // namespace biss
