#ifndef KESPXML_TOOL_ENCODING_H
#define KESPXML_TOOL_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>

// The encodings kespxml reads documents in. The library keeps bytes as they are, so a document
// in another encoding than UTF-8 is read, searched and edited in a UTF-8 form of it, and what
// is written goes back into the document's own encoding, byte-order mark included.
namespace kespxml::tool {

enum class Encoding { utf8, latin1, ascii, utf16le, utf16be };

// What the first bytes of a document tell of its encoding: a UTF-16 byte-order mark, else the
// encoding its XML declaration names, else UTF-8.
struct EncodingFound {
    Encoding encoding = Encoding::utf8;
    // The encoding the declaration names when kespxml cannot read it, as written; else empty.
    std::string unsupported;
};
EncodingFound findEncoding(const char* bytes, std::size_t size);

// The size bytes at bytes, in encoding, as UTF-8. Every byte of Latin-1 and US-ASCII becomes
// the character of its value, and UTF-16 that is not well formed becomes U+FFFD, so that any
// input reads; for a well-formed document fromUtf8 gives back exactly the bytes read.
std::string toUtf8(const char* bytes, std::size_t size, Encoding encoding);

// text, UTF-8, in encoding. A character that the encoding cannot hold is written as a
// character reference; the edits never leave one outside a value.
std::string fromUtf8(const std::string& text, Encoding encoding);

// True when encoding holds the character code.
bool holds(Encoding encoding, std::uint32_t code);

// The character whose UTF-8 sequence begins at bytes[at], of size bytes, with at moved past
// it; false, with at unchanged, when the bytes there are not UTF-8 (an overlong form, a
// surrogate, a code beyond U+10FFFF, a sequence cut short). The bytes of a sequence are read
// in order and no further than the first that does not fit, so a zero-terminated text may be
// given with a size that reaches past its terminator.
bool nextCharacter(const char* bytes, std::size_t size, std::size_t& at, std::uint32_t& code);

// Appends the UTF-8 form of code.
void appendUtf8(std::string& out, std::uint32_t code);

}  // namespace kespxml::tool

#endif
