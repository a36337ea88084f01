// EDS functions of the QZX device object: single EDS parameters, the values derived from the
// chip parameters, the BiSS profile and the copies between chip image and EDS image.
#include <algorithm>

#include "biss/connection/BISS_2WQ_interface.h"
#include "qzx/QZX.h"

namespace {

constexpr uint32_t kEdsTimeout = 30;
constexpr uint32_t kBankSize = 64;
constexpr uint32_t kRegInterfaceBits = 20;
constexpr uint32_t kRegBankSelect = 64;
constexpr uint32_t kRegEdsStartBank = 65;
constexpr uint32_t kRegProfileHi = 66;
constexpr uint32_t kRegProfileLo = 67;
constexpr uint32_t kRegChipVersion = 105;
constexpr uint32_t kNoEds[] = {0, 255};
constexpr uint32_t kLargestBpBanks = 3;
constexpr uint32_t kLargestEdsBanks = 4;

// EDS parameter ids.
constexpr uint32_t kEdsLength = 1;
constexpr uint32_t kEdsBpBank = 18;
constexpr uint32_t kEdsFrameLength = 19;
constexpr uint32_t kEdsCrc23 = 23;
constexpr uint32_t kEdsBpLength = 68;
constexpr uint32_t kEdsBpIdentifier = 69;
constexpr uint32_t kEdsMultiturnBits = 75;
constexpr uint32_t kEdsResolutionBits = 77;
constexpr uint32_t kEdsFineBits = 79;
constexpr uint32_t kEdsTurns = 81;
constexpr uint32_t kEdsSteps = 82;
constexpr uint32_t kEdsInterpolation = 83;
constexpr uint32_t kEdsPolynomial = 84;
constexpr uint32_t kEdsCrcStart = 85;
constexpr uint32_t kEdsBpBankDefault = 3;

// Resolution bits by parameter 20.
constexpr uint32_t kResolutionBits[] = {13, 12, 11, 10};
constexpr uint32_t kPlainPolynomial = 0x21;
constexpr uint32_t kLongPolynomial = 0xC86C;
constexpr uint32_t kProfileSelectPlain = 1;
constexpr uint32_t kProfileSelectLength = 3;

// Profile byte high := base + (mt >> 3 AND 3) by frame length, profile selection 1.
struct ProfileBase {
    uint32_t frameLength;
    uint32_t base;
};
constexpr ProfileBase kProfileBases[] = {{14, 44}, {26, 40}, {38, 36}, {50, 32}};

// Bits the interpolation r (parameter 11) adds to the resolution, log2 of EDS 83 as well;
// r 12 and 13 gain one more when bit 0 of the version register is set.
constexpr uint32_t kInterpolationBits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 3, 3, 8, 9, 3, 15};
constexpr uint32_t kInterpolationWithVersionBit[] = {12, 13};

uint32_t interpolationBits(uint32_t r, uint32_t version) {
    const bool gains = std::find(std::begin(kInterpolationWithVersionBit), std::end(kInterpolationWithVersionBit),
                                 r) != std::end(kInterpolationWithVersionBit);
    return (r < std::size(kInterpolationBits) ? kInterpolationBits[r] : 0) + (gains ? version & 1u : 0);
}

bool noEds(uint32_t bank) { return std::find(std::begin(kNoEds), std::end(kNoEds), bank) != std::end(kNoEds); }

}  // namespace

uint32_t QZXClass::edsParam(uint32_t id, uint32_t fallback) const {
    uint32_t value = 0;
    return BISS_GetEdsParam(ulBissHandle, id, &value) == 0 ? value : fallback;
}

void QZXClass::setEdsParam(uint32_t id, uint32_t value) const { BISS_SetEdsParam(ulBissHandle, id, value); }

QZXClass::SensorLengths QZXClass::vCalculateSensDatLength() const {
    SensorLengths lengths{};
    lengths.singleTurn = param(30) + 9;
    const uint32_t p28 = param(28);
    lengths.multiTurn = param(23) != 0 && p28 < std::size(kMultiturnBits) ? kMultiturnBits[p28] : 0;
    const bool p65 = param(65) != 0;
    const bool p68 = param(68) != 0;
    lengths.frame = lengths.singleTurn + lengths.multiTurn + (p65 ? 24 : 2) + (p68 ? 6 : 0);
    lengths.extended = p65 || p68;
    const uint32_t p20 = param(20);
    const uint32_t r = param(11);
    const uint32_t resolution = p20 < std::size(kResolutionBits) ? kResolutionBits[p20] : 0;
    lengths.resolution = resolution + interpolationBits(r, image(kRegChipVersion));
    return lengths;
}

QZX_ErrorEnum QZXClass::eSetEdsParam(uint32_t id, uint32_t value) {
    return eConvertBissError(BISS_SetEdsParam(ulBissHandle, id, value));
}

QZX_ErrorEnum QZXClass::eGetEdsParam(uint32_t id, uint32_t* value) {
    uint32_t read = 0;
    const int status = BISS_GetEdsParam(ulBissHandle, id, &read);
    *value = read;
    return eConvertBissError(status);
}

QZX_ErrorEnum QZXClass::eUpdateBissProfile() {
    const SensorLengths lengths = vCalculateSensDatLength();
    const uint32_t selection = cfg(10);
    uint32_t hi = 0;
    uint32_t lo = 0;
    uint32_t id = 0;
    if (selection == kProfileSelectPlain && !lengths.extended) {
        const auto* profile = std::find_if(std::begin(kProfileBases), std::end(kProfileBases),
                                           [&](const ProfileBase& p) { return p.frameLength == lengths.frame; });
        if (profile != std::end(kProfileBases)) {
            hi = ((lengths.multiTurn >> 3) & 3) + profile->base;
            lo = ((lengths.multiTurn * 32) & 0xFF) + lengths.resolution;
            id = hi * 256 + lo;
        }
    } else if (selection == kProfileSelectLength) {
        lo = lengths.frame;
        hi = lengths.extended ? 99 : 98;
        id = hi * 256 + lengths.frame;
    }
    if (version() != 0) {
        eSetRamValue(kRegProfileHi, hi);
        eSetRamValue(kRegProfileLo, lo);
    }
    setEdsParam(kEdsBpIdentifier, id);
    if (selection != 0) {
        const uint32_t bank = edsParam(kEdsBpBank, 0);
        if (noEds(bank) || bank == param(122)) {
            setEdsParam(kEdsBpBank, kEdsBpBankDefault);
        }
    } else {
        setEdsParam(kEdsBpBank, 0);
    }
    return eQZX_OK;
}

QZX_ErrorEnum QZXClass::eUpdateEDS_BP() {
    storeProfileSelection();
    return eQZX_OK;
}

QZX_ErrorEnum QZXClass::eUpdateEds() {
    const bool p65 = param(65) != 0;
    const uint32_t p68 = param(68);
    const SensorLengths lengths = vCalculateSensDatLength();
    setEdsParam(kEdsFrameLength, lengths.frame);
    setEdsParam(kEdsCrc23, !p65 && p68 == 0 ? kPlainPolynomial : 0);
    setEdsParam(kEdsLength, 2);

    const uint32_t p20 = param(20);
    const uint32_t c = p20 < std::size(kResolutionBits) ? kResolutionBits[p20] : 0;
    setEdsParam(kEdsResolutionBits, std::min(c, lengths.singleTurn));
    setEdsParam(kEdsFineBits, lengths.singleTurn > c ? lengths.singleTurn - c : 0);

    setEdsParam(kEdsPolynomial, p65 ? kLongPolynomial : kPlainPolynomial);
    setEdsParam(kEdsCrcStart, p68);
    setEdsParam(kEdsMultiturnBits, lengths.multiTurn);
    setEdsParam(kEdsTurns, uint32_t{1} << lengths.multiTurn);
    setEdsParam(kEdsSteps, uint32_t{1} << c);

    setEdsParam(kEdsInterpolation, uint32_t{1} << interpolationBits(param(11), image(kRegChipVersion)));
    return eUpdateBissProfile();
}

QZX_ErrorEnum QZXClass::eSyncBissEds() {
    const uint32_t start = image(kRegEdsStartBank);
    comParam(eBISS_EDS_START_BANK, start);
    if (noEds(start)) {
        return eQZX_OK;
    }
    for (uint32_t i = 0; i < kBankSize; ++i) {
        BISS_SetEdsRegister(ulBissHandle, i, image(kBankSize * start + i));
    }
    // The common part just copied names the chip's BP bank.
    const uint32_t bpBank = edsParam(kEdsBpBank, 0);
    // The BP length comes from the bank just copied; 0 still copies one bank.
    for (uint32_t j = 0;; ++j) {
        for (uint32_t k = 0; k < kBankSize; ++k) {
            BISS_SetEdsRegister(ulBissHandle, kBankSize + kBankSize * j + k, image(kBankSize * (bpBank + j) + k));
        }
        const uint32_t banks = edsParam(kEdsBpLength, 0);
        if (banks > kLargestBpBanks) {
            return eQZX_EDS_INVALID;
        }
        if (j + 1 >= banks) {
            return eQZX_OK;
        }
    }
}

QZX_ErrorEnum QZXClass::eSyncQzxEds() {
    const uint32_t length = edsParam(kEdsLength, 1);
    uint32_t bpBanks = edsParam(kEdsBpLength, 1);
    uint32_t commonBanks = 1;
    QZX_ErrorEnum result = eQZX_EDS_INVALID;
    if (bpBanks < length && length <= kLargestEdsBanks) {
        commonBanks = length - bpBanks;
        result = eQZX_OK;
    } else if (bpBanks < length) {
        if (bpBanks > kLargestBpBanks) {
            bpBanks = kLargestBpBanks;
        } else {
            commonBanks = kLargestEdsBanks - bpBanks;
        }
    } else {
        bpBanks = std::min(bpBanks, kLargestBpBanks);
    }
    const uint32_t start = image(kRegEdsStartBank);
    if (noEds(start)) {
        return eQZX_OK;
    }
    // A register the EDS image refuses gives the byte read before it.
    uint32_t byte = 0;
    const auto copyBank = [&](uint32_t from, uint32_t toBank) {
        for (uint32_t i = 0; i < kBankSize; ++i) {
            BISS_GetEdsRegister(ulBissHandle, from + i, &byte);
            eSetRamValue(kBankSize * toBank + i, byte);
        }
    };
    for (uint32_t j = 0; j < commonBanks; ++j) {
        copyBank(kBankSize * j, start + j);
    }
    const uint32_t bpBank = edsParam(kEdsBpBank, 0);
    for (uint32_t j = 0; j < bpBanks; ++j) {
        copyBank(kBankSize * commonBanks + kBankSize * j, bpBank + j);
    }
    return result;
}

QZX_ErrorEnum QZXClass::eReadEdsParams() {
    if (eInterface == 0) {
        return eQZX_NO_INTERFACE;
    }
    const uint32_t configured = ulConfigBiss(eCONFIG_REGISTER_ACCESS, kEdsTimeout);
    if (configured != 0) {
        return eConvertBissError(static_cast<int>(configured));
    }
    const int status = BISS_ReadEdsParams(ulBissHandle, cfg(4));
    setInternal(1, 1);
    const uint32_t bank = 0;
    uint32_t count = 1;
    eWriteRegister(kRegBankSelect, &bank, &count, 0);
    return eConvertBissError(status);
}

QZX_ErrorEnum QZXClass::eWriteEdsParams() {
    const uint32_t p32 = param(32);
    const uint32_t p31 = p32 != 0 ? 0 : param(31);
    if (eInterface == 0) {
        return eQZX_NO_INTERFACE;
    }
    const uint32_t ownInterface = image(kRegInterfaceBits);
    // An SSI chip gets its interface bit for the transfer, and its own value back after it.
    if (p31 == 0) {
        setInternal(2, 1);
        setInternal(1, 1);
        const uint32_t configured = ulConfigBiss(eCONFIG_REGISTER_ACCESS, kEdsTimeout);
        if (configured != 0) {
            return eConvertBissError(static_cast<int>(configured));
        }
        const int status = writeChipByte(kRegInterfaceBits, (ownInterface & 0xF9) + 4);
        if (status != 0) {
            return eConvertBissError(status);
        }
    }
    // The chip's own interface value back, also after a failed transfer.
    const auto giveBack = [&]() {
        if (p31 == 0) {
            const int back = writeChipByte(kRegInterfaceBits, ownInterface);
            if (back == 0) {
                setInternal(2, 1);
                setInternal(1, 1);
            }
            return back;
        }
        return 0;
    };
    setInternal(2, 0);
    setInternal(1, 1);
    const uint32_t configured = ulConfigBiss(eCONFIG_REGISTER_ACCESS, kEdsTimeout);
    if (configured != 0) {
        giveBack();
        return eConvertBissError(static_cast<int>(configured));
    }
    const QZX_ErrorEnum result = eUpdateEds();
    const int status = BISS_WriteEdsParams(ulBissHandle, cfg(4));
    if (status != 0) {
        giveBack();
        return eConvertBissError(status);
    }
    const uint32_t bank = 0;
    uint32_t count = 1;
    eWriteRegister(kRegBankSelect, &bank, &count, 0);
    const int back = giveBack();
    if (back != 0) {
        return eConvertBissError(back);
    }
    return result;
}
