#pragma once
// Model of the QZ sensor chip as a slave on the BiSS line model (biss_sim::Slave keeps the
// line protocol; this model gives the 128 registers their roles and builds the frame).
//
//   biss_sim::SlaveChain chain(1);
//   auto chip = sim::qz::QzChip::attachTo(chain.slave(0));
//   chip->setRegister(20, 0x04);  chip->setPosition(0x123456);  chip->setStatusBits(true, false);
//
// Registers (bus addresses 0..127), all plain storage except:
//   0x60 (96)   status: reads setStatus(); a write of 1 stores the EEPROM registers and
//               keeps storing writes to them until the next write of 0x60
//   0x67 (103)  the extra byte (also sent in the extended SSI frame)
//   0x68 (104)  error bits (setErrorBits), read-only
//   0x69 (105)  version (setVersion), read-only; bit 0 widens single-turn code 7 to 24 bits
//   120..127    kept in the EEPROM: powerCycle() loads them from there
// The chip answers control communication (the master's register engine) in every mode;
// refuseReads(address) makes it drop out of the reads of one register (test control).
//
// Frame (QzFrame.h) from register 19 (multi-turn), 20 (bits 6..4 single-turn code, 2 BiSS,
// 1 extended SSI, 0 SSI with 12 multi-turn bits) and 21 (bit 7 parity, bit 6 alarm).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "sim/biss/ChipModel.h"
#include "sim/biss/Slave.h"
#include "sim/qz/QzFrame.h"

namespace sim::qz {

class QzChip : public biss_sim::ChipModel {
public:
    static constexpr uint8_t registerCount = 128;
    static constexpr uint8_t statusRegister = 0x60;
    static constexpr uint8_t extraRegister = 0x67;
    static constexpr uint8_t errorRegister = 0x68;
    static constexpr uint8_t versionRegister = 0x69;
    static constexpr uint8_t eepromFirst = 120;
    static constexpr uint8_t storeCommand = 1;

    static std::shared_ptr<QzChip> attachTo(biss_sim::Slave& slave);

    // Binary position: the multi-turn value above the single-turn bits.
    void setPosition(uint64_t position) { sensor_.position = position; }
    uint64_t position() const { return sensor_.position; }
    // Error (o3) and warning (o4) bits as the host reports them.
    void setStatusBits(bool error, bool warning);
    void setStatus(uint8_t status) { registers_[statusRegister] = status; }
    void setErrorBits(uint8_t errors) { registers_[errorRegister] = errors; }
    void setVersion(uint8_t version) { registers_[versionRegister] = version; }
    void setRegister(uint8_t address, uint8_t value) { registers_.at(address) = value; }
    void powerCycle();
    // Reads of this register get no answer after the start bit (data and CRC bits stay 0, a
    // CRC error to the master), as from a chip that cannot deliver it; nullopt: all answer.
    void refuseReads(std::optional<uint8_t> address) { refused_ = address; }

    uint8_t registerValue(uint8_t address) const { return registers_.at(address); }
    const std::array<uint8_t, registerCount>& eeprom() const { return eeprom_; }
    uint32_t stores() const { return stores_; }
    // Frame the chip sends now, as the master receives it.
    QzFrame frame() const { return qzFrame(registers_, sensor_); }

    // biss_sim::ChipModel
    std::vector<biss_sim::ChannelFrame> frameChannels(const biss_sim::Slave& slave) const override;
    bool answersControl(const biss_sim::Slave& slave) const override;
    uint8_t readRegister(biss_sim::Slave& slave, uint8_t address) override;
    void writeRegister(biss_sim::Slave& slave, uint8_t address, uint8_t value) override;
    void command(biss_sim::Slave& slave, uint8_t command) override;

private:
    QzChip() = default;

    std::array<uint8_t, registerCount> registers_{};
    std::array<uint8_t, registerCount> eeprom_{};
    QzSensor sensor_;
    bool storing_ = false;
    std::optional<uint8_t> refused_;
    mutable bool refusing_ = false;  // in a refused read; ends with the transfer
    uint32_t stores_ = 0;
};

}  // namespace sim::qz
