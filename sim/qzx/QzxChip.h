#pragma once
// Model of the QZX sensor chip as a slave on the BiSS line model (biss_sim::Slave keeps
// the line protocol, the register storage and the line faults; this model gives the
// registers their roles and builds the sensor frame, QzxFrame.h).
//
//   biss_sim::SlaveChain chain(1);
//   auto chip = sim::qzx::QzxChip::attachTo(chain.slave(0));
//   chip->setPosition(0x12345);  chip->setVersion(0x48);  chip->setBusyReads(3);
//   ... drive the chain through a master model ...
//   chip->commands();  chip->eeprom().registers[66];  chain.slave(0).accessLog();
//
// Registers (bus addresses 0..127): 0..63 the bank that register 64 selects (bank 0 the
// configuration registers), 64..127 fixed; 65 the EDS start bank.
//   20   interface: bit 2 set, the chip answers control communication (BiSS); clear (SSI),
//        it drives no CDS but still takes register writes sent without waiting for
//        answers (reduced frames), so writing 20 := 4 switches it to BiSS
//   96   read: the status (setStatus) with bit 2 set while busy; write: a command, 0..6
//        logged (commands()), others ignored; each command makes the next setBusyReads()
//        reads of 96 show bit 2; command 1 stores the EEPROM (below)
//   104  error bits (setErrorBits), read-only     105  version (setVersion), read-only
//   103  sent in the frame's second channel (8 bits and CRC-4) with register 20 bit 1 alone
// EEPROM: registers 66, 67, 109, 120..127 and banks 1..255. Command 1 copies them from the
// registers and, until the next command, also stores every write to 66, 67, 109, 120..127
// (the order the host writes them in after the store command).
//
// Test controls:
//   setPosition(p)         binary position, multiturn bits above the S single-turn bits
//   setFrameBits(a, b)     bits A and B of the frame as the host reports them
//   setFrameField(f)       the 6-bit field of the frame
//   setStartMode(m)        register 20 bit 2 now: StartMode::biss (default) or ::ssi
//   setVersion(v)          register 105; default 0x4C
//   setStatus(s)           register 96 as read, busy bit 2 ORed in
//   setErrorBits(e)        register 104 (bit 3: the chip reports an error)
//   setBusyReads(n)        reads of 96 with bit 2 after each command; busyForever: never clears
//   setRefusal(on)         acknowledges register accesses but refuses them
//   setNoAnswer(on)        the slave is silent: no frame, no CDS
//   setRegister(a, v)      chip register a (0..63 of bank 0, 64..127 fixed), read-only ones too
// Inspection: registerValue(a), commands(), eeprom(), answersControl(), busyReadsLeft().
// The slave must outlive the chip's use; behind a KQ4U device touch both only in withSlaves.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/biss/ChipModel.h"
#include "sim/biss/Slave.h"
#include "sim/qzx/QzxFrame.h"

namespace sim::qzx {

struct QzxEeprom {
    static constexpr uint8_t storedRegisters[] = {66, 67, 109, 120, 121, 122, 123, 124, 125, 126, 127};

    std::array<uint8_t, 128> registers{};  // only the stored registers are used
    std::vector<std::array<uint8_t, biss_sim::Slave::bankSize>> banks =
        std::vector<std::array<uint8_t, biss_sim::Slave::bankSize>>(biss_sim::Slave::bankCount);  // bank 0 unused
    uint32_t stores = 0;  // command 1 received
};

class QzxChip : public biss_sim::ChipModel {
public:
    static constexpr uint8_t interfaceRegister = 20;
    static constexpr uint8_t bankRegister = 64;
    static constexpr uint8_t edsStartBankRegister = 65;
    static constexpr uint8_t statusCommandRegister = 96;
    static constexpr uint8_t scdRegister = 103;
    static constexpr uint8_t errorRegister = 104;
    static constexpr uint8_t versionRegister = 105;
    static constexpr uint8_t storedInterfaceRegister = 109;
    static constexpr uint8_t busyBit = 0x04;
    static constexpr uint8_t bissBit = 0x04;
    static constexpr uint8_t storeCommand = 1;
    static constexpr uint8_t lastCommand = 6;
    static constexpr uint32_t busyForever = UINT32_MAX;
    static constexpr uint8_t defaultVersion = 0x4C;

    enum class StartMode { ssi, biss };

    // A new chip on `slave`, attached to it.
    static std::shared_ptr<QzxChip> attachTo(biss_sim::Slave& slave);

    void setPosition(uint64_t position) { sensor_.position = position; }
    void setFrameBits(bool a, bool b);
    void setFrameField(uint8_t field) { sensor_.field = static_cast<uint8_t>(field & 0x3F); }
    void setStartMode(StartMode mode);
    void setVersion(uint8_t version) { setRegister(versionRegister, version); }
    void setStatus(uint8_t status) { setRegister(statusCommandRegister, status); }
    void setErrorBits(uint8_t errors) { setRegister(errorRegister, errors); }
    void setBusyReads(uint32_t reads) { busyLength_ = reads; }
    void setRefusal(bool on) { slave_.faults().refuseRegisterAccess = on; }
    void setNoAnswer(bool on) { slave_.faults().silent = on; }
    void setRegister(uint8_t address, uint8_t value);

    uint8_t registerValue(uint8_t address) const;
    const std::vector<uint8_t>& commands() const { return commandLog_; }
    const QzxEeprom& eeprom() const { return eeprom_; }
    bool answersControl() const { return (registerValue(interfaceRegister) & bissBit) != 0; }
    uint32_t busyReadsLeft() const { return busyLeft_; }

    // biss_sim::ChipModel
    std::vector<biss_sim::ChannelFrame> frameChannels(const biss_sim::Slave& slave) const override;
    bool answersControl(const biss_sim::Slave& slave) const override;
    uint8_t readRegister(biss_sim::Slave& slave, uint8_t address) override;
    void writeRegister(biss_sim::Slave& slave, uint8_t address, uint8_t value) override;
    void command(biss_sim::Slave& slave, uint8_t command) override;

private:
    explicit QzxChip(biss_sim::Slave& slave);

    void chipCommand(uint8_t command);
    void store();

    biss_sim::Slave& slave_;
    QzxSensor sensor_;
    uint32_t busyLength_ = 0;
    uint32_t busyLeft_ = 0;
    bool storing_ = false;  // after command 1, until the next command
    std::vector<uint8_t> commandLog_;
    QzxEeprom eeprom_;
};

}  // namespace sim::qzx
