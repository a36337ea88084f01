/*
 * Takes a 64-bit sensor frame apart from its lowest bit upwards: first the status and extra bits
 * of the selected mode, then the single-turn and the multi-turn value. Each takeLow call moves the
 * frame past what it read, so the order of the calls is the layout of the frame.
 */
#include "qz/QZSensorFrame.h"

#include "qzx/datalib/Bits64.h"

namespace {

// Configuration values and parameters that shape the frame.
constexpr uint32_t kCfgSlaveId = 5;
constexpr uint32_t kCfgMultiTurnBits = 8;
constexpr uint32_t kCfgSingleTurnBits = 9;
constexpr uint32_t kParamBissMode = 25;
constexpr uint32_t kParamExtendedSsi = 26;
constexpr uint32_t kParamParity = 28;
constexpr uint32_t kParamAlarm = 29;
constexpr uint32_t kMostBitsTaken = 32;

uint32_t cfg(const QZDataClass& data, uint32_t index) {
    uint32_t value = 0;
    data.eGetCfgValue(index, &value);
    return value;
}

bool isSet(const QZDataClass& data, uint32_t parameter) {
    uint32_t value = 0;
    data.eGetParam(parameter, &value);
    return value != 0;
}

// The lowest bits of the frame (at most 32 of them), then the frame moved past all width bits.
uint32_t takeLow(uint64_t& frame, uint32_t width) {
    const uint32_t taken = width < kMostBitsTaken ? width : kMostBitsTaken;
    const auto value = static_cast<uint32_t>(frame & datalib::lowMask64(taken));
    frame = datalib::shiftRight64(frame, width);
    return value;
}

}  // namespace

QZSensorValues convertSensorFrame(const QZDataClass& data, uint32_t high, uint32_t low) {
    QZSensorValues v;
    uint64_t frame = static_cast<uint64_t>(high) << 32 | low;
    // With another slave id nothing is stripped, so the single-turn value starts at bit 0 and both
    // status values stay 0.
    if (cfg(data, kCfgSlaveId) == 0) {
        if (isSet(data, kParamBissMode)) {
            v.status2 = takeLow(frame, 1);
            v.status1 = takeLow(frame, 1);
            v.extraFromRegister = true;
        } else if (isSet(data, kParamExtendedSsi)) {
            takeLow(frame, 4);
            v.extra = takeLow(frame, 8);
            const uint32_t flags = takeLow(frame, 8);
            // After 4 skipped and 8 extra bits, flag bits 6 and 7 are frame bits 18 and 19.
            v.status2 = (flags >> 6) & 1u;
            v.status1 = (flags >> 7) & 1u;
        } else {
            if (isSet(data, kParamParity)) {
                takeLow(frame, 1);
            }
            if (isSet(data, kParamAlarm)) {
                v.status1 = takeLow(frame, 1);
            }
        }
    }
    // With 2 BiSS bits taken and a width of 12, this is frame bits 2 to 13.
    v.singleTurn = takeLow(frame, cfg(data, kCfgSingleTurnBits));
    v.multiTurn = takeLow(frame, cfg(data, kCfgMultiTurnBits));
    return v;
}
