#include <cstdint>
#include <cstring>
#include <string>

#include "paths/PathProgram.h"

namespace kespxml::detail {

namespace {

bool allowedInXml(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    const std::size_t tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(kLead[tail] | (code >> (6 * tail)));
    for (std::size_t i = tail; i-- > 0;)
        out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
}

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character reference at at ("&#65;" or "&#x41;"), appended to out; the bytes it takes,
// or 0 when it is no reference to a character that XML allows. The value is checked against
// U+10FFFF at every digit, so it cannot overflow.
std::size_t decodeCharacterReference(const char* at, std::string& out) {
    const bool hex = at[2] == 'x';
    const char* digits = at + (hex ? 3 : 2);
    const char* p = digits;
    std::uint32_t code = 0;
    for (int digit; (digit = digitValue(*p, hex)) >= 0; ++p) {
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (code > 0x10FFFF) return 0;
    }
    if (p == digits || *p != ';' || !allowedInXml(code)) return 0;
    appendUtf8(out, code);
    return static_cast<std::size_t>(p + 1 - at);
}

// The reference at at, appended to out; the bytes it takes, or 0 when it is none of the five
// predefined entities and no character reference.
std::size_t decodeReference(const char* at, std::string& out) {
    if (at[1] == '#') return decodeCharacterReference(at, out);
    static const struct {
        const char* name;
        std::size_t length;
        char character;
    } kEntities[] = {{"&amp;", 5, '&'},
                     {"&lt;", 4, '<'},
                     {"&gt;", 4, '>'},
                     {"&quot;", 6, '"'},
                     {"&apos;", 6, '\''}};
    for (const auto& entity : kEntities) {
        if (std::strncmp(at, entity.name, entity.length) == 0) {
            out += entity.character;
            return entity.length;
        }
    }
    return 0;
}

}  // namespace

void decodeAttributeValue(const char* raw, std::string& decoded) {
    decoded.clear();
    for (const char* p = raw; *p;) {
        if (*p == '&') {
            if (std::size_t length = decodeReference(p, decoded)) {
                p += length;
                continue;
            }
        }
        if (*p == '\r' && p[1] == '\n') ++p;
        const bool blank = *p == '\t' || *p == '\n' || *p == '\r';
        decoded += blank ? ' ' : *p;
        ++p;
    }
}

}  // namespace kespxml::detail
