// Sensor reading of the QZX device object: one single-cycle frame, the chip's word out of it,
// Gray to binary, and the split into turns, position and status values.
#include <algorithm>
#include <array>
#include <string>

#include "biss/connection/BISS_2WQ_interface.h"
#include "qzx/QZX.h"

namespace {

constexpr uint32_t kFrameTimeout = 30;
constexpr uint32_t kScdRegister = 103;
constexpr uint32_t kFieldBits = 6;
constexpr uint32_t kFieldMask = 0x3F;
constexpr uint32_t kFieldStatusBits = 0xC0;
constexpr uint32_t kStatusBits = 0x03;
constexpr uint32_t kWordBits = 64;

// Plain layout: top bit of the Gray field above base b by resolution r and the extra bits.
uint32_t plainTop(uint32_t r, uint32_t base, uint32_t e34, uint32_t e35) {
    if (r <= 2) {
        return base;
    }
    if (r == 3) {
        return base + (e34 & e35);
    }
    return base + (r - 4) + e34 + e35;
}

// Plain layout: shift that brings the decoded field up to at least 13 single-turn bits.
uint32_t plainShift(uint32_t r, uint32_t e34, uint32_t e35) {
    if (r <= 2) {
        return (e34 != 0 ? 3 - r : 4 - r) - e35;
    }
    if (r == 3) {
        return (e34 == 0 && e35 == 0) ? 1 : 0;
    }
    return 0;
}

UL64Class shiftedLeft(UL64Class value, uint32_t n) {
    value <<= static_cast<int32_t>(std::min(n, kWordBits));
    return value;
}

uint32_t lowBit(const UL64Class& value) { return value.ulGetValueL() & 1u; }

// The lowest bits of value (at most 64, the low 32 of them returned) and value moved past them.
uint32_t takeLow(UL64Class& value, uint32_t bits) {
    const uint32_t width = std::min(bits, kWordBits);
    if (width == 0) {
        return 0;
    }
    const uint32_t field = value.ulExtractData(static_cast<uint8_t>(width - 1), static_cast<uint8_t>(width));
    value >>= static_cast<int32_t>(width);
    return field;
}

}  // namespace

void QZXClass::vGrayToBin(const UL64Class& value, uint32_t msb, uint32_t lsb, UL64Class* result) {
    // Bits above 63 read 0, and a Gray prefix of zeros decodes to zeros: the text stops at 63.
    const uint32_t top = std::min(msb, kWordBits - 1);
    if (lsb > top) {
        result->vSetValue(0u, 0u);
        return;
    }
    std::string digits = value.strGetValue(eFORMAT_BIN, static_cast<int32_t>(top + 1), true);
    digits.resize(digits.size() - lsb);
    char previous = '0';
    for (char& digit : digits) {
        previous = digit != previous ? '1' : '0';
        digit = previous;
    }
    result->vSetValue(digits);
}

uint32_t QZXClass::chipEntry() const { return std::min(ulSlaveCnt, kMaxSlaves) - 1 - cfg(4); }

UL64Class QZXClass::chipWord() const {
    const uint32_t i = chipEntry();
    return i < kMaxSlaves ? UL64Class(ulaScdHigh[i], ulaScdLow[i]) : UL64Class();
}

void QZXClass::storeChipWord(const UL64Class& word) {
    const uint32_t i = chipEntry();
    if (i < kMaxSlaves) {
        ulaScdHigh[i] = word.ulGetValueH();
        ulaScdLow[i] = word.ulGetValueL();
    }
}

void QZXClass::readRegister103Once() {
    uint32_t value = 0;
    uint32_t count = 1;
    // A failed read is tried again with the next frame.
    if (eReadRegister(kScdRegister, &value, &count) == eQZX_OK) {
        eSetRamValue(kScdRegister, value);
        setInternal(4, 1);
    }
    ulConfigBiss(eCONFIG_SENSOR, kFrameTimeout);
}

int QZXClass::readFrame() {
    const uint32_t p31 = param(31);
    const uint32_t p32 = param(32);
    uint32_t crc = 0;
    if (p31 == 0 && p32 == 0) {
        return BISS_ReadSCD(ulBissHandle, ulaScdHigh.data(), ulaScdLow.data(), &crc, 0, nullptr);
    }
    if (p31 == 0) {
        std::array<uint32_t, kMaxSlaves> high{};
        std::array<uint32_t, kMaxSlaves> low{};
        const int status = BISS_ReadSCD(ulBissHandle, high.data(), low.data(), &crc, 0, nullptr);
        if (status == 0) {
            ulaScdHigh[0] = high[0];
            ulaScdLow[0] = low[0];
            ulScdLow2 = low[1];
        }
        return status;
    }

    // The frame's control bits carry reads of register 103, so register accesses restart BiSS.
    const bool fetch103 = cfg(12) == 1;
    if (fetch103 && internal(4) == 0) {
        readRegister103Once();
    }
    comParam(eBISS_SCD_REG_SLAVE, cfg(4));
    comParam(eBISS_SCD_REG_ADR, kScdRegister);
    comParam(eBISS_SCD_REG_WRITE, 0);
    if (p32 != 0) {
        ulScdRegAccess = 0;
    } else {
        bRestartBiss = true;
    }
    uint32_t done = 0;
    int status = 0;
    if (fetch103) {
        status = BISS_ReadSCD(ulBissHandle, ulaScdHigh.data(), ulaScdLow.data(), &crc, ulScdRegAccess, &done);
        if (status == 0) {
            ulScdRegAccess = 0;
        }
    } else {
        ulScdRegAccess = 0;
        status = BISS_ReadSCD(ulBissHandle, ulaScdHigh.data(), ulaScdLow.data(), &crc, 0, &done);
    }
    if (status != 0) {
        ulScdRegAccess = 1;
        return status;
    }
    if (done == 1) {
        uint32_t value = 0;
        BISS_GetComParam(ulBissHandle, eBISS_SCD_REG_DATA, &value);
        eSetRamValue(kScdRegister, value);
    }
    if (done == 1 || !fetch103) {
        ulScdRegAccess = 1;
    }
    return 0;
}

UL64Class QZXClass::convertSpecial(const UL64Class& word, uint32_t singleTurn, uint32_t multiTurn) const {
    // Only the bits above the k low ones are Gray-coded.
    const bool field = param(65) != 0;
    const uint32_t k = field ? 8 : 2;
    const uint32_t msb = singleTurn + multiTurn + 1 + (field ? kFieldBits : 0);
    UL64Class decoded;
    vGrayToBin(word, msb, k, &decoded);
    decoded = shiftedLeft(decoded, k);
    const uint32_t low = word.ulGetValueL();
    return field ? decoded + (low & kFieldStatusBits) + (low & kFieldMask) : decoded + (low & kStatusBits);
}

UL64Class QZXClass::convertPlain(const UL64Class& word, uint32_t multiTurn) const {
    const uint32_t e35 = param(35) != 0 ? 1 : 0;
    const uint32_t e34 = param(34) != 0 ? 1 : 0;
    const uint32_t r = param(30);
    const uint32_t base = param(33) != 0 ? 24 : 12;
    const uint32_t top = plainTop(r, base, e34, e35);
    // The field holds r + 9 + M bits; a multiturn count set past it starts the field at bit 0.
    const uint32_t below = r + multiTurn + 8;
    const uint32_t lsb = top > below ? top - below : 0;
    UL64Class decoded;
    vGrayToBin(word, top, lsb, &decoded);
    decoded = shiftedLeft(decoded, plainShift(r, e34, e35));
    if (e35 != 0) {
        decoded = shiftedLeft(decoded, 1) + (e34 != 0 ? (word.ulGetValueL() >> 1) & 1u : lowBit(word));
    }
    if (e34 != 0) {
        decoded = shiftedLeft(decoded, 1) + lowBit(word);
    }
    return decoded;
}

QZX_ErrorEnum QZXClass::eReadSens(uint32_t* rawHigh, uint32_t* rawLow, uint32_t* dataLength, uint32_t* value0,
                                  uint32_t* value1, uint32_t* value2, uint32_t* value3, uint32_t* value4,
                                  uint32_t* value5) {
    if (ulSlaveCnt == 0) {
        return eQZX_BISS_FAILED;
    }
    // A slave number past the detected slaves has no entry in the frame arrays.
    if (cfg(4) >= std::min(ulSlaveCnt, kMaxSlaves)) {
        return eQZX_BISS_FAILED;
    }
    const bool binary = (param(18) != 0) != (cfg(9) != 0);
    if (eInterface == 0) {
        return eQZX_NO_INTERFACE;
    }
    if (version() == 0) {
        return eQZX_CHIP_DATA_NOT_READ;
    }
    ulConfigBiss(eCONFIG_SENSOR, kFrameTimeout);
    const int status = readFrame();
    if (status != 0) {
        return eConvertBissError(status);
    }

    const uint32_t channel = sensorChannel();
    uint32_t length = 0;
    BISS_GetFrameParam(ulBissHandle, channel, eBISS_FRAME_TOTAL_LENGTH, &length);
    *dataLength = length - crcWidthOf(channel);
    const UL64Class raw = chipWord();
    *rawHigh = raw.ulGetValueH();
    *rawLow = raw.ulGetValueL();

    if (!binary) {
        // The frame geometry of this call's configuration gives the widths.
        const uint32_t singleTurn = cfg(8);
        const uint32_t multiTurn = cfg(7);
        const bool special = param(31) != 0 || param(32) != 0;
        storeChipWord(special ? convertSpecial(raw, singleTurn, multiTurn) : convertPlain(raw, multiTurn));
    }
    vConvSensData(value0, value1, value2, value3, value4, value5);
    return eQZX_OK;
}

void QZXClass::vConvSensData(uint32_t* value0, uint32_t* value1, uint32_t* value2, uint32_t* value3,
                             uint32_t* value4, uint32_t* value5) {
    UL64Class word = chipWord();
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t field = 0;
    uint32_t scdRegister = 0;
    const uint32_t p31 = param(31);
    const uint32_t p32 = param(32);
    // Only the chip at slave number 0 has its status bits below the position.
    if (cfg(4) == 0) {
        if (p31 != 0 || p32 != 0) {
            if (p31 != 0) {
                scdRegister = cfg(12) == 1 ? image(kScdRegister) : 0;
            } else {
                scdRegister = ulScdLow2;
            }
            if (param(65) != 0) {
                field = takeLow(word, kFieldBits);
            }
            a = takeLow(word, 1);
            b = takeLow(word, 1);
            // BiSS alone sends the two bits inverted.
            if (p31 != 0 && p32 == 0) {
                a ^= 1u;
                b ^= 1u;
            }
        } else {
            if (param(34) != 0) {
                takeLow(word, 1);
            }
            if (param(35) != 0) {
                b = takeLow(word, 1);
            }
        }
    }
    const uint32_t position = takeLow(word, cfg(8));
    const uint32_t turns = takeLow(word, cfg(7));
    *value0 = turns;
    *value1 = position;
    *value2 = b;
    *value3 = a;
    *value4 = field;
    *value5 = scdRegister;
}
