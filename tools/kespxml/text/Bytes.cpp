/*
 * Turns the raw bytes of names, values and texts into what a reader, a document or a terminal
 * needs. Decoding leaves the references to kespxml::decodedValue and kespxml::decoded, and adds
 * the handling of line ends and CDATA sections for texts. Escaping and the name check both walk
 * their input with nextCharacter, which stops at malformed UTF-8, and ask holds what the
 * document's encoding can write. Nothing is kept between calls.
 */
#include "text/Bytes.h"

#include <cstdint>
#include <string_view>

#include "KespXMLModern.h"
#include "text/Encoding.h"

namespace kespxml::tool {

namespace {

// Both ends of a range belong to it. The gaps matter as much: U+00D7 and U+00F7, the
// multiplication and division signs, fall between ranges and are refused.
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

// The length of the UTF-8 sequence at at when it is well formed and encodes no C1 control
// (U+0080 to U+009F), or 0. at is zero-terminated, which ends a sequence cut short.
std::size_t utf8Length(const char* at) {
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The size of 4 is the longest a sequence can be, not the length of the text; the final zero
    // is no continuation byte, so reading stops there. C2 85 encodes U+0085 and gives 0, after
    // which shown writes \xC2 and \x85.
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
    decoded = kespxml::decodedValue(raw);
}

// Outside CDATA sections, whose bodies are kept byte for byte, each CR LF and lone CR is a line
// feed before the references are decoded, so that a reference such as &#13; stays its character.
void appendDecodedText(const char* raw, std::string& decoded) {
    if (!raw) return;
    static constexpr std::string_view kOpen = "<![CDATA[", kClose = "]]>";
    std::string lines;
    for (std::string_view rest(raw); !rest.empty();) {
        const std::size_t open = rest.find(kOpen);
        lines.clear();
        for (std::size_t at = 0; at < rest.size() && at < open; ++at) {
            // The CR of a pair is dropped and its LF copied on the next turn, so "a\r\nb\r"
            // becomes "a\nb\n".
            if (rest[at] == '\r' && at + 1 < rest.size() && rest[at + 1] == '\n') continue;
            lines += rest[at] == '\r' ? '\n' : rest[at];
        }
        decoded += kespxml::decoded(lines);
        if (open == std::string_view::npos) break;
        const std::size_t body = open + kOpen.size();
        const std::size_t close = rest.find(kClose, body);
        // A section without its closing mark runs to the end of raw; rest is then empty and the
        // loop ends.
        decoded.append(rest.substr(body, close == std::string_view::npos ? close : close - body));
        rest = close == std::string_view::npos ? std::string_view()
                                               : rest.substr(close + kClose.size());
    }
}

bool escapeValue(const std::string& value, char quote, Encoding encoding, std::string& escaped) {
    escaped.clear();
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t start = at;
        std::uint32_t code = 0;
        if (!nextCharacter(value.data(), value.size(), at, code) ||
            !kespxml::text::allowedInXml(code))
            return false;
        // With '"' as the quote, v"'&< becomes v&quot;'&amp;&lt; and the apostrophe stays. Since
        // each '>' becomes a reference, a value cannot bring "]]>" into a text. A quote of 0 turns
        // off the tests that matter only between quote marks.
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
        // A character the encoding lacks is refused rather than written as a reference, because
        // XML has no references inside names.
        if (!nextCharacter(name.data(), name.size(), at, code) || !holds(encoding, code) ||
            !(first ? isNameStart(code) : isNameCharacter(code)))
            return false;
        first = false;
    }
    // first is still true when the loop never ran, so an empty name is refused.
    return !first;
}

std::string shown(const char* text, std::size_t limit) {
    std::string out;
    bool blank = false;
    for (const char* p = text; *p;) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (isXmlBlank(*p)) {
            // A blank is only remembered here and written before the next visible byte. Leading
            // blanks are dropped because out is still empty, trailing ones because nothing
            // follows.
            blank = !out.empty();
            ++p;
            continue;
        }
        // Tested only when a visible byte is waiting: with a limit of 3, "abcd" gives "abc..." but
        // "abc  " gives "abc". An escape or a sequence is added whole, so out may pass the limit
        // by a few bytes and no character is split.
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
