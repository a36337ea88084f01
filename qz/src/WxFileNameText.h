#pragma once
// File names come as bytes; they go into wx texts through the converter that wx uses to turn
// them back into bytes when it opens the file.

#include <wx/string.h>

inline wxString wxFileNameText(const char* file) {
    return file != nullptr ? wxString(file, *wxConvFileName) : wxString();
}
