/*
 * Derives the CRC width of a channel from its polynomial and hands out one shared null channel,
 * built on first use.
 */
#include "biss/DataChannel.h"

#include "foundation/Crc.h"

namespace biss {

unsigned int DataChannel::crcWidth() const {
    return qarn::crc::mostSignificantSetBit<unsigned int, 32>(crcPolynomial) - 1;
}

const DataChannel& DataChannel::nullDataChannel() {
    static const DataChannel channel = [] {
        DataChannel c;
        c.crcPostXor = 0;
        return c;
    }();
    return channel;
}

}  // namespace biss
