#pragma once
// The configuration store of one master object of the older library: settings, per-slave
// tables, the EDS parameter map and the EDS register image. It talks to no hardware.

#include <array>
#include <cstdint>

#include "qz/src/BissErrorEnum.h"

class BissConfigClass {
public:
    static constexpr uint32_t kSettings = 18;
    static constexpr uint32_t kSlaves = 8;
    static constexpr uint32_t kSlaveItems = 8;
    static constexpr uint32_t kSlaveParams = 10;
    static constexpr uint32_t kEdsParams = 81;
    static constexpr uint32_t kImageSize = 256;

    // Setting indexes with a meaning of their own here.
    static constexpr uint32_t kSettingMasterVersion = 0;
    static constexpr uint32_t kSettingMasterRevision = 1;
    static constexpr uint32_t kSettingProtocol = 2;
    static constexpr uint32_t kSettingEdsStartBank = 17;
    // Per-slave tables: 1 the detected slaves, any other the frame parameters.
    static constexpr uint32_t kDetectedSlaveTable = 1;
    static constexpr uint32_t kFrameParameterTable = 0;
    static constexpr uint32_t kBpBankParam = 18;

    // One EDS parameter: the register of its most significant bit, that bit, the width in
    // bits and where the field goes on past bit 0 (1: bit 7 of the next higher register).
    struct ParamDef {
        uint8_t reg = 0;
        uint8_t highestBit = 0;
        uint8_t width = 0;
        uint8_t direction = 1;
    };

    BissConfigClass();

    BISS_ErrorEnum eSetSetting(uint32_t index, uint32_t value);
    BISS_ErrorEnum eGetSetting(uint32_t index, uint32_t* value) const;
    BISS_ErrorEnum eSetSlaveValue(uint32_t slave, uint32_t item, uint32_t value, uint32_t table);
    BISS_ErrorEnum eGetSlaveValue(uint32_t slave, uint32_t item, uint32_t* value, uint32_t table) const;
    BISS_ErrorEnum eSetSlaveParam(uint32_t slave, uint32_t index, uint32_t value);
    BISS_ErrorEnum eGetSlaveParam(uint32_t slave, uint32_t index, uint32_t* value) const;
    BISS_ErrorEnum eSetImageValue(uint32_t index, uint32_t value);
    BISS_ErrorEnum eGetImageValue(uint32_t index, uint32_t* value) const;
    // The definition of an EDS parameter with a BP-part register moved into the image.
    BISS_ErrorEnum eGetParamDef(uint32_t entry, ParamDef* def) const;
    BISS_ErrorEnum eSetEdsParam(uint32_t entry, uint32_t value);
    BISS_ErrorEnum eGetEdsParam(uint32_t entry, uint32_t* value) const;
    // A bit field of the EDS register image, walked most significant part first; count gets
    // the registers visited.
    void vUpdateData(uint8_t reg, uint8_t msb, uint8_t width, uint32_t value, uint8_t* count, uint8_t direction);
    uint32_t ulExtractData(uint8_t reg, uint8_t msb, uint8_t width, uint8_t direction) const;

    // Register files: 9 cannot open, 10 format, 20 cannot create, 7 outside the 10000 bytes.
    BISS_ErrorEnum eSaveRegister(const char* file, uint32_t address, uint32_t count, const uint32_t* words) const;
    BISS_ErrorEnum eLoadRegister(const char* file, uint32_t address, uint32_t* count, uint32_t* words,
                                 bool whole) const;
    BISS_ErrorEnum eSaveImage(const char* file) const;
    // The image changes only when all 256 entries are read.
    BISS_ErrorEnum eLoadImage(const char* file);
    // CRC over the low bytes of up to 255 words, msb first, start 0, no final xor.
    BISS_ErrorEnum eCalculateCrc(uint32_t polynomial, const uint32_t* words, uint32_t count,
                                 uint32_t* result) const;
    void vSetParamDefs();

private:
    std::array<uint32_t, kSettings> settings_{};
    std::array<uint32_t, kSlaves * kSlaveItems> frameParams_{};
    std::array<uint32_t, kSlaves * kSlaveItems> detectedSlaves_{};
    std::array<uint32_t, kSlaves * kSlaveParams> slaveParams_{};
    std::array<ParamDef, kEdsParams> paramDefs_{};
    std::array<uint8_t, kImageSize> image_{};

    std::array<uint32_t, kSlaves * kSlaveItems>& table(uint32_t which);
    const std::array<uint32_t, kSlaves * kSlaveItems>& table(uint32_t which) const;
};
