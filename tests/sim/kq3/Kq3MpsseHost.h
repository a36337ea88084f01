#pragma once
// A bare MPSSE host for the KQ3U: the D2XX calls and command bytes the adapter needs for
// the chip's SPI frames (chip select on pin 3, active low; pin 4 high; mode 0; 6 MHz).

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Kq3RegisterFrames.h"

namespace kq3test {

// The D2XX entry points used, by address, so the same host serves a linked emulator and one
// opened at run time.
struct D2xx {
    uint32_t (*openEx)(void*, uint32_t, void**);
    uint32_t (*close)(void*);
    uint32_t (*write)(void*, void*, uint32_t, uint32_t*);
    uint32_t (*read)(void*, void*, uint32_t, uint32_t*);
    uint32_t (*queueStatus)(void*, uint32_t*);
    uint32_t (*setBitMode)(void*, unsigned char, unsigned char);
};

class MpsseHost : public Kq3RegisterFrames<MpsseHost> {
public:
    static constexpr uint32_t openByDescription = 2;
    static constexpr unsigned char mpsseMode = 0x02;

    explicit MpsseHost(const D2xx& d2xx) : d(d2xx) {
        char description[] = "KQ3U A";
        check(d.openEx(description, openByDescription, &handle));
        check(d.setBitMode(handle, 0x00, mpsseMode));
        send({0x86, 0x00, 0x00, 0x85, 0x80, 0x18, 0x1B});  // 6 MHz, loopback off, CS high
    }
    ~MpsseHost() {
        if (handle != nullptr) {
            d.close(handle);
        }
    }
    MpsseHost(const MpsseHost&) = delete;
    MpsseHost& operator=(const MpsseHost&) = delete;

    void send(std::vector<uint8_t> bytes) {
        uint32_t written = 0;
        check(d.write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
    }
    std::vector<uint8_t> receive(uint32_t n) {
        uint32_t waiting = 0;
        for (int i = 0; i < 100 && waiting < n; ++i) {
            check(d.queueStatus(handle, &waiting));
        }
        std::vector<uint8_t> bytes(n);
        uint32_t got = 0;
        check(d.read(handle, bytes.data(), n, &got));
        bytes.resize(got);
        return bytes;
    }
    // One SPI frame in mode 0 (opcode 0x35), its reply.
    std::vector<uint8_t> frame(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> stream{0x80, 0x10, 0x1B, 0x35, static_cast<uint8_t>(bytes.size() - 1),
                                    static_cast<uint8_t>((bytes.size() - 1) >> 8)};
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        stream.insert(stream.end(), {0x87, 0x80, 0x18, 0x1B});
        send(stream);
        return receive(static_cast<uint32_t>(bytes.size()));
    }

private:
    static void check(uint32_t status) {
        if (status != 0) {
            throw std::runtime_error("D2XX call failed");
        }
    }

    D2xx d;
    void* handle = nullptr;
};

}  // namespace kq3test
