#pragma once
// Host-side image of one QZ sensor chip: its 128 registers, the 84 parameters as bit fields in
// them, the device layer's configuration and internal values, and the parameter file. Talks to
// no hardware.

#include <array>
#include <cstdint>

#include "qz/QZErrorEnum.h"
#include "qzx/datalib/FieldDefinition.h"

class QZDataClass {
public:
    static constexpr uint32_t kParamCount = 84;
    static constexpr uint32_t kRamEntries = 128;
    static constexpr uint32_t kCfgValues = 10;
    static constexpr uint32_t kInternalValues = 3;

    QZDataClass();

    void vSetParamDefs();
    // first and count (either may be null) receive the lowest register touched and how many.
    QZ_ErrorEnum eSetParam(uint32_t parameter, uint32_t value, uint8_t* first, uint8_t* count);
    QZ_ErrorEnum eGetParam(uint32_t parameter, uint32_t* value) const;

    // The whole entry is kept; parameters and the file see its low byte.
    QZ_ErrorEnum eSetRamValue(uint32_t index, uint32_t value);
    QZ_ErrorEnum eGetRamValue(uint32_t index, uint32_t* value) const;
    QZ_ErrorEnum eSetCfgValue(uint32_t index, uint32_t value);
    QZ_ErrorEnum eGetCfgValue(uint32_t index, uint32_t* value) const;
    QZ_ErrorEnum eSetInternalValue(uint32_t index, uint32_t value);
    QZ_ErrorEnum eGetInternalValue(uint32_t index, uint32_t* value) const;

    // count (may be null) gets the registers visited, at least one.
    void vUpdateData(uint8_t reg, uint8_t msb, uint8_t width, uint32_t value, uint8_t* count, uint8_t direction);
    uint32_t ulExtractData(uint8_t reg, uint8_t msb, uint8_t width, uint8_t direction) const;

    // The image as eight Intel HEX records in lower-case digits and the end record.
    QZ_ErrorEnum eSaveParam(const char* file);
    QZ_ErrorEnum eLoadParam(const char* file);

private:
    // A walk that leaves the image reads 0 there and writes nothing.
    uint8_t registerByte(uint8_t reg) const { return reg < kRamEntries ? static_cast<uint8_t>(ilaRam[reg]) : 0; }

    std::array<datalib::FieldDefinition, kParamCount> paramDefs{};
    std::array<int32_t, kRamEntries> ilaRam{};
    std::array<uint32_t, kCfgValues> ulaCfgValue{};
    std::array<uint32_t, kInternalValues> ulaInternalValue{};
};
