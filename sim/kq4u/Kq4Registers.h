#pragma once

// Register bank of the emulated KQ4 master chip: addresses, named fields and
// which bits the host may change. Kept apart from the driver's own field table
// on purpose, so a wrong address or bit range in the driver shows up.

#include <array>
#include <cstdint>
#include <string_view>

namespace sim::kq4u {

namespace reg {
constexpr std::uint8_t scdataBase = 0x00;   // 8 channels x 8 bytes, lowest byte first
constexpr std::uint8_t rdataBase = 0x80;    // 64 register-communication data bytes
constexpr std::uint8_t ids = 0x80;          // command slave mask, bit-reversed, shares RDATA1
constexpr std::uint8_t channelConfigBase = 0xC0;  // 4 bytes per physical channel
constexpr std::uint8_t regAddress = 0xE2;   // WNR, REGADR
constexpr std::uint8_t regCount = 0xE3;     // REGNUM
constexpr std::uint8_t channelSelect = 0xE4;
constexpr std::uint8_t regControl = 0xE5;   // CTS, REGVERS, SLAVEID/CMD/IDA_TEST, EN_MO, HOLDCDM
constexpr std::uint8_t clocks = 0xE6;       // FREQR, FREQS
constexpr std::uint8_t options = 0xE7;      // NOCRC, SINGLEBANK
constexpr std::uint8_t frameRate = 0xE8;    // FREQAGS
constexpr std::uint8_t moBusy = 0xE9;
constexpr std::uint8_t revision = 0xEA;
constexpr std::uint8_t version = 0xEB;
constexpr std::uint8_t slaveLocation = 0xEC;
constexpr std::uint8_t channelProtocol = 0xED;  // CFGCH2, CFGCH1
constexpr std::uint8_t actuators = 0xEF;    // ACTnSENS
constexpr std::uint8_t status = 0xF0;
constexpr std::uint8_t svalidLow = 0xF1;    // SVALID1..4
constexpr std::uint8_t svalidHigh = 0xF2;   // SVALID5..8
constexpr std::uint8_t regStatus = 0xF3;    // CDMTIMEOUT, CDSSEL, REGBYTES
constexpr std::uint8_t instruction = 0xF4;  // BREAK, HOLDBANK, SWBANK, INIT, INSTR, AGS
constexpr std::uint8_t lineControl = 0xF5;  // MAVO, MAFO, MAVS, MAFS, CFGIF, ENTEST, CLKENI
constexpr std::uint8_t lineState = 0xF8;    // CDS2, SL2, CDS1, SL1
constexpr std::uint8_t bankFails = 0xFB;    // SWBANKFAILS
}  // namespace reg

// Status register 0xF0, error flags active low.
namespace status {
constexpr std::uint8_t nERR = 0x80;
constexpr std::uint8_t nAGSERR = 0x40;
constexpr std::uint8_t nDELAYERR = 0x20;
constexpr std::uint8_t nSCDERR = 0x10;
constexpr std::uint8_t nREGERR = 0x08;
constexpr std::uint8_t REGEND = 0x04;
constexpr std::uint8_t EOT = 0x01;
}  // namespace status

// Instruction register 0xF4.
namespace instr {
constexpr std::uint8_t BREAK = 0x80;
constexpr std::uint8_t HOLDBANK = 0x40;
constexpr std::uint8_t SWBANK = 0x20;
constexpr std::uint8_t INIT = 0x10;
constexpr std::uint8_t INSTR_MASK = 0x0E;  // bits 3..1
constexpr std::uint8_t AGS = 0x01;
constexpr std::uint8_t cdmOne = 1;           // INSTR values
constexpr std::uint8_t cdmZero = 2;
constexpr std::uint8_t cdmCdsDependent = 3;
constexpr std::uint8_t controlCommunication = 4;
}  // namespace instr

// One named field inside a single register: bits first..last, first the most
// significant. valueShift is the value bit that lands on bit `last` (1 for
// CHSEL and ACTnSENS, whose value bit 0 has no register bit).
struct Kq4Field {
  std::string_view label;
  std::uint8_t address;
  std::uint8_t firstBit;
  std::uint8_t lastBit;
  std::uint8_t valueShift;
};

// The single-register fields the chip acts on or reports (the per-channel
// fields follow the 4-byte channel layout, see Kq4Channel below).
inline constexpr Kq4Field kq4Fields[] = {
    {"WNR", 0xE2, 7, 7, 0},        {"REGADR", 0xE2, 6, 0, 0},
    {"REGNUM", 0xE3, 5, 0, 0},     {"CHSEL", 0xE4, 1, 0, 1},
    {"CTS", 0xE5, 7, 7, 0},        {"REGVERS", 0xE5, 6, 6, 0},
    {"SLAVEID", 0xE5, 5, 3, 0},    {"CMD", 0xE5, 5, 4, 0},
    {"IDA_TEST", 0xE5, 3, 3, 0},   {"EN_MO", 0xE5, 1, 1, 0},
    {"HOLDCDM", 0xE5, 0, 0, 0},    {"FREQR", 0xE6, 7, 5, 0},
    {"FREQS", 0xE6, 4, 0, 0},      {"NOCRC", 0xE7, 1, 1, 0},
    {"SINGLEBANK", 0xE7, 0, 0, 0}, {"FREQAGS", 0xE8, 7, 0, 0},
    {"MO_BUSY", 0xE9, 7, 0, 0},    {"REVISION", 0xEA, 7, 0, 0},
    {"VERSION", 0xEB, 7, 0, 0},    {"SLAVELOC5", 0xEC, 4, 4, 0},
    {"CFGCH2", 0xED, 3, 2, 0},     {"CFGCH1", 0xED, 1, 0, 0},
    {"ACTnSENS", 0xEF, 7, 0, 1},   {"nERR", 0xF0, 7, 7, 0},
    {"nAGSERR", 0xF0, 6, 6, 0},    {"nDELAYERR", 0xF0, 5, 5, 0},
    {"nSCDERR", 0xF0, 4, 4, 0},    {"nREGERR", 0xF0, 3, 3, 0},
    {"REGEND", 0xF0, 2, 2, 0},     {"EOT", 0xF0, 0, 0, 0},
    {"CDMTIMEOUT", 0xF3, 7, 7, 0}, {"CDSSEL", 0xF3, 6, 6, 0},
    {"REGBYTES", 0xF3, 5, 0, 0},   {"BREAK", 0xF4, 7, 7, 0},
    {"HOLDBANK", 0xF4, 6, 6, 0},   {"SWBANK", 0xF4, 5, 5, 0},
    {"INIT", 0xF4, 4, 4, 0},       {"INSTR", 0xF4, 3, 1, 0},
    {"AGS", 0xF4, 0, 0, 0},        {"MAVO", 0xF5, 7, 7, 0},
    {"MAFO", 0xF5, 6, 6, 0},       {"MAVS", 0xF5, 5, 5, 0},
    {"MAFS", 0xF5, 4, 4, 0},       {"CFGIF", 0xF5, 3, 2, 0},
    {"ENTEST", 0xF5, 1, 1, 0},     {"CLKENI", 0xF5, 0, 0, 0},
    {"CDS2", 0xF8, 3, 3, 0},       {"SL2", 0xF8, 2, 2, 0},
    {"CDS1", 0xF8, 1, 1, 0},       {"SL1", 0xF8, 0, 0, 0},
    {"SWBANKFAILS", 0xFB, 0, 0, 0}, {"IDS", 0x80, 7, 0, 0},
};

// Looks a field up by label; throws std::out_of_range for an unknown label.
const Kq4Field& kq4Field(std::string_view label);
std::uint32_t fieldValue(const Kq4Field& field, std::uint8_t registerValue);
std::uint8_t withField(const Kq4Field& field, std::uint8_t registerValue, std::uint32_t value);

// Per-channel configuration, registers 0xC0 + 4 (k - 1) .. + 3 for channel k.
struct Kq4Channel {
  bool grayOrStop;     // GRAYSk / LSTOPk, bit 7 of the first byte
  bool enabled;        // ENSCDk, bit 6
  std::uint8_t length; // SCDLENk, bits 5..0: bits read minus 1
  bool crcByPolynomial;  // SELCRCSk, bit 7 of the second byte
  std::uint8_t crcCode;  // SCRCLENk or SCRCPOLYk bits 7..1, bits 6..0
  std::uint16_t crcStart;  // SCRCSTARTk, high byte at the higher address
};

using Kq4RegisterImage = std::array<std::uint8_t, 256>;

// Channel k = 1..8 as the registers configure it.
Kq4Channel channelConfig(const Kq4RegisterImage& image, int k);

// Bits of each register the host can change; everything else is read-only
// (status, data, identification) or unused.
inline constexpr std::array<std::uint8_t, 256> hostWritableMask = [] {
  std::array<std::uint8_t, 256> m{};
  for (int a = 0x80; a <= 0xDF; ++a) m[a] = 0xFF;  // RDATA and channel configuration
  m[0xE2] = 0xFF;
  m[0xE3] = 0x3F;
  m[0xE4] = 0x03;
  m[0xE5] = 0xFB;
  m[0xE6] = 0xFF;
  m[0xE7] = 0x03;
  m[0xE8] = 0xFF;
  m[0xEC] = 0x10;
  m[0xED] = 0x0F;
  m[0xEF] = 0xFF;
  m[0xF3] = 0x40;  // CDSSEL; REGBYTES and CDMTIMEOUT are the chip's
  m[0xF4] = 0xFF;  // instruction bits, acted upon rather than stored
  m[0xF5] = 0xFF;
  return m;
}();

}  // namespace sim::kq4u
