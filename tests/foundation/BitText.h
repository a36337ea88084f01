#pragma once
// Literal bit sequences written as text, for tests that compare frames bit by bit.

#include <string>
#include <vector>

namespace bitscript {

// "1 010 0000101" -> {1,0,1,0,0,0,0,0,1,0,1}; blanks only group the bits.
inline std::vector<int> bits(const std::string& text) {
    std::vector<int> out;
    for (const char c : text) {
        if (c == '0' || c == '1') {
            out.push_back(c - '0');
        }
    }
    return out;
}

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<int> zeros(size_t n) { return std::vector<int>(n, 0); }

}  // namespace bitscript
