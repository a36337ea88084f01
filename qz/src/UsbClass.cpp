#include "qz/src/UsbClass.h"

#include <vector>

#include "platform/Clock.h"

namespace {

constexpr uint8_t kSetLowByte = 0x80;
constexpr uint8_t kReadLowByte = 0x81;
constexpr uint8_t kBytesOut = 0x11;
constexpr uint8_t kBytesOutIn = 0x35;
constexpr uint8_t kChipWrite = 0x02;
constexpr uint8_t kChipRead = 0x03;
constexpr uint8_t kFrameReplyBytes = 3;

constexpr uint8_t kStatus = 0xF0;
constexpr uint8_t kSvalidLow = 0xF1;
constexpr uint8_t kSvalidHigh = 0xF2;
constexpr uint8_t kRegStatus = 0xF3;
constexpr uint8_t kInstruction = 0xF4;
constexpr uint8_t kMaControl = 0xF5;
constexpr uint32_t kMafs = 0x10;
constexpr uint32_t kMafsMavs = 0x30;

constexpr uint8_t kUserPins = 0xE0;
constexpr uint8_t kLowValueOnOpen = 0x18;
constexpr uint8_t kLowDirectionOnOpen = 0x1B;
constexpr uint8_t kHighDirectionOnOpen = 0x0A;
constexpr uint8_t kMpsseMode = 2;

constexpr uint32_t kLongMaTime = 500;
constexpr uint64_t kLongMaWaitMs = 20;

uint32_t pollCount(uint32_t clockSetting) {
    uint32_t polls = clockSetting != 0 ? 2 * (clockSetting & 0x0F) : 2;
    if ((clockSetting & 0x10) != 0) {
        polls *= 10;
    }
    return polls * 2;
}

uint32_t queueOf(uint32_t instruction) {
    return instruction == 2 ? 1 : instruction == 4 ? 2 : 0;
}

}  // namespace

uint32_t UsbClass::ulValidMask(uint32_t low, uint32_t high) {
    auto evenBits = [](uint32_t byte) {
        return (byte & 1) | ((byte >> 1) & 2) | ((byte >> 2) & 4) | ((byte >> 3) & 8);
    };
    return evenBits(low) | (evenBits(high) << 4);
}

bool UsbClass::bOpen(const char* description) {
    if (eOpen(description) != 0) {
        return false;
    }
    vResetQueues();
    setSetting(kLowValue, setting(kLowValue) | kLowValueOnOpen);
    setSetting(kLowDirection, setting(kLowDirection) | kLowDirectionOnOpen);
    setSetting(kHighValue, 0);
    setSetting(kHighDirection, kHighDirectionOnOpen);
    setSetting(kDivisorHigh, divisorHigh_);
    setSetting(kDivisorLow, divisorLow_);
    return eInitMpsse(kMpsseMode) == 0;
}

void UsbClass::vResetQueues() {
    for (uint32_t q = 0; q < kQueues; ++q) {
        vResetQueue(q);
    }
}

void UsbClass::vSelectMaster(uint32_t queue) {
    vQueueByte(kSetLowByte, queue);
    vQueueByte(static_cast<uint8_t>(setting(kLowValue) & ~uint32_t{kChipSelectBit}), queue);
    vQueueByte(static_cast<uint8_t>(setting(kLowDirection)), queue);
}

void UsbClass::vDeselectMaster(uint32_t queue) {
    vQueueByte(kSetLowByte, queue);
    vQueueByte(static_cast<uint8_t>(setting(kLowValue)), queue);
    vQueueByte(static_cast<uint8_t>(setting(kLowDirection)), queue);
}

void UsbClass::queueWriteFrame(uint8_t address, uint8_t value, uint32_t queue) {
    vSelectMaster(queue);
    for (const uint8_t b : {kBytesOut, uint8_t{0x02}, uint8_t{0x00}, kChipWrite, address, value}) {
        vQueueByte(b, queue);
    }
    vDeselectMaster(queue);
}

void UsbClass::queueReadFrame(uint8_t address, uint32_t queue) {
    vSelectMaster(queue);
    for (const uint8_t b : {kBytesOutIn, uint8_t{0x02}, uint8_t{0x00}, kChipRead, address, uint8_t{0x00}}) {
        vQueueByte(b, queue);
    }
    vDeselectMaster(queue);
}

void UsbClass::startOneOff() {
    vResetQueue(0);
    vSetRebuild(false, 0);
}

bool UsbClass::readReplies(uint8_t* reply, uint32_t bytes, bool checkCount) {
    uint32_t received = 0;
    if (readBytes(reply, bytes, &received) != 0 || (checkCount && received != bytes)) {
        // Replies left behind would be taken for those of the next frame.
        bPurgeRx();
        return false;
    }
    uint32_t waiting = 0;
    if (pendingBytes(&waiting) == 0 && waiting > 0) {
        bPurgeRx();
        return false;
    }
    return true;
}

uint32_t UsbClass::eWriteMasterRegister(uint8_t address, uint8_t value) {
    startOneOff();
    queueWriteFrame(address, value, 0);
    return bFlushQueue(true, 0) ? 0 : kTransferFailed;
}

uint32_t UsbClass::eReadMasterRegister(uint8_t address, uint32_t* value) {
    startOneOff();
    queueReadFrame(address, 0);
    vQueueByte(kSendImmediate, 0);
    if (!bFlushQueue(true, 0)) {
        bPurgeRx();
        return kTransferFailed;
    }
    uint8_t reply[kFrameReplyBytes] = {};
    if (!readReplies(reply, kFrameReplyBytes, true)) {
        return kTransferFailed;
    }
    if (value != nullptr) {
        *value = reply[2];
    }
    return 0;
}

uint32_t UsbClass::eReadEot(bool* eot) {
    uint32_t status = 0;
    const uint32_t result = eReadMasterRegister(kStatus, &status);
    if (result == 0 && eot != nullptr) {
        *eot = (status & 1) != 0;
    }
    return result;
}

uint32_t UsbClass::eMaSequence(uint32_t count, uint32_t mode, uint32_t time) {
    startOneOff();
    for (uint32_t i = 0; i < count; ++i) {
        queueWriteFrame(kMaControl, static_cast<uint8_t>(f5Base_ + kMafs), 0);
        queueWriteFrame(kMaControl, static_cast<uint8_t>(f5Base_ + kMafsMavs), 0);
    }
    if (mode == 2) {
        queueWriteFrame(kMaControl, static_cast<uint8_t>(f5Base_ + kMafs), 0);
    }
    if (!bFlushQueue(true, 0)) {
        return kTransferFailed;
    }
    if (time >= kLongMaTime) {
        const uint64_t start = platform::clockMilliseconds();
        while (platform::clockMilliseconds() - start <= kLongMaWaitMs) {
            platform::sleepMilliseconds(1);
        }
    }
    queueWriteFrame(kMaControl, static_cast<uint8_t>(mode == 0 ? f5Base_ : f5Base_ + kMafsMavs), 0);
    return bFlushQueue(true, 0) ? 0 : kTransferFailed;
}

uint32_t UsbClass::eReadRegisterList(const uint8_t* addresses, uint32_t n, uint8_t* values, uint32_t queue,
                                     int32_t instructionRegister, const uint8_t instructions[2], uint32_t repeats) {
    if (instructionRegister < 0) {
        // Built afresh every time; a short reply is not looked at here.
        startOneOff();
        for (uint32_t i = 0; i < n; ++i) {
            queueReadFrame(addresses[i], 0);
        }
        vQueueByte(kSendImmediate, 0);
        std::vector<uint8_t> reply(size_t{kFrameReplyBytes} * n);
        if (!bFlushQueue(true, 0) || !readReplies(reply.data(), static_cast<uint32_t>(reply.size()), false)) {
            return kTransferFailed;
        }
        for (uint32_t i = 0; i < n; ++i) {
            values[i] = reply[kFrameReplyBytes * i + 2];
        }
        return 0;
    }
    std::vector<uint8_t> reply(size_t{kFrameReplyBytes} * n * repeats);
    if (bGetRebuild(queue)) {
        vSetRebuild(false, queue);
        for (uint32_t r = 0; r < repeats; ++r) {
            queueWriteFrame(static_cast<uint8_t>(instructionRegister), instructions[r == 0 ? 0 : 1], queue);
            for (uint32_t i = 0; i < n; ++i) {
                queueReadFrame(addresses[i], queue);
            }
        }
        vQueueByte(kSendImmediate, queue);
    }
    if (!bFlushQueue(queue == 0, queue) || !readReplies(reply.data(), static_cast<uint32_t>(reply.size()), true)) {
        return kTransferFailed;
    }
    for (uint32_t i = 0; i < n; ++i) {
        values[i] = reply[kFrameReplyBytes * i + 2];
    }
    return 0;
}

uint32_t UsbClass::eReadScd(uint8_t* data, uint32_t* errorMask, uint32_t slaves, uint32_t clockSetting,
                            uint32_t instruction, uint32_t ssiWrite, uint32_t ssiTime, bool* regFlag) {
    const uint32_t polls = pollCount(clockSetting);
    const uint32_t queue = queueOf(instruction);
    if (ssiWrite != 0) {
        return eMaSequence(2, instruction, ssiTime);
    }
    const uint32_t reads = polls + 8 * slaves + 3;
    std::vector<uint8_t> addresses;
    if (bGetRebuild(queue)) {
        addresses.assign(polls, kStatus);
        for (const uint8_t a : {kInstruction, kStatus, kRegStatus}) {
            addresses.push_back(a);
        }
        for (uint32_t a = 0; a < 8 * slaves; ++a) {
            addresses.push_back(static_cast<uint8_t>(a));
        }
    } else {
        addresses.resize(reads);  // the cached stream holds them
    }
    std::vector<uint8_t> reply(reads);
    const uint8_t instructions[2] = {static_cast<uint8_t>(instruction), 4};
    if (eReadRegisterList(addresses.data(), reads, reply.data(), queue, kInstruction, instructions, 1) != 0) {
        return kTransferFailed;
    }
    if (reply[polls] != 0) {
        return kTimeout;
    }
    const uint32_t status = reply[polls + 1];
    if (regFlag != nullptr) {
        *regFlag = (reply[polls + 2] & 0x40) != 0;
    }
    if ((status & 0x40) == 0) {
        return kTimeout;
    }
    uint32_t result = 0;
    if ((status & 0x10) != 0) {
        if (errorMask != nullptr) {
            *errorMask = 0xFF;
        }
    } else {
        // A failed read leaves its half of the mask clear.
        uint32_t low = 0;
        uint32_t high = 0;
        eReadMasterRegister(kSvalidLow, &low);
        eReadMasterRegister(kSvalidHigh, &high);
        if (errorMask != nullptr) {
            *errorMask = ulValidMask(low, high);
        }
        result = kSensorError;
    }
    if ((status & 0x20) == 0 && (status & 0x02) != 0) {
        return kSensorError;
    }
    for (uint32_t i = 0; i < 8 * slaves; ++i) {
        data[i] = reply[polls + 3 + i];
    }
    return result;
}

uint32_t UsbClass::eTransferList(const uint8_t* addresses, uint32_t n, const uint8_t* isRead,
                                 const uint8_t* writeValues, uint8_t* readValues) {
    startOneOff();
    uint32_t readCount = 0;
    uint32_t nextWrite = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (isRead[i] != 0) {
            queueReadFrame(addresses[i], 0);
            ++readCount;
        } else {
            queueWriteFrame(addresses[i], writeValues[nextWrite++], 0);
        }
    }
    vQueueByte(kSendImmediate, 0);
    if (!bFlushQueue(true, 0)) {
        return kTransferFailed;
    }
    std::vector<uint8_t> reply(size_t{kFrameReplyBytes} * readCount);
    uint32_t received = 0;
    if (readCount > 0 && readBytes(reply.data(), static_cast<uint32_t>(reply.size()), &received) != 0) {
        return kTransferFailed;
    }
    for (uint32_t j = 0; j < readCount; ++j) {
        readValues[j] = reply[kFrameReplyBytes * j + 2];
    }
    return 0;
}

uint32_t UsbClass::eSetPins(uint32_t direction, uint32_t value, bool apply) {
    setSetting(kLowValue, (setting(kLowValue) & ~uint32_t{kUserPins}) | (value & kUserPins));
    setSetting(kLowDirection, (setting(kLowDirection) & ~uint32_t{kUserPins}) | (direction & kUserPins));
    if (apply && eApplyGpio(true) != 0) {
        return kTransferFailed;
    }
    return 0;
}

uint32_t UsbClass::eGetPins(uint32_t* direction, uint32_t* value, bool read) {
    if (read) {
        vQueueByte(kReadLowByte, 0);
        if (!bFlushQueue(true, 0)) {
            return kTransferFailed;
        }
        uint8_t level = 0;
        if (eReadExact(&level, 1) != 0) {
            return kTransferFailed;
        }
        setSetting(kLowValue, level);
    }
    if (value != nullptr) {
        *value = setting(kLowValue);
    }
    if (direction != nullptr) {
        *direction = setting(kLowDirection);
    }
    return 0;
}
