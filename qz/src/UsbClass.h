#pragma once
// Interface 4, upper half: the KQ3 master chip's SPI register protocol over the MPSSE
// transport of the KQ3U adapter. Each master register access is one SPI frame with the chip
// select around it; a single-cycle read is one stream, built once per queue and cached.

#include <cstdint>

#include "qz/src/MpsseClass.h"

class UsbClass : public MpsseClass {
public:
    static constexpr const char* kAdapterDescription = "KQ3U A";
    static constexpr uint32_t kTransferFailed = 8;
    static constexpr uint32_t kTimeout = 13;
    static constexpr uint32_t kSensorError = 15;

    // The valid channels of a sensor error: the even bits 0, 2, 4, 6 of 0xF1 (channels
    // 0..3) and 0xF2 (channels 4..7).
    static uint32_t ulValidMask(uint32_t low, uint32_t high);

    // Open, MPSSE on with the adapter's pins; true on success. A failed MPSSE start leaves
    // the adapter open.
    bool bOpen(const char* description);
    void vResetQueues();

    uint32_t eWriteMasterRegister(uint8_t address, uint8_t value);
    uint32_t eReadMasterRegister(uint8_t address, uint32_t* value);
    uint32_t eReadEot(bool* eot);
    uint32_t eMaSequence(uint32_t count, uint32_t mode, uint32_t time);
    // data: 8 bytes per slave; errorMask and regFlag may be null.
    uint32_t eReadScd(uint8_t* data, uint32_t* errorMask, uint32_t slaves, uint32_t clockSetting,
                      uint32_t instruction, uint32_t ssiWrite, uint32_t ssiTime, bool* regFlag);
    // With instructionRegister >= 0 the stream (repeats x {instruction write, the reads}) is
    // built once on its queue; values get the reads of the first repeat.
    uint32_t eReadRegisterList(const uint8_t* addresses, uint32_t n, uint8_t* values, uint32_t queue,
                               int32_t instructionRegister, const uint8_t instructions[2], uint32_t repeats);
    uint32_t eTransferList(const uint8_t* addresses, uint32_t n, const uint8_t* isRead, const uint8_t* writeValues,
                           uint8_t* readValues);
    uint32_t eSetPins(uint32_t direction, uint32_t value, bool apply);
    uint32_t eGetPins(uint32_t* direction, uint32_t* value, bool read);

    void vSelectMaster(uint32_t queue);
    void vDeselectMaster(uint32_t queue);

    void vSetClockDivisor(uint32_t high, uint32_t low) {
        divisorHigh_ = high;
        divisorLow_ = low;
    }
    void vSetF5Base(uint32_t base) { f5Base_ = base; }
    uint32_t ulGetF5Base() const { return f5Base_; }

private:
    void queueWriteFrame(uint8_t address, uint8_t value, uint32_t queue);
    void queueReadFrame(uint8_t address, uint32_t queue);
    // Reads the replies of a sent stream (all of them when checkCount); nothing may remain.
    bool readReplies(uint8_t* reply, uint32_t bytes, bool checkCount);
    void startOneOff();

    uint32_t divisorHigh_ = 0;
    uint32_t divisorLow_ = 0;
    uint32_t f5Base_ = 0;
};
