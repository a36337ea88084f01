#include "qz/src/SlaveTextTables.h"

#include <cstdio>
#include <cstring>

namespace {

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

std::string SlaveTextTables::strGetSlaveLabel(uint32_t slave, uint32_t kind, uint32_t which) const {
    if (slave >= kSlaves || kind >= kKinds) {
        return {};
    }
    return table(which)[slave][kind];
}

void SlaveTextTables::vSetSlaveLabel(uint32_t slave, uint32_t kind, const std::string& text, uint8_t part,
                                     uint32_t which) {
    if (slave >= kSlaves || kind >= kKinds) {
        return;
    }
    if (which != kDetectedTable || kind != kDevice) {
        table(which)[slave][kind] = text;
        return;
    }
    wxArrayString& parts = deviceParts_[slave];
    while (parts.size() < part) {
        parts.Add(wxString());
    }
    if (parts.size() == part) {
        parts.Add(fromUtf8(text));
    } else {
        parts[part] = fromUtf8(text);
    }
    wxString name;
    for (const wxString& p : parts) {
        name += p;
    }
    detected_[slave][kDevice] = name.utf8_string();
}

void SlaveTextTables::vClearDeviceLabelParts(uint32_t slave) {
    if (slave < kSlaves) {
        deviceParts_[slave].Clear();
    }
}

void SlaveTextTables::vSetUnknownSlaveTexts(uint32_t slave, bool manufacturerKnown, const uint8_t (&idValues)[8]) {
    vClearDeviceLabelParts(slave);
    if (manufacturerKnown) {
        vSetSlaveLabel(slave, kStatus,
                       "Manufacturer: " + strGetSlaveLabel(slave, kManufacturer, kDetectedTable) + " / Device unknown!",
                       0, kDetectedTable);
    } else {
        char status[40];
        std::snprintf(status, sizeof status, "Unknown Manufacturer 0x%02X%02X!", idValues[6], idValues[7]);
        vSetSlaveLabel(slave, kStatus, status, 0, kDetectedTable);
        vSetSlaveLabel(slave, kManufacturer, "Unknown Manufacturer", 0, kDetectedTable);
    }
    vSetSlaveLabel(slave, kDevice, "Unknown Device", 0, kDetectedTable);
}

void vCopySlaveText(const std::string& text, char* buffer) {
    if (buffer == nullptr) {
        return;
    }
    size_t n = text.size();
    if (n > kSlaveTextBufferSize - 1) {
        // Cut before a whole UTF-8 character, never inside one.
        n = kSlaveTextBufferSize - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) {
            --n;
        }
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
