#pragma once
// Building and splitting the Intel HEX texts of the tests.

#include <cstdint>
#include <string>
#include <vector>

namespace qzx_test {

// A data record with the given bytes, its checksum computed here (adjust moves it).
inline std::string hexRecord(uint32_t address, const std::vector<uint8_t>& bytes, int type = 0, int adjust = 0) {
    static const char* digits = "0123456789ABCDEF";
    std::string line = ":";
    auto put = [&](uint8_t b) {
        line.push_back(digits[b >> 4]);
        line.push_back(digits[b & 15]);
    };
    uint8_t sum = static_cast<uint8_t>(bytes.size() + (address >> 8) + address + type);
    put(static_cast<uint8_t>(bytes.size()));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    put(static_cast<uint8_t>(type));
    for (const uint8_t b : bytes) {
        put(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    put(static_cast<uint8_t>(0u - sum + adjust));
    return line;
}

// Lines joined with CR LF after each.
inline std::string hexText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Splits at CR LF; a text that does not end in CR LF gives a last element holding the rest.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

inline std::vector<uint8_t> byteRange(uint32_t first, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

}  // namespace qzx_test
