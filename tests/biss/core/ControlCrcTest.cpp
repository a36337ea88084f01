// The 4-bit control CRC against the worked examples, as each flow computes it.

#include <gtest/gtest.h>

#include "biss/CommandCommunicationFlow.h"
#include "biss/ControlCommunicationFlow.h"
#include "biss/RegisterCommunicationHeaderPart.h"
#include "biss/RegisterCommunicationPart.h"

namespace {

TEST(ControlCrc, HeaderCrcOfSlaveIdAndAddress) {
    struct Case {
        unsigned char slaveId;
        unsigned char address;
        unsigned char crc;
    };
    constexpr Case cases[] = {{0, 0x42, 0x7}, {0, 0x7F, 0xC}, {2, 0x00, 0x9}};
    for (const Case& c : cases) {
        EXPECT_EQ(biss::RegisterCommunicationHeaderPart(c.slaveId, c.address).getCrc(), c.crc)
            << int(c.slaveId) << "/" << int(c.address);
    }
}

TEST(ControlCrc, DataByteCrc) {
    struct Case {
        unsigned char byte;
        unsigned char crc;
    };
    constexpr Case cases[] = {{0x00, 0xF}, {0x01, 0xC}, {0xA5, 0x4}, {0xFF, 0xB}};
    for (const Case& c : cases) {
        EXPECT_EQ(biss::WriteRegisterCommunicationPart(c.byte).getCrc(), c.crc) << int(c.byte);
        EXPECT_EQ(biss::ControlCommunicationFlow::calculateCRC(BitVector::fromValue(c.byte, 8)), c.crc);
    }
}

TEST(ControlCrc, CommandCrcOfMaskAndCommand) {
    struct Case {
        unsigned char mask;
        unsigned char command;
        unsigned char crc;
    };
    constexpr Case cases[] = {{0x00, 0, 0xF}, {0x00, 1, 0xC}, {0x00, 2, 0x9}, {0x01, 0, 0x2}, {0xFF, 3, 0x9}};
    for (const Case& c : cases) {
        EXPECT_EQ(biss::CommandCommunicationFlow(c.mask, c.command).getCrc(), c.crc)
            << int(c.mask) << "/" << int(c.command);
    }
}

TEST(ControlCrc, OnlyTheLowBitsOfIdAndAddressEnterTheHeader) {
    EXPECT_EQ(biss::RegisterCommunicationHeaderPart(8 + 2, 0x80).getCrc(), 0x9);
}

}  // namespace
