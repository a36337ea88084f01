// Slave register access of the master object: the mode dispatch, the master chip's register
// engine (with and without automatic frames) and the EDS banks of a slave.

#include <algorithm>
#include <array>
#include <vector>

#include "qz/src/BissClass.h"

namespace {

constexpr uint8_t kRegAddress = 0xE2;
constexpr uint8_t kRegCount = 0xE3;
constexpr uint8_t kChannelSelect = 0xE4;
constexpr uint8_t kSlaveId = 0xE5;
constexpr uint8_t kFrequencyAgs = 0xE8;
constexpr uint8_t kStatus = 0xF0;
constexpr uint8_t kRegStatus = 0xF3;
constexpr uint8_t kInstruction = 0xF4;
constexpr uint8_t kRegData = 0x80;
constexpr uint8_t kRegCommand = 0x08;
constexpr uint8_t kRegCommandAgs = 0x09;
constexpr uint8_t kRegReset = 0x10;
constexpr uint8_t kBreak = 0x80;
constexpr uint32_t kSuccess = 0x40;
constexpr uint32_t kRegOk = 0x08;
constexpr uint32_t kRegEnd = 0x04;
constexpr uint32_t kNoError = 0x80;
constexpr uint32_t kWrite = 0x80;
constexpr uint64_t kWaitMs = 1000;
constexpr uint32_t kUsbioE5Bit = 15;
constexpr uint32_t kRegisterFrameRate = 16;
constexpr uint32_t kUsbioPiece = 64;
constexpr uint32_t kFullMask = 0xFFFFFFFF;
constexpr uint32_t kBankSize = 64;
constexpr uint8_t kBankSelect = 0x40;
constexpr uint8_t kEdsStart = 0x41;
constexpr uint32_t kEdsIdParam = 0;
constexpr uint32_t kEdsLengthParam = 1;

// A count the master reports never exceeds the count asked.
uint32_t reported(uint32_t value, uint32_t mask, uint32_t asked) { return std::min(value & mask, asked); }

}  // namespace

// Common gate of both access directions. A count of 0 has to be refused here because the register
// engine is given the count minus one. The output data pointer is not checked; it must hold *count
// entries.
BISS_ErrorEnum BissClass::eCheckSlaveAccess(uint32_t slave, uint32_t address, const uint32_t* count) {
    if (slave >= kChannels) {
        return eBISS_INVALID_INDEX;
    }
    if (address >= kRegisters) {
        return eBISS_INVALID_ADDRESS;
    }
    return count == nullptr || *count == 0 ? eBISS_INVALID_BYTE_COUNT : eBISS_OK;
}

// Mode 0 uses control frames, mode 1 the register engine of the master chip. count goes in as the
// number wanted and comes back from the engine as the number moved, so it must be set again before
// every call.
BISS_ErrorEnum BissClass::eReadSlaveRegister(uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                             uint32_t* data) {
    const BISS_ErrorEnum checked = eCheckSlaveAccess(slave, address, count);
    if (checked != eBISS_OK) {
        return checked;
    }
    switch (mode) {
        case 0:
            return eReadSlaveRegisterCf(slave, address, count, data);
        case 1:
            return eReadSlaveRegisterHw(slave, address, count, data);
        default:
            return eBISS_INVALID_INDEX;
    }
}

// The mask reaches the register engine of mode 1; mode 0 writes the bytes as given.
BISS_ErrorEnum BissClass::eWriteSlaveRegister(uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                              uint32_t* data, uint32_t mask) {
    const BISS_ErrorEnum checked = eCheckSlaveAccess(slave, address, count);
    if (checked != eBISS_OK) {
        return checked;
    }
    switch (mode) {
        case 0:
            return eWriteSlaveRegisterCf(slave, address, count, data);
        case 1:
            return eWriteSlaveRegisterHw(slave, address, count, data, mask);
        default:
            return eBISS_INVALID_INDEX;
    }
}

// Copies the first n data registers, from 0x80 on, into data by the cheapest way each interface
// offers: one list read for USBIO and FTDI, single reads for the others. With n = 0 on USBIO the
// code drops to the last loop, which does nothing.
BISS_ErrorEnum BissClass::eReadRegisterBytes(uint32_t n, uint32_t* data) {
    if (interface_ == kUsbio && n != 0) {
        std::vector<uint32_t> addresses(n);
        for (uint32_t k = 0; k < n; ++k) {
            addresses[k] = kRegData + k;
        }
        return eUsbioRead(addresses.data(), data, n);
    }
    if (interface_ == kFtdi) {
        // One transfer for all of them.
        std::vector<uint8_t> addresses(n);
        std::vector<uint8_t> values(n);
        for (uint32_t k = 0; k < n; ++k) {
            addresses[k] = static_cast<uint8_t>(kRegData + k);
        }
        // The list read works on bytes while the caller wants 32-bit values, hence the separate
        // buffer and the copy.
        if (usb_->eReadRegisterList(addresses.data(), n, values.data(), 0, -1, nullptr, 1) != 0) {
            return eBISS_FTDI_FAILED;
        }
        std::copy(values.begin(), values.end(), data);
        return eBISS_OK;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const BISS_ErrorEnum read = eReadMasterRegister(kRegData + k, &data[k]);
        if (read != eBISS_OK) {
            return read;
        }
    }
    return eBISS_OK;
}

uint32_t BissClass::ulMaxRegisters() {
    uint32_t maxRegisters = 0;
    vGetMasterInfo(nullptr, &maxRegisters, nullptr, nullptr);
    return maxRegisters;
}

// The reset runs a frame of its own; the next access finds the master idle.
void BissClass::resetRegisterEngine() {
    eWriteMasterRegister(kInstruction, kRegReset, kFullMask);
    eWaitEot(kWaitMs);
}

// Loads address, count and slave into the chip, starts the transfer and collects the bytes from
// the data registers. After a failed transfer count can still be above 0: that many leading bytes
// are valid although the result is an error.
BISS_ErrorEnum BissClass::eReadSlaveRegisterHw(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    const uint32_t n = *count;
    *count = 0;
    if (n > ulMaxRegisters()) {
        return eBISS_INVALID_BYTE_COUNT;  // more than the engine's data registers hold
    }
    // The slave number sits in bits 3 to 5 and the setting in bit 1: slave 3 with the setting on
    // gives 24 + 2 = 0x1A.
    const uint32_t id = ((slave & 7) << 3) + 2 * (setting(kUsbioE5Bit) & 1);
    uint32_t status = 0;
    BISS_ErrorEnum result = eBISS_OK;
    if (interface_ == kUsbio) {
        // The four setup registers go out in one packet and the instruction follows in its own,
        // which also returns the status. No waiting on registers is needed on this path.
        const uint32_t addresses[] = {kRegCount, kRegAddress, kSlaveId, kChannelSelect};
        const uint32_t values[] = {(n - 1) & 0x7F, address & 0x7F, id, 1};
        const uint32_t instruction = kInstruction;
        const uint32_t start = kRegCommand;
        if ((result = eUsbioWritePacket(addresses, values, nullptr, 4, nullptr)) != eBISS_OK ||
            (result = eUsbioWritePacket(&instruction, &start, nullptr, 1, &status)) != eBISS_OK) {
            return result;
        }
    } else {
        if ((result = eWriteMasterRegister(kRegCount, (n - 1) & 0x7F, kFullMask)) != eBISS_OK ||
            (result = eStartLine()) != eBISS_OK) {
            return result;
        }
        // The instruction must come last, since it starts the transfer with whatever the other
        // registers hold at that moment.
        const std::pair<uint8_t, uint32_t> setup[] = {
            {kRegAddress, address & 0x7F}, {kSlaveId, id}, {kChannelSelect, 1}, {kInstruction, kRegCommand}};
        for (const auto& [reg, value] : setup) {
            if ((result = eWriteMasterRegister(reg, value, kFullMask)) != eBISS_OK) {
                return result;
            }
        }
        // The chip clears the instruction once it has taken it. If that never happens the
        // communication is initialised again; a transfer that starts but does not end is met
        // further down with a break and a cleared count.
        result = eWaitRegister(kInstruction, 0xFF, 0, kWaitMs);
        if (result == eBISS_TIMEOUT) {
            eInitBissComm();
            return eBISS_TIMEOUT;
        }
        if (result != eBISS_OK) {
            return result;
        }
        if ((result = eWaitEot(kWaitMs)) == eBISS_TIMEOUT) {
            eWriteMasterRegister(kInstruction, kBreak, kFullMask);
            eWriteMasterRegister(kRegCount, 0, kFullMask);
            return eBISS_TIMEOUT;
        }
        if (result != eBISS_OK || (result = eReadMasterRegister(kStatus, &status)) != eBISS_OK) {
            return result;
        }
    }
    // Without the OK bit the engine is reset first. If kSuccess is set, no byte count is reported;
    // otherwise the register status tells how many bytes arrived before the failure, and those are
    // still handed over.
    if ((status & kRegOk) == 0) {
        resetRegisterEngine();
        if ((status & kSuccess) != 0) {
            return eBISS_REGISTER_ERROR;
        }
        uint32_t moved = 0;
        eReadMasterRegister(kRegStatus, &moved);
        // The low five bits are the count, capped by the request: a reported 0x25 gives 5, and 4
        // if four were asked. This keeps the read inside the caller's array.
        const uint32_t m = reported(moved, 0x1F, n);
        if (m > 0 && (result = eReadRegisterBytes(m, data)) != eBISS_OK) {
            return result;
        }
        *count = m;
        return eBISS_REGISTER_ERROR;
    }
    if ((result = eReadRegisterBytes(n, data)) != eBISS_OK) {
        return result;
    }
    *count = n;
    // Puts the count register back to 0. For a single byte it already holds 1 - 1 = 0, so that
    // write is spared.
    return n > 1 ? eWriteMasterRegister(kRegCount, 0, kFullMask) : eBISS_OK;
}

// Writes n bytes through the chip's register engine. count is 0 on return unless the chip confirms
// bytes, so it tells how far a failed write came. The mask matters for a single byte; longer
// writes ignore it.
BISS_ErrorEnum BissClass::eWriteSlaveRegisterHw(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data,
                                                uint32_t mask) {
    const uint32_t n = *count;
    *count = 0;
    if (n > ulMaxRegisters()) {
        return eBISS_INVALID_BYTE_COUNT;  // more than the engine's data registers hold
    }
    BISS_ErrorEnum result = eBISS_OK;
    uint32_t first = data[0];
    // A partial mask needs the old byte, so the register is read first, and a failed read ends the
    // call before anything is written to the slave.
    if (n == 1 && mask != 255) {
        uint32_t one = 1;
        uint32_t old = 0;
        if ((result = eReadSlaveRegisterHw(slave, address, &one, &old)) != eBISS_OK) {
            return result;
        }
        // Bits outside the mask keep their old state: old 0xF0, mask 0x0F and data 0xA5 give 0xF0
        // + 0x05 = 0xF5. The caller's data is not altered.
        first = (old & (255 - mask)) + (data[0] & mask);
    }
    if ((result = eWriteMasterRegister(kRegCount, (n - 1) & 0x7F, kFullMask)) != eBISS_OK ||
        (result = eStartLine()) != eBISS_OK) {
        return result;
    }
    // The top bit of the address register marks the transfer as a write, which leaves seven bits
    // for the address itself.
    std::vector<std::pair<uint8_t, uint32_t>> setup = {
        {kRegAddress, (address & 0x7F) | kWrite}, {kSlaveId, (slave & 7) << 3}, {kChannelSelect, 0}};
    // The data registers must be loaded before the instruction that sends them.
    for (uint32_t k = 0; k < n; ++k) {
        setup.emplace_back(static_cast<uint8_t>(kRegData + k), k == 0 ? first : data[k]);
    }
    setup.emplace_back(kInstruction, kRegCommand);
    for (const auto& [reg, value] : setup) {
        if ((result = eWriteMasterRegister(reg, value, kFullMask)) != eBISS_OK) {
            return result;
        }
    }
    // On the slower interfaces the instruction may be gone before it is first seen.
    bool started = interface_ == kLptSerial || interface_ == kFtdi || interface_ == kUsbio;
    // The poll ends when the instruction register reads 0, which is also its state if the command
    // was never taken; started tells the two apart by a non-zero value seen in between. If none
    // was seen, the command is sent once more, and a second miss is a frame error.
    for (bool again = true;; again = false) {
        result = ePollFor(kWaitMs, [&](bool* done) {
            uint32_t v = 0;
            const BISS_ErrorEnum read = eReadMasterRegister(kInstruction, &v);
            started = started || v != 0;
            *done = v == 0;
            return read;
        });
        if (result != eBISS_OK) {
            return result;
        }
        if (started) {
            break;
        }
        if (!again) {
            return eBISS_FRAME_ERROR;
        }
        if ((result = eWriteMasterRegister(kInstruction, kRegCommand, kFullMask)) != eBISS_OK) {
            return result;
        }
    }
    if ((result = eWaitEot(kWaitMs)) == eBISS_TIMEOUT) {
        // The break stops the transfer that did not end; the count then returns to 0, which it
        // already is for a single byte.
        eWriteMasterRegister(kInstruction, kBreak, kFullMask);
        if (n > 1) {
            eWriteMasterRegister(kRegCount, 0, kFullMask);
        }
        return eBISS_TIMEOUT;
    }
    uint32_t status = 0;
    if (result != eBISS_OK || (result = eReadMasterRegister(kStatus, &status)) != eBISS_OK) {
        return result;
    }
    if ((status & kRegOk) != 0) {
        *count = n;
        return n > 1 ? eWriteMasterRegister(kRegCount, 0, kFullMask) : eBISS_OK;
    }
    // With kSuccess clear, the register status tells how many bytes got through. Otherwise count
    // stays at the 0 set on entry.
    if ((status & kSuccess) == 0) {
        uint32_t moved = 0;
        eReadMasterRegister(kRegStatus, &moved);
        *count = reported(moved, 0x3F, n);
    }
    return eBISS_REGISTER_ERROR;
}

// Runs a register transfer while automatic frames go on. The caller must have loaded address,
// count, channel and slave beforehand. status receives the chip status once the end bit is seen,
// and the caller judges from it whether the transfer succeeded.
BISS_ErrorEnum BissClass::eRunAgs(uint32_t* status) {
    eWriteMasterRegister(kInstruction, kRegCommandAgs, kFullMask);
    // The command is 0x09, and the mask 0xFE ignores its lowest bit: the wait is over when 0x08
    // has gone, even while 0x01 remains set.
    BISS_ErrorEnum result = eWaitRegister(kInstruction, 0xFE, 0, kWaitMs);
    if (result == eBISS_TIMEOUT) {
        cancelRequest();
        eInitBissComm();
        return eBISS_TIMEOUT;
    }
    if (result != eBISS_OK) {
        return result;
    }
    // Here the command was accepted but did not finish, so the request is cancelled and a register
    // error returned. The timeout above, where it was never accepted, initialises the
    // communication again.
    if ((result = eWaitRegister(kStatus, kRegEnd, kRegEnd, kWaitMs, status)) == eBISS_TIMEOUT) {
        cancelRequest();
        return eBISS_REGISTER_ERROR;
    }
    if (result == eBISS_OK) {
        eWriteMasterRegister(kInstruction, 0, kFullMask);
    }
    return result;
}

BISS_ErrorEnum BissClass::eReadSlaveRegisterAgs(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    const uint32_t n = *count;
    *count = 0;
    if (n > ulMaxRegisters()) {
        return eBISS_INVALID_BYTE_COUNT;  // more than the engine's data registers hold
    }
    // The slave number again sits above bit 2, now with the two top bits set: slave 2 gives 0x10 |
    // 0xC0 = 0xD0.
    const std::pair<uint8_t, uint32_t> setup[] = {
        {kFrequencyAgs, setting(kRegisterFrameRate)}, {kRegAddress, address},    {kRegCount, n - 1},
        {kChannelSelect, 1}, {kSlaveId, (slave << 3) | 0xC0}};
    for (const auto& [reg, value] : setup) {
        eWriteMasterRegister(reg, value, kFullMask);
    }
    uint32_t status = 0;
    BISS_ErrorEnum result = eRunAgs(&status);
    if (result != eBISS_OK) {
        return result;
    }
    uint32_t m = n;
    // A missing no-error bit does not discard everything. m shrinks to the bytes reported as
    // moved, the engine is stopped, and the bytes are still read below while the result stays a
    // register error.
    if ((status & kNoError) == 0) {
        uint32_t moved = 0;
        eReadMasterRegister(kRegStatus, &moved);
        m = reported(moved, 0x3F, n);
        cancelRequest();
        eWriteMasterRegister(kInstruction, 0, kFullMask);
        result = eBISS_REGISTER_ERROR;
    }
    if (m > 0) {
        const BISS_ErrorEnum read = eReadRegisterBytes(m, data);
        if (read != eBISS_OK) {
            return read;
        }
    }
    *count = m;
    return result;
}

// Loads the bytes and the setup, then lets eRunAgs do the transfer. As with the read, count tells
// how many bytes were moved even when the result is an error.
BISS_ErrorEnum BissClass::eWriteSlaveRegisterAgs(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    const uint32_t n = *count;
    *count = 0;
    if (n > ulMaxRegisters()) {
        return eBISS_INVALID_BYTE_COUNT;  // more than the engine's data registers hold
    }
    eWriteMasterRegister(kFrequencyAgs, setting(kRegisterFrameRate), kFullMask);
    for (uint32_t k = 0; k < n; ++k) {
        eWriteMasterRegister(kRegData + k, data[k], kFullMask);
    }
    const std::pair<uint8_t, uint32_t> setup[] = {{kRegAddress, address | kWrite}, {kRegCount, n - 1},
                                                  {kChannelSelect, 1}, {kSlaveId, (slave << 3) | 0xC0}};
    for (const auto& [reg, value] : setup) {
        eWriteMasterRegister(reg, value, kFullMask);
    }
    uint32_t status = 0;
    BISS_ErrorEnum result = eRunAgs(&status);
    if (result != eBISS_OK) {
        return result;
    }
    if ((status & kNoError) != 0) {
        *count = n;
        return eBISS_OK;
    }
    uint32_t moved = 0;
    eReadMasterRegister(kRegStatus, &moved);
    *count = reported(moved, 0x3F, n);
    cancelRequest();
    eWriteMasterRegister(kInstruction, 0, kFullMask);
    return eBISS_REGISTER_ERROR;
}

BISS_ErrorEnum BissClass::eReadInPieces(uint32_t slave, uint32_t address, uint32_t* count, uint32_t* data) {
    const uint32_t n = *count;
    // The engine can take no more than its data registers hold. The lower limit of 1 matters: a
    // master reporting 0 registers would otherwise give empty pieces and a loop without end.
    const uint32_t piece = interface_ == kUsbio ? kUsbioPiece : std::max<uint32_t>(ulMaxRegisters(), 1);
    uint32_t done = 0;
    while (done < n) {
        // 150 bytes on USBIO are read as 64, 64 and 22. c returns the bytes really read and is
        // added before the result is checked, so after an error count covers the finished pieces
        // plus the part of the failing one.
        uint32_t c = std::min(piece, n - done);
        const BISS_ErrorEnum result = interface_ == kUsbio
                                          ? eUsbioReadSlaveRegister(slave, address + done, &c, data + done)
                                          : eReadSlaveRegisterAgs(slave, address + done, &c, data + done);
        done += c;
        if (result != eBISS_OK) {
            *count = done;
            return result;
        }
    }
    *count = n;
    return eBISS_OK;
}

// Copies the slave's data sheet into the image bank by bank. Register 0x41 names the first bank,
// 0x40 selects the one visible at addresses 0 to 63. The start bank is kept as a setting, where
// eWriteEds looks for it.
BISS_ErrorEnum BissClass::eReadEds(uint32_t slave) {
    uint32_t one = 1;
    uint32_t bank = 0;
    BISS_ErrorEnum result = eReadSlaveRegister(0, slave, kEdsStart, &one, &bank);
    if (result != eBISS_OK) {
        return result;
    }
    // 0 and 255 are not accepted as bank numbers, so a slave showing either one is reported as
    // having no start bank.
    if (bank == 0 || bank == 255) {
        return eBISS_EDS_START_BANK;
    }
    setSetting(BissConfigClass::kSettingEdsStartBank, bank);
    // The true length stands in the sheet itself, so the loop starts with one bank and takes the
    // real value at the end of each pass. The size check therefore has to sit inside the loop.
    uint32_t length = 1;
    for (uint32_t i = 0; i < length; ++i) {
        // The image holds four banks; a longer sheet is not one this image can take.
        if (kBankSize * (i + 1) > BissConfigClass::kImageSize) {
            return eBISS_EDS_BANK;
        }
        one = 1;
        uint32_t select = (bank + i) & 0xFF;
        if ((result = eWriteSlaveRegister(0, slave, kBankSelect, &one, &select, 255)) != eBISS_OK) {
            return result;
        }
        std::array<uint32_t, kBankSize> bytes{};
        uint32_t n = kBankSize;
        if ((result = eReadSlaveRegister(0, slave, 0, &n, bytes.data())) != eBISS_OK) {
            return result;
        }
        uint32_t sum = 0;
        for (uint32_t j = 0; j < kBankSize; ++j) {
            // Bytes enter the image before they are checked, because the identifier and length are
            // looked up there. After an error the image may hold a mix of new and earlier banks.
            config_.eSetImageValue(kBankSize * i + j, bytes[j]);
            sum += j + 1 < kBankSize ? bytes[j] : 0;
        }
        uint32_t id = 0;
        config_.eGetEdsParam(kEdsIdParam, &id);
        // Tested ahead of the checksum, so a sheet with this identifier is reported as a bank
        // error and not as a wrong sum.
        if (id == 255) {
            return eBISS_EDS_BANK;
        }
        // The last byte of a bank holds the low eight bits of the sum of the 63 before it: a sum
        // of 0x1A3 requires 0xA3.
        if ((sum & 0xFF) != bytes[kBankSize - 1]) {
            return eBISS_EDS_CHECKSUM;
        }
        config_.eGetEdsParam(kEdsLengthParam, &length);
    }
    return eBISS_OK;
}

// Writes the image to the slave, beginning at the bank in the settings, which must be set
// beforehand, for instance by eReadEds. An error leaves the banks and bytes already written in the
// slave.
BISS_ErrorEnum BissClass::eWriteEds(uint32_t slave) {
    const uint32_t bank = setting(BissConfigClass::kSettingEdsStartBank);
    uint32_t length = 0;
    config_.eGetEdsParam(kEdsLengthParam, &length);
    if (bank == 0 || bank == 255 || length == 0) {
        return eBISS_EDS_BANK;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (kBankSize * (i + 1) > BissConfigClass::kImageSize) {
            return eBISS_EDS_BANK;
        }
        uint32_t one = 1;
        uint32_t select = (bank + i) & 0xFF;
        BISS_ErrorEnum result = eWriteSlaveRegister(0, slave, kBankSelect, &one, &select, 255);
        if (result != eBISS_OK) {
            return result;
        }
        std::array<uint32_t, kBankSize> bytes{};
        uint32_t sum = 0;
        for (uint32_t j = 0; j < kBankSize; ++j) {
            config_.eGetImageValue(kBankSize * i + j, &bytes[j]);
            sum += j + 1 < kBankSize ? bytes[j] : 0;
        }
        // The checksum is computed anew for what is sent, so a changed image needs no correction
        // by the caller. The image keeps its own last byte, since bytes is a local copy.
        bytes[kBankSize - 1] = sum & 0xFF;
        for (uint32_t j = 0; j < kBankSize; ++j) {
            one = 1;
            uint32_t value = bytes[j];
            if ((result = eWriteSlaveRegister(0, slave, j, &one, &value, 255)) != eBISS_OK) {
                return result;
            }
            // Each byte is read back before the next is written, so the first one the slave did
            // not take ends the call. one carries the count in both directions and is set again
            // for each access.
            one = 1;
            uint32_t back = 0;
            if ((result = eReadSlaveRegister(0, slave, j, &one, &back)) != eBISS_OK) {
                return result;
            }
            if (back != bytes[j]) {
                return eBISS_VERIFY_FAILED;
            }
        }
    }
    return eBISS_OK;
}
