/*
 * Converts documents between their own encoding and the UTF-8 in which they are edited.
 * findEncoding picks the encoding from a byte order mark or, failing that, from the XML
 * declaration; toUtf8 and fromUtf8 then convert there and back with that same encoding. Both rest
 * on nextCharacter, a strict decoder, and appendUtf8, its counterpart. The mark of a UTF-16
 * document passes through as the character U+FEFF, so it is there again when the text is written
 * back.
 */
#include "text/Encoding.h"

#include <cstring>

namespace kespxml::tool {

namespace {

// Stands in for what cannot be decoded: a lone surrogate, an odd last byte of UTF-16, or malformed
// UTF-8 on the way out.
constexpr std::uint32_t kReplacement = 0xFFFD;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// known has to be in upper case, since only name is folded. The folding covers a to z and does not
// depend on the locale.
bool sameName(const std::string& name, const char* known) {
    if (name.size() != std::strlen(known)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != known[i]) return false;
    }
    return true;
}

// The value of the encoding pseudo-attribute of an XML declaration at the start of text, or
// empty when there is none.
std::string declaredEncoding(const char* text, std::size_t size) {
    std::size_t at = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // The length test comes first because text[at + 5] is read. The blank it asks for tells a
    // declaration from an instruction such as `<?xml-stylesheet`.
    if (size - at < 6 || std::memcmp(text + at, "<?xml", 5) != 0 || !isBlank(text[at + 5]))
        return {};
    const char* begin = text + at;
    // The search ends at the first '>', so the word encoding further down in the document is not
    // taken for the declaration's.
    const void* close = std::memchr(begin, '>', size - at);
    const char* end = close ? static_cast<const char*>(close) : text + size;
    const std::string declaration(begin, end);
    std::size_t p = declaration.find("encoding");
    if (p == std::string::npos) return {};
    p += 8;
    while (p < declaration.size() && isBlank(declaration[p]))
        ++p;
    if (p == declaration.size() || declaration[p++] != '=') return {};
    while (p < declaration.size() && isBlank(declaration[p]))
        ++p;
    if (p == declaration.size() || (declaration[p] != '"' && declaration[p] != '\'')) return {};
    // The closing quote has to be the same character as the opening one.
    const std::size_t quote = declaration.find(declaration[p], p + 1);
    if (quote == std::string::npos) return {};
    return declaration.substr(p + 1, quote - p - 1);
}

bool isContinuation(const char* bytes, std::size_t size, std::size_t i) {
    return i < size && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
}

void appendUnit(std::string& out, std::uint32_t unit, bool littleEndian) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += littleEndian ? low : high;
    out += littleEndian ? high : low;
}

void appendUtf16(std::string& out, std::uint32_t code, bool littleEndian) {
    if (code < 0x10000) {
        appendUnit(out, code, littleEndian);
        return;
    }
    // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give the unit D83D and the lower
    // ten, 0x200, give DE00.
    code -= 0x10000;
    appendUnit(out, 0xD800 | (code >> 10), littleEndian);
    appendUnit(out, 0xDC00 | (code & 0x3FF), littleEndian);
}

std::string fromUtf16(const char* bytes, std::size_t size, bool littleEndian) {
    const auto unit = [bytes, littleEndian](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? std::uint32_t{second} << 8 | first
                            : std::uint32_t{first} << 8 | second;
    };
    std::string out;
    out.reserve(size);
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
        std::uint32_t code = unit(i);
        // i + 3 has to lie inside the input for a second unit to be there in full. D83D followed
        // by DE00 gives 0x1F600 and uses up both units. When the second is no low surrogate, it is
        // left for the next turn and only the first is replaced.
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < size) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, code >= 0xD800 && code < 0xE000 ? kReplacement : code);
    }
    if (i < size) appendUtf8(out, kReplacement);
    return out;
}

void appendReference(std::string& out, std::uint32_t code) {
    out += "&#" + std::to_string(code) + ';';
}

}  // namespace

EncodingFound findEncoding(const char* bytes, std::size_t size) {
    EncodingFound found;
    // An index past the end gives 0x100, which equals no byte, so the comparisons below need no
    // length tests, even for empty input.
    const auto byte = [bytes, size](std::size_t i) {
        return i < size ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    // The mark decides before the declaration is read. A declaration of UTF-16 in a file without a
    // mark is reported as unsupported.
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        found.encoding = Encoding::utf16le;
        return found;
    }
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
        found.encoding = Encoding::utf16be;
        return found;
    }
    const std::string declared = declaredEncoding(bytes, size);
    if (declared.empty() || sameName(declared, "UTF-8")) return found;
    if (sameName(declared, "ISO-8859-1"))
        found.encoding = Encoding::latin1;
    else if (sameName(declared, "US-ASCII"))
        found.encoding = Encoding::ascii;
    else
        found.unsupported = declared;
    return found;
}

std::string toUtf8(const char* bytes, std::size_t size, Encoding encoding) {
    if (encoding == Encoding::utf16le || encoding == Encoding::utf16be)
        return fromUtf16(bytes, size, encoding == Encoding::utf16le);
    if (encoding == Encoding::utf8) return std::string(bytes, size);
    std::string out;
    out.reserve(size + size / 8);
    // The first 256 code points are those of Latin-1, so each byte is its own code: E9 becomes C3
    // A9.
    for (std::size_t i = 0; i < size; ++i)
        appendUtf8(out, static_cast<unsigned char>(bytes[i]));
    return out;
}

// Latin-1 and US-ASCII write every character up to U+00FF as its byte: a document read from
// US-ASCII that held bytes beyond it gets them back, and values never bring one (holds).
std::string fromUtf8(const std::string& text, Encoding encoding) {
    if (encoding == Encoding::utf8) return text;
    const bool wide = encoding == Encoding::utf16le || encoding == Encoding::utf16be;
    std::string out;
    out.reserve(wide ? 2 * text.size() : text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t code = kReplacement;
        // On failure nextCharacter leaves at and code as they were. code is therefore still
        // kReplacement, and the step of one byte keeps the loop from standing still.
        if (!nextCharacter(text.data(), text.size(), at, code)) ++at;
        if (wide)
            appendUtf16(out, code, encoding == Encoding::utf16le);
        else if (code <= 0xFF)
            out += static_cast<char>(code);
        else
            appendReference(out, code);
    }
    return out;
}

bool holds(Encoding encoding, std::uint32_t code) {
    switch (encoding) {
        case Encoding::latin1:
            return code <= 0xFF;
        case Encoding::ascii:
            return code < 0x80;
        default:
            return true;
    }
}

// Reads the character at at and moves at past it. Neither at nor code changes unless the whole
// sequence is valid, which lets callers set a fallback in code beforehand.
bool nextCharacter(const char* bytes, std::size_t size, std::size_t& at, std::uint32_t& code) {
    if (at >= size) return false;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        code = lead;
        ++at;
        return true;
    }
    std::size_t count;
    std::uint32_t value;
    std::uint32_t least;
    // Leads C0, C1 and F5 to FF cannot begin a valid sequence, and 80 to BF are continuation
    // bytes, so these fall to the last branch. least is the smallest code that needs count bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return false;
    }
    for (std::size_t i = 1; i < count; ++i) {
        if (!isContinuation(bytes, size, at + i)) return false;
        value = value << 6 | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
    }
    // Refuses overlong forms, codes past the end of Unicode and surrogates. E0 80 80 comes to 0,
    // below its least of 0x800, while E2 82 AC comes to 0x20AC and passes.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return false;
    code = value;
    at += count;
    return true;
}

// code has to be at most 0x10FFFF and no surrogate, as neither is tested here; fromUtf16 replaces
// lone surrogates before it calls.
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
    // Each continuation byte takes six bits, highest first. For 0x20AC count is 3: the lead is E2,
    // a shift of 6 gives 82 and a shift of 0 gives AC.
    for (std::size_t i = 1; i < count; ++i)
        bytes[i] = static_cast<char>(0x80 | ((code >> (6 * (count - 1 - i))) & 0x3F));
    out.append(bytes, count);
}

}  // namespace kespxml::tool
