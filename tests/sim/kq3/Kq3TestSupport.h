#pragma once
// Drives the KQ3 chip model's SPI port the way the adapter clocks it: 6 MHz, one byte in
// 8 clocks, the chip select released between frames.

#include <cstdint>
#include <memory>
#include <vector>

#include "Kq3RegisterFrames.h"
#include "sim/biss/SlaveChain.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Chip.h"

namespace kq3test {

using sim::kq3::Nanoseconds;

constexpr Nanoseconds byteTime = 1333;  // 8 clocks at 6 MHz
constexpr Nanoseconds frameGap = 500;   // chip select high between frames

// The settings of one slave's channel as the chip needs them for the line model's default
// slave (24-bit position, nE, nW, CRC-6 0x43 sent inverted).
constexpr uint8_t channelSdlen26 = 0x40 | 25;  // ENSENS, SDLEN 25
constexpr uint8_t channelCrc6Inverted = 0x80 | (0x43 >> 1);
constexpr uint8_t clock2MHz = 0x04;             // FREQS raw 4

class SpiHost : public Kq3RegisterFrames<SpiHost> {
public:
    explicit SpiHost(sim::kq3::Kq3Chip& chip) : chip(chip) {}

    std::vector<uint8_t> frame(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> reply;
        chip.select(t);
        for (const uint8_t b : bytes) {
            reply.push_back(chip.beginByte(t));
            t += byteTime;
            chip.endByte(b, t);
        }
        chip.deselect(t);
        t += frameGap;
        return reply;
    }
    void wait(Nanoseconds d) {
        t += d;
        chip.advanceTo(t);
    }
    // Polls a register until (value & mask) == expected; returns the polls needed, or -1.
    int pollUntil(uint8_t address, uint8_t mask, uint8_t expected, int limit = 100000) {
        for (int i = 1; i <= limit; ++i) {
            if ((read(address) & mask) == expected) {
                return i;
            }
        }
        return -1;
    }

    sim::kq3::Kq3Chip& chip;
    Nanoseconds t = 1000;
};

struct ChipWithChain {
    explicit ChipWithChain(unsigned slaves = 1) : chain(std::make_shared<biss_sim::SlaveChain>(slaves)), host(chip) {
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
    }
    std::shared_ptr<biss_sim::SlaveChain> chain;
    sim::kq3::Kq3Chip chip;
    SpiHost host;
};

}  // namespace kq3test
