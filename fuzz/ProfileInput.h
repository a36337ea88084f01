/*
 * Runs a profile loader over the bytes through an in-memory stream, once for each of a few fixed
 * identities. withProfileFile owns the stream and absorbs three error types; others pass to the
 * caller.
 */
#pragma once
// One fuzz input as an open profile file; only the documented error types may come out.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "files/SlaveProfile.h"

namespace qzx_fuzz {

template <typename Load>
void withProfileFile(const uint8_t* data, size_t size, Load load) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The stream reads from text's buffer, so text is declared first and destroyed last.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(::fmemopen(text.data(), text.size(), "r"), &std::fclose);
    // fmemopen can refuse a buffer, for example an empty one on some platforms; there is then
    // nothing to load.
    if (!file) {
        return;
    }
    try {
        const biss::SlaveProfile profile = load(file.get());
        require(profile.labels.size() <= 0x10000, "label list beyond its bound");
    } catch (const biss::BissProfileException&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

inline void checkProfileByProfileId(const uint8_t* data, size_t size) {
    for (const uint16_t profileId : {0x0000, 0x0004, 0x0005, 0x0106, 0xFFFF}) {
        // Each call opens a new stream, so every id reads from the start.
        withProfileFile(data, size, [profileId](FILE* file) {
            return biss::SlaveProfile::loadFromFileByProfileId(file, profileId);
        });
    }
}

inline void checkProfileByDeviceId(const uint8_t* data, size_t size) {
    struct Slave {
        uint16_t manufacturerId;
        uint64_t deviceId;
    };
    for (const Slave slave : {Slave{0x0123, 0x414243120007}, Slave{0x0042, 0}, Slave{0x0012, 0xFFFFFFFFFFFF}}) {
        withProfileFile(data, size, [slave](FILE* file) {
            return biss::SlaveProfile::loadFromFileByDeviceId(file, slave.manufacturerId, slave.deviceId);
        });
    }
}

}  // namespace qzx_fuzz
