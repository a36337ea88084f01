#include "biss/SingleCycleDataFrame.h"

#include <sstream>
#include <stdexcept>

#include "foundation/CommunicationInterfaceException.h"
#include "foundation/Crc.h"

namespace biss {

namespace {

constexpr unsigned int maxCrcWidth = 16;  // received CRC, start value and post-XOR are 16 bits wide

void checkCrcWidth(const DataChannel& channel) {
    if (channel.crcWidth() > maxCrcWidth) {
        std::ostringstream text;
        text << "CRC polynomial wider than 16 bits (is 0x" << std::hex << std::uppercase << channel.crcPolynomial
             << ")";
        throw exception::NotSupported(text.str());
    }
}

// Bits first .. first + count - 1 of v as a vector of their own.
BitVector slice(const BitVector& v, uint32_t first, uint32_t count) {
    BitVector out = v;
    out >>= first;
    out.resize(count);
    return out;
}

}  // namespace

SingleCycleDataFrame::DataChannel decodeDataChannel(const DataChannel& channel, const BitVector& field) {
    checkCrcWidth(channel);
    const uint32_t width = channel.crcWidth();
    const uint64_t needed = uint64_t{channel.dataLength} + width;
    if (field.size < needed) {
        throw std::invalid_argument("Data channel field shorter than data and CRC");
    }
    SingleCycleDataFrame::DataChannel result;
    result.data = slice(field, width, channel.dataLength);
    if (width == 0) {
        result.crc = 0;
        result.crcOk = true;
        return result;
    }
    result.crc = field.get<uint16_t, 16>(0) & static_cast<uint16_t>((uint32_t{1} << width) - 1);
    result.crcOk = result.crc == biss::calculateCRC(channel.crcPolynomial, result.data, channel.crcStartValue,
                                                    channel.crcPostXor);
    return result;
}

SingleCycleDataFrame decodeSingleCycleDataFrame(const BitVector& frame, const std::vector<DataChannel>& channels,
                                                uint32_t extraWord) {
    uint64_t needed = 0;
    for (const DataChannel& channel : channels) {
        checkCrcWidth(channel);
        if (channel.dataLength != 0) {
            needed += uint64_t{channel.dataLength} + channel.crcWidth();
        }
    }
    if (frame.size < needed) {
        std::ostringstream text;
        text << "Single-cycle frame of " << frame.size << " bits is shorter than its data channels (" << needed
             << " bits)";
        throw exception::CommunicationFailed(text.str());
    }
    SingleCycleDataFrame result;
    result.extraWord = extraWord;
    uint32_t top = frame.size;  // one above the next bit to take
    for (const DataChannel& channel : channels) {
        if (channel.dataLength == 0) {
            continue;
        }
        const uint32_t bits = channel.dataLength + channel.crcWidth();
        top -= bits;
        result.dataChannels.push_back(decodeDataChannel(channel, slice(frame, top, bits)));
    }
    return result;
}

}  // namespace biss
