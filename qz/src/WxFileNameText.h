#pragma once
// File names come as bytes; they go into wx texts through the converter that wx uses to turn
// them back into bytes when it opens the file.

#include <wx/string.h>

#include <cstring>

// wx opens a file under the bytes that it makes of the name again; a name that does not come
// back unchanged (no UTF-8 text) would reach another file, so it gives the empty text, which
// names none.
inline wxString wxFileNameText(const char* file) {
    if (file == nullptr) {
        return wxString();
    }
    const wxString name(file, *wxConvFileName);
    if (name.empty()) {
        return wxString();
    }
    const wxScopedCharBuffer bytes = name.fn_str();
    return bytes.data() != nullptr && std::strcmp(bytes.data(), file) == 0 ? name : wxString();
}
