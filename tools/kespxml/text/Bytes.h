#ifndef KESPXML_TOOL_BYTES_H
#define KESPXML_TOOL_BYTES_H

#include <cstddef>
#include <string>

// What the command does with the bytes of names, values and texts, which the library keeps as
// they were written: decoding as an XML parser would, escaping for the writer, which writes
// values as they stand, and showing them safely on a terminal.
namespace kespxml::tool {

// XML's blanks: space, tab, line feed and carriage return.
inline bool isXmlBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// raw, an attribute value as the library keeps it, as an XML parser reports it: the five
// predefined entities and character references decoded, each tab, line end and CR LF pair a
// space. A reference it cannot decode (an entity declared elsewhere, a character that XML does
// not allow) stays as written. decoded is replaced.
void decodeAttributeValue(const char* raw, std::string& decoded);

// text with '&', '<', '>' and '"' written as references, so that the library, which writes
// values and texts as they stand, writes back the same characters.
std::string escapeMarkup(const std::string& text);

// text as it can be shown on a terminal: runs of blanks folded into one space and trimmed,
// '"' and '\' escaped with '\', control bytes and bytes that are not UTF-8 (or encode a C1
// control) shown as \xHH; cut after about limit bytes, with "..." after the cut.
std::string shown(const char* text, std::size_t limit = std::string::npos);

}  // namespace kespxml::tool

#endif
