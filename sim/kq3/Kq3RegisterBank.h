#pragma once
// The KQ3 register bank: 256 byte-wide registers with the access the chip gives the host.
//
// Bits that belong to a chip field are either host-writable or read-only (written only by
// the chip's own logic); bits that no field covers read 0 and ignore writes.

#include <array>
#include <cstdint>

namespace sim::kq3 {

struct RegisterAccess {
    uint8_t fieldBits;  // bits covered by a chip field
    uint8_t readOnly;   // of those, the bits only the chip changes
};

// Register addresses and bits the chip logic works with.
namespace reg {
constexpr uint8_t SCDATA_FIRST = 0x00;
constexpr uint8_t SCDATA_LAST = 0x17;
constexpr uint8_t RDATA_FIRST = 0x80;
constexpr uint8_t RDATA_COUNT = 32;
constexpr uint8_t CHANNEL_CONFIG = 0xC0;  // channel n (0..2) at 0xC0 + 4n
constexpr uint8_t REGADR_WNR = 0xE2;
constexpr uint8_t REGNUM = 0xE3;
constexpr uint8_t SLAVEID_REGVERS = 0xE5;
constexpr uint8_t FREQ = 0xE6;
constexpr uint8_t FREQAGS = 0xE8;
constexpr uint8_t REVISION = 0xEA;
constexpr uint8_t VERSION = 0xEB;
constexpr uint8_t MODE = 0xED;
constexpr uint8_t STATUS = 0xF0;
constexpr uint8_t SVALID = 0xF1;
constexpr uint8_t SVALID_HIGH = 0xF2;
constexpr uint8_t REGSTATUS = 0xF3;
constexpr uint8_t INSTRUCTION = 0xF4;
constexpr uint8_t MA_CONTROL = 0xF5;
constexpr uint8_t LINE_LEVELS = 0xF8;

// 0xF0
constexpr uint8_t nERR = 0x80, nWDERR = 0x40, nSENSERR = 0x10, nREGERR = 0x08, REGEND = 0x04, EOT = 0x01;
// 0xF3
constexpr uint8_t CDMTIMEOUT = 0x80, REG = 0x40, REGBYTES = 0x1F;
// 0xF4
constexpr uint8_t BREAK = 0x80, UCREADSENS = 0x40, SWRAMBANK = 0x20, INIT = 0x10, REGCMD = 0x08,
                  GETSENS0 = 0x04, GETSENS1 = 0x02, AGS = 0x01;
// 0xF5
constexpr uint8_t MAVS = 0x20, MAFS = 0x10;
// 0xED
constexpr uint8_t SELSSI1 = 0x02, BISSMOD1 = 0x01;
// 0xF8
constexpr uint8_t REG1 = 0x02, SL1 = 0x01;
}  // namespace reg

// Access of one register, from the chip's field table.
RegisterAccess registerAccess(uint8_t address);

// What a chip version adds to the field table: more channels (each with its configuration
// registers and 8 data registers from 0x00 on) and the mode bytes 0xEC..0xEE as whole
// bytes.
// Later versions also flag every channel with two bits in 0xF1 / 0xF2 (channel n at bits
// 2(n mod 4) + 1, SVALID, and 2(n mod 4), set with it), and version 82 copies the CDS of the
// last frame into 0xF8 bit 1.
struct Kq3Layout {
    uint8_t channels = 3;
    bool wideModeBytes = false;
    bool flagPairs = false;
    bool cdsInLineLevels = false;
};

// The layout of a VERSION / REVISION pair: 131 revision 0 and unknown versions are the
// basic chip.
Kq3Layout layoutOf(uint8_t version, uint8_t revision);

class Kq3RegisterBank {
public:
    static constexpr uint8_t maxChannels = 8;

    Kq3RegisterBank() { values.fill(0); }

    void setLayout(const Kq3Layout& l) { layout_ = l; }
    const Kq3Layout& layout() const { return layout_; }
    RegisterAccess access(uint8_t address) const;

    uint8_t get(uint8_t address) const { return values[address]; }
    // The chip's own logic: any field bit, read-only ones included.
    void set(uint8_t address, uint8_t value) { values[address] = value & access(address).fieldBits; }
    void setBits(uint8_t address, uint8_t bits, bool on) {
        set(address, static_cast<uint8_t>(on ? (get(address) | bits) : (get(address) & ~bits)));
    }
    bool bit(uint8_t address, uint8_t bits) const { return (values[address] & bits) != 0; }

    struct HostWrite {
        bool readOnlyTouched;  // the value tried to change a read-only bit
        bool reservedSet;      // the value had a 1 in a bit no field covers
    };
    // A host write: writable field bits take the value, everything else is kept.
    HostWrite hostWrite(uint8_t address, uint8_t value);

private:
    std::array<uint8_t, 256> values{};
    Kq3Layout layout_;
};

}  // namespace sim::kq3
