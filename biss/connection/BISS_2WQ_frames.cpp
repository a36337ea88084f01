// The BISS_* functions of frame series, stored frames, contents and labels.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "biss/connection/BissHandle.h"
#include "biss/connection/Dispatch.h"
#include "biss/connection/ResultWord.h"
#include "foundation/VxException.h"

namespace {

using biss_2wq::BissHandle;
using biss_2wq::dispatch;
using biss_2wq::resultWord;

inline constexpr char invalidSlave[] = "Invalid slave id";

uint32_t highWord(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
uint32_t lowWord(uint64_t value) { return static_cast<uint32_t>(value); }

// Element i of values split into high[i] and low[i]; high may be null.
void copySplit(const std::vector<uint64_t>& values, uint32_t* high, uint32_t* low) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (high != nullptr) {
            high[i] = highWord(values[i]);
        }
        low[i] = lowWord(values[i]);
    }
}

void copyWords(const std::vector<uint32_t>& words, uint32_t* target) {
    if (target != nullptr) {
        std::copy(words.begin(), words.end(), target);
    }
}

void storeText(std::string& stored, const char* text) {
    if (text != nullptr) {
        stored = text;
    }
}

// The whole stored text and its terminator: these buffers come without a length.
void copyOut(const std::string& stored, char* buffer) {
    if (buffer != nullptr) {
        std::memcpy(buffer, stored.c_str(), stored.size() + 1);
    }
}

biss::SlaveInfo& slaveInfoOf(BissHandle& h, uint32_t slave) {
    if (slave >= BISS_FRAME_SLAVE_COUNT) {
        throw qarn::InvalidParameter(invalidSlave);
    }
    return h.slaveInfoOf(slave);
}

// 2^bitLength values when none are stored, all 32 bits from a length of 32 on.
uint32_t valueCountOf(const biss::DataChannelContent& content) {
    if (content.valueCount != 0 || content.bitLength == 0) {
        return content.valueCount;
    }
    return content.bitLength < 32 ? uint32_t{1} << content.bitLength : 0xFFFFFFFFu;
}

}  // namespace

extern "C" {

int BISS_ReadSCDFrames(uint32_t handle, uint32_t count, uint32_t* highWords, uint32_t* lowWords, uint32_t* counters,
                       uint32_t* statuses) {
    return dispatch(handle, [=](BissHandle& h) {
        uint32_t& firstHigh = resultWord(highWords);
        uint32_t& firstLow = resultWord(lowWords);
        std::vector<uint64_t> values;
        std::vector<uint32_t> frameCounters;
        std::vector<uint32_t> frameStatuses;
        const auto copy = [&] {
            copySplit(values, &firstHigh, &firstLow);
            copyWords(frameCounters, counters);
            copyWords(frameStatuses, statuses);
        };
        try {
            h.ReadSCDFrames(count, values, frameCounters, frameStatuses);
        } catch (const qarn::UsbDataLoss&) {
            copy();
            const uint32_t lost = frameCounters.back() - frameCounters.front() + 1 - count;
            throw qarn::UsbDataLoss("During the USB transfer " + std::to_string(lost) + " BiSS frames were lost");
        }
        copy();
    });
}

int BISS_GetSCDFrame(uint32_t handle, uint32_t sampleIndex, uint32_t* highWords, uint32_t* lowWords,
                     uint32_t* counter, uint32_t* status) {
    return dispatch(handle, [=](const BissHandle& h) {
        uint32_t& firstHigh = resultWord(highWords);
        uint32_t& firstLow = resultWord(lowWords);
        std::vector<uint64_t> values;
        h.GetSCDFrame(sampleIndex, values, counter, status);
        copySplit(values, &firstHigh, &firstLow);
    });
}

int BISS_GetSCDFrameEx(uint32_t handle, uint32_t count, uint32_t slave, uint32_t* highWords, uint32_t* lowWords,
                       uint32_t* counters, uint32_t* statuses) {
    return dispatch(handle, [=](const BissHandle& h) {
        uint32_t& firstHigh = resultWord(highWords);
        uint32_t& firstLow = resultWord(lowWords);
        std::vector<uint64_t> values;
        std::vector<uint32_t> frameCounters;
        std::vector<uint32_t> frameStatuses;
        h.GetSCDFrameEx(count, slave, values, frameCounters, frameStatuses);
        copySplit(values, &firstHigh, &firstLow);
        copyWords(frameCounters, counters);
        copyWords(frameStatuses, statuses);
    });
}

int BISS_GetScdContent(uint32_t handle, uint32_t slave, uint32_t* values) {
    return dispatch(handle, [=](const BissHandle& h) {
        uint32_t& first = resultWord(values);
        copySplit(h.getScdDataChannelContentsData(slave, 0), nullptr, &first);
    });
}

int BISS_GetScdContentEx(uint32_t handle, uint32_t slave, uint32_t* highWords, uint32_t* lowWords) {
    return dispatch(handle, [=](const BissHandle& h) {
        uint32_t& firstLow = resultWord(lowWords);
        copySplit(h.getScdDataChannelContentsData(slave, 0), highWords, &firstLow);
    });
}

int BISS_GetScdFrameContent(uint32_t handle, uint32_t sampleCount, uint32_t slave, uint32_t contentIndex,
                            uint32_t* values) {
    return dispatch(handle, [=](const BissHandle& h) {
        uint32_t& first = resultWord(values);
        copySplit(h.getDataChannelContentData(slave, contentIndex, sampleCount), nullptr, &first);
    });
}

int BISS_SetSlaveLabel(uint32_t handle, uint32_t slave, const char* manufacturerLabel, const char* slaveLabel,
                       const char* thirdLabel) {
    return dispatch(handle, [=](BissHandle& h) {
        biss::SlaveInfo& info = slaveInfoOf(h, slave);
        storeText(info.manufacturerLabel, manufacturerLabel);
        storeText(info.slaveLabel, slaveLabel);
        storeText(info.thirdLabel, thirdLabel);
    });
}

int BISS_GetSlaveLabel(uint32_t handle, uint32_t slave, char* manufacturerLabel, char* slaveLabel,
                       char* thirdLabel) {
    return dispatch(handle, [=](BissHandle& h) {
        const biss::SlaveInfo& info = slaveInfoOf(h, slave);
        copyOut(info.manufacturerLabel, manufacturerLabel);
        copyOut(info.slaveLabel, slaveLabel);
        copyOut(info.thirdLabel, thirdLabel);
    });
}

int BISS_SetScdContentLabels(uint32_t handle, uint32_t channel, uint32_t contentIndex, const char* label,
                             const char* secondText) {
    return dispatch(handle, [=](BissHandle& h) {
        biss::DataChannelContent& content = h.contentOf(channel, contentIndex);
        storeText(content.label, label);
        storeText(content.secondText, secondText);
    });
}

int BISS_GetScdContentLabels(uint32_t handle, uint32_t channel, uint32_t contentIndex, char* label,
                             char* secondText) {
    return dispatch(handle, [=](BissHandle& h) {
        const biss::DataChannelContent& content = h.contentOf(channel, contentIndex);
        copyOut(content.label, label);
        copyOut(content.secondText, secondText);
    });
}

int BISS_SetScdContentParams(uint32_t handle, uint32_t channel, uint32_t contentIndex, const uint32_t* params) {
    return dispatch(handle, [=](BissHandle& h) {
        const uint32_t& first = resultWord(params);
        const uint32_t* const words = &first;
        biss::DataChannelContent& content = h.contentOf(channel, contentIndex);
        content.flag = words[0] != 0 ? 1 : 0;
        content.bitLength = words[1];
        content.valueCount = words[2];
        content.extraValue = words[3];
    });
}

int BISS_GetScdContentParams(uint32_t handle, uint32_t channel, uint32_t contentIndex, uint32_t* params) {
    return dispatch(handle, [=](BissHandle& h) {
        uint32_t& first = resultWord(params);
        uint32_t* const words = &first;
        const biss::DataChannelContent& content = h.contentOf(channel, contentIndex);
        words[0] = content.flag;
        words[1] = content.bitLength;
        words[2] = valueCountOf(content);
        words[3] = content.extraValue;
    });
}

}  // extern "C"
