/*
 * Chooses the parser for a slave profile file by the file's name, loads the lines and hands them
 * to the reader. The file's existence is checked before its name, so a missing file with an
 * unsuitable name is reported as missing.
 */
#include "qz/src/SlaveProfileFile.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>

#include "qz/src/WxFileNameText.h"

namespace {

struct LayoutPattern {
    const wchar_t* pattern;
    SlaveProfileLayout layout;
};

// Checked in this order: a name that fits both is a profile-identifier file.
constexpr LayoutPattern kLayouts[] = {
    {L"*profile*.xml", SlaveProfileLayout::ePROFILE_ID},
    {L"*idbiss*.xml", SlaveProfileLayout::eDEVICE_ID},
};

SlaveProfileLayout layoutOf(const wxFileName& file) {
    // The match is case-sensitive, so a name with "Profile" does not fit the first pattern.
    const wxString name = file.GetFullName();
    for (const LayoutPattern& l : kLayouts) {
        if (name.Matches(l.pattern)) {
            return l.layout;
        }
    }
    return SlaveProfileLayout::eNONE;
}

}  // namespace

SlaveProfileLayout slaveProfileLayout(const char* path) { return layoutOf(wxFileName(wxFileNameText(path))); }

BISS_ErrorEnum eReadSlaveProfile(const char* path, SlaveProfileReader& reader, uint8_t slave,
                                 const uint8_t (&idValues)[8], bool& found) {
    found = false;
    // Silences wxWidgets' log messages until the function returns; the caller learns of a failure
    // from the result alone.
    const wxLogNull quiet;
    const wxFileName name(wxFileNameText(path));
    if (!name.IsOk() || !name.FileExists()) {
        return eBISS_FILE_OPEN_FAILED;
    }
    wxTextFile file;
    if (!file.Open(name.GetFullPath())) {
        // The reader then gets zero lines and finds no opening line, so the outcome is not found.
        file.Clear();
    }
    switch (layoutOf(name)) {
        case SlaveProfileLayout::ePROFILE_ID:
            found = reader.bParseProfileIdFile(slave, idValues, file);
            return eBISS_OK;
        case SlaveProfileLayout::eDEVICE_ID:
            found = reader.bParseDeviceIdFile(slave, idValues, file);
            return eBISS_OK;
        case SlaveProfileLayout::eNONE:
            break;
    }
    return eBISS_FILE_FORMAT;
}
