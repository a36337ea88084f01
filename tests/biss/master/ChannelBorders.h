#pragma once
// The channel set-up of a master driver at its borders, run through the emulated chip of
// either driver: one slave whose single-cycle channel has data lengths from 1 to 64 bits
// with CRCs of width 0, 5, 6, 7, 8, 9 and 16, sent inverted and not. The decoded data and
// the CRC verdict must be the slave's own, with its CRC intact and corrupted.

#include "biss/Master.h"
#include "foundation/BitVector.h"
#include "sim/biss/Slave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace channel_borders {

struct CrcWidth {
    unsigned width;
    uint32_t polynomial;  // top bit included, bit 0 set
};

constexpr CrcWidth kCrcWidths[] = {{0, 0},      {5, 0x25},  {6, 0x43},     {7, 0x89},
                                   {8, 0x12F}, {9, 0x211}, {16, 0x190D9}};

inline uint64_t valueOf(const BitVector& bits) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < bits.size && i < 64; ++i) {
        value |= static_cast<uint64_t>(bits.getBit(i)) << i;
    }
    return value;
}

inline std::vector<unsigned> everyLength() {
    std::vector<unsigned> lengths;
    for (unsigned length = 1; length <= 64; ++length) {
        lengths.push_back(length);
    }
    return lengths;
}

// Where a rig is slow: both sides of every register border (8k, 8k + 1), and of the
// lengths where data and CRC stop fitting one channel's 64 bits or eight registers.
inline std::vector<unsigned> borderLengths() {
    return {1, 2, 8, 9, 16, 17, 24, 25, 32, 33, 40, 41, 48, 49, 55, 56, 57, 58, 59, 60, 63, 64};
}

// Changes the one slave on the line, in whatever way its rig allows.
using WithSlave = std::function<void(const std::function<void(biss_sim::Slave&)>&)>;

inline void expectSlavesOwnDataAndVerdict(biss::Master& master, const WithSlave& withSlave,
                                          const std::vector<unsigned>& lengths) {
    for (const CrcWidth crc : kCrcWidths) {
        for (const bool inverted : {false, true}) {
            if (crc.polynomial == 0 && inverted) {
                continue;
            }
            const uint16_t postXor = inverted ? 0xFFFF : 0;
            for (const unsigned length : lengths) {
                SCOPED_TRACE(testing::Message() << length << " data bits, CRC width " << crc.width
                                                << (inverted ? " inverted" : " not inverted"));
                biss_sim::DataChannelConfig config;
                config.positionBits = length;
                config.errorBit = false;
                config.warningBit = false;
                config.crcPolynomial = crc.polynomial;
                config.crcStart = 0;
                config.crcPostXor = postXor;
                withSlave([&](biss_sim::Slave& slave) {
                    slave.setDataChannel(config);
                    slave.setPosition(0xC3A596F05A3CE187ull + length);
                    slave.faults().corruptDataCrc = false;
                });
                biss::DataChannel channel;
                channel.setDataLength(length).setCrcPolynomial(crc.polynomial).setCrcPostXor(postXor);
                master.getDataChannels() = {channel};
                master.initPhysicalDataChannel();

                for (const bool corrupt : {false, true}) {
                    if (corrupt && crc.polynomial == 0) {
                        continue;
                    }
                    SCOPED_TRACE(corrupt ? "CRC corrupted" : "CRC intact");
                    uint64_t sent = 0;
                    withSlave([&](biss_sim::Slave& slave) {
                        slave.faults().corruptDataCrc = corrupt;
                        sent = slave.singleCycleData().data;
                    });
                    const biss::SingleCycleDataFrame frame = master.readSingleCycleDataFrame();
                    ASSERT_EQ(frame.dataChannels.size(), 1u);
                    EXPECT_EQ(frame.dataChannels[0].data.size, length);
                    EXPECT_EQ(valueOf(frame.dataChannels[0].data), sent);
                    EXPECT_EQ(frame.dataChannels[0].crcOk, !corrupt);
                }
            }
        }
    }
}

}  // namespace channel_borders
