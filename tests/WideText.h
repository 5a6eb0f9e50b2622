#ifndef KESPXML_TESTS_WIDETEXT_H
#define KESPXML_TESTS_WIDETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Texts in UTF-16 and UTF-32, made from UTF-8 by the tests themselves, for the files that
// the reader converts.
namespace kespxml_test {

struct WideForm {
    const char* name;  // as a declaration names it
    std::size_t unitBytes;
    bool bigEndian;
};

constexpr WideForm kUtf16Le{"UTF-16LE", 2, false};
constexpr WideForm kUtf16Be{"UTF-16BE", 2, true};
constexpr WideForm kUtf32Le{"UTF-32LE", 4, false};
constexpr WideForm kUtf32Be{"UTF-32BE", 4, true};
constexpr WideForm kWideForms[] = {kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be};

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence that lead begins; 0 for a byte that begins none.
inline std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >> 5 == 6) return 2;
    if (lead >> 4 == 14) return 3;
    if (lead >> 3 == 30) return 4;
    return 0;
}

// The code points of a UTF-8 text; false when the text is not UTF-8 (a sequence that is
// cut, overlong, a surrogate or beyond U+10FFFF).
inline bool decodeUtf8(const std::string& text, std::u32string& points) {
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    points.clear();
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || at + length > text.size()) return false;
        char32_t point = length == 1 ? char32_t{lead} : char32_t{lead} & (0x7Fu >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if (next >> 6 != 2) return false;
            point = point << 6 | (next & 0x3F);
        }
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        points += point;
        at += length;
    }
    return true;
}

// A code unit of form, the low unitBytes bytes of unit, in the form's byte order.
inline void appendUnit(std::string& out, const WideForm& form, std::uint32_t unit) {
    for (std::size_t i = 0; i < form.unitBytes; ++i) {
        const std::size_t shift = 8 * (form.bigEndian ? form.unitBytes - 1 - i : i);
        out += static_cast<char>(unit >> shift & 0xFF);
    }
}

// The code points in form, after the form's byte-order mark where mark is set; in UTF-16 a
// point beyond U+FFFF takes a surrogate pair.
inline std::string encoded(const std::u32string& points, const WideForm& form, bool mark) {
    std::string out;
    if (mark) appendUnit(out, form, 0xFEFF);
    for (char32_t point : points) {
        if (form.unitBytes == 2 && point > 0xFFFF) {
            appendUnit(out, form, 0xD800 + ((point - 0x10000) >> 10));
            appendUnit(out, form, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            appendUnit(out, form, point);
        }
    }
    return out;
}

// A UTF-8 text in form; the text must be UTF-8.
inline std::string encoded(const std::string& utf8, const WideForm& form, bool mark) {
    std::u32string points;
    decodeUtf8(utf8, points);
    return encoded(points, form, mark);
}

}  // namespace kespxml_test

#endif
