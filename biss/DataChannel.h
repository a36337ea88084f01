#pragma once
// Configuration of one slave's single-cycle data channel, as the connection layer hands it
// to a master.

#include <cstdint>
#include <string>
#include <vector>

#include "biss/Protocol.h"

namespace biss {

// A named sub-field of a data channel, as a slave profile or an EDS describes it.
struct DataChannelContent {
    std::string label;
    uint8_t flag = 0;
    uint8_t reserved = 0;
    uint32_t bitLength = 0;
    uint32_t valueCount = 0;
    uint32_t extraValue = 0;
    std::string secondText;
    std::string typeText;
};

struct DataChannel {
    uint32_t dataLength = 0;
    uint32_t crcPolynomial = 0;  // top bit included (0x43 is CRC-6); 0: no CRC
    uint16_t crcStartValue = 0;
    uint16_t crcPostXor = 0xFFFF;  // low CRC-width bits used: 0xFFFF inverts the CRC
    bool actuator = false;
    bool sensor = true;
    bool scdActuatorStopBit = false;
    DataAlignment dataAlignment{};
    bool grayEncoding = false;
    std::vector<DataChannelContent> contents;
    uint32_t slaveNumber = 0;  // copied with the channel, read by nothing here

    DataChannel& setDataLength(unsigned int length) {
        dataLength = length;
        return *this;
    }
    DataChannel& setCrcPolynomial(unsigned int polynomial) {
        crcPolynomial = polynomial;
        return *this;
    }
    DataChannel& setCrcStartValue(unsigned short start) {
        crcStartValue = start;
        return *this;
    }
    DataChannel& setCrcPostXor(unsigned short postXor) {
        crcPostXor = postXor;
        return *this;
    }
    DataChannel& configureAsActuator(bool enable) {
        actuator = enable;
        return *this;
    }
    DataChannel& configureAsSensor(bool enable) {
        sensor = enable;
        return *this;
    }
    DataChannel& setScdActuatorStopBit(bool stopBit) {
        scdActuatorStopBit = stopBit;
        return *this;
    }
    DataChannel& setDataAlignment(DataAlignment alignment) {
        dataAlignment = alignment;
        return *this;
    }
    DataChannel& setDataGrayEncoding(bool gray) {
        grayEncoding = gray;
        return *this;
    }

    // CRC width: index of the polynomial's top set bit; 0 for polynomials 0 and 1.
    unsigned int crcWidth() const;

    // The channel answered for slaves without a configured one: all zero except sensor,
    // post-XOR 0. Shared and constant.
    static const DataChannel& nullDataChannel();
};

}  // namespace biss
