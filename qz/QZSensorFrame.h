#pragma once
// One QZ sensor frame cut into the values that QZ_ReadSens returns: multi-turn and
// single-turn value, two status bits and the extra byte. The widths are configuration
// values 8 and 9; widths past the 64-bit frame leave zeros, never an undefined shift.

#include <cstdint>

#include "qz/QZDataClass.h"

struct QZSensorValues {
    uint32_t multiTurn = 0;
    uint32_t singleTurn = 0;
    uint32_t status1 = 0;  // o3: bit 1 of a BiSS frame, the error or alarm bit otherwise
    uint32_t status2 = 0;  // o4: bit 0 of a BiSS frame
    uint32_t extra = 0;
    // BiSS mode with slave id 0: the extra byte is slave register 0x67, the device's to read.
    bool extraFromRegister = false;
};

// high and low are the first and second sensor word of the frame.
QZSensorValues convertSensorFrame(const QZDataClass& data, uint32_t high, uint32_t low);
