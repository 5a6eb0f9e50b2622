#ifndef KESPXML_READER_SCANNING_H
#define KESPXML_READER_SCANNING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Bytes.h"

// The byte-level pieces of the reader: byte classes, the scans of a start tag, name
// comparison and the matcher of long end tags. Nothing here knows nodes.
namespace kespxml {
namespace detail {

// Blank bytes separate names and attributes: 0x01 to 0x20. Bytes with the high bit set are
// ordinary, so UTF-8 names are read whole.
inline bool isBlank(char byte) {
    return static_cast<unsigned char>(byte) - 1u < 0x20u;
}

// Past a run of blanks that may be long, from at to the first byte that is not blank, or to
// end at the latest: sixteen bytes at a time while they lie before end.
inline const char* skipBlankRun(const char* at, const char* end) {
    using platform::Bytes16;
    for (; end - at >= static_cast<std::ptrdiff_t>(Bytes16::kSize); at += Bytes16::kSize) {
        const unsigned blanks = Bytes16::load(at).blanks();
        if (blanks != 0xFFFFu) return at + platform::lowestBit(~blanks & 0xFFFFu);
    }
    while (at < end && isBlank(*at))
        ++at;
    return at;
}

// The first byte at or after at that is not blank, at or before end, where the terminator
// stands (it is not blank). Most blanks in a tag are a single space; the others mostly indent
// an attribute on a line of its own, runs of 8 to 22 bytes that skipBlankRun takes in blocks:
// a loop over each byte of them cost a twelfth of the reader's instructions on the corpus
// rows of Reading.
inline const char* skipBlanks(const char* at, const char* end) {
    if (!isBlank(at[0])) return at;
    if (!isBlank(at[1])) return at + 1;
    return skipBlankRun(at + 2, end);
}

inline bool startsWith(const char* at, const char* end, const char* prefix, std::size_t length) {
    return static_cast<std::size_t>(end - at) >= length && std::memcmp(at, prefix, length) == 0;
}

// The position of the first marker at or after from whose last byte is '>', or null. Both
// markers searched for ("-->" and "]]>") end in '>', which is rarer than their first byte.
inline const char* findMarker(const char* from, const char* end, const char* marker) {
    if (end - from < 3) return nullptr;
    for (const char* close = from + 2; close < end; ++close) {
        close = static_cast<const char*>(
            std::memchr(close, '>', static_cast<std::size_t>(end - close)));
        if (!close) return nullptr;
        if (close[-2] == marker[0] && close[-1] == marker[1]) return close - 2;
    }
    return nullptr;
}

// Byte classes for the scans of a start tag: what ends a run outside quotes, what ends a value
// in double or in single quotes, what ends a name of the plain attribute form, and what ends a
// tag name ('>' and the bytes up to 0x20). The terminator ends every run.
enum : unsigned char {
    kEndsTagRun = 1,
    kEndsDoubleQuoted = 2,
    kEndsSingleQuoted = 4,
    kEndsPlainName = 8,
    kEndsTagName = 16
};
struct ByteClasses {
    unsigned char of[256];
};
constexpr ByteClasses makeByteClasses() {
    ByteClasses classes{};
    classes.of[0] = kEndsTagRun | kEndsDoubleQuoted | kEndsSingleQuoted;
    classes.of[static_cast<unsigned char>('>')] = kEndsTagRun;
    classes.of[static_cast<unsigned char>('"')] = kEndsTagRun | kEndsDoubleQuoted;
    classes.of[static_cast<unsigned char>('\'')] = kEndsTagRun | kEndsSingleQuoted;
    classes.of[static_cast<unsigned char>('<')] = kEndsDoubleQuoted | kEndsSingleQuoted;
    for (unsigned byte = 0; byte <= 0x20; ++byte)
        classes.of[byte] |= kEndsPlainName | kEndsTagName;
    classes.of[static_cast<unsigned char>('>')] |= kEndsTagName;
    for (char byte : {'=', '"', '\'', '>', '<', '/'})
        classes.of[static_cast<unsigned char>(byte)] |= kEndsPlainName;
    return classes;
}
constexpr ByteClasses kByteClasses = makeByteClasses();

inline bool isIn(char byte, unsigned char classes) {
    return kByteClasses.of[static_cast<unsigned char>(byte)] & classes;
}

// The first byte at or after at in one of classes. Every class holds the terminator, so no
// byte past it is read. Four bytes to a turn of the loop: names are short, and the pointer's
// step and the loop's branch per byte cost about a sixth of the reader's instructions on the
// corpus rows of Reading.
inline const char* skipUntil(const char* at, unsigned char classes) {
    for (;; at += 4) {
        if (isIn(at[0], classes)) return at;
        if (isIn(at[1], classes)) return at + 1;
        if (isIn(at[2], classes)) return at + 2;
        if (isIn(at[3], classes)) return at + 3;
    }
}

// The end of a start tag's interior: the first '>' after from that stands outside a closed
// quoted value, or the terminator. A quote closes only when its partner comes before any '<'
// and before the end; an unclosed quote is an ordinary byte.
inline const char* interiorEnd(const char* from) {
    const char* at = from;
    for (;;) {
        at = skipUntil(at, kEndsTagRun);
        if (*at != '"' && *at != '\'') return at;
        const char* close = skipUntil(at + 1, *at == '"' ? kEndsDoubleQuoted : kEndsSingleQuoted);
        at = *close == *at ? close + 1 : at + 1;
    }
}

// The first quote or '<' at or after at, or end: where a quoted value ends, closed or not.
// Blocks of sixteen bytes are compared at once while they lie wholly before end.
inline const char* quotedEnd(const char* at, const char* end, char quote) {
    using platform::Bytes16;
    for (; static_cast<std::size_t>(end - at) >= Bytes16::kSize; at += Bytes16::kSize) {
        const unsigned found = Bytes16::load(at).marks(quote, '<');
        if (found) return at + platform::lowestBit(found);
    }
    while (at < end && *at != quote && *at != '<')
        ++at;
    return at;
}

// Whether two names of length bytes are the same: short names are compared as two words
// that together cover them, which may overlap, so no byte beyond either name is read.
inline bool sameBytes(const char* a, const char* b, std::size_t length) {
    using platform::load4;
    using platform::load8;
    if (length >= 8) {
        if (length > 16) return std::memcmp(a, b, length) == 0;
        return load8(a) == load8(b) && load8(a + length - 8) == load8(b + length - 8);
    }
    if (length >= 4) return load4(a) == load4(b) && load4(a + length - 4) == load4(b + length - 4);
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether an open element's tag stands right after a "</", for tags too long to compare again
// at every "</": a Knuth-Morris-Pratt search over the text, fed only forward while the element
// is open, so end tags that almost match it cost time linear in the text in all. Its state is
// the end of the bytes fed so far and how many of the tag's first bytes they end with.
class EndTagMatcher {
public:
    EndTagMatcher(const char* openTag, std::size_t tagLength)
        : tag(openTag), length(tagLength), fail(tagLength) {
        std::size_t border = 0;
        for (std::size_t i = 1; i < length; ++i) {
            while (border > 0 && tag[i] != tag[border])
                border = fail[border - 1];
            if (tag[i] == tag[border]) ++border;
            fail[i] = border;
        }
    }

    // Whether the tag's bytes stand at name, which lies at or after every name asked before.
    bool matchesAt(const char* name, const char* end) {
        if (!fed || fed < name) {
            fed = name;
            matched = 0;
        }
        for (;;) {
            // A match that began before name rules out one at name, as the search fed past it.
            if (fed - matched > name) return false;
            if (matched == length) {
                if (fed - matched == name) return true;
                matched = fail[length - 1];
                continue;
            }
            if (fed == end) return false;
            const char byte = *fed++;
            while (matched > 0 && tag[matched] != byte)
                matched = fail[matched - 1];
            if (tag[matched] == byte) ++matched;
        }
    }

private:
    const char* tag;
    std::size_t length;
    std::vector<std::size_t> fail;  // fail[i]: the longest border of the tag's first i + 1 bytes
    const char* fed = nullptr;
    std::size_t matched = 0;
};

}  // namespace detail
}  // namespace kespxml

#endif
