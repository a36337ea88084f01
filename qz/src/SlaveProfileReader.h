#pragma once
// The two slave profile file readers of the older library. They walk a text file line by line,
// one element per line, recognised by wildcard patterns and literal pieces, and look up one
// slave by its identification bytes. A matched device fills the slave's rows of the
// detected-slave table, the content lists and the detected texts.

#include <wx/string.h>
#include <wx/textfile.h>

#include <cstdint>

#include "qz/src/BissConfigClass.h"
#include "qz/src/ScdContentXmlClass.h"
#include "qz/src/SlaveTextTables.h"

class SlaveProfileReader {
public:
    // All three outlive the reader (members of the same master object).
    SlaveProfileReader(BissConfigClass& config, SlaveTextTables& texts, ScdContentXmlLists& lists)
        : config_(config), texts_(texts), lists_(lists) {}

    // Bytes 0 and 1: the 16-bit profile identifier, byte 0 holding bits 15..8.
    bool bParseProfileIdFile(uint8_t slave, const uint8_t (&idValues)[8], const wxTextFile& file);
    // Bytes 0..5: the 48-bit device identifier; bytes 6 and 7: the manufacturer identifier.
    bool bParseDeviceIdFile(uint8_t slave, const uint8_t (&idValues)[8], const wxTextFile& file);

    // count bits of the profile identifier from bit msb down, most significant first, low
    // 8 bits kept; 0 for a field outside the 16 bits.
    static uint8_t ucExtractIdField(const uint8_t (&idValues)[8], uint32_t msb, uint32_t count);
    // "0x" hexadecimal, "0b" binary, else decimal; true on error (a binary digit 2..9).
    static bool bParseUnsignedText(const wxString& text, uint32_t& value);
    static bool bBinaryTextToValue(const wxString& text, uint32_t& value);

private:
    class Read;

    BissConfigClass& config_;
    SlaveTextTables& texts_;
    ScdContentXmlLists& lists_;
};
