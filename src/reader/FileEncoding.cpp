#include "reader/FileEncoding.h"

#include <cstdint>
#include <cstring>

namespace {

using kespxml::detail::Signature;
using kespxml::detail::Utf8Converter;
using kespxml::detail::WideForm;

// The first bytes that announce a wide form, the marks before the bare "<" and "<?": a UTF-32
// LE mark begins as a UTF-16 LE one does, and wins.
struct Announcement {
    unsigned char bytes[kespxml::detail::kSignatureBytes];
    std::size_t length;
    Signature signature;
};
constexpr Announcement kAnnouncements[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, {WideForm::kUtf32Be, 4}},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, {WideForm::kUtf32Le, 4}},
    {{0xFE, 0xFF}, 2, {WideForm::kUtf16Be, 2}},
    {{0xFF, 0xFE}, 2, {WideForm::kUtf16Le, 2}},
    {{0x00, 0x00, 0x00, 0x3C}, 4, {WideForm::kUtf32Be, 0}},
    {{0x3C, 0x00, 0x00, 0x00}, 4, {WideForm::kUtf32Le, 0}},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, {WideForm::kUtf16Be, 0}},
    {{0x3C, 0x00, 0x3F, 0x00}, 4, {WideForm::kUtf16Le, 0}},
};

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kCarriageReturn = 0x0D;
constexpr std::uint32_t kLineFeed = 0x0A;
constexpr std::uint32_t kControlZ = 0x1A;
constexpr std::size_t kBlock = 8;

// A character decoded from the units at a position: its code point and the bytes it took, or
// no bytes when the next piece may complete it.
struct Character {
    std::uint32_t point;
    std::size_t bytes;
};

template <bool kBigEndian>
struct Utf16 {
    static constexpr std::size_t kBytes = 2;
    static constexpr std::size_t kLow = kBigEndian ? 1 : 0;  // the byte of a unit's low bits
    static std::uint32_t unitAt(const unsigned char* at) {
        return kBigEndian ? std::uint32_t{at[0]} << 8 | at[1] : std::uint32_t{at[1]} << 8 | at[0];
    }
    // A first surrogate takes its partner along; one without a partner, and a second
    // surrogate alone, are one replacement each, and the unit after it is read on its own.
    static Character next(const unsigned char* at, const unsigned char* end, bool last) {
        const std::uint32_t unit = unitAt(at);
        if (unit < 0xD800 || unit > 0xDFFF) return {unit, kBytes};
        if (unit >= 0xDC00) return {kReplacement, kBytes};
        if (end - at < 2 * static_cast<std::ptrdiff_t>(kBytes))
            return last ? Character{kReplacement, kBytes} : Character{0, 0};
        const std::uint32_t partner = unitAt(at + kBytes);
        if (partner < 0xDC00 || partner > 0xDFFF) return {kReplacement, kBytes};
        return {0x10000 + ((unit - 0xD800) << 10) + (partner - 0xDC00), 2 * kBytes};
    }
};

template <bool kBigEndian>
struct Utf32 {
    static constexpr std::size_t kBytes = 4;
    static constexpr std::size_t kLow = kBigEndian ? 3 : 0;
    static std::uint32_t unitAt(const unsigned char* at) {
        return kBigEndian ? std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 |
                                std::uint32_t{at[2]} << 8 | at[3]
                          : std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 |
                                std::uint32_t{at[1]} << 8 | at[0];
    }
    static Character next(const unsigned char* at, const unsigned char*, bool) {
        const std::uint32_t unit = unitAt(at);
        const bool valid = unit <= 0x10FFFF && (unit < 0xD800 || unit > 0xDFFF);
        return {valid ? unit : kReplacement, kBytes};
    }
};

// Writes point, a Unicode scalar value, as UTF-8 at out; returns the bytes written.
std::size_t putUtf8(std::uint32_t point, char* out) {
    unsigned char* at = reinterpret_cast<unsigned char*>(out);
    if (point < 0x80) {
        at[0] = static_cast<unsigned char>(point);
        return 1;
    }
    if (point < 0x800) {
        at[0] = static_cast<unsigned char>(0xC0 | point >> 6);
        at[1] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        at[0] = static_cast<unsigned char>(0xE0 | point >> 12);
        at[1] = static_cast<unsigned char>(0x80 | (point >> 6 & 0x3F));
        at[2] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        return 3;
    }
    at[0] = static_cast<unsigned char>(0xF0 | point >> 18);
    at[1] = static_cast<unsigned char>(0x80 | (point >> 12 & 0x3F));
    at[2] = static_cast<unsigned char>(0x80 | (point >> 6 & 0x3F));
    at[3] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    return 4;
}

// Whether the eight bytes at at are units of ASCII alone (in text mode neither CR nor Ctrl-Z):
// then each unit is its low byte. Tested as one word against a mask of the bits that must be
// clear, laid out in memory as the units are, so the host's byte order does not matter.
template <typename Units>
bool asciiBlock(const unsigned char* at, bool textMode) {
    unsigned char pattern[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i)
        pattern[i] = i % Units::kBytes == Units::kLow ? 0x80 : 0xFF;
    std::uint64_t mask;
    std::uint64_t word;
    std::memcpy(&mask, pattern, kBlock);
    std::memcpy(&word, at, kBlock);
    if ((word & mask) != 0) return false;
    if (textMode) {
        for (std::size_t i = Units::kLow; i < kBlock; i += Units::kBytes)
            if (at[i] == kCarriageReturn || at[i] == kControlZ) return false;
    }
    return true;
}

// The loop of Utf8Converter::convert for one form. It stops before a character that the next
// piece may complete, or, in text mode, at a CR whose follower is still to come.
template <typename Units>
Utf8Converter::Step convertUnits(const unsigned char* in, std::size_t length, bool last,
                                 bool textMode, char* out) {
    const unsigned char* at = in;
    const unsigned char* const end = in + length;
    char* put = out;
    auto step = [&](bool ended) {
        return Utf8Converter::Step{static_cast<std::size_t>(at - in),
                                   static_cast<std::size_t>(put - out), ended};
    };
    while (static_cast<std::size_t>(end - at) >= Units::kBytes) {
        // Runs of ASCII, most of what documents hold, skip the decoding a block at a time: on
        // such text that makes the conversion several times faster (the benchmark's "Reading
        // UTF-16 files" rows).
        if (static_cast<std::size_t>(end - at) >= kBlock && asciiBlock<Units>(at, textMode)) {
            for (std::size_t i = Units::kLow; i < kBlock; i += Units::kBytes)
                *put++ = static_cast<char>(at[i]);
            at += kBlock;
            continue;
        }
        const Character character = Units::next(at, end, last);
        if (character.bytes == 0) return step(false);
        if (textMode && character.point == kControlZ) return step(true);
        if (textMode && character.point == kCarriageReturn) {
            const bool followed = static_cast<std::size_t>(end - at) >= 2 * Units::kBytes;
            if (!followed && !last) return step(false);
            if (followed && Units::unitAt(at + Units::kBytes) == kLineFeed) {
                at += Units::kBytes;
                continue;
            }
        }
        put += putUtf8(character.point, put);
        at += character.bytes;
    }
    if (last && at < end) {
        put += putUtf8(kReplacement, put);
        at = end;
    }
    return step(false);
}

}  // namespace

namespace kespxml {
namespace detail {

Signature signatureOf(const unsigned char* first, std::size_t length) {
    for (const Announcement& announcement : kAnnouncements) {
        if (length >= announcement.length &&
            std::memcmp(first, announcement.bytes, announcement.length) == 0)
            return announcement.signature;
    }
    return {WideForm::kNone, 0};
}

Utf8Converter::Utf8Converter(WideForm wideForm, bool translatesText)
    : form(wideForm), textMode(translatesText) {}

// A unit gives at most three bytes in UTF-16 (a surrogate pair four for its two) and four in
// UTF-32; a cut unit at the end gives a replacement of three. Saturates where the sum would
// not fit, so that the allocation asked for fails.
std::size_t Utf8Converter::mostBytesFor(std::size_t length) const {
    const bool utf16 = form == WideForm::kUtf16Le || form == WideForm::kUtf16Be;
    const std::size_t units = length / (utf16 ? 2 : 4);
    const std::size_t perUnit = utf16 ? 3 : 4;
    if (units > (SIZE_MAX - 3) / perUnit) return SIZE_MAX;
    return units * perUnit + 3;
}

Utf8Converter::Step Utf8Converter::convert(const unsigned char* in, std::size_t length, bool last,
                                           char* out) const {
    switch (form) {
        case WideForm::kUtf16Le:
            return convertUnits<Utf16<false>>(in, length, last, textMode, out);
        case WideForm::kUtf16Be:
            return convertUnits<Utf16<true>>(in, length, last, textMode, out);
        case WideForm::kUtf32Le:
            return convertUnits<Utf32<false>>(in, length, last, textMode, out);
        case WideForm::kUtf32Be:
            return convertUnits<Utf32<true>>(in, length, last, textMode, out);
        case WideForm::kNone:
            break;
    }
    return {0, 0, false};
}

}  // namespace detail
}  // namespace kespxml
