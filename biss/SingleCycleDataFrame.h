#pragma once
// The decoded data of one BiSS frame, one entry per configured data channel, and the
// cutting of received bits into those entries.

#include <cstdint>
#include <vector>

#include "biss/DataChannel.h"
#include "foundation/BitVector.h"

namespace biss {

struct SingleCycleDataFrame {
    struct DataChannel {
        BitVector data;            // dataLength bits, bit 0 the last data bit received
        std::vector<bool> flags;   // per-channel flag bits as the driver reports them
        uint16_t crc = 0;          // the CRC received with the channel
        bool crcOk = false;
        bool error = false;
    };

    uint32_t extraWord = 0;  // what the transport delivers with the frame (e.g. a frame counter)
    std::vector<DataChannel> dataChannels;
};

// One channel received as a single field: the CRC in the low crcWidth bits, the data above
// it. crcOk compares the received CRC with biss::calculateCRC over the data with the
// channel's polynomial, start value and post-XOR; without a polynomial the CRC is 0 and ok.
// Raises biss::exception::NotSupported for a CRC wider than 16 bits and std::invalid_argument
// when the field is shorter than data and CRC together.
SingleCycleDataFrame::DataChannel decodeDataChannel(const DataChannel& channel, const BitVector& field);

// The data bits of a whole frame (no start or CDS bit), first received bit at the highest
// index, cut into the channels in order; channels of length 0 take no bits and give no
// entry. Bits after the last channel are ignored. Every channel is checked before any is
// cut (the CRC limit above); a frame shorter than the channels raises
// biss::exception::CommunicationFailed.
SingleCycleDataFrame decodeSingleCycleDataFrame(const BitVector& frame, const std::vector<DataChannel>& channels,
                                                uint32_t extraWord = 0);

}  // namespace biss
