// BiSS start of the master object, and the waits on the master chip it shares with the
// frame and register code: each polls without sleeping and ends after the time limit.

#include <array>

#include "qz/src/BissClass.h"

namespace {

constexpr uint8_t kInstruction = 0xF4;
constexpr uint8_t kLineLevels = 0xF8;
constexpr uint8_t kUsbioSlaveId = 0xE5;
constexpr uint8_t kBreak = 0x80;
constexpr uint8_t kFrameCdm0 = 0x04;
constexpr uint8_t kCardInit = 0x10;
constexpr uint32_t kSlaveLineIdle = 0x01;
constexpr uint64_t kWaitMs = 1000;
constexpr uint64_t kSettleMs = 5;
constexpr uint32_t kStartFrames = 14;
constexpr uint32_t kAdapterStarts = 15;
constexpr uint32_t kSsi = 2;

}  // namespace

// The lookup's status is dropped, so callers get a bare value; v starts at 0 so that it is never
// indeterminate.
uint32_t BissClass::setting(uint32_t index) const {
    uint32_t v = 0;
    config_.eGetSetting(index, &v);
    return v;
}

uint32_t BissClass::frameParam(uint32_t slave, uint32_t item) const {
    uint32_t v = 0;
    config_.eGetSlaveValue(slave, item, &v, BissConfigClass::kFrameParameterTable);
    return v;
}

BISS_ErrorEnum BissClass::eWaitEot(uint64_t limitMs) {
    return ePollFor(limitMs, [this](bool* done) { return eReadEot(done); });
}

// Done once the bits under mask equal wanted; bits outside the mask are ignored. When last is
// given, it is overwritten on each poll, so after a timeout it still shows what the final poll
// saw.
BISS_ErrorEnum BissClass::eWaitRegister(uint8_t address, uint32_t mask, uint32_t wanted, uint64_t limitMs,
                                        uint32_t* last) {
    return ePollFor(limitMs, [&](bool* done) {
        uint32_t v = 0;
        const BISS_ErrorEnum read = eReadMasterRegister(address, &v);
        if (last != nullptr) {
            *last = v;
        }
        *done = (v & mask) == wanted;
        return read;
    });
}

// Called once a wait has run out: a successful break still reports the timeout, and only a failed
// write replaces it with its own error.
BISS_ErrorEnum BissClass::eBreakTimeout() {
    const BISS_ErrorEnum written = eWriteMasterRegister(kInstruction, kBreak, 0xFFFFFFFF);
    return written != eBISS_OK ? written : eBISS_TIMEOUT;
}

// A transfer still running is broken off and waited out.
BISS_ErrorEnum BissClass::eStartLine() {
    bool eot = false;
    BISS_ErrorEnum result = eReadEot(&eot);
    // With the transfer already ended, no break is sent and the result is eBISS_OK; a failed read
    // leaves here too, with its error.
    if (result != eBISS_OK || eot) {
        return result;
    }
    if ((result = eWriteMasterRegister(kInstruction, kBreak, 0xFFFFFFFF)) != eBISS_OK) {
        return result;
    }
    return eWaitEot(kWaitMs);
}

// Interfaces 5 and 6: the master (or the adapter) runs its own initialisation frames.
BISS_ErrorEnum BissClass::eClockedStart() {
    eWriteMasterRegister(kUsbioSlaveId, 0x40, 0xFFFFFFFF);
    bool eot = false;
    BISS_ErrorEnum result = eReadEot(&eot);
    if (result == eBISS_OK && !eot) {
        result = eWriteMasterRegister(kInstruction, kBreak, 0xFFFFFFFF);
    }
    if (result != eBISS_OK) {
        return result;
    }
    for (uint32_t pass = 0; pass < kAdapterStarts; ++pass) {
        const BISS_ErrorEnum started = interface_ == kUsbio
                                           ? eUsbioInitBiss()
                                           : eWriteMasterRegister(kInstruction, kCardInit, 0xFFFFFFFF);
        if (started != eBISS_OK) {
            eWriteMasterRegister(kInstruction, kBreak, 0xFFFFFFFF);
            // Only the adapter's first pass may fail: after the break the loop still waits for the
            // end of transmission and tries again. A failure on interface 6, or on any later pass,
            // ends the start with that error.
            if (interface_ != kUsbio || pass > 0) {
                return started;
            }
        }
        const BISS_ErrorEnum waited = eWaitEot(kWaitMs);
        if (waited == eBISS_TIMEOUT) {
            return eBreakTimeout();
        }
        if (waited != eBISS_OK) {
            return waited;
        }
    }
    return eBISS_OK;
}

BISS_ErrorEnum BissClass::eInitBissComm() {
    vGetMasterInfo(nullptr, nullptr, nullptr, nullptr);
    if (interface_ == kUsbio || interface_ == kPcie) {
        return eClockedStart();
    }
    // Read before the protocol is switched to SSI below, because the last steps put this value
    // back.
    const uint32_t protocol = setting(BissConfigClass::kSettingProtocol);
    BISS_ErrorEnum result = eStartLine();
    if (result != eBISS_OK) {
        return result;
    }
    // A break leaves the slaves a moment before the next frame.
    const uint64_t settled = platform::clockMilliseconds();
    // The clock counts whole milliseconds, so <= makes the loop run until the difference is 6.
    // Starting late within a tick, at 100.9 say, it ends at 106, still more than 5 ms later.
    while (platform::clockMilliseconds() - settled <= kSettleMs) {
    }

    uint32_t levels = 0;
    eReadMasterRegister(kLineLevels, &levels);
    if ((levels & kSlaveLineIdle) == 0) {
        if (interface_ != kFtdi) {
            return eBISS_FRAME_ERROR;  // no line sequence on the parallel port
        }
        if (usb_->eMaSequence(2, 4, 1) != 0) {
            return eBISS_FTDI_FAILED;
        }
        eReadMasterRegister(kLineLevels, &levels);
        if ((levels & kSlaveLineIdle) == 0) {
            return eBISS_FRAME_ERROR;
        }
        if (usb_->eMaSequence(0, 0, 1) != 0) {
            return eBISS_FTDI_FAILED;
        }
    }

    // Items 0 and 1 of every channel are saved before being zeroed. The error returns above come
    // before this point, so they have no parameters to restore.
    std::array<std::array<uint32_t, 2>, kChannels> kept{};
    for (uint32_t s = 0; s < kChannels; ++s) {
        for (uint32_t item = 0; item < 2; ++item) {
            kept[s][item] = frameParam(s, item);
            config_.eSetSlaveValue(s, item, 0, BissConfigClass::kFrameParameterTable);
        }
    }
    setSetting(BissConfigClass::kSettingProtocol, kSsi);
    // Slave 0 is now the only channel with a nonzero item 0 for the start frames.
    config_.eSetSlaveValue(0, 0, 1, BissConfigClass::kFrameParameterTable);
    eWriteMasterParams(true);

    // Kept as a lambda so that each early return inside it still reaches the restoring code below.
    auto passes = [this]() {
        for (uint32_t pass = 0; pass < kStartFrames; ++pass) {
            eWriteMasterRegister(kInstruction, kFrameCdm0, 0xFFFFFFFF);
            const BISS_ErrorEnum waited = eWaitEot(kWaitMs);
            // The overdue transfer is broken off before the parameters are restored. Even when
            // that succeeds the timeout is reported, so the remaining passes are skipped.
            if (waited == eBISS_TIMEOUT) {
                const BISS_ErrorEnum broken = eStartLine();
                return broken != eBISS_OK ? broken : eBISS_TIMEOUT;
            }
            if (waited != eBISS_OK) {
                return waited;
            }
            // The next frame starts only once the slave line is idle again. The read's status is
            // ignored and polling goes on until the limit. With two waits of 1000 ms per pass, 14
            // passes can take about 28 s.
            const BISS_ErrorEnum idle = ePollFor(kWaitMs, [this](bool* done) {
                uint32_t v = 0;
                eReadMasterRegister(kLineLevels, &v);
                *done = (v & kSlaveLineIdle) != 0;
                return eBISS_OK;
            });
            if (idle != eBISS_OK) {
                return idle;
            }
        }
        return eBISS_OK;
    };
    result = passes();

    // Runs whether or not the passes succeeded, and result keeps their outcome. The saved items
    // and protocol must be back in the configuration before eWriteMasterParams is called again.
    for (uint32_t s = 0; s < kChannels; ++s) {
        for (uint32_t item = 0; item < 2; ++item) {
            config_.eSetSlaveValue(s, item, kept[s][item], BissConfigClass::kFrameParameterTable);
        }
    }
    setSetting(BissConfigClass::kSettingProtocol, protocol);
    eWriteMasterParams(true);
    return result;
}
