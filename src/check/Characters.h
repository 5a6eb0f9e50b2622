#ifndef KESPXML_CHECK_CHARACTERS_H
#define KESPXML_CHECK_CHARACTERS_H

#include <cstddef>
#include <cstdint>
#include <string>

// The character rules of the check over UTF-8: byte classes for the ASCII fast paths, the
// decoder the slow paths use for every byte with the high bit set, and the ranges of name
// characters beyond ASCII.
namespace kespxml {
namespace detail {

// Each class names the bytes that end one kind of run. Every stop class holds the bytes with
// the high bit set and the control bytes that are no characters, so a run never passes over a
// byte that needs a closer look.
enum : std::uint16_t {
    kNameStart = 1,      // ASCII letters, '_' and ':'
    kNameChar = 2,       // kNameStart, digits, '-' and '.'
    kSpace = 4,          // space, tab, CR and LF
    kTextStop = 8,       // '<', '&', ']'
    kValueStop = 16,     // '<', '&', '"', '\''
    kCommentStop = 32,   // '-'
    kPiStop = 64,        // '?'
    kCDataStop = 128,    // ']'
    kLiteralStop = 256,  // '%', '&', '"', '\''
    kQuoteStop = 512,    // '"', '\''
    kPubidChar = 1024,   // the characters of a public identifier, quotes aside
    kStops =
        kTextStop | kValueStop | kCommentStop | kPiStop | kCDataStop | kLiteralStop | kQuoteStop
};

struct CharacterClasses {
    std::uint16_t of[256];
};

constexpr void addClass(CharacterClasses& classes, const char* bytes, std::uint16_t bits) {
    for (; *bytes; ++bytes) {
        std::uint16_t& entry = classes.of[static_cast<unsigned char>(*bytes)];
        entry = static_cast<std::uint16_t>(entry | bits);
    }
}

constexpr CharacterClasses makeCharacterClasses() {
    CharacterClasses classes{};
    for (int byte = 0; byte < 256; ++byte) {
        const bool control = byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
        if (control || byte >= 0x80) classes.of[byte] = kStops;
    }
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    addClass(classes, letters, kNameStart | kNameChar | kPubidChar);
    addClass(classes, "0123456789", kNameChar | kPubidChar);
    addClass(classes, "_:", kNameStart | kNameChar);
    addClass(classes, "-.", kNameChar);
    addClass(classes, " \t\r\n", kSpace);
    addClass(classes, "<", kTextStop | kValueStop);
    addClass(classes, "&", kTextStop | kValueStop | kLiteralStop);
    addClass(classes, "]", kTextStop | kCDataStop);
    addClass(classes, "\"'", kValueStop | kLiteralStop | kQuoteStop);
    addClass(classes, "?", kPiStop);
    addClass(classes, "%", kLiteralStop);
    addClass(classes, "-", kCommentStop);
    addClass(classes, " \r\n-'()+,./:=?;!*#@$_%", kPubidChar);
    return classes;
}

constexpr CharacterClasses kClasses = makeCharacterClasses();

inline std::uint16_t classOf(std::uint8_t byte) {
    return kClasses.of[byte];
}

// The first byte at or after at that is in one of the classes of mask, or end. Unrolled by
// four: the runs of text and values are the bulk of a document.
inline const std::uint8_t* skipUntil(const std::uint8_t* at, const std::uint8_t* end,
                                     std::uint16_t mask) {
    while (end - at >= 4) {
        if (kClasses.of[at[0]] & mask) return at;
        if (kClasses.of[at[1]] & mask) return at + 1;
        if (kClasses.of[at[2]] & mask) return at + 2;
        if (kClasses.of[at[3]] & mask) return at + 3;
        at += 4;
    }
    while (at < end && !(kClasses.of[*at] & mask))
        ++at;
    return at;
}

inline const std::uint8_t* skipSpaces(const std::uint8_t* at, const std::uint8_t* end) {
    while (at < end && (kClasses.of[*at] & kSpace))
        ++at;
    return at;
}

// Decodes the UTF-8 sequence at at, whose first byte has the high bit set: the code point, with
// length set to its byte count, or -1 when the bytes are no shortest-form sequence of a scalar
// value (overlong forms, surrogates, values beyond U+10FFFF, a cut-off sequence).
inline long decodeUtf8(const std::uint8_t* at, const std::uint8_t* end, std::size_t& length) {
    const std::uint8_t lead = at[0];
    const std::size_t room = static_cast<std::size_t>(end - at);
    auto continuation = [](std::uint8_t byte) { return (byte & 0xC0) == 0x80; };
    if (lead < 0xC2) return -1;
    if (lead < 0xE0) {
        if (room < 2 || !continuation(at[1])) return -1;
        length = 2;
        return ((lead & 0x1FL) << 6) | (at[1] & 0x3F);
    }
    if (lead < 0xF0) {
        if (room < 3 || !continuation(at[1]) || !continuation(at[2])) return -1;
        if (lead == 0xE0 && at[1] < 0xA0) return -1;
        if (lead == 0xED && at[1] >= 0xA0) return -1;
        length = 3;
        return ((lead & 0x0FL) << 12) | ((at[1] & 0x3FL) << 6) | (at[2] & 0x3F);
    }
    if (lead < 0xF5) {
        if (room < 4 || !continuation(at[1]) || !continuation(at[2]) || !continuation(at[3]))
            return -1;
        if (lead == 0xF0 && at[1] < 0x90) return -1;
        if (lead == 0xF4 && at[1] >= 0x90) return -1;
        length = 4;
        return ((lead & 0x07L) << 18) | ((at[1] & 0x3FL) << 12) | ((at[2] & 0x3FL) << 6) |
               (at[3] & 0x3F);
    }
    return -1;
}

// The end of the run of characters beyond ASCII that starts at at: the first ASCII byte, or the
// first sequence that is no character (the decoder above and the test below tell why). One
// call passes a whole run of text in a script other than Latin, without a call per character.
inline const std::uint8_t* skipBeyondAscii(const std::uint8_t* at, const std::uint8_t* end) {
    auto continuation = [](std::uint8_t byte) { return (byte & 0xC0) == 0x80; };
    while (at < end) {
        const std::uint8_t lead = *at;
        const std::ptrdiff_t room = end - at;
        if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED) {
            if (room < 3 || !continuation(at[1]) || !continuation(at[2])) return at;
            if (lead == 0xEF && at[1] == 0xBF && at[2] >= 0xBE) return at;
            at += 3;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            if (room < 2 || !continuation(at[1])) return at;
            at += 2;
        } else if (lead == 0xE0 || lead == 0xED) {
            if (room < 3 || !continuation(at[1]) || !continuation(at[2])) return at;
            if (lead == 0xE0 ? at[1] < 0xA0 : at[1] >= 0xA0) return at;
            at += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            if (room < 4 || !continuation(at[1]) || !continuation(at[2]) || !continuation(at[3]))
                return at;
            if (lead == 0xF0 ? at[1] < 0x90 : lead == 0xF4 && at[1] >= 0x90) return at;
            at += 4;
        } else {
            return at;
        }
    }
    return at;
}

// Characters beyond ASCII: every scalar value but U+FFFE and U+FFFF.
inline bool isCharBeyondAscii(long code) {
    return code != 0xFFFE && code != 0xFFFF;
}

// NameStartChar beyond ASCII.
inline bool isNameStartBeyondAscii(long c) {
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// NameChar beyond ASCII.
inline bool isNameCharBeyondAscii(long c) {
    return isNameStartBeyondAscii(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x203F && c <= 0x2040);
}

// Appends the UTF-8 form of a scalar value.
inline void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace detail
}  // namespace kespxml

#endif
