#include "text/Bytes.h"

#include <cstdint>
#include <cstring>

#include "text/Encoding.h"

namespace kespxml::tool {

namespace {

bool allowedInXml(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool isNameStart(std::uint32_t code) {
    static const std::uint32_t kRanges[][2] = {
        {':', ':'},       {'A', 'Z'},       {'_', '_'},       {'a', 'z'},
        {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
        {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};
    for (const auto& range : kRanges)
        if (code >= range[0] && code <= range[1]) return true;
    return false;
}

bool isNameCharacter(std::uint32_t code) {
    return isNameStart(code) || code == '-' || code == '.' || (code >= '0' && code <= '9') ||
           code == 0xB7 || (code >= 0x300 && code <= 0x36F) || (code >= 0x203F && code <= 0x2040);
}

// The character reference at at ("&#65;" or "&#x41;"), appended to out; the bytes it takes,
// or 0 when it is no reference to a character that XML allows.
std::size_t decodeCharacterReference(const char* at, std::string& out) {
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
        if (std::strncmp(at, entity.name, length) == 0) {
            out += entity.character;
            return length;
        }
    }
    return 0;
}

// The length of the UTF-8 sequence at at when it is well formed and encodes no C1 control
// (U+0080 to U+009F), or 0. at is zero-terminated, which ends a sequence cut short.
std::size_t utf8Length(const char* at) {
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (!nextCharacter(at, 4, length, code) || (code >= 0x80 && code < 0xA0)) return 0;
    return length;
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
    for (const char* p = raw; *p;) {
        if (*p == '&') {
            if (std::size_t length = decodeReference(p, decoded)) {
                p += length;
                continue;
            }
        }
        if (*p == '\r' && p[1] == '\n') ++p;
        decoded += isXmlBlank(*p) ? ' ' : *p;
        ++p;
    }
}

void decodeText(const char* raw, std::string& decoded) {
    decoded.clear();
    for (const char* p = raw; *p;) {
        if (*p == '&') {
            if (std::size_t length = decodeReference(p, decoded)) {
                p += length;
                continue;
            }
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            const char* close = std::strstr(p + 9, "]]>");
            const char* stop = close ? close : p + std::strlen(p);
            decoded.append(p + 9, stop);
            p = close ? close + 3 : stop;
            continue;
        } else if (*p == '\r') {
            decoded += '\n';
            p += p[1] == '\n' ? 2 : 1;
            continue;
        }
        decoded += *p++;
    }
}

bool escapeValue(const std::string& value, char quote, Encoding encoding, std::string& escaped) {
    escaped.clear();
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t start = at;
        std::uint32_t code = 0;
        if (!nextCharacter(value.data(), value.size(), at, code) || !allowedInXml(code))
            return false;
        if (code == '&')
            escaped += "&amp;";
        else if (code == '<')
            escaped += "&lt;";
        else if (code == '>')
            escaped += "&gt;";
        else if (quote && code == static_cast<unsigned char>(quote))
            escaped += quote == '"' ? "&quot;" : "&apos;";
        else if (code == '\r' || (quote && (code == '\t' || code == '\n')) ||
                 !holds(encoding, code))
            escaped += "&#" + std::to_string(code) + ';';
        else
            escaped.append(value, start, at - start);
    }
    return true;
}

bool isXmlName(const std::string& name, Encoding encoding) {
    std::size_t at = 0;
    bool first = true;
    while (at < name.size()) {
        std::uint32_t code = 0;
        if (!nextCharacter(name.data(), name.size(), at, code) || !holds(encoding, code) ||
            !(first ? isNameStart(code) : isNameCharacter(code)))
            return false;
        first = false;
    }
    return !first;
}

std::string shown(const char* text, std::size_t limit) {
    std::string out;
    bool blank = false;
    for (const char* p = text; *p;) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (isXmlBlank(*p)) {
            blank = !out.empty();
            ++p;
            continue;
        }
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
        } else if (std::size_t length = byte >= 0x80 ? utf8Length(p) : 0) {
            out.append(p, length);
            p += length;
        } else {
            appendEscapedByte(out, byte);
            ++p;
        }
    }
    return out;
}

}  // namespace kespxml::tool
