#pragma once
// A master object on the KQ3 chip model with slaves on its line, selected on one of the
// emulated interfaces, and the master register accesses it made, from either adapter's
// records. Interface 5 reaches the USBIO adapter's own chip and slaves.


#include <cstdint>
#include <optional>
#include <vector>

#include "qz/src/BissClass.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/SlaveLine.h"
#include "tests/qz/src/LptTestSupport.h"
#include "tests/qz/src/MasterRig.h"
#include "tests/qz/src/UsbioRig.h"

namespace qztest {

struct Access {
    bool write;
    uint8_t address;
    uint8_t value;  // a read's value is not compared
    bool operator==(const Access& o) const {
        return write == o.write && address == o.address && (!write || value == o.value);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << (a.write ? "W " : "R ") << std::hex << int(a.address) << " " << int(a.value) << std::dec;
}

constexpr Access W(uint8_t address, uint8_t value) { return {true, address, value}; }
constexpr Access R(uint8_t address) { return {false, address, 0}; }

// The register frames in the FTDI streams and the register accesses on the parallel port.
inline std::vector<Access> accesses() {
    std::vector<Access> all;
    for (const std::vector<uint8_t>& w : ftemu::writes()) {
        for (size_t at = 0; at + 5 < w.size(); ++at) {
            if ((w[at] == 0x11 || w[at] == 0x35) && w[at + 1] == 0x02 && w[at + 2] == 0x00 &&
                (w[at + 3] == 0x02 || w[at + 3] == 0x03)) {
                all.push_back({w[at + 3] == 0x02, w[at + 4], w[at + 5]});
                at += 5;
            }
        }
    }
    for (const lptemu_register_access& a : lpttest::registerAccesses()) {
        all.push_back({a.write != 0, a.address, a.value});
    }
    return all;
}

inline std::vector<Access> writes() {
    std::vector<Access> all;
    for (const Access& a : accesses()) {
        if (a.write) {
            all.push_back(a);
        }
    }
    return all;
}

inline uint32_t writesOf(uint8_t address, uint8_t value) {
    uint32_t n = 0;
    for (const Access& a : writes()) {
        n += a.address == address && a.value == value ? 1 : 0;
    }
    return n;
}

inline std::vector<uint8_t> singleFrameCdms(const sim::kq3::Kq3Chip& chip) {
    std::vector<uint8_t> cdms;
    for (const sim::kq3::FrameRecord& f : chip.frameLog()) {
        if (f.kind == sim::kq3::FrameKind::Single) {
            cdms.push_back(f.cdm ? 1 : 0);
        }
    }
    return cdms;
}

inline uint32_t framesOf(const sim::kq3::Kq3Chip& chip, sim::kq3::FrameKind kind) {
    uint32_t n = 0;
    for (const sim::kq3::FrameRecord& f : chip.frameLog()) {
        n += f.kind == kind ? 1 : 0;
    }
    return n;
}

// A line whose slaves hold SL high but never send a start bit: frames never end.
class HangingLine : public sim::kq3::SlaveLine {
public:
    bool answers() const override { return false; }
    sim::kq3::LineFrame frame(double, bool, bool) override { return {}; }
    void reducedFrame(bool) override {}
    bool idleLevel() const override { return true; }
};

class CommRig {
public:
    explicit CommRig(unsigned slaves = 3, uint8_t version = 131, uint8_t revision = 1)
        : rig(slaves), slaves_(slaves) {
        rig.chip().setIdentification(version, revision);
        // Short slave time-outs: a frame of 3 slaves ends within the fixed polls of the
        // FTDI stream at the default clock setting.
        rig.chip().setSlaveTimeout(2e-6);
    }

    // Selects the interface and configures every slave of the chain: its data length plus
    // the 6-bit inverted CRC the chip checks.
    BISS_ErrorEnum open(uint32_t interface) {
        if (interface == BissClass::kUsbio && !usbio) {
            usbio.emplace(sim::usbio::UsbioAdapterOptions{}, slaves_);
            usbio->adapter.withChip([](sim::kq3::Kq3Chip& c) { c.setSlaveTimeout(2e-6); });
        }
        const BISS_ErrorEnum selected =
            interface == BissClass::kUsbio ? usbio->select(master) : rig.select(master, interface);
        if (selected != eBISS_OK) {
            return selected;
        }
        for (unsigned s = 0; s < slaves_; ++s) {
            frame(s, slave(s).dataChannel().dataLength() + 6, 0x43, 1, 0);
        }
        master.vSetSlaveCount(slaves_);
        const BISS_ErrorEnum written = master.eWriteMasterParams(false);
        clear();
        return written;
    }
    void frame(uint32_t slave, uint32_t length, uint32_t polynomial, uint32_t inverted, uint32_t start) {
        BissConfigClass& c = master.config();
        c.eSetSlaveValue(slave, 0, length, 0);
        c.eSetSlaveValue(slave, 1, polynomial, 0);
        c.eSetSlaveValue(slave, 2, inverted, 0);
        c.eSetSlaveValue(slave, 7, start, 0);
    }
    void clear() {
        if (usbio) {
            usbio->adapter.clearLogs();
            usbio->adapter.withChip([](sim::kq3::Kq3Chip& c) {
                c.clearFrameLog();
                c.resetCounters();
            });
        }
        ftemu_clear_records();
        lptemu_clear_records();
        rig.chip().clearFrameLog();
        rig.chip().resetCounters();
    }
    // The adapter's model answers on the emulator's thread only while a request runs: between
    // the master object's calls its chip and slaves can be used directly.
    biss_sim::Slave& slave(unsigned n) {
        if (!usbio) {
            return rig.usb.chain->slave(n);
        }
        biss_sim::Slave* s = nullptr;
        usbio->adapter.withSlaves([&](biss_sim::SlaveChain& chain) { s = &chain.slave(n); });
        return *s;
    }
    sim::kq3::Kq3Chip& chip() {
        if (!usbio) {
            return rig.chip();
        }
        sim::kq3::Kq3Chip* c = nullptr;
        usbio->adapter.withChip([&](sim::kq3::Kq3Chip& chip) { c = &chip; });
        return *c;
    }

    MasterRig rig;
    std::optional<UsbioRig> usbio;
    BissClass master;

private:
    unsigned slaves_;
};

}  // namespace qztest
