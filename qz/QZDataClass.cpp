/*
 * Keeps a host-side copy of the chip's registers and gives access to it as whole registers, as
 * bit-field parameters and as a text file. Parameter calls look up a field in kParamDefs, check
 * the request and then move bits to or from ilaRam, so a parameter and the register it lies in
 * show the same data. Saving and loading work on that same array. Configuration and internal
 * values sit in arrays of their own and are not part of the file.
 */
#include "qz/QZDataClass.h"

#include <wx/file.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/textfile.h>

#include <iterator>
#include <string>

#include "platform/AtomicFile.h"
#include "qz/src/WxFileNameText.h"
#include "qzx/datalib/HexRecordLine.h"

using datalib::FieldDefinition;

namespace {

// {register, msb, width, direction} of every parameter; 58 is an empty field.
constexpr FieldDefinition kParamDefs[] = {
    {0, 7, 8, 0},   {1, 7, 8, 0},   {2, 7, 8, 0},   {3, 7, 8, 0},   {4, 7, 24, 1},  {7, 7, 13, 1},   // 0-5
    {8, 2, 8, 1},   {10, 7, 24, 1}, {13, 7, 13, 1}, {14, 2, 8, 1},  {16, 7, 1, 0},  {16, 6, 4, 0},   // 6-11
    {16, 2, 1, 0},  {16, 1, 4, 1},  {17, 5, 6, 0},  {18, 7, 1, 0},  {18, 6, 1, 0},  {18, 5, 1, 0},   // 12-17
    {18, 4, 1, 0},  {18, 3, 2, 0},  {18, 1, 1, 0},  {18, 0, 1, 0},  {19, 7, 8, 0},  {20, 7, 1, 0},   // 18-23
    {20, 6, 3, 0},  {20, 2, 1, 0},  {20, 1, 1, 0},  {20, 0, 1, 0},  {21, 7, 1, 0},  {21, 6, 1, 0},   // 24-29
    {20, 3, 1, 0},  {21, 5, 4, 0},  {21, 1, 2, 0},  {22, 7, 8, 0},  {23, 7, 8, 0},  {24, 7, 8, 0},   // 30-35
    {25, 7, 1, 0},  {25, 6, 1, 0},  {25, 5, 1, 0},  {25, 4, 1, 0},  {25, 3, 1, 0},  {25, 2, 1, 0},   // 36-41
    {25, 1, 1, 0},  {25, 0, 1, 0},  {26, 7, 1, 0},  {26, 6, 1, 0},  {26, 5, 1, 0},  {26, 4, 1, 0},   // 42-47
    {26, 3, 4, 0},  {27, 5, 1, 0},  {27, 4, 1, 0},  {27, 3, 1, 0},  {27, 2, 1, 0},  {27, 1, 2, 0},   // 48-53
    {46, 7, 8, 0},  {47, 7, 8, 0},  {48, 7, 8, 0},  {49, 7, 8, 0},  {0, 0, 0, 0},   {96, 7, 1, 0},   // 54-59
    {96, 6, 1, 0},  {96, 5, 1, 0},  {96, 4, 1, 0},  {96, 3, 1, 0},  {96, 2, 1, 0},  {96, 1, 1, 0},   // 60-65
    {96, 0, 1, 0},  {104, 7, 1, 0}, {104, 6, 1, 0}, {104, 5, 1, 0}, {104, 4, 1, 0}, {104, 3, 1, 0},  // 66-71
    {104, 2, 1, 0}, {104, 1, 1, 0}, {104, 0, 1, 0}, {105, 7, 8, 0}, {120, 7, 8, 0}, {121, 7, 8, 0},  // 72-77
    {122, 7, 8, 0}, {123, 7, 8, 0}, {124, 7, 8, 0}, {125, 7, 8, 0}, {126, 7, 8, 0}, {127, 7, 8, 0},  // 78-83
};
// Rows are found by position: row p describes parameter p. A new row therefore belongs at the end,
// together with a new kParamCount, and kMaxParameter in qz/QZinterface.cpp must follow.
static_assert(std::size(kParamDefs) == QZDataClass::kParamCount);

constexpr uint32_t kCfgDefaultIndex = 6;
constexpr uint32_t kCfgDefaultValue = 9;

// Saving marks the image as written by this library.
constexpr uint32_t kSaveMarkRegister = 50;
constexpr uint32_t kSaveMark = 0xA5;
constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kParamFileRecords = QZDataClass::kRamEntries / kRecordBytes;
constexpr char kLowerHexDigits[] = "0123456789abcdef";

// The getters of the value arrays write 0 before they test the index.
template <size_t N>
QZ_ErrorEnum readValue(const std::array<uint32_t, N>& values, uint32_t index, uint32_t* value) {
    *value = 0;
    if (index >= N) {
        return eQZ_INVALID_INDEX;
    }
    *value = values[index];
    return eQZ_OK;
}

template <size_t N>
QZ_ErrorEnum writeValue(std::array<uint32_t, N>& values, uint32_t index, uint32_t value) {
    if (index >= N) {
        return eQZ_INVALID_INDEX;
    }
    values[index] = value;
    return eQZ_OK;
}

}  // namespace

QZDataClass::QZDataClass() {
    ulaCfgValue[kCfgDefaultIndex] = kCfgDefaultValue;
    vSetParamDefs();
}

void QZDataClass::vSetParamDefs() {
    paramDefs.fill(FieldDefinition{0, 0, 0, 0});
    for (uint32_t p = 0; p < kParamCount; ++p) {
        paramDefs[p] = kParamDefs[p];
    }
}

// Both checks come before the first change, so a refused call leaves the image, first and count
// untouched. Parameter 11, for example, has 4 bits: 15 is stored in bits 6 to 3 of register 16,
// while 16 returns eQZ_INVALID_VALUE.
QZ_ErrorEnum QZDataClass::eSetParam(uint32_t parameter, uint32_t value, uint8_t* first, uint8_t* count) {
    if (parameter >= kParamCount) {
        return eQZ_INVALID_INDEX;
    }
    const FieldDefinition& def = paramDefs[parameter];
    if (value > datalib::lowMask64(def.ucWidth)) {
        return eQZ_INVALID_VALUE;
    }
    uint8_t touched = 0;
    // A field can cross registers: parameter 5 has 13 bits from bit 7 of register 7, so it fills
    // that register and the top 5 bits of register 8, and touched becomes 2.
    vUpdateData(def.ucRegister, def.ucMsb, def.ucWidth, value, &touched, def.ucDirection);
    if (first != nullptr) {
        *first = datalib::lowestRegister(def, touched);
    }
    if (count != nullptr) {
        *count = touched;
    }
    return eQZ_OK;
}

// Unlike the configuration getters, a bad index leaves *value unwritten, so a caller that ignores
// the result must set it beforehand.
QZ_ErrorEnum QZDataClass::eGetParam(uint32_t parameter, uint32_t* value) const {
    if (parameter >= kParamCount) {
        return eQZ_INVALID_INDEX;
    }
    const FieldDefinition& def = paramDefs[parameter];
    *value = ulExtractData(def.ucRegister, def.ucMsb, def.ucWidth, def.ucDirection);
    return eQZ_OK;
}

QZ_ErrorEnum QZDataClass::eSetRamValue(uint32_t index, uint32_t value) {
    if (index >= kRamEntries) {
        return eQZ_INVALID_ADDRESS;
    }
    ilaRam[index] = static_cast<int32_t>(value);
    return eQZ_OK;
}

QZ_ErrorEnum QZDataClass::eGetRamValue(uint32_t index, uint32_t* value) const {
    if (index >= kRamEntries) {
        return eQZ_INVALID_ADDRESS;
    }
    *value = static_cast<uint32_t>(ilaRam[index]);
    return eQZ_OK;
}

QZ_ErrorEnum QZDataClass::eSetCfgValue(uint32_t index, uint32_t value) { return writeValue(ulaCfgValue, index, value); }

QZ_ErrorEnum QZDataClass::eGetCfgValue(uint32_t index, uint32_t* value) const {
    return readValue(ulaCfgValue, index, value);
}

QZ_ErrorEnum QZDataClass::eSetInternalValue(uint32_t index, uint32_t value) {
    return writeValue(ulaInternalValue, index, value);
}

QZ_ErrorEnum QZDataClass::eGetInternalValue(uint32_t index, uint32_t* value) const {
    return readValue(ulaInternalValue, index, value);
}

// The widest field in kParamDefs has 24 bits, so narrowing the result to 32 bits loses nothing for
// a parameter.
uint32_t QZDataClass::ulExtractData(uint8_t reg, uint8_t msb, uint8_t width, uint8_t direction) const {
    return static_cast<uint32_t>(
        datalib::extractField({reg, msb, width, direction}, [this](uint8_t r) { return registerByte(r); }));
}

void QZDataClass::vUpdateData(uint8_t reg, uint8_t msb, uint8_t width, uint32_t value, uint8_t* count,
                              uint8_t direction) {
    // Registers are read through registerByte and stored back as single bytes, so an entry that
    // eSetRamValue filled with more than 8 bits loses the upper ones here. The value is not
    // checked against width; eSetParam does that first.
    const uint32_t visited = datalib::insertField(
        {reg, msb, width, direction}, UL64Class(0u, value), [this](uint8_t r) { return registerByte(r); },
        [this](uint8_t r, uint8_t byte) {
            if (r < kRamEntries) {
                ilaRam[r] = byte;
            }
        });
    // An empty field still names its register as the one touched.
    if (count != nullptr) {
        *count = static_cast<uint8_t>(visited > 0 ? visited : 1);
    }
}

QZ_ErrorEnum QZDataClass::eSaveParam(const char* file) {
    // The mark goes into the image itself, so register 50 stays 0xA5 even when the file cannot be
    // written. No row of kParamDefs covers that register, so no parameter changes.
    ilaRam[kSaveMarkRegister] = kSaveMark;

    std::string text;
    // A 16-byte record takes 43 characters (colon, 2 count, 4 address, 2 type, 32 data, 2
    // checksum) and up to 2 for the line end. The size only avoids regrowing the string.
    text.reserve((kParamFileRecords + 1) * 45);
    uint8_t bytes[kRecordBytes];
    for (uint32_t address = 0; address < kRamEntries; address += kRecordBytes) {
        for (uint32_t i = 0; i < kRecordBytes; ++i) {
            bytes[i] = registerByte(static_cast<uint8_t>(address + i));
        }
        datalib::appendHexDataRecord(text, static_cast<uint16_t>(address), bytes, kRecordBytes, kLowerHexDigits);
    }
    datalib::appendHexEndRecord(text);

    // The new file is written beside the old one and renamed over it, so a failure keeps the old file.
    const wxLogNull quiet;
    // The rename would put a file in place of a link: the file that the link names is replaced.
    const std::string target = file != nullptr ? platform::replacedFile(file) : std::string();
    const wxString name = wxFileNameText(target.c_str());
    // On POSIX systems a rename needs rights on the directory, not on the file it replaces, so a
    // write-protected target has to be refused explicitly.
    if (name.empty() || (wxFile::Exists(name) && !wxFile::Access(name, wxFile::write))) {
        return eQZ_FILE_OPEN_FAILED;
    }
    wxTempFile out;
    if (!out.Open(name) || !out.Write(text.data(), text.size()) || !out.Commit()) {
        out.Discard();  // a failed rename leaves the temporary file behind otherwise
        return eQZ_FILE_OPEN_FAILED;
    }
    return eQZ_OK;
}

// Takes eight data records, one per line, and ignores whatever follows them. The image is changed
// record by record, so after an error it can hold a mix of old and new registers.
QZ_ErrorEnum QZDataClass::eLoadParam(const char* file) {
    const wxLogNull quiet;
    const wxString name = wxFileNameText(file);
    wxTextFile in;
    if (name.empty() || !wxFile::Exists(name) || !in.Open(name)) {
        return eQZ_FILE_OPEN_FAILED;
    }
    datalib::HexDataRecord record;
    uint32_t slot = 0;
    size_t lineIndex = 0;
    for (uint32_t taken = 0; taken < kParamFileRecords; ++taken, ++lineIndex) {
        if (lineIndex >= in.GetLineCount()) {
            return eQZ_FILE_FORMAT;
        }
        const std::string line = in.GetLine(lineIndex).ToStdString(wxConvISO8859_1);
        // An end record among the first eight lines means too few data records and is a format
        // error.
        if (line.size() > datalib::kHexMaxLineLength || datalib::endsWithHexEndRecord(line) ||
            !datalib::parseHexDataRecord(line, record)) {
            return eQZ_FILE_FORMAT;
        }
        // The first register not yet covered, as slot counts blocks of 16 registers already dealt
        // with.
        const uint32_t expected = slot * kRecordBytes;
        if (record.address < expected) {
            // Overlaps what is stored already: not stored, but counted as one of the records.
            if (!record.checksumMatches) {
                return eQZ_FILE_FORMAT;
            }
            ++slot;
            continue;
        }
        // A gap is cleared rather than kept. With slot 2 and a record at 0x40, registers 32 to 63
        // become 0, slot rises to 4 and, after the record, to 5, so the next one is expected at
        // 80. An address above 128 clears the image up to its end and then fails.
        for (uint32_t r = expected; r < record.address; ++r) {
            if (r >= kRamEntries) {
                return eQZ_INVALID_VALUE;
            }
            ilaRam[r] = 0;
        }
        slot += (record.address - expected) / kRecordBytes;
        for (uint32_t i = 0; i < record.count; ++i) {
            if (record.address + i >= kRamEntries) {
                return eQZ_INVALID_VALUE;
            }
            ilaRam[record.address + i] = record.bytes[i];
        }
        if (!record.checksumMatches) {
            return eQZ_FILE_FORMAT;
        }
        ++slot;
    }
    return eQZ_OK;
}
