#pragma once
// The chip's register frames (write 0x02, read 0x03, status 0x05) over any host that
// can clock one SPI frame: `Host::frame(bytes)` returns the byte the chip gave back for
// every byte sent.

#include <cstdint>
#include <vector>

namespace kq3test {

template <typename Host>
class Kq3RegisterFrames {
public:
    void write(uint8_t address, std::vector<uint8_t> values) {
        values.insert(values.begin(), {0x02, address});
        host().frame(values);
    }
    uint8_t read(uint8_t address) { return host().frame({0x03, address, 0x00}).at(2); }
    std::vector<uint8_t> read(uint8_t address, unsigned int n) {
        std::vector<uint8_t> f{0x03, address};
        f.resize(2 + n, 0x00);
        const std::vector<uint8_t> r = host().frame(f);
        return {r.begin() + 2, r.end()};
    }
    uint8_t status() { return host().frame({0x05, 0x00}).at(1); }

protected:
    Kq3RegisterFrames() = default;

private:
    Host& host() { return static_cast<Host&>(*this); }
};

}  // namespace kq3test
