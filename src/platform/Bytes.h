#ifndef KESPXML_PLATFORM_BYTES_H
#define KESPXML_PLATFORM_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The one test of the processor's vector unit: SSE2, which every x86-64 processor has.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KESPXML_SSE2 1
#else
#define KESPXML_SSE2 0
#endif

// The byte tricks that the reader and the writer share: loads and stores of words that may
// overlap, a block of sixteen bytes compared at once, and the index of a mask's lowest bit.
// Each works on every processor; the vector unit only makes the block faster.
namespace kespxml {
namespace platform {

inline std::uint64_t load8(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
inline std::uint32_t load4(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}
inline void store8(char* at, std::uint64_t word) {
    std::memcpy(at, &word, 8);
}
inline void store4(char* at, std::uint32_t word) {
    std::memcpy(at, &word, 4);
}

// The index of the lowest set bit of mask, which is not 0.
inline unsigned lowestBit(unsigned mask) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned>(__builtin_ctz(mask));
#else
    unsigned index = 0;
    for (; !(mask & 1u); mask >>= 1)
        ++index;
    return index;
#endif
}

// Sixteen bytes compared at once: marks(byte) has bit i set when byte i is byte. Loaded from
// sixteen bytes of a string, or made of two words of a shorter one.
class Bytes16 {
public:
    static constexpr std::size_t kSize = 16;

    static Bytes16 load(const char* bytes) {
        Bytes16 block;
#if KESPXML_SSE2
        block.bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
#else
        std::memcpy(block.words, bytes, kSize);
#endif
        return block;
    }
    static Bytes16 ofWords(std::uint64_t low, std::uint64_t high) {
        Bytes16 block;
#if KESPXML_SSE2
        block.bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
#else
        block.words[0] = low;
        block.words[1] = high;
#endif
        return block;
    }

    void store(char* at) const {
#if KESPXML_SSE2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
#else
        std::memcpy(at, words, kSize);
#endif
    }
    unsigned marks(char byte) const {
#if KESPXML_SSE2
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
#else
        return wordMarks(words[0], byte) | wordMarks(words[1], byte) << 8;
#endif
    }
    // Bit i set when byte i is one or other.
    unsigned marks(char one, char other) const {
#if KESPXML_SSE2
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(one)),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8(other)))));
#else
        return marks(one) | marks(other);
#endif
    }

    // Bit i set when byte i is from 0x01 to 0x20, what the reader takes for a blank.
    unsigned blanks() const {
#if KESPXML_SSE2
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i upToSpace = _mm_cmpeq_epi8(_mm_max_epu8(bytes, space), space);
        const __m128i zero = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(zero, upToSpace)));
#else
        char copy[kSize];
        store(copy);
        unsigned found = 0;
        for (unsigned i = 0; i < kSize; ++i)
            if (static_cast<unsigned char>(copy[i]) - 1u < 0x20u) found |= 1u << i;
        return found;
#endif
    }

private:
#if KESPXML_SSE2
    __m128i bytes;
#else
    using Word = std::uint64_t;
    // Eight bytes at a time in a plain word: the high bit of each byte equal to byte, where
    // only marks above a true one can be false, gathered into one bit per byte.
    static unsigned wordMarks(Word word, char byte) {
        constexpr Word kLowBits = 0x0101010101010101u;
        constexpr Word kHighBits = 0x8080808080808080u;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        const Word equal = word ^ (kLowBits * static_cast<unsigned char>(byte));
        const Word found = (equal - kLowBits) & ~equal & kHighBits;
        return static_cast<unsigned>(((found >> 7) * 0x0102040810204080u) >> 56);
    }
    Word words[2];
#endif
};

}  // namespace platform
}  // namespace kespxml

#endif
