/*
 * Maps ranges of value bits onto bits of 8-bit registers, at compile time and without touching the
 * chip. Kq4 passes one entry to readParameter, writeParameter or waitForParameter, and the entry
 * supplies the addresses and bit positions for that access. Code that works by channel or byte
 * number picks its entry from a group, and the full list serves code that walks the whole map.
 * Entries may overlap: some registers carry two meanings under two names, and the caller must know
 * which one applies. The map holds constants only, so it keeps no copy of what the chip contains.
 */
#pragma once
// The KQ4 master chip's registers as constant named fields. The driver names a
// field and lets it move its own bits; it never computes an address or a mask.

#include "foundation/ChipParameter.h"

#include <map>
#include <ostream>
#include <vector>

namespace biss::master {

// A pure holder of static constants; no instance is needed. The single fields are constexpr and so
// exist before any code runs, but the groups and PARAMETERS are standard containers filled at
// start-up. A static initializer in another source file may run before they are built, so it
// should use the single fields only.
class Kq4ParameterMap {
public:
    using Parameter = chip::Parameter<unsigned char, unsigned long long, unsigned char>;
    using Area = chip::ParameterArea_base<unsigned char, unsigned char, 8u>;
    using Field = chip::Parameter_base<unsigned char, unsigned long long, unsigned char, 8u, Area>;
    // Fields that exist once per data channel or per register-data byte, keyed from 1.
    using Group = std::map<int, Parameter const&>;

    // Value bits first..last; register areas most significant first.
    static constexpr Field SCDATA1{"SCDATA1", Area{63, 0, {{0x07, 7, 0}, {0x06, 7, 0}, {0x05, 7, 0}, {0x04, 7, 0}, {0x03, 7, 0}, {0x02, 7, 0}, {0x01, 7, 0}, {0x00, 7, 0}}}};
    // Channel k occupies the eight registers from 8*(k-1), here 0x08 to 0x0F. The highest address
    // comes first in the list because it holds value bits 63..56, while 0x08 holds bits 7..0.
    // Reversing the list would swap the bytes of the reading. For example, 0x34 in register 0x08
    // and 0x12 in 0x09, with the rest 0, read as 0x1234.
    static constexpr Field SCDATA2{"SCDATA2", Area{63, 0, {{0x0F, 7, 0}, {0x0E, 7, 0}, {0x0D, 7, 0}, {0x0C, 7, 0}, {0x0B, 7, 0}, {0x0A, 7, 0}, {0x09, 7, 0}, {0x08, 7, 0}}}};
    static constexpr Field SCDATA3{"SCDATA3", Area{63, 0, {{0x17, 7, 0}, {0x16, 7, 0}, {0x15, 7, 0}, {0x14, 7, 0}, {0x13, 7, 0}, {0x12, 7, 0}, {0x11, 7, 0}, {0x10, 7, 0}}}};
    static constexpr Field SCDATA4{"SCDATA4", Area{63, 0, {{0x1F, 7, 0}, {0x1E, 7, 0}, {0x1D, 7, 0}, {0x1C, 7, 0}, {0x1B, 7, 0}, {0x1A, 7, 0}, {0x19, 7, 0}, {0x18, 7, 0}}}};
    static constexpr Field SCDATA5{"SCDATA5", Area{63, 0, {{0x27, 7, 0}, {0x26, 7, 0}, {0x25, 7, 0}, {0x24, 7, 0}, {0x23, 7, 0}, {0x22, 7, 0}, {0x21, 7, 0}, {0x20, 7, 0}}}};
    static constexpr Field SCDATA6{"SCDATA6", Area{63, 0, {{0x2F, 7, 0}, {0x2E, 7, 0}, {0x2D, 7, 0}, {0x2C, 7, 0}, {0x2B, 7, 0}, {0x2A, 7, 0}, {0x29, 7, 0}, {0x28, 7, 0}}}};
    static constexpr Field SCDATA7{"SCDATA7", Area{63, 0, {{0x37, 7, 0}, {0x36, 7, 0}, {0x35, 7, 0}, {0x34, 7, 0}, {0x33, 7, 0}, {0x32, 7, 0}, {0x31, 7, 0}, {0x30, 7, 0}}}};
    static constexpr Field SCDATA8{"SCDATA8", Area{63, 0, {{0x3F, 7, 0}, {0x3E, 7, 0}, {0x3D, 7, 0}, {0x3C, 7, 0}, {0x3B, 7, 0}, {0x3A, 7, 0}, {0x39, 7, 0}, {0x38, 7, 0}}}};
    // The same byte as RDATA1. Writing either one replaces the other, so register data and an IDS
    // value cannot be prepared side by side.
    static constexpr Field IDS{"IDS", Area{7, 0, {{0x80, 7, 0}}}};
    // Byte n of the register data lies at 0x80 + n - 1, so RDATA1 is 0x80 and RDATA64 is 0xBF. The
    // 64 bytes bound one run of the register engine; longer transfers have to be cut into pieces.
    static constexpr Field RDATA1{"RDATA1", Area{7, 0, {{0x80, 7, 0}}}};
    static constexpr Field RDATA2{"RDATA2", Area{7, 0, {{0x81, 7, 0}}}};
    static constexpr Field RDATA3{"RDATA3", Area{7, 0, {{0x82, 7, 0}}}};
    static constexpr Field RDATA4{"RDATA4", Area{7, 0, {{0x83, 7, 0}}}};
    static constexpr Field RDATA5{"RDATA5", Area{7, 0, {{0x84, 7, 0}}}};
    static constexpr Field RDATA6{"RDATA6", Area{7, 0, {{0x85, 7, 0}}}};
    static constexpr Field RDATA7{"RDATA7", Area{7, 0, {{0x86, 7, 0}}}};
    static constexpr Field RDATA8{"RDATA8", Area{7, 0, {{0x87, 7, 0}}}};
    static constexpr Field RDATA9{"RDATA9", Area{7, 0, {{0x88, 7, 0}}}};
    static constexpr Field RDATA10{"RDATA10", Area{7, 0, {{0x89, 7, 0}}}};
    static constexpr Field RDATA11{"RDATA11", Area{7, 0, {{0x8A, 7, 0}}}};
    static constexpr Field RDATA12{"RDATA12", Area{7, 0, {{0x8B, 7, 0}}}};
    static constexpr Field RDATA13{"RDATA13", Area{7, 0, {{0x8C, 7, 0}}}};
    static constexpr Field RDATA14{"RDATA14", Area{7, 0, {{0x8D, 7, 0}}}};
    static constexpr Field RDATA15{"RDATA15", Area{7, 0, {{0x8E, 7, 0}}}};
    static constexpr Field RDATA16{"RDATA16", Area{7, 0, {{0x8F, 7, 0}}}};
    static constexpr Field RDATA17{"RDATA17", Area{7, 0, {{0x90, 7, 0}}}};
    static constexpr Field RDATA18{"RDATA18", Area{7, 0, {{0x91, 7, 0}}}};
    static constexpr Field RDATA19{"RDATA19", Area{7, 0, {{0x92, 7, 0}}}};
    static constexpr Field RDATA20{"RDATA20", Area{7, 0, {{0x93, 7, 0}}}};
    static constexpr Field RDATA21{"RDATA21", Area{7, 0, {{0x94, 7, 0}}}};
    static constexpr Field RDATA22{"RDATA22", Area{7, 0, {{0x95, 7, 0}}}};
    static constexpr Field RDATA23{"RDATA23", Area{7, 0, {{0x96, 7, 0}}}};
    static constexpr Field RDATA24{"RDATA24", Area{7, 0, {{0x97, 7, 0}}}};
    static constexpr Field RDATA25{"RDATA25", Area{7, 0, {{0x98, 7, 0}}}};
    static constexpr Field RDATA26{"RDATA26", Area{7, 0, {{0x99, 7, 0}}}};
    static constexpr Field RDATA27{"RDATA27", Area{7, 0, {{0x9A, 7, 0}}}};
    static constexpr Field RDATA28{"RDATA28", Area{7, 0, {{0x9B, 7, 0}}}};
    static constexpr Field RDATA29{"RDATA29", Area{7, 0, {{0x9C, 7, 0}}}};
    static constexpr Field RDATA30{"RDATA30", Area{7, 0, {{0x9D, 7, 0}}}};
    static constexpr Field RDATA31{"RDATA31", Area{7, 0, {{0x9E, 7, 0}}}};
    static constexpr Field RDATA32{"RDATA32", Area{7, 0, {{0x9F, 7, 0}}}};
    static constexpr Field RDATA33{"RDATA33", Area{7, 0, {{0xA0, 7, 0}}}};
    static constexpr Field RDATA34{"RDATA34", Area{7, 0, {{0xA1, 7, 0}}}};
    static constexpr Field RDATA35{"RDATA35", Area{7, 0, {{0xA2, 7, 0}}}};
    static constexpr Field RDATA36{"RDATA36", Area{7, 0, {{0xA3, 7, 0}}}};
    static constexpr Field RDATA37{"RDATA37", Area{7, 0, {{0xA4, 7, 0}}}};
    static constexpr Field RDATA38{"RDATA38", Area{7, 0, {{0xA5, 7, 0}}}};
    static constexpr Field RDATA39{"RDATA39", Area{7, 0, {{0xA6, 7, 0}}}};
    static constexpr Field RDATA40{"RDATA40", Area{7, 0, {{0xA7, 7, 0}}}};
    static constexpr Field RDATA41{"RDATA41", Area{7, 0, {{0xA8, 7, 0}}}};
    static constexpr Field RDATA42{"RDATA42", Area{7, 0, {{0xA9, 7, 0}}}};
    static constexpr Field RDATA43{"RDATA43", Area{7, 0, {{0xAA, 7, 0}}}};
    static constexpr Field RDATA44{"RDATA44", Area{7, 0, {{0xAB, 7, 0}}}};
    static constexpr Field RDATA45{"RDATA45", Area{7, 0, {{0xAC, 7, 0}}}};
    static constexpr Field RDATA46{"RDATA46", Area{7, 0, {{0xAD, 7, 0}}}};
    static constexpr Field RDATA47{"RDATA47", Area{7, 0, {{0xAE, 7, 0}}}};
    static constexpr Field RDATA48{"RDATA48", Area{7, 0, {{0xAF, 7, 0}}}};
    static constexpr Field RDATA49{"RDATA49", Area{7, 0, {{0xB0, 7, 0}}}};
    static constexpr Field RDATA50{"RDATA50", Area{7, 0, {{0xB1, 7, 0}}}};
    static constexpr Field RDATA51{"RDATA51", Area{7, 0, {{0xB2, 7, 0}}}};
    static constexpr Field RDATA52{"RDATA52", Area{7, 0, {{0xB3, 7, 0}}}};
    static constexpr Field RDATA53{"RDATA53", Area{7, 0, {{0xB4, 7, 0}}}};
    static constexpr Field RDATA54{"RDATA54", Area{7, 0, {{0xB5, 7, 0}}}};
    static constexpr Field RDATA55{"RDATA55", Area{7, 0, {{0xB6, 7, 0}}}};
    static constexpr Field RDATA56{"RDATA56", Area{7, 0, {{0xB7, 7, 0}}}};
    static constexpr Field RDATA57{"RDATA57", Area{7, 0, {{0xB8, 7, 0}}}};
    static constexpr Field RDATA58{"RDATA58", Area{7, 0, {{0xB9, 7, 0}}}};
    static constexpr Field RDATA59{"RDATA59", Area{7, 0, {{0xBA, 7, 0}}}};
    static constexpr Field RDATA60{"RDATA60", Area{7, 0, {{0xBB, 7, 0}}}};
    static constexpr Field RDATA61{"RDATA61", Area{7, 0, {{0xBC, 7, 0}}}};
    static constexpr Field RDATA62{"RDATA62", Area{7, 0, {{0xBD, 7, 0}}}};
    static constexpr Field RDATA63{"RDATA63", Area{7, 0, {{0xBE, 7, 0}}}};
    // Last byte of the data block. The next address, 0xC0, already belongs to the settings of
    // channel 1, so a transfer that ran past 64 bytes would overwrite the channel setup.
    static constexpr Field RDATA64{"RDATA64", Area{7, 0, {{0xBF, 7, 0}}}};
    // Start of the channel settings, four registers per channel from 0xC0 + 4*(k-1). Channel 3,
    // for instance, uses 0xC8 to 0xCB. The offsets within a block are the same for the eight
    // channels, so a change to one layout must be made to the others too.
    static constexpr Field GRAYS1{"GRAYS1", Area{0, 0, {{0xC0, 7, 7}}}};
    // Same bit as GRAYS1, which is why the driver keeps one grayOrStop value per channel rather
    // than two.
    static constexpr Field LSTOP1{"LSTOP1", Area{0, 0, {{0xC0, 7, 7}}}};
    static constexpr Field ENSCD1{"ENSCD1", Area{0, 0, {{0xC0, 6, 6}}}};
    // Six bits hold 0 to 63. As the stored number is the bit count minus 1, a channel can read 1
    // to 64 bits, which just fits the 64 bits of its SCDATA field. A 19-bit channel stores 18; a
    // count of 0 cannot be expressed and needs ENSCD1 at 0 instead.
    static constexpr Field SCDLEN1{"SCDLEN1", Area{5, 0, {{0xC0, 5, 0}}}};
    // Decides how the chip reads the other seven bits of this register, so it has to be written
    // together with SCRCPOLY1 or SCRCLEN1. A code left from the other mode would be taken as a
    // different CRC.
    static constexpr Field SELCRCS1{"SELCRCS1", Area{0, 0, {{0xC1, 7, 7}}}};
    static constexpr Field SCRCLEN1{"SCRCLEN1", Area{6, 0, {{0xC1, 6, 0}}}};
    // Value bits 7..1 go to register bits 6..0, so bit 0 of the polynomial has no place in the
    // register. Polynomial 0x43 is stored as 0x21. Anything with a bit above 7 does not fit, which
    // leaves wider CRCs to be chosen by length through SCRCLEN1.
    static constexpr Field SCRCPOLY1{"SCRCPOLY1", Area{7, 1, {{0xC1, 6, 0}}}};
    // Low byte at the lower address: a start value of 0x1234 puts 0x34 in 0xC2 and 0x12 in 0xC3.
    static constexpr Field SCRCSTART1{"SCRCSTART1", Area{15, 0, {{0xC3, 7, 0}, {0xC2, 7, 0}}}};
    static constexpr Field GRAYS2{"GRAYS2", Area{0, 0, {{0xC4, 7, 7}}}};
    static constexpr Field LSTOP2{"LSTOP2", Area{0, 0, {{0xC4, 7, 7}}}};
    static constexpr Field ENSCD2{"ENSCD2", Area{0, 0, {{0xC4, 6, 6}}}};
    static constexpr Field SCDLEN2{"SCDLEN2", Area{5, 0, {{0xC4, 5, 0}}}};
    static constexpr Field SELCRCS2{"SELCRCS2", Area{0, 0, {{0xC5, 7, 7}}}};
    static constexpr Field SCRCLEN2{"SCRCLEN2", Area{6, 0, {{0xC5, 6, 0}}}};
    static constexpr Field SCRCPOLY2{"SCRCPOLY2", Area{7, 1, {{0xC5, 6, 0}}}};
    static constexpr Field SCRCSTART2{"SCRCSTART2", Area{15, 0, {{0xC7, 7, 0}, {0xC6, 7, 0}}}};
    static constexpr Field GRAYS3{"GRAYS3", Area{0, 0, {{0xC8, 7, 7}}}};
    static constexpr Field LSTOP3{"LSTOP3", Area{0, 0, {{0xC8, 7, 7}}}};
    static constexpr Field ENSCD3{"ENSCD3", Area{0, 0, {{0xC8, 6, 6}}}};
    static constexpr Field SCDLEN3{"SCDLEN3", Area{5, 0, {{0xC8, 5, 0}}}};
    static constexpr Field SELCRCS3{"SELCRCS3", Area{0, 0, {{0xC9, 7, 7}}}};
    static constexpr Field SCRCLEN3{"SCRCLEN3", Area{6, 0, {{0xC9, 6, 0}}}};
    static constexpr Field SCRCPOLY3{"SCRCPOLY3", Area{7, 1, {{0xC9, 6, 0}}}};
    static constexpr Field SCRCSTART3{"SCRCSTART3", Area{15, 0, {{0xCB, 7, 0}, {0xCA, 7, 0}}}};
    static constexpr Field GRAYS4{"GRAYS4", Area{0, 0, {{0xCC, 7, 7}}}};
    static constexpr Field LSTOP4{"LSTOP4", Area{0, 0, {{0xCC, 7, 7}}}};
    static constexpr Field ENSCD4{"ENSCD4", Area{0, 0, {{0xCC, 6, 6}}}};
    static constexpr Field SCDLEN4{"SCDLEN4", Area{5, 0, {{0xCC, 5, 0}}}};
    static constexpr Field SELCRCS4{"SELCRCS4", Area{0, 0, {{0xCD, 7, 7}}}};
    static constexpr Field SCRCLEN4{"SCRCLEN4", Area{6, 0, {{0xCD, 6, 0}}}};
    static constexpr Field SCRCPOLY4{"SCRCPOLY4", Area{7, 1, {{0xCD, 6, 0}}}};
    static constexpr Field SCRCSTART4{"SCRCSTART4", Area{15, 0, {{0xCF, 7, 0}, {0xCE, 7, 0}}}};
    static constexpr Field GRAYS5{"GRAYS5", Area{0, 0, {{0xD0, 7, 7}}}};
    static constexpr Field LSTOP5{"LSTOP5", Area{0, 0, {{0xD0, 7, 7}}}};
    static constexpr Field ENSCD5{"ENSCD5", Area{0, 0, {{0xD0, 6, 6}}}};
    static constexpr Field SCDLEN5{"SCDLEN5", Area{5, 0, {{0xD0, 5, 0}}}};
    static constexpr Field SELCRCS5{"SELCRCS5", Area{0, 0, {{0xD1, 7, 7}}}};
    static constexpr Field SCRCLEN5{"SCRCLEN5", Area{6, 0, {{0xD1, 6, 0}}}};
    static constexpr Field SCRCPOLY5{"SCRCPOLY5", Area{7, 1, {{0xD1, 6, 0}}}};
    static constexpr Field SCRCSTART5{"SCRCSTART5", Area{15, 0, {{0xD3, 7, 0}, {0xD2, 7, 0}}}};
    static constexpr Field GRAYS6{"GRAYS6", Area{0, 0, {{0xD4, 7, 7}}}};
    static constexpr Field LSTOP6{"LSTOP6", Area{0, 0, {{0xD4, 7, 7}}}};
    static constexpr Field ENSCD6{"ENSCD6", Area{0, 0, {{0xD4, 6, 6}}}};
    static constexpr Field SCDLEN6{"SCDLEN6", Area{5, 0, {{0xD4, 5, 0}}}};
    static constexpr Field SELCRCS6{"SELCRCS6", Area{0, 0, {{0xD5, 7, 7}}}};
    static constexpr Field SCRCLEN6{"SCRCLEN6", Area{6, 0, {{0xD5, 6, 0}}}};
    static constexpr Field SCRCPOLY6{"SCRCPOLY6", Area{7, 1, {{0xD5, 6, 0}}}};
    static constexpr Field SCRCSTART6{"SCRCSTART6", Area{15, 0, {{0xD7, 7, 0}, {0xD6, 7, 0}}}};
    static constexpr Field GRAYS7{"GRAYS7", Area{0, 0, {{0xD8, 7, 7}}}};
    static constexpr Field LSTOP7{"LSTOP7", Area{0, 0, {{0xD8, 7, 7}}}};
    static constexpr Field ENSCD7{"ENSCD7", Area{0, 0, {{0xD8, 6, 6}}}};
    static constexpr Field SCDLEN7{"SCDLEN7", Area{5, 0, {{0xD8, 5, 0}}}};
    static constexpr Field SELCRCS7{"SELCRCS7", Area{0, 0, {{0xD9, 7, 7}}}};
    static constexpr Field SCRCLEN7{"SCRCLEN7", Area{6, 0, {{0xD9, 6, 0}}}};
    static constexpr Field SCRCPOLY7{"SCRCPOLY7", Area{7, 1, {{0xD9, 6, 0}}}};
    static constexpr Field SCRCSTART7{"SCRCSTART7", Area{15, 0, {{0xDB, 7, 0}, {0xDA, 7, 0}}}};
    static constexpr Field GRAYS8{"GRAYS8", Area{0, 0, {{0xDC, 7, 7}}}};
    static constexpr Field LSTOP8{"LSTOP8", Area{0, 0, {{0xDC, 7, 7}}}};
    static constexpr Field ENSCD8{"ENSCD8", Area{0, 0, {{0xDC, 6, 6}}}};
    static constexpr Field SCDLEN8{"SCDLEN8", Area{5, 0, {{0xDC, 5, 0}}}};
    static constexpr Field SELCRCS8{"SELCRCS8", Area{0, 0, {{0xDD, 7, 7}}}};
    static constexpr Field SCRCLEN8{"SCRCLEN8", Area{6, 0, {{0xDD, 6, 0}}}};
    static constexpr Field SCRCPOLY8{"SCRCPOLY8", Area{7, 1, {{0xDD, 6, 0}}}};
    static constexpr Field SCRCSTART8{"SCRCSTART8", Area{15, 0, {{0xDF, 7, 0}, {0xDE, 7, 0}}}};
    static constexpr Field WNR{"WNR", Area{0, 0, {{0xE2, 7, 7}}}};
    // Seven bits, so slave register addresses run from 0 to 127. Bit 7 of the same byte is WNR,
    // and an address of 128 or more would reach into it if it were not limited first.
    static constexpr Field REGADR{"REGADR", Area{6, 0, {{0xE2, 6, 0}}}};
    // Six bits reach 63 at most, so the count of a full 64-byte piece does not fit as a plain
    // number.
    static constexpr Field REGNUM{"REGNUM", Area{5, 0, {{0xE3, 5, 0}}}};
    // Value bit k stands for channel k and lands in register bit k-1. The value 2 therefore sets
    // register bit 0, 4 sets bit 1 and 6 sets both; value bit 0 has no register bit.
    static constexpr Field CHSEL{"CHSEL", Area{2, 1, {{0xE4, 1, 0}}}};
    static constexpr Field CTS{"CTS", Area{0, 0, {{0xE5, 7, 7}}}};
    static constexpr Field REGVERS{"REGVERS", Area{0, 0, {{0xE5, 6, 6}}}};
    // Three bits, slave ids 0 to 7. They cover the same register bits as CMD and IDA_TEST
    // together, so only one of the two readings can be in force at a time. Slave id 5 (binary 101)
    // would also read as CMD 2 with IDA_TEST 1.
    static constexpr Field SLAVEID{"SLAVEID", Area{2, 0, {{0xE5, 5, 3}}}};
    static constexpr Field CMD{"CMD", Area{1, 0, {{0xE5, 5, 4}}}};
    static constexpr Field IDA_TEST{"IDA_TEST", Area{0, 0, {{0xE5, 3, 3}}}};
    static constexpr Field EN_MO{"EN_MO", Area{0, 0, {{0xE5, 1, 1}}}};
    static constexpr Field HOLDCDM{"HOLDCDM", Area{0, 0, {{0xE5, 0, 0}}}};
    // Shares register 0xE6 with FREQS, so a byte written for the master clock also sets this
    // divisor. The driver must therefore hold a valid value for both before it writes either.
    static constexpr Field FREQR{"FREQR", Area{2, 0, {{0xE6, 7, 5}}}};
    static constexpr Field FREQS{"FREQS", Area{4, 0, {{0xE6, 4, 0}}}};
    static constexpr Field NOCRC{"NOCRC", Area{0, 0, {{0xE7, 1, 1}}}};
    static constexpr Field SINGLEBANK{"SINGLEBANK", Area{0, 0, {{0xE7, 0, 0}}}};
    static constexpr Field FREQAGS{"FREQAGS", Area{7, 0, {{0xE8, 7, 0}}}};
    static constexpr Field MO_BUSY{"MO_BUSY", Area{7, 0, {{0xE9, 7, 0}}}};
    static constexpr Field REVISION{"REVISION", Area{7, 0, {{0xEA, 7, 0}}}};
    static constexpr Field VERSION{"VERSION", Area{7, 0, {{0xEB, 7, 0}}}};
    static constexpr Field SLAVELOC5{"SLAVELOC5", Area{0, 0, {{0xEC, 4, 4}}}};
    // The two channel settings sit in one register with channel 1 in the lower bit pair, although
    // channel 2 is listed first.
    static constexpr Field CFGCH2{"CFGCH2", Area{1, 0, {{0xED, 3, 2}}}};
    static constexpr Field CFGCH1{"CFGCH1", Area{1, 0, {{0xED, 1, 0}}}};
    // Numbered like the channels: value bit k goes to register bit k-1. Channel 1 is value 0x02
    // and register bit 0; channel 8 is value 0x100 and register bit 7. A mask built from bit 0
    // upwards would be off by one channel.
    static constexpr Field ACTnSENS{"ACTnSENS", Area{8, 1, {{0xEF, 7, 0}}}};
    static constexpr Field nERR{"nERR", Area{0, 0, {{0xF0, 7, 7}}}};
    static constexpr Field nAGSERR{"nAGSERR", Area{0, 0, {{0xF0, 6, 6}}}};
    static constexpr Field nDELAYERR{"nDELAYERR", Area{0, 0, {{0xF0, 5, 5}}}};
    static constexpr Field nSCDERR{"nSCDERR", Area{0, 0, {{0xF0, 4, 4}}}};
    static constexpr Field nREGERR{"nREGERR", Area{0, 0, {{0xF0, 3, 3}}}};
    // Read after INSTR has returned to 0, to tell that the register engine has finished its run.
    static constexpr Field REGEND{"REGEND", Area{0, 0, {{0xF0, 2, 2}}}};
    // The second half of the wait after INIT: the driver first sees INIT fall to 0, then waits for
    // this bit to become 1.
    static constexpr Field EOT{"EOT", Area{0, 0, {{0xF0, 0, 0}}}};
    // Channels 1 to 4 use the odd bits of 0xF1 and channels 5 to 8 those of 0xF2, that is bit 2k-1
    // counted across both registers. Channel 6 gives 11, which is bit 3 of 0xF2.
    static constexpr Field SVALID1{"SVALID1", Area{0, 0, {{0xF1, 1, 1}}}};
    static constexpr Field SVALID2{"SVALID2", Area{0, 0, {{0xF1, 3, 3}}}};
    static constexpr Field SVALID3{"SVALID3", Area{0, 0, {{0xF1, 5, 5}}}};
    static constexpr Field SVALID4{"SVALID4", Area{0, 0, {{0xF1, 7, 7}}}};
    static constexpr Field SVALID5{"SVALID5", Area{0, 0, {{0xF2, 1, 1}}}};
    static constexpr Field SVALID6{"SVALID6", Area{0, 0, {{0xF2, 3, 3}}}};
    static constexpr Field SVALID7{"SVALID7", Area{0, 0, {{0xF2, 5, 5}}}};
    static constexpr Field SVALID8{"SVALID8", Area{0, 0, {{0xF2, 7, 7}}}};
    static constexpr Field CDMTIMEOUT{"CDMTIMEOUT", Area{0, 0, {{0xF3, 7, 7}}}};
    static constexpr Field CDSSEL{"CDSSEL", Area{0, 0, {{0xF3, 6, 6}}}};
    static constexpr Field REGBYTES{"REGBYTES", Area{5, 0, {{0xF3, 5, 0}}}};
    // First of six fields in register 0xF4. The chip is written a byte at a time, so a write meant
    // for one of them also carries a value for the other five.
    static constexpr Field BREAK{"BREAK", Area{0, 0, {{0xF4, 7, 7}}}};
    static constexpr Field HOLDBANK{"HOLDBANK", Area{0, 0, {{0xF4, 6, 6}}}};
    static constexpr Field SWBANK{"SWBANK", Area{0, 0, {{0xF4, 5, 5}}}};
    static constexpr Field INIT{"INIT", Area{0, 0, {{0xF4, 4, 4}}}};
    // Sits directly above AGS, so an instruction and the AGS bit travel in one byte: INSTR 2 with
    // AGS 1 is 0x05. The field goes back to 0 when the chip has taken the instruction, and the
    // driver polls for that.
    static constexpr Field INSTR{"INSTR", Area{2, 0, {{0xF4, 3, 1}}}};
    static constexpr Field AGS{"AGS", Area{0, 0, {{0xF4, 0, 0}}}};
    static constexpr Field MAVO{"MAVO", Area{0, 0, {{0xF5, 7, 7}}}};
    static constexpr Field MAFO{"MAFO", Area{0, 0, {{0xF5, 6, 6}}}};
    static constexpr Field MAVS{"MAVS", Area{0, 0, {{0xF5, 5, 5}}}};
    static constexpr Field MAFS{"MAFS", Area{0, 0, {{0xF5, 4, 4}}}};
    static constexpr Field CFGIF{"CFGIF", Area{1, 0, {{0xF5, 3, 2}}}};
    static constexpr Field ENTEST{"ENTEST", Area{0, 0, {{0xF5, 1, 1}}}};
    static constexpr Field CLKENI{"CLKENI", Area{0, 0, {{0xF5, 0, 0}}}};
    // Channel 2 has the upper bit pair of 0xF8 and channel 1 the lower; within a pair the CDS bit
    // is above the SL bit.
    static constexpr Field CDS2{"CDS2", Area{0, 0, {{0xF8, 3, 3}}}};
    static constexpr Field SL2{"SL2", Area{0, 0, {{0xF8, 2, 2}}}};
    static constexpr Field CDS1{"CDS1", Area{0, 0, {{0xF8, 1, 1}}}};
    static constexpr Field SL1{"SL1", Area{0, 0, {{0xF8, 0, 0}}}};
    static constexpr Field SWBANKFAILS{"SWBANKFAILS", Area{0, 0, {{0xFB, 0, 0}}}};

    // The groups hold references to the fields above, not copies. A reference cannot be
    // default-constructed, so operator[] does not compile on these maps; use at() or find(). Keys
    // start at 1, so a zero-based channel index needs 1 added, and at(0) throws std::out_of_range.
    static Group const SCDATA;
    // Keys are byte positions 1 to 64, not register addresses: key 1 is the byte at 0x80.
    static Group const RDATA;
    static Group const GRAYS;
    static Group const LSTOP;
    static Group const ENSCD;
    static Group const SCDLEN;
    static Group const SELCRCS;
    static Group const SCRCLEN;
    // Overlaps SCRCLEN key by key; SELCRCS with the same key says which of the two applies to that
    // channel.
    static Group const SCRCPOLY;
    static Group const SCRCSTART;
    static Group const SVALID;

    // Every field in definition order.
    static std::vector<Parameter const*> const PARAMETERS;
};

}  // namespace biss::master

namespace chip {

// "LABEL: (a,b,...)" with the register address of every area in decimal.
std::ostream& operator<<(std::ostream& out, Parameter<unsigned char, unsigned long long, unsigned char> const& field);

}  // namespace chip
