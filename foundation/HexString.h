#pragma once
// Upper-case hexadecimal text of integers for messages and listings, and the value of one
// hexadecimal digit for the readers of such texts.

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace qarn {

template <typename CharT>
inline constexpr CharT HexUpperDigits[17] = {'0', '1', '2', '3', '4', '5', '6', '7', '8',
                                             '9', 'A', 'B', 'C', 'D', 'E', 'F', '\0'};

// Value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// prefix, then max(minDigits, significant digits of value) digits, most
// significant first, zero-filled from alphabet[0]. A null prefix counts as "".
template <typename T, unsigned int Digits = sizeof(T) * 2u>
std::string to_hex_string(T value, unsigned int minDigits = 0,
                          const char* alphabet = HexUpperDigits<char>, const char* prefix = "") {
    static_assert(std::is_integral_v<T>, "to_hex_string needs an integer");
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);

    unsigned int significant = 0;
    for (U rest = bits; rest != 0; rest = static_cast<U>(rest >> 4)) {
        ++significant;
    }
    const unsigned int count = minDigits > significant ? minDigits : significant;

    std::string text = prefix != nullptr ? prefix : "";
    text.reserve(text.size() + count);
    for (unsigned int k = count; k-- > 0;) {
        // Digits past the value's own width are the zero digit; never shift by the width or more.
        const unsigned int shift = 4u * k;
        const unsigned int digit =
            shift < static_cast<unsigned int>(std::numeric_limits<U>::digits)
                ? static_cast<unsigned int>((bits >> shift) & 0xFu)
                : 0u;
        text.push_back(alphabet[digit]);
    }
    return text;
}


}  // namespace qarn
