/*
 * Turns raw bytes into decoded attribute values, markup-safe text and printable text, in one
 * left-to-right pass each. The decoding and UTF-8 helpers share one convention: they return the
 * number of bytes consumed, or 0 for input they refuse. On 0 nothing has been appended, so the
 * caller deals with the byte itself and moves on by one. Input given as a char pointer must end in
 * a NUL, which is what stops the lookahead.
 */
#include "text/Bytes.h"

#include <cstdint>
#include <cstring>

namespace kespxml::tool {

namespace {

bool allowedInXml(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Does not check code: the caller has passed it through allowedInXml, so four bytes are enough.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    char bytes[4];
    std::size_t count;
    if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        count = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        count = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        count = 4;
    }
    // Each later byte carries six bits, highest first: U+20AC has count 3, so the shifts are 6 and
    // 0 and the result is E2 82 AC.
    for (std::size_t i = 1; i < count; ++i)
        bytes[i] = static_cast<char>(0x80 | ((code >> (6 * (count - 1 - i))) & 0x3F));
    out.append(bytes, count);
}

// The character reference at at ("&#65;" or "&#x41;"), appended to out; the bytes it takes,
// or 0 when it is no reference to a character that XML allows.
std::size_t decodeCharacterReference(const char* at, std::string& out) {
    // Only a lowercase x marks hex; "&#X41;" stops at the X with no digit read and is refused.
    const bool hex = at[2] == 'x';
    const char* digit = at + (hex ? 3 : 2);
    std::uint32_t code = 0;
    const char* p = digit;
    for (;; ++p) {
        unsigned value;
        if (*p >= '0' && *p <= '9')
            value = static_cast<unsigned>(*p - '0');
        else if (hex && *p >= 'a' && *p <= 'f')
            value = static_cast<unsigned>(*p - 'a' + 10);
        else if (hex && *p >= 'A' && *p <= 'F')
            value = static_cast<unsigned>(*p - 'A' + 10);
        else
            break;
        code = code * (hex ? 16 : 10) + value;
        // Testing after each digit keeps code small enough that the next multiplication cannot
        // overflow 32 bits, however many digits follow.
        if (code > 0x10FFFF) return 0;
    }
    if (p == digit || *p != ';' || !allowedInXml(code)) return 0;
    appendUtf8(out, code);
    return static_cast<std::size_t>(p + 1 - at);
}

// The reference at at, appended to out; the bytes it takes, or 0 when it is none of the five
// predefined entities and no character reference.
std::size_t decodeReference(const char* at, std::string& out) {
    if (at[1] == '#') return decodeCharacterReference(at, out);
    static const struct {
        const char* name;
        char character;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : kEntities) {
        std::size_t length = std::strlen(entity.name);
        // The names include the semicolon, so "&ampx" does not match, and strncmp stops at the NUL
        // if the text ends early.
        if (std::strncmp(at, entity.name, length) == 0) {
            out += entity.character;
            return length;
        }
    }
    return 0;
}

// The length of the UTF-8 sequence at at when it is well formed and encodes no C1 control
// (U+0080 to U+009F), or 0.
std::size_t utf8Length(const unsigned char* at) {
    // A NUL is no continuation byte, so checking in order with short-circuiting never reads past
    // the end of the text.
    const auto continues = [at](std::size_t i) { return (at[i] & 0xC0) == 0x80; };
    const unsigned char lead = at[0];
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) && (lead != 0xC2 || at[1] >= 0xA0) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continues(1) || !continues(2)) return 0;
        if (lead == 0xE0 && at[1] < 0xA0) return 0;   // overlong
        if (lead == 0xED && at[1] >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continues(1) || !continues(2) || !continues(3)) return 0;
        if (lead == 0xF0 && at[1] < 0x90) return 0;   // overlong
        if (lead == 0xF4 && at[1] >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

void appendEscapedByte(std::string& out, unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

}  // namespace

void decodeAttributeValue(const char* raw, std::string& decoded) {
    decoded.clear();
    // Decoded characters are not scanned again: "&amp;lt;" gives "&lt;", and "&#10;" gives a real
    // line feed, since only blanks written literally become spaces.
    for (const char* p = raw; *p;) {
        if (*p == '&') {
            if (std::size_t length = decodeReference(p, decoded)) {
                p += length;
                continue;
            }
        }
        // Skips the CR so that the pair yields one space, not two.
        if (*p == '\r' && p[1] == '\n') ++p;
        decoded += isXmlBlank(*p) ? ' ' : *p;
        ++p;
    }
}

std::string escapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Every '&' is escaped, even one that begins a reference: "&lt;" becomes "&amp;lt;".
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string shown(const char* text, std::size_t limit) {
    std::string out;
    bool blank = false;
    for (const char* p = text; *p;) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (isXmlBlank(*p)) {
            // The space is only noted here and written before the next visible character, so
            // leading and trailing blanks never appear.
            blank = !out.empty();
            ++p;
            continue;
        }
        // Tested only when a non-blank byte remains, so trailing blanks cause no "...". Escapes
        // and sequences are written whole, so out can pass limit: with limit 3, "ab" and a byte 01
        // give the six characters ab\x01.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        if (blank) out += ' ';
        blank = false;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *p++;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += *p++;
        } else if (std::size_t length =
                       byte >= 0x80 ? utf8Length(reinterpret_cast<const unsigned char*>(p)) : 0) {
            out.append(p, length);
            p += length;
        } else {
            // Takes one byte only, so the next is tried afresh as a lead byte: C2 85 comes out as
            // \xC2\x85.
            appendEscapedByte(out, byte);
            ++p;
        }
    }
    return out;
}

}  // namespace kespxml::tool
