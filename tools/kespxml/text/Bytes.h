#ifndef KESPXML_TOOL_BYTES_H
#define KESPXML_TOOL_BYTES_H

#include <cstddef>
#include <string>

#include "text/Encoding.h"

// What the command does with the bytes of names, values and texts, which the library keeps as
// they were written: decoding as an XML parser would, escaping values for a document, and showing
// them safely on a terminal.
namespace kespxml::tool {

// XML's blanks: space, tab, line feed and carriage return.
inline bool isXmlBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// raw, an attribute value as the library keeps it, as an XML parser reports it: the five
// predefined entities and character references decoded, each tab, line end and CR LF pair a
// space (kespxml::decodedValue). A reference it cannot decode (an entity declared elsewhere, a
// character that XML does not allow) stays as written. decoded is replaced.
void decodeAttributeValue(const char* raw, std::string& decoded);

// raw, a text as the library keeps it, appended to decoded as an XML parser reports it: the
// five predefined entities and character references decoded, CDATA sections without their
// markers, CR LF and a lone CR outside them a line feed. A reference it cannot decode stays as
// written. A null raw appends nothing.
void appendDecodedText(const char* raw, std::string& decoded);

// value, UTF-8, as the bytes that stand for it in a document in encoding: in a text (quote 0)
// or in an attribute value between quote marks quote. '&', '<' and '>' become references, and
// so do the quote, a CR, in a value a tab and a line end (which a parser reads as spaces), and
// a character the encoding cannot hold. False, with escaped undefined, when value is not
// UTF-8 or holds a character that XML does not allow.
bool escapeValue(const std::string& value, char quote, Encoding encoding, std::string& escaped);

// True when name, UTF-8, is an XML name whose characters encoding holds.
bool isXmlName(const std::string& name, Encoding encoding);

// text as it can be shown on a terminal: runs of blanks folded into one space and trimmed,
// '"' and '\' escaped with '\', control bytes and bytes that are not UTF-8 (or encode a C1
// control) shown as \xHH; cut after about limit bytes, with "..." after the cut.
std::string shown(const char* text, std::size_t limit = std::string::npos);

}  // namespace kespxml::tool

#endif
