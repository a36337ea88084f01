#include "sim/kq3/Kq3RegisterBank.h"

namespace sim::kq3 {

namespace {

struct AccessRange {
    uint8_t first;
    uint8_t last;
    RegisterAccess access;
};

// Field bits per register, from the chip's field table.
constexpr AccessRange accessTable[] = {
    {0x00, 0x17, {0xFF, 0xFF}},  // SCDATA1..3, filled by the frame engine
    {0x80, 0x9F, {0xFF, 0x00}},  // RDATA1..32 (0x80 also IDS)
    {0xC0, 0xC0, {0xFF, 0x00}},  // ACTnSENS1, ENSENS1, SDLEN1
    {0xC1, 0xC1, {0xFF, 0x00}},  // INVCRCS1, SENSCRCPOLY1
    {0xC2, 0xC2, {0x80, 0x00}},  // GRAY1
    {0xC4, 0xC4, {0xFF, 0x00}},
    {0xC5, 0xC5, {0xFF, 0x00}},
    {0xC6, 0xC6, {0x80, 0x00}},
    {0xC8, 0xC8, {0xFF, 0x00}},
    {0xC9, 0xC9, {0xFF, 0x00}},
    {0xCA, 0xCA, {0x80, 0x00}},
    {0xE2, 0xE2, {0xFF, 0x00}},  // WNR, REGADR
    {0xE3, 0xE3, {0x1F, 0x00}},  // REGNUM
    {0xE4, 0xE4, {0x01, 0x00}},  // CHSEL
    {0xE5, 0xE5, {0x78, 0x00}},  // REGVERS, SLAVEID
    {0xE6, 0xE6, {0xFF, 0x00}},  // FREQR, FREQS
    {0xE8, 0xE8, {0xFF, 0x00}},  // FREQAGS
    {0xEA, 0xEA, {0xFF, 0xFF}},  // REVISION
    {0xEB, 0xEB, {0xFF, 0xFF}},  // VERSION
    {0xED, 0xED, {0x03, 0x00}},  // SELSSI1, BISSMOD1
    {0xF0, 0xF0, {0xDD, 0xDD}},  // nERR, nWDERR, nSENSERR, nREGERR, REGEND, EOT
    {0xF1, 0xF1, {0x2A, 0x2A}},  // SVALID3, SVALID2, SVALID1
    {0xF3, 0xF3, {0xDF, 0xDF}},  // CDMTIMEOUT, REG, REGBYTES
    {0xF4, 0xF4, {0xFF, 0x00}},  // instruction register
    {0xF5, 0xF5, {0x37, 0x00}},  // MAVS, MAFS, IDDQ, IFTEST, CLKENI
    {0xF8, 0xF8, {0x03, 0x03}},  // REG1, SL1
};

}  // namespace

RegisterAccess registerAccess(uint8_t address) {
    for (const AccessRange& r : accessTable) {
        if (address >= r.first && address <= r.last) {
            return r.access;
        }
    }
    return {0x00, 0x00};
}

namespace {

struct VersionLayout {
    uint8_t version;
    bool anyRevision;
    uint8_t revision;
    Kq3Layout layout;
};

constexpr VersionLayout versionLayouts[] = {
    {131, false, 0, {3, false, false, false}},
    {131, true, 0, {3, true, true, false}},
    // One chip at every revision of 72; the host's limits table knows it only at revision 3.
    {72, true, 0, {6, true, true, false}},
    {82, true, 0, {8, true, true, true}},
    {132, true, 0, {8, true, true, false}},
};

constexpr uint8_t firstModeByte = 0xEC;
constexpr uint8_t lastModeByte = 0xEE;
constexpr uint8_t basicChannels = 3;

}  // namespace

Kq3Layout layoutOf(uint8_t version, uint8_t revision) {
    for (const VersionLayout& v : versionLayouts) {
        if (v.version == version && (v.anyRevision || v.revision == revision)) {
            return v.layout;
        }
    }
    return {};
}

RegisterAccess Kq3RegisterBank::access(uint8_t address) const {
    const uint8_t channels = layout_.channels < maxChannels ? layout_.channels : maxChannels;
    if (address < 8 * channels) {
        return {0xFF, 0xFF};
    }
    if (address >= reg::CHANNEL_CONFIG && address < reg::CHANNEL_CONFIG + 4 * channels) {
        // The basic chip's channel registers, repeated for every channel.
        return registerAccess(static_cast<uint8_t>(reg::CHANNEL_CONFIG + (address - reg::CHANNEL_CONFIG) % 4));
    }
    if (channels > basicChannels && address >= reg::CHANNEL_CONFIG && address < reg::CHANNEL_CONFIG + 4 * maxChannels) {
        return {0x00, 0x00};
    }
    if (layout_.wideModeBytes && address >= firstModeByte && address <= lastModeByte) {
        return {0xFF, 0x00};
    }
    if (layout_.flagPairs && (address == reg::SVALID || address == reg::SVALID_HIGH)) {
        const uint32_t flags = (1u << (2 * channels)) - 1;
        return {static_cast<uint8_t>(address == reg::SVALID ? flags : flags >> 8),
                static_cast<uint8_t>(address == reg::SVALID ? flags : flags >> 8)};
    }
    return registerAccess(address);
}

Kq3RegisterBank::HostWrite Kq3RegisterBank::hostWrite(uint8_t address, uint8_t value) {
    const RegisterAccess a = access(address);
    const uint8_t writable = static_cast<uint8_t>(a.fieldBits & ~a.readOnly);
    const uint8_t old = values[address];
    values[address] = static_cast<uint8_t>((old & ~writable) | (value & writable));
    return {((value ^ old) & a.readOnly) != 0, (value & ~a.fieldBits) != 0};
}

}  // namespace sim::kq3
