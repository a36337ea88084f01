/*
 * Sets up a profile reader for tests and runs it on identifier bytes and profile text. Text comes
 * from a file through eReadSlaveProfile, or from memory, where lines has to fill the buffer before
 * a layout is parsed. Results land in the shared configuration, texts and lists, and the small
 * getters fetch them from the tables for detected slaves.
 */
#pragma once
// One reader with its configuration, texts and content lists, fed from the fixtures, from a
// path or from lines held in memory.

#include <gtest/gtest.h>

#include <wx/textfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qz/src/BissConfigClass.h"
#include "qz/src/SlaveProfileFile.h"
#include "qz/src/SlaveProfileReader.h"
#include "qz/src/SlaveTextTables.h"

namespace qz_test {

// The bytes start at zero, so a profile identifier leaves bytes 2 to 7 at 0.
struct Ids {
    uint8_t bytes[8]{};
};

// The 16-bit profile identifier in bytes 0 and 1.
inline Ids profileIds(uint16_t id) {
    Ids ids;
    ids.bytes[0] = static_cast<uint8_t>(id >> 8);
    ids.bytes[1] = static_cast<uint8_t>(id);
    return ids;
}

// The 48-bit device identifier in bytes 0..5, the manufacturer in bytes 6 and 7.
inline Ids deviceIds(uint64_t device, uint16_t manufacturer) {
    Ids ids;
    for (int i = 0; i < 6; ++i) {
        // Highest byte first: 0x51A0C3000102 is stored as 51 A0 C3 00 01 02. Bits above the 48th
        // are dropped by the shifts and the cast.
        ids.bytes[i] = static_cast<uint8_t>(device >> (40 - 8 * i));
    }
    ids.bytes[6] = static_cast<uint8_t>(manufacturer >> 8);
    ids.bytes[7] = static_cast<uint8_t>(manufacturer);
    return ids;
}

inline std::string fixture(const std::string& name) { return std::string(QZ_PROFILE_FIXTURES) + "/" + name; }

struct ProfileRead {
    BissConfigClass config;
    SlaveTextTables texts;
    ScdContentXmlLists lists;
    // Has to stay below config, texts and lists, since members are built in the order of
    // declaration and the reader is given all three.
    SlaveProfileReader reader{config, texts, lists};
    wxTextFile memory;

    bool read(const std::string& name, uint8_t slave, const Ids& ids) { return readPath(fixture(name), slave, ids); }
    bool readPath(const std::string& path, uint8_t slave, const Ids& ids) {
        bool found = false;
        // A profile that does not match is no error: the status must be eBISS_OK either way, and
        // found alone tells the outcome.
        EXPECT_EQ(eReadSlaveProfile(path.c_str(), reader, slave, ids.bytes, found), eBISS_OK) << path;
        return found;
    }
    void lines(const std::vector<std::string>& text) {
        memory.Clear();
        for (const std::string& line : text) {
            memory.AddLine(wxString::FromUTF8(line.data(), line.size()));
        }
    }
    bool readProfileLayout(uint8_t slave, const Ids& ids) { return reader.bParseProfileIdFile(slave, ids.bytes, memory); }
    bool readDeviceLayout(uint8_t slave, const Ids& ids) { return reader.bParseDeviceIdFile(slave, ids.bytes, memory); }

    std::string text(uint32_t slave, uint32_t kind) const {
        return texts.strGetSlaveLabel(slave, kind, SlaveTextTables::kDetectedTable);
    }
    uint32_t item(uint32_t row, uint32_t which) const {
        // The status of the lookup is dropped, so a call that writes nothing reads as 0.
        uint32_t value = 0;
        config.eGetSlaveValue(row, which, &value, BissConfigClass::kDetectedSlaveTable);
        return value;
    }
    uint32_t protocol() const {
        uint32_t value = 0;
        config.eGetSetting(BissConfigClass::kSettingProtocol, &value);
        return value;
    }
};

}  // namespace qz_test
