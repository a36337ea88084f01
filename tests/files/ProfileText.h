#pragma once
// Profile documents of the tests, handed to the reader as open files.

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "files/SlaveProfile.h"

namespace qzx_test {

// The text as an open read-only file; the text must outlive it.
class MemoryFile {
public:
    explicit MemoryFile(std::string& text)
        : file_(::fmemopen(text.data(), text.size(), "r"), &std::fclose) {
        if (!file_) {
            throw std::runtime_error("fmemopen failed");
        }
    }
    FILE* get() const { return file_.get(); }

private:
    std::unique_ptr<FILE, int (*)(FILE*)> file_;
};

inline std::string profileLayout(const std::string& devices) {
    return "<BiSS-Identifier>\n<Profile>\n" + devices + "</Profile>\n</BiSS-Identifier>\n";
}

inline biss::SlaveProfile byProfileId(std::string text, uint16_t profileId) {
    MemoryFile file(text);
    return biss::SlaveProfile::loadFromFileByProfileId(file.get(), profileId);
}

inline biss::SlaveProfile byDeviceId(std::string text, uint16_t manufacturerId, uint64_t deviceId) {
    MemoryFile file(text);
    return biss::SlaveProfile::loadFromFileByDeviceId(file.get(), manufacturerId, deviceId);
}

}  // namespace qzx_test
