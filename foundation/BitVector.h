#pragma once
// Growable bit string held in words: BiSS frames, control-frame parts, CRC inputs.
//
// Bit i lies in word i / wordBits at position i % wordBits. Invariants kept by
// every operation: words holds exactly ceil(size / wordBits) words, and the
// bits of the last word at and above size % wordBits are 0. Callers that touch
// `words` or `size` directly must keep them.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

template <typename Word = uint64_t, typename Allocator = std::allocator<Word>>
class BitVectorT {
    static_assert(std::is_unsigned_v<Word>, "BitVector words are unsigned");

public:
    static constexpr uint32_t wordBits = static_cast<uint32_t>(std::numeric_limits<Word>::digits);

    std::vector<Word, Allocator> words;
    uint32_t size = 0;

    BitVectorT() = default;

    // bitCount zero bits.
    explicit BitVectorT(uint32_t bitCount) : words(wordCount(bitCount), Word{0}), size(bitCount) {}

    // The low bitCount bits of value; bits beyond 64 are 0.
    static BitVectorT fromValue(uint64_t value, uint32_t bitCount) {
        BitVectorT v(bitCount);
        v.template _setBits<uint64_t, 64>(0, value, std::min<uint32_t>(bitCount, 64));
        return v;
    }

    static constexpr uint32_t wordCount(uint32_t bits) {
        return bits / wordBits + (bits % wordBits != 0 ? 1u : 0u);
    }

    bool empty() const { return size == 0; }

    bool getBit(uint32_t index) const {
        checkRange(index, 1);
        return ((words.at(index / wordBits) >> (index % wordBits)) & 1u) != 0;
    }

    void setBit(uint32_t index, bool value) {
        checkRange(index, 1);
        Word& w = words.at(index / wordBits);
        const Word bit = static_cast<Word>(Word{1} << (index % wordBits));
        w = static_cast<Word>(value ? (w | bit) : (w & static_cast<Word>(~bit)));
    }

    void resize(uint32_t newSize, bool fill = false) {
        if (newSize == size) {
            return;
        }
        if (newSize > size) {
            const uint32_t oldSize = size;
            words.resize(wordCount(newSize), fill ? allOnes : Word{0});
            size = newSize;
            if (fill) {
                operateRange(oldSize, newSize - oldSize, rangeOperationSetBlockPartial,
                             rangeOperationSetBlockFull);
            } else if (oldSize % wordBits != 0) {
                // The appended words are 0; only the old last word's upper bits need clearing.
                Word& w = words[oldSize / wordBits];
                w = static_cast<Word>(w & static_cast<Word>(lowMask64(oldSize % wordBits)));
            }
        } else {
            words.resize(wordCount(newSize));
            size = newSize;
        }
        maskLastWord();
    }

    // Writes the low count bits of value into bits position .. position + count - 1.
    // The range must lie inside the vector: it never grows, and nothing is written on failure.
    template <typename T, unsigned int W = static_cast<unsigned int>(std::numeric_limits<T>::digits)>
    void _setBits(uint32_t position, T value, uint32_t count) {
        static_assert(std::is_unsigned_v<T> && W <= static_cast<unsigned int>(std::numeric_limits<T>::digits) &&
                          W <= 64,
                      "_setBits takes an unsigned value of at most 64 bits");
        if (count > W) {
            throw std::out_of_range("BitVector: bit count wider than the value");
        }
        if (count == 0) {
            return;
        }
        checkRange(position, count);
        const uint64_t bits = static_cast<uint64_t>(value) & lowMask64(count);
        for (uint32_t done = 0; done < count;) {
            const uint32_t at = position + done;
            const uint32_t shift = at % wordBits;
            const uint32_t n = std::min(wordBits - shift, count - done);
            const Word mask = static_cast<Word>(static_cast<Word>(lowMask64(n)) << shift);
            const Word part = static_cast<Word>(static_cast<Word>((bits >> done) & lowMask64(n)) << shift);
            Word& w = words.at(at / wordBits);
            w = static_cast<Word>((w & static_cast<Word>(~mask)) | part);
            done += n;
        }
    }

    // The W bits from position upward, bit position as bit 0; bits past the end read 0.
    template <typename T = uint16_t, unsigned int W = static_cast<unsigned int>(std::numeric_limits<T>::digits)>
    T get(uint32_t position) const {
        static_assert(std::is_unsigned_v<T> && W <= static_cast<unsigned int>(std::numeric_limits<T>::digits) &&
                          W <= 64,
                      "get yields an unsigned value of at most 64 bits");
        if (position >= size) {
            return T{0};
        }
        const uint32_t count = std::min<uint32_t>(W, size - position);
        uint64_t result = 0;
        for (uint32_t done = 0; done < count;) {
            const uint32_t at = position + done;
            const uint32_t shift = at % wordBits;
            const uint32_t n = std::min(wordBits - shift, count - done);
            const uint64_t part = static_cast<uint64_t>(words.at(at / wordBits) >> shift) & lowMask64(n);
            result |= part << done;
            done += n;
        }
        return static_cast<T>(result);
    }

    // Grows by count bits holding the low count bits of value.
    template <typename T>
    void appendBits(T value, uint32_t count) {
        const uint32_t oldSize = size;
        if (count > static_cast<uint32_t>(std::numeric_limits<uint32_t>::max() - oldSize)) {
            throw std::length_error("BitVector: size beyond 32 bits");
        }
        if (count > static_cast<uint32_t>(std::numeric_limits<T>::digits)) {
            throw std::out_of_range("BitVector: bit count wider than the value");
        }
        resize(oldSize + count);
        _setBits<T>(oldSize, value, count);
    }

    BitVectorT& operator^=(const BitVectorT& other) {
        if (other.size > size) {
            resize(other.size);
        }
        const size_t n = std::min(other.words.size(), words.size());
        for (size_t i = 0; i < n; ++i) {
            words[i] = static_cast<Word>(words[i] ^ other.words[i]);
        }
        return *this;
    }

    // Grows by count; bit i moves to i + count, the new low bits are 0.
    BitVectorT& operator<<=(uint32_t count) {
        if (count == 0) {
            return *this;
        }
        if (count > static_cast<uint32_t>(std::numeric_limits<uint32_t>::max() - size)) {
            throw std::length_error("BitVector: size beyond 32 bits");
        }
        resize(size + count);
        const size_t wordShift = count / wordBits;
        const uint32_t bitShift = count % wordBits;
        for (size_t k = words.size(); k-- > wordShift;) {
            const size_t source = k - wordShift;
            Word w = static_cast<Word>(words[source] << bitShift);
            if (bitShift != 0 && source > 0) {
                w = static_cast<Word>(w | (words[source - 1] >> (wordBits - bitShift)));
            }
            words[k] = w;
        }
        std::fill(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(wordShift, words.size())),
                  Word{0});
        maskLastWord();
        return *this;
    }

    // Drops the count lowest bits and shrinks; count at or past the size clears every bit instead.
    BitVectorT& operator>>=(uint32_t count) {
        if (count == 0) {
            return *this;
        }
        if (count >= size) {
            std::fill(words.begin(), words.end(), Word{0});
            return *this;
        }
        const size_t wordShift = count / wordBits;
        const uint32_t bitShift = count % wordBits;
        const size_t n = words.size();
        for (size_t k = 0; k < n; ++k) {
            const size_t source = k + wordShift;
            Word w = source < n ? static_cast<Word>(words[source] >> bitShift) : Word{0};
            if (bitShift != 0 && source + 1 < n) {
                w = static_cast<Word>(w | (words[source + 1] << (wordBits - bitShift)));
            }
            words[k] = w;
        }
        resize(size - count);
        return *this;
    }

    // Applies full(word) to the words wholly inside bits position .. position + count - 1
    // and partial(word, firstBit, lastBit) to the words it covers in part.
    template <typename Partial, typename Full>
    void operateRange(uint32_t position, uint32_t count, Partial partial, Full full) {
        if (count == 0) {
            return;
        }
        checkRange(position, count);
        const uint32_t last = position + count - 1;
        const size_t a = position / wordBits;
        const size_t b = last / wordBits;
        const uint32_t f = position % wordBits;
        const uint32_t l = last % wordBits;
        if (a == b) {
            words[a] = static_cast<Word>(partial(words[a], f, l));
            return;
        }
        size_t fullFirst = a;
        size_t fullLast = b;
        if (f != 0) {
            words[a] = static_cast<Word>(partial(words[a], f, wordBits - 1));
            fullFirst = a + 1;
        }
        if (l != wordBits - 1) {
            words[b] = static_cast<Word>(partial(words[b], 0, l));
            fullLast = b - 1;
        }
        for (size_t k = fullFirst; k <= fullLast && k <= b; ++k) {
            words[k] = static_cast<Word>(full(words[k]));
        }
    }

    static constexpr Word rangeOperationSetBlockFull(Word) { return allOnes; }
    static constexpr Word rangeOperationResetBlockFull(Word) { return Word{0}; }
    static constexpr Word rangeOperationSetBlockPartial(Word w, uint32_t first, uint32_t last) {
        return static_cast<Word>(w | blockMask(first, last));
    }
    static constexpr Word rangeOperationResetBlockPartial(Word w, uint32_t first, uint32_t last) {
        return static_cast<Word>(w & static_cast<Word>(~blockMask(first, last)));
    }

    friend bool operator==(const BitVectorT& a, const BitVectorT& b) {
        return a.size == b.size && a.words == b.words;
    }
    friend bool operator!=(const BitVectorT& a, const BitVectorT& b) { return !(a == b); }

private:
    static constexpr Word allOnes = static_cast<Word>(~Word{0});

    static constexpr uint64_t lowMask64(uint32_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

    // Bits first..last of a word, both included.
    static constexpr Word blockMask(uint32_t first, uint32_t last) {
        return static_cast<Word>(static_cast<Word>(allOnes >> (wordBits - 1 - last)) &
                                 static_cast<Word>(allOnes << first));
    }

    void checkRange(uint32_t position, uint32_t count) const {
        if (static_cast<uint64_t>(position) + count > size || wordCount(size) > words.size()) {
            throw std::out_of_range("BitVector: bit range outside the vector");
        }
    }

    void maskLastWord() {
        const uint32_t used = size % wordBits;
        if (used != 0 && !words.empty()) {
            words.back() = static_cast<Word>(words.back() & static_cast<Word>(lowMask64(used)));
        }
    }
};

// The one instance the library uses: 64-bit words.
using BitVector = BitVectorT<uint64_t>;
