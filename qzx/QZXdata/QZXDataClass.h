#pragma once
// Host-side image of one QZX sensor chip: its registers, the 124 parameters as bit fields in
// them, the device layer's configuration and internal values, and the parameter and register
// files. Talks to no hardware.

#include <array>
#include <cstdint>

#include "qzx/QZXdata/QZXErrorEnum.h"
#include "qzx/datalib/FieldDefinition.h"

class QZXDataClass {
public:
    static constexpr uint32_t kParamCount = 124;
    static constexpr uint32_t kRamEntries = 2048;
    static constexpr uint32_t kCfgValues = 13;
    static constexpr uint32_t kInternalValues = 5;
    // The version register: its value chooses where parameters 4 to 6 lie.
    static constexpr uint32_t kVersionRegister = 105;
    static constexpr uint32_t kCrcPolynomial = 0x11021;

    QZXDataClass();

    // The whole 32-bit entry is kept; parameters see its low byte.
    QZX_ErrorEnum eSetRamValue(uint32_t address, uint32_t value);
    QZX_ErrorEnum eGetRamValue(uint32_t address, uint32_t* value) const;

    QZX_ErrorEnum eGetParam(uint32_t parameter, uint32_t* value) const;
    // first and count (either may be null) receive the lowest register touched and how many.
    QZX_ErrorEnum eSetParam(uint32_t parameter, uint32_t value, uint8_t* first, uint8_t* count);

    QZX_ErrorEnum eSetCfgValue(uint32_t index, uint32_t value);
    QZX_ErrorEnum eGetCfgValue(uint32_t index, uint32_t* value) const;
    QZX_ErrorEnum eSetInternalValue(uint32_t index, uint32_t value);
    QZX_ErrorEnum eGetInternalValue(uint32_t index, uint32_t* value) const;

    void vSetParamDefs();
    uint32_t ulExtractData(uint8_t reg, uint8_t msb, uint8_t width, uint8_t direction) const;
    // Entries written are stored as their new low byte; count (may be null) gets the registers touched.
    void vUpdateData(uint8_t reg, uint8_t msb, uint8_t width, uint32_t value, uint8_t* count, uint8_t direction);
    // CRC of registers 0 to 49 into parameter 87 (registers 50 and 51).
    void vCalculateCRC(uint32_t polynomial);

    // Parameter file: the image as 128 records, then the configuration record and the end.
    QZX_ErrorEnum eSaveParam(const char* file);
    QZX_ErrorEnum eLoadParam(const char* file);
    // Register files of the caller's words; the image is not involved.
    QZX_ErrorEnum eSaveRegister(const char* file, uint32_t address, const uint32_t* count, const uint32_t* words) const;
    QZX_ErrorEnum eLoadRegister(const char* file, uint32_t address, uint32_t* count, uint32_t* words, bool whole) const;

protected:
    // Per detected slave its registers 19, 20 and 28, filled by the slave detection.
    uint8_t ucaSlaveReg19[8]{};
    uint8_t ucaSlaveReg20[8]{};
    uint8_t ucaSlaveReg28[8]{};

private:
    uint8_t registerByte(uint8_t reg) const { return static_cast<uint8_t>(ulaRam[reg]); }
    void storeRegisterByte(uint32_t entry, uint8_t byte);
    // Bits of the left-aligned value of parameters 6 and 9 at the current resolution.
    uint32_t resolutionBits() const;
    // Whether parameter 68 counts in units of 4 (version 0x48).
    bool isScaled() const;

    std::array<datalib::FieldDefinition, kParamCount> paramDefs{};
    std::array<uint32_t, kRamEntries> ulaRam{};
    std::array<uint32_t, kCfgValues> ulaCfgValue{};
    std::array<uint32_t, kInternalValues> ulaInternalValue{};
};
