/*
 * Translates between raw register bytes and the field values or channel settings packed in them,
 * driven by the bit ranges in the field table.
 */
#include "sim/kq4u/Kq4Registers.h"

#include <stdexcept>
#include <string>

namespace sim::kq4u {

const Kq4Field& kq4Field(std::string_view label) {
  for (const Kq4Field& f : kq4Fields) {
    if (f.label == label) return f;
  }
  throw std::out_of_range("unknown KQ4 field " + std::string(label));
}

namespace {
// Bits 5..3 give ((1 << 3) - 1) << 3 = 0x38.
constexpr std::uint32_t fieldMask(const Kq4Field& f) {
  return ((1u << (f.firstBit - f.lastBit + 1)) - 1u) << f.lastBit;
}
}  // namespace

std::uint32_t fieldValue(const Kq4Field& f, std::uint8_t registerValue) {
  return ((registerValue & fieldMask(f)) >> f.lastBit) << f.valueShift;
}

// Neighbouring bits are kept, and value bits that do not fit are dropped silently: CHSEL takes 6
// as register bits 3, and 7 gives the same.
std::uint8_t withField(const Kq4Field& f, std::uint8_t registerValue, std::uint32_t value) {
  const std::uint32_t bits = ((value >> f.valueShift) << f.lastBit) & fieldMask(f);
  return static_cast<std::uint8_t>((registerValue & ~fieldMask(f)) | bits);
}

// k is not range-checked and must be 1..8; channel 2 starts at 0xC4.
Kq4Channel channelConfig(const Kq4RegisterImage& image, int k) {
  const int base = reg::channelConfigBase + 4 * (k - 1);
  const std::uint8_t first = image[base];
  const std::uint8_t second = image[base + 1];
  return Kq4Channel{(first & 0x80) != 0,
                    (first & 0x40) != 0,
                    static_cast<std::uint8_t>(first & 0x3F),
                    (second & 0x80) != 0,
                    static_cast<std::uint8_t>(second & 0x7F),
                    static_cast<std::uint16_t>(image[base + 2] | (image[base + 3] << 8))};
}

}  // namespace sim::kq4u
