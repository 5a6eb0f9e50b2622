/*
 * Checks that a text is well-formed XML in one forward walk, building no tree, and keeps the place
 * and message of the first problem. run() takes the XML declaration, prolog, document element and
 * epilog in that order, as the prolog records the entities that later references look up. at_ and
 * end_ bound the text being read; methods mostly advance a local position and store it in at_ once
 * their construct is complete. A reference to an internal entity points both at its replacement
 * text and pushes a frame that restores them later, so nested entities and elements need no
 * recursion. Flags on each entity record where its text has already been checked.
 */
#include "check/DocumentChecker.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "check/Characters.h"

namespace kespxml {
namespace detail {

namespace {

using Bytes = const std::uint8_t*;

// The view points into the text and copies nothing, so a name taken this way is usable only while
// that text stays in memory. to must not lie before from, as the difference becomes an unsigned
// length.
std::string_view view(Bytes from, Bytes to) {
    return std::string_view(reinterpret_cast<const char*>(from),
                            static_cast<std::size_t>(to - from));
}

// Names in messages are cut to this many bytes, so that a message always has room for the rest.
constexpr int kShownName = 40;

// A name's length in a message: whole when short, else cut before a character, never inside one.
int shownLength(std::string_view name) {
    // With 39 ASCII letters, then a two-byte character and more, the cut at 40 would fall on that
    // character's second byte. The loop steps back to 39 and leaves the character out.
    std::size_t length = std::min<std::size_t>(name.size(), kShownName);
    while (length < name.size() && length > 0 &&
           (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return static_cast<int>(length);
}

// The length of an open element's name: it runs to the first blank, '/' or '>', which its
// start tag, checked whole before the element opened, has after it.
std::size_t nameLength(Bytes name) {
    Bytes at = name;
    // The bytes of a multi-byte character are 0x80 or more, so none of them can be taken for one
    // of these six. For item id='1'> the scan stops at the blank and the length is 4.
    while (*at != ' ' && *at != '\t' && *at != '\r' && *at != '\n' && *at != '/' && *at != '>')
        ++at;
    return static_cast<std::size_t>(at - name);
}

// References to these names skip the entity lookup, and entityDeclaration() does not record a
// general entity declared under one of them.
bool isPredefined(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

bool sameLetters(std::string_view name, const char* upper) {
    const std::size_t length = std::strlen(upper);
    if (name.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        // Only name is folded, so upper must be given in capitals. The arithmetic covers ASCII
        // letters and does not depend on the locale: utf-8 matches UTF-8, while digits and '-'
        // must agree as they stand.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// Left out are the control characters other than tab, line feed and carriage return, the
// surrogates 0xD800 to 0xDFFF, 0xFFFE, 0xFFFF and what lies above 0x10FFFF. Zero fails too.
bool isLegalCode(long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Up to this many attributes in a tag are compared pairwise; more are sorted by name, so that
// no crafted set of names costs more than n log n comparisons.
constexpr std::size_t kPairwiseAttributes = 16;

}  // namespace

// Reading starts after the first markLength bytes, but begin_ keeps the true start, so offsets
// count those bytes as well. With a markLength of 3, a problem at the first byte read has offset
// 3.
DocumentChecker::DocumentChecker(Bytes begin, Bytes end, std::size_t markLength,
                                 SourceEncoding source)
    : begin_(begin), at_(begin + markLength), end_(end), source_(source) {}

// ---------------------------------------------------------------------------------------------
// Problems

bool DocumentChecker::fail(Bytes at, const char* format, ...) {
    // The first problem wins: a later call must not overwrite its message or offset. The result is
    // false in both cases, so that callers can write return fail(...) and pass the failure up.
    if (failed_) return false;
    failed_ = true;
    // A problem inside a replacement text is placed at the document's reference to the
    // outermost entity; the message names the innermost one.
    std::size_t entity = SIZE_MAX;
    // values_ comes first because an attribute value can be checked while content frames are open,
    // and its top is then the innermost text. SIZE_MAX stays when the problem is in the document
    // itself.
    if (!values_.empty()) {
        entity = values_.back().entity;
    } else if (!frames_.empty()) {
        entity = frames_.back().entity;
    }
    // A position in a replacement text may belong to another buffer, and subtracting begin_ from
    // it would give no meaningful offset. anchor_ is set while an entity is being checked and
    // takes its place.
    const Bytes place = anchor_ ? anchor_ : at;
    problemOffset_ = static_cast<std::size_t>(place - begin_);
    int used = 0;
    if (entity != SIZE_MAX) {
        const std::string_view name = entities_[entity].name;
        used = std::snprintf(message_, sizeof message_, "in entity '%.*s': ", shownLength(name),
                             name.data());
    }
    va_list arguments;
    va_start(arguments, format);
    // Continues after the prefix, or at the start when used is 0. vsnprintf cuts what does not fit
    // the remaining bytes and still ends the message with a zero byte.
    std::vsnprintf(message_ + used, sizeof message_ - static_cast<std::size_t>(used), format,
                   arguments);
    va_end(arguments);
    return false;
}

bool DocumentChecker::failUnsupported(std::string_view encoding) {
    fail(at_, "encoding %.*s is not supported", shownLength(encoding), encoding.data());
    // fail() leaves verdict_ alone. Setting it here makes run() return kUnsupported, with the
    // message and offset kept.
    verdict_ = kUnsupported;
    return false;
}

// What is at at, for a message: a printable ASCII character quoted, a code point, a byte that
// is no UTF-8, or the end.
const char* DocumentChecker::describe(Bytes at) {
    // The result lives in the one buffer described_, which the next call overwrites. A message can
    // therefore hold one description, and must be formatted before describe() runs again.
    if (at >= end_) {
        std::snprintf(described_, sizeof described_, "%s",
                      frames_.empty() ? "the end of the text" : "the end of the entity");
    } else if (*at >= 0x21 && *at < 0x7F) {
        std::snprintf(described_, sizeof described_, "'%c'", *at);
    } else if (*at < 0x80) {
        std::snprintf(described_, sizeof described_, "character U+%04X", *at);
    } else {
        std::size_t length = 0;
        const long code = decodeUtf8(at, end_, length);
        // In a text declared as US-ASCII a high byte is shown as a byte even where it would decode
        // as UTF-8, because the declared encoding gives it no character.
        if (code < 0 || asciiOnly_) {
            std::snprintf(described_, sizeof described_, "byte 0x%02X", *at);
        } else {
            std::snprintf(described_, sizeof described_, "character U+%04lX", code);
        }
    }
    return described_;
}

// ---------------------------------------------------------------------------------------------
// Characters and names

// Steps over the character at at, which a run stopped at because its byte has the high bit set
// or is a control byte.
bool DocumentChecker::passCharacter(Bytes& at) {
    if (at >= end_) return fail(at, "unexpected %s", describe(at));
    if (*at < 0x80) {
        if (*at == 0) return fail(at, "NUL byte, which is no character");
        if (classOf(*at) & kStops) return fail(at, "character U+%04X is not allowed", *at);
        ++at;
        return true;
    }
    if (asciiOnly_) return fail(at, "byte 0x%02X is not US-ASCII", *at);
    // Tries to pass a whole run at once. When that makes no progress, the single character is
    // decoded below, which either passes it or finds the exact reason to refuse it.
    const Bytes run = skipBeyondAscii(at, end_);
    if (run != at) {
        at = run;
        return true;
    }
    std::size_t length = 0;
    const long code = decodeUtf8(at, end_, length);
    if (code < 0) return fail(at, "byte 0x%02X is not valid UTF-8 here", *at);
    if (!isCharBeyondAscii(code)) return fail(at, "character U+%04lX is not allowed", code);
    at += length;
    return true;
}

// The end of the name that starts at at, or at itself when no name starts there.
Bytes DocumentChecker::nameEnd(Bytes at) const {
    // An ASCII first byte is decided by its class, and a higher one has to be decoded. Callers
    // compare the result with at to learn whether there was a name.
    if (at >= end_) return at;
    if (classOf(*at) & kNameStart) return nameCharsEnd(at + 1);
    if (*at < 0x80 || asciiOnly_) return at;
    std::size_t length = 0;
    const long code = decodeUtf8(at, end_, length);
    if (code < 0 || !isNameStartBeyondAscii(code)) return at;
    return nameCharsEnd(at + length);
}

// The end of the name characters from at, with no separate rule for the first one. nameEnd() calls
// it after a start character; enumerated attribute types call it directly, since their tokens need
// no start character.
Bytes DocumentChecker::nameCharsEnd(Bytes at) const {
    for (;;) {
        while (at < end_ && (classOf(*at) & kNameChar))
            ++at;
        // Only bytes of 0x80 and above reach the decoder. After a decoded name character the loop
        // goes back to the quick scan of ASCII.
        if (at >= end_ || *at < 0x80 || asciiOnly_) return at;
        std::size_t length = 0;
        const long code = decodeUtf8(at, end_, length);
        if (code < 0 || !isNameCharBeyondAscii(code)) return at;
        at += length;
    }
}

bool DocumentChecker::readName(Bytes& at, std::string_view& name, const char* what) {
    // On success name is a view of the text and at is just past it. On failure neither has
    // changed.
    Bytes end = nameEnd(at);
    if (end == at) {
        if (at < end_ && *at == '%')
            return fail(at, "parameter entity reference inside a declaration");
        return fail(at, "%s expected, found %s", what, describe(at));
    }
    name = view(at, end);
    at = end;
    return true;
}

bool DocumentChecker::needSpace(Bytes& at, const char* before) {
    if (at >= end_ || !(classOf(*at) & kSpace)) {
        if (at < end_ && *at == '%')
            return fail(at, "parameter entity reference inside a declaration");
        return fail(at, "space expected before %s, found %s", before, describe(at));
    }
    at = skipSpaces(at, end_);
    return true;
}

// at may equal end_ but must not be past it, since a negative difference would turn into a huge
// unsigned length. The length is tested first, so memcmp() does not read beyond end_.
bool DocumentChecker::startsWith(Bytes at, const char* literal) const {
    const std::size_t length = std::strlen(literal);
    return static_cast<std::size_t>(end_ - at) >= length && std::memcmp(at, literal, length) == 0;
}

// ---------------------------------------------------------------------------------------------
// The document

int DocumentChecker::run() {
    // The && chain stops at the first part that fails. acceptEncoding() and failUnsupported()
    // change verdict_ for their special outcomes, and that value is what comes back here.
    if (xmlDeclaration() && prolog() && element() && epilog()) return kWellFormed;
    return verdict_;
}

bool DocumentChecker::xmlDeclaration() {
    Bytes at = at_;
    // The declaration may be absent. The second test makes sure that at[5] can be read below.
    if (!startsWith(at, "<?xml") || at + 5 >= end_) return true;
    if (at[5] == '?') return fail(at + 5, "'version' expected in the XML declaration, found '?'");
    // A longer target, such as xml-stylesheet, is an ordinary processing instruction. at_ has not
    // moved, so prolog() reads it again from its '<'.
    if (!(classOf(at[5]) & kSpace)) return true;
    at = skipSpaces(at + 5, end_);
    // Leaves p on the opening quote, not past it, so that the caller can keep that character and
    // demand the same one at the end.
    auto equals = [&](Bytes& p) {
        p = skipSpaces(p, end_);
        if (p >= end_ || *p != '=') return fail(p, "'=' expected, found %s", describe(p));
        p = skipSpaces(p + 1, end_);
        if (p >= end_ || (*p != '"' && *p != '\''))
            return fail(p, "quote expected, found %s", describe(p));
        return true;
    };
    if (!startsWith(at, "version"))
        return fail(at, "'version' expected in the XML declaration, found %s", describe(at));
    at += 7;
    if (!equals(at)) return false;
    {
        const std::uint8_t quote = *at++;
        // digits stays equal to at when the text does not begin with 1. and also when no digit
        // follows the point, and the test below refuses both. So 1.0 and 1.7 pass, while 2.0 and a
        // bare 1. do not.
        Bytes digits = at;
        if (startsWith(at, "1.")) {
            at += 2;
            digits = at;
            while (at < end_ && *at >= '0' && *at <= '9')
                ++at;
        }
        if (at == digits || at >= end_ || *at != quote)
            return fail(digits, "version '1.' and digits expected, found %s", describe(at));
        ++at;
    }
    // Remembers whether a blank came before the next part. Without one the keywords are not looked
    // for, so version='1.0'encoding='UTF-8' fails at the test for '?>'.
    bool space = at < end_ && (classOf(*at) & kSpace);
    at = skipSpaces(at, end_);
    if (space && startsWith(at, "encoding")) {
        at += 8;
        if (!equals(at)) return false;
        const std::uint8_t quote = *at++;
        Bytes name = at;
        // The name must begin with a letter. Setting bit 0x20 turns a capital into its small
        // letter, 0x55 'U' into 0x75 'u', so one range test covers both cases.
        if (at < end_ && ((*at | 0x20) >= 'a' && (*at | 0x20) <= 'z')) {
            ++at;
            while (at < end_ && ((classOf(*at) & kNameChar) && *at != ':'))
                ++at;
        }
        if (at == name || at >= end_ || *at != quote)
            return fail(at, "encoding name expected, found %s", describe(at));
        // failUnsupported() takes the place of the problem from at_, so at_ has to be on the name
        // before acceptEncoding() is called.
        at_ = name;
        if (!acceptEncoding(view(name, at), name)) return false;
        ++at;
        space = at < end_ && (classOf(*at) & kSpace);
        at = skipSpaces(at, end_);
    }
    // Reached after the encoding, if there was one, so the order is fixed: once standalone has
    // been read, only blanks and '?>' are accepted.
    if (space && startsWith(at, "standalone")) {
        at += 10;
        if (!equals(at)) return false;
        const std::uint8_t quote = *at++;
        if (startsWith(at, "yes")) {
            standaloneYes_ = true;
            at += 3;
        } else if (startsWith(at, "no")) {
            at += 2;
        } else {
            return fail(at, "'yes' or 'no' expected, found %s", describe(at));
        }
        if (at >= end_ || *at != quote) return fail(at, "quote expected, found %s", describe(at));
        ++at;
        at = skipSpaces(at, end_);
    }
    if (!startsWith(at, "?>"))
        return fail(at, "'?>' expected in the XML declaration, found %s", describe(at));
    at_ = at + 2;
    return true;
}

// Decides what the declared encoding means for a text that arrived as source_.
bool DocumentChecker::acceptEncoding(std::string_view name, Bytes at) {
    const bool utf8 = sameLetters(name, "UTF-8") || sameLetters(name, "UTF8");
    const bool utf16 = sameLetters(name, "UTF-16") || sameLetters(name, "UTF-16LE") ||
                       sameLetters(name, "UTF-16BE") || sameLetters(name, "UTF16");
    const bool ascii = sameLetters(name, "US-ASCII") || sameLetters(name, "ASCII");
    const bool latin1 = sameLetters(name, "ISO-8859-1") || sameLetters(name, "ISO_8859-1") ||
                        sameLetters(name, "LATIN1") || sameLetters(name, "ISO-LATIN-1");
    // A name outside these four groups ends the check as unsupported, in whatever form the text
    // arrived.
    if (!utf8 && !utf16 && !ascii && !latin1) return failUnsupported(name);
    const int shown = shownLength(name);
    switch (source_) {
        case SourceEncoding::utf16:
            if (!utf16)
                return fail(at, "encoding %.*s declared in a UTF-16 text", shown, name.data());
            return true;
        // A US-ASCII or Latin-1 name passes here without effect: asciiOnly_ stays unset and no
        // retry is asked for.
        case SourceEncoding::utf8WithMark:
            if (utf16)
                return fail(at, "encoding %.*s declared in a text with a UTF-8 byte order mark",
                            shown, name.data());
            return true;
        // A text that already arrives as Latin-1 accepts each of the known names. Returning here
        // also keeps a Latin-1 declaration from asking for a second retry below.
        case SourceEncoding::latin1:
            return true;
        case SourceEncoding::utf8:
            break;
    }
    if (utf16)
        return fail(at, "encoding %.*s declared in a text with no UTF-16 byte order mark", shown,
                    name.data());
    // From here on passCharacter() refuses bytes of 0x80 and above, and the name scans end at
    // them.
    if (ascii) asciiOnly_ = true;
    if (latin1) {
        // This is no problem of the document, so no message is written. Setting failed_ directly
        // keeps a later fail() from adding one, and the verdict asks the caller of run() to read
        // the text again as Latin-1.
        failed_ = true;
        verdict_ = kRetryAsLatin1;
        return false;
    }
    return true;
}

// Takes one comment or processing instruction, the two things allowed both before and after the
// document element. Blanks must have been skipped by the caller; where becomes the start of the
// message for anything else.
bool DocumentChecker::misc(const char* where) {
    Bytes at = at_;
    if (startsWith(at, "<!--")) return comment();
    if (startsWith(at, "<?")) return processingInstruction();
    if (startsWith(at, "<!")) return fail(at, "%s, found '<!'", where);
    return fail(at, "%s, found %s", where, describe(at));
}

bool DocumentChecker::prolog() {
    bool doctypeSeen = false;
    for (;;) {
        at_ = skipSpaces(at_, end_);
        if (at_ >= end_) return fail(at_, "no document element");
        // A '<' followed by neither '!' nor '?' has to open the document element. at_ is left on
        // it, where startTag() expects it. A lone '<' at the end of the text goes on to misc() and
        // fails there.
        if (*at_ == '<' && at_ + 1 < end_ && at_[1] != '!' && at_[1] != '?') return true;
        if (startsWith(at_, "<!DOCTYPE")) {
            if (doctypeSeen) return fail(at_, "a second document type declaration");
            doctypeSeen = true;
            if (!doctype()) return false;
            continue;
        }
        if (!misc("document element expected")) return false;
    }
}

bool DocumentChecker::epilog() {
    for (;;) {
        at_ = skipSpaces(at_, end_);
        if (at_ >= end_) return true;
        if (!misc("only comments and processing instructions may follow the document element"))
            return false;
    }
}

bool DocumentChecker::comment() {
    // Kept because an unclosed comment is reported at its opening, which says more than the end of
    // the text would.
    Bytes start = at_;
    Bytes at = at_ + 4;
    for (;;) {
        at = skipUntil(at, end_, kCommentStop);
        if (at >= end_) return fail(start, "comment not closed");
        if (*at == '-') {
            if (at + 1 < end_ && at[1] == '-') {
                if (at + 2 < end_ && at[2] == '>') {
                    at_ = at + 3;
                    return true;
                }
                // Two hyphens can only begin the close. A comment that ends in three hyphens and
                // '>' fails here, as its first two are followed by '-' and not by '>'.
                return fail(at, "'--' inside a comment");
            }
            ++at;
        } else if (!passCharacter(at)) {
            return false;
        }
    }
}

bool DocumentChecker::processingInstruction() {
    Bytes start = at_;
    Bytes at = at_ + 2;
    std::string_view target;
    if (!readName(at, target, "processing instruction target")) return false;
    // The exact small letters mean an XML declaration in the wrong place, which gets its own
    // message. Other spellings, such as Xml, are refused next; a longer target like xml-stylesheet
    // passes both tests.
    if (target == "xml")
        return fail(start, "XML declaration allowed only at the start of the document");
    if (sameLetters(target, "XML"))
        return fail(start + 2, "processing instruction target '%.*s' is reserved",
                    shownLength(target), target.data());
    // The target may be followed directly by the close, but data needs a blank before it.
    if (!startsWith(at, "?>")) {
        if (!needSpace(at, "the processing instruction's data")) return false;
    }
    return passUntil(start, at, kPiStop, "?>", "processing instruction not closed");
}

bool DocumentChecker::cdataSection() {
    // Nine is the length of the opening, which element() has already matched.
    return passUntil(at_, at_ + 9, kCDataStop, "]]>", "CDATA section not closed");
}

// The characters from at up to close, whose first byte is the only one of the class stop,
// and past it; the construct that began at start is unclosed when the text ends first.
bool DocumentChecker::passUntil(Bytes start, Bytes at, std::uint16_t stop, const char* close,
                                const char* unclosed) {
    for (;;) {
        at = skipUntil(at, end_, stop);
        if (at >= end_) return fail(start, "%s", unclosed);
        if (*at == static_cast<std::uint8_t>(*close)) {
            // A miss moves on by a single byte, because the close can overlap what comes before
            // it. In ']]]>' the first ']' does not start a close but the second one does.
            if (startsWith(at, close)) {
                at_ = at + std::strlen(close);
                return true;
            }
            ++at;
        } else if (!passCharacter(at)) {
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Elements and content

// The document element and everything in it. Content is one loop over the open elements and
// the entities being checked; a start tag pushes, an end tag pops, the end of an entity's
// replacement text returns to the reference.
bool DocumentChecker::element() {
    bool empty = false;
    if (!startTag(empty)) return false;
    // An empty document element has pushed nothing on open_, and the loop below relies on
    // open_.back(), so it must not be entered.
    if (empty) return true;
    for (;;) {
        Bytes at = skipUntil(at_, end_, kTextStop);
        at_ = at;
        if (at >= end_) {
            // With no frame left this is the end of the document. open_ cannot be empty here,
            // because the loop is left as soon as the last element closes.
            if (frames_.empty()) {
                const auto& top = open_.back();
                return fail(at, "end tag '%.*s' expected, found the end of the text",
                            shownLength(view(top.name, top.name + nameLength(top.name))),
                            reinterpret_cast<const char*>(top.name));
            }
            if (!leaveContentEntity()) return false;
            continue;
        }
        switch (*at) {
            case '<':
                if (at + 1 < end_ && at[1] == '/') {
                    if (!endTag()) return false;
                    // Only the document element's own end tag empties open_. This cannot happen
                    // inside an entity, as endTag() refuses to close what the entity did not open.
                    if (open_.empty()) return true;
                } else if (at + 1 < end_ && at[1] == '!') {
                    if (startsWith(at, "<!--")) {
                        if (!comment()) return false;
                    } else if (startsWith(at, "<![CDATA[")) {
                        if (!cdataSection()) return false;
                    } else {
                        return fail(at, "comment or CDATA section expected after '<!'");
                    }
                } else if (at + 1 < end_ && at[1] == '?') {
                    if (!processingInstruction()) return false;
                } else {
                    if (!startTag(empty)) return false;
                }
                break;
            case '&':
                if (!contentReference()) return false;
                break;
            case ']':
                // A ']' is plain text unless it begins ']]>'. Just one byte is passed, so that in
                // ']]]>' the second ']' is still tested and refused.
                if (end_ - at >= 3 && at[1] == ']' && at[2] == '>')
                    return fail(at, "']]>' in text");
                at_ = at + 1;
                break;
            default:
                if (!passCharacter(at)) return false;
                at_ = at;
                break;
        }
    }
}

bool DocumentChecker::startTag(bool& empty) {
    Bytes at = at_ + 1;
    std::string_view name;
    if (!readName(at, name, "element name")) return false;
    // One list serves all start tags, as the names are needed only until this tag has been checked
    // for repeats.
    attributes_.clear();
    for (;;) {
        Bytes spaced = skipSpaces(at, end_);
        if (spaced < end_ && *spaced == '>') {
            at = spaced + 1;
            empty = false;
            break;
        }
        if (spaced < end_ && *spaced == '/') {
            if (spaced + 1 >= end_ || spaced[1] != '>')
                return fail(spaced + 1, "'>' expected after '/', found %s", describe(spaced + 1));
            at = spaced + 2;
            empty = true;
            break;
        }
        // at is still at the end of the previous part, so equality means that no blank came
        // between. This refuses a tag with b='1'c='2' in it.
        if (spaced == at)
            return fail(spaced, "space, '>' or '/>' expected after '%.*s', found %s",
                        shownLength(name), name.data(), describe(spaced));
        at = spaced;
        std::string_view attribute;
        if (!readName(at, attribute, "attribute name or '>'")) return false;
        // The size before the insertion is the attribute's place in the tag, counted from 0.
        // Sorting copies it along, so the order in the tag can still be told afterwards.
        attributes_.push_back(AttributeName{attribute, attributes_.size()});
        at = skipSpaces(at, end_);
        if (at >= end_ || *at != '=')
            return fail(at, "'=' expected after attribute '%.*s', found %s", shownLength(attribute),
                        attribute.data(), describe(at));
        at = skipSpaces(at + 1, end_);
        if (at >= end_ || (*at != '"' && *at != '\''))
            return fail(at, "quote expected for attribute '%.*s', found %s", shownLength(attribute),
                        attribute.data(), describe(at));
        if (!attributeValue(at)) return false;
    }
    if (attributes_.size() > 1 && !attributesUnique()) return false;
    at_ = at;
    // Only the start of the name is stored, and nameLength() finds the end again from the text.
    // The text must therefore stay unchanged and in place while the element is open.
    if (!empty) open_.push_back(OpenElement{reinterpret_cast<Bytes>(name.data())});
    return true;
}

// The first attribute, in the tag's order, whose name an earlier one has.
bool DocumentChecker::attributesUnique() {
    std::size_t first = SIZE_MAX;
    const std::size_t count = attributes_.size();
    // For 16 attributes the double loop makes at most 16 * 15 / 2 = 120 comparisons and needs no
    // copy.
    if (count <= kPairwiseAttributes) {
        for (std::size_t i = 1; i < count && first == SIZE_MAX; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (attributes_[i].name == attributes_[j].name) {
                    first = i;
                    break;
                }
    } else {
        // Sorted by name and then by place, each name's repeats follow its first use.
        sorted_.assign(attributes_.begin(), attributes_.end());
        std::sort(sorted_.begin(), sorted_.end());
        // The smallest place is needed because the order by name is not the order in the tag. For
        // a, b, a, b the sorted places are 0, 2, 1, 3; the repeats are 2 and 3, and 2 is what the
        // pairwise loop would find as well.
        for (std::size_t i = 1; i < count; ++i)
            if (sorted_[i].name == sorted_[i - 1].name) first = std::min(first, sorted_[i].place);
    }
    if (first == SIZE_MAX) return true;
    const std::string_view name = attributes_[first].name;
    // The name is a view into the text, so its data pointer is also the place to report.
    Bytes at = reinterpret_cast<Bytes>(name.data());
    return fail(at, "attribute '%.*s' given twice", shownLength(name), name.data());
}

bool DocumentChecker::attributeValue(Bytes& at) {
    // at must be on the opening quote. On success it is just past the closing one, and entity
    // references in between have been checked too.
    Bytes start = at;
    const std::uint8_t quote = *at++;
    for (;;) {
        at = skipUntil(at, end_, kValueStop);
        if (at >= end_) return fail(start, "attribute value not closed");
        const std::uint8_t byte = *at;
        // The value ends at the kind of quote that opened it. The other kind reaches the next test
        // and is passed as data.
        if (byte == quote) {
            ++at;
            return true;
        }
        if (byte == '"' || byte == '\'') {
            ++at;
        } else if (byte == '<') {
            return fail(at, "'<' in an attribute value");
        } else if (byte == '&') {
            if (!valueReference(at)) return false;
        } else if (!passCharacter(at)) {
            return false;
        }
    }
}

bool DocumentChecker::endTag() {
    Bytes at = at_ + 2;
    const auto& top = open_.back();
    // An entity may close only elements opened since its frame was pushed. With two elements open
    // at the reference, depth is 2 and an end tag needs at least 3 on open_. In the document
    // itself the bound is 0.
    const bool sameEntity = open_.size() > (frames_.empty() ? 0 : frames_.back().depth);
    const std::size_t length = nameLength(top.name);
    // The quick way compares bytes with the expected name and scans no characters. The byte after
    // it must end the name, or ab would pass as the end tag of a; the length test makes that byte
    // readable.
    if (sameEntity && static_cast<std::size_t>(end_ - at) > length &&
        std::memcmp(at, top.name, length) == 0 &&
        (at[length] == '>' || (classOf(at[length]) & kSpace))) {
        at += length;
    } else {
        Bytes nameAt = at;
        std::string_view name;
        // Reached when the quick comparison does not match, mostly to find out which message fits.
        // A right name followed by a wrong byte, such as '/', passes both tests here and fails at
        // the '>' below.
        if (!readName(at, name, "element name")) return false;
        if (!sameEntity)
            return fail(nameAt, "end tag '%.*s' closes an element the entity did not open",
                        shownLength(name), name.data());
        if (name.size() != length || std::memcmp(name.data(), top.name, length) != 0)
            return fail(nameAt, "end tag '%.*s' expected, found '%.*s'",
                        shownLength(view(top.name, top.name + length)),
                        reinterpret_cast<const char*>(top.name), shownLength(name), name.data());
    }
    at = skipSpaces(at, end_);
    if (at >= end_ || *at != '>') return fail(at, "'>' expected, found %s", describe(at));
    open_.pop_back();
    at_ = at + 1;
    return true;
}

bool DocumentChecker::characterReference(Bytes& at, long& code) {
    Bytes start = at;
    // Steps over '&#', which the caller has already seen.
    at += 2;
    code = 0;
    Bytes digits = at;
    // Only a small x announces hexadecimal digits. With a capital X no digit is found and the
    // reference fails.
    if (at < end_ && *at == 'x') {
        digits = ++at;
        for (; at < end_; ++at) {
            const std::uint8_t c = *at;
            int value = -1;
            if (c >= '0' && c <= '9') value = c - '0';
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') value = (c | 0x20) - 'a' + 10;
            if (value < 0) break;
            // Once the value is past 0x10FFFF further digits are read but not added, so a long run
            // cannot overflow. The highest result, 0x10FFFF * 16 + 15, fits 32 bits and is refused
            // below. For the digits 41 the steps give 4 and then 4 * 16 + 1 = 65.
            if (code <= 0x10FFFF) code = code * 16 + value;
        }
    } else {
        for (; at < end_ && *at >= '0' && *at <= '9'; ++at)
            if (code <= 0x10FFFF) code = code * 10 + (*at - '0');
    }
    if (at == digits || at >= end_ || *at != ';')
        return fail(at, "%s in a character reference, found %s",
                    at == digits ? "digit expected" : "';' expected", describe(at));
    ++at;
    // A reference can have the right form and still name something XML does not allow, such as 0
    // or the surrogate 0xD800.
    if (!isLegalCode(code))
        return fail(start, "character reference '%.*s' names no allowed character",
                    static_cast<int>(std::min<std::ptrdiff_t>(at - start, kShownName)),
                    reinterpret_cast<const char*>(start));
    return true;
}

// The name and ';' of an entity reference at at, which is at '&'.
bool DocumentChecker::referenceName(Bytes& at, std::string_view& name) {
    Bytes start = at;
    Bytes nameAt = at + 1;
    Bytes end = nameEnd(nameAt);
    if (end == nameAt) return fail(start, "'&' not followed by a name");
    // Only the form is checked here, not whether the entity exists. entityValue() relies on this,
    // as an entity may be declared after a value that mentions it.
    name = view(nameAt, end);
    if (end >= end_ || *end != ';')
        return fail(end, "';' expected after '&%.*s', found %s", shownLength(name), name.data(),
                    describe(end));
    at = end + 1;
    return true;
}

const DocumentChecker::Entity* DocumentChecker::find(std::string_view name, bool parameter) const {
    // General and parameter entities have separate name tables but share entities_, so one name
    // can stand for one of each. The pointer returned holds until entities_ grows, which
    // entityDeclaration() can cause.
    const auto& names = parameter ? parameters_ : general_;
    const auto found = names.find(EntityName{name});
    return found == names.end() ? nullptr : &entities_[found->second];
}

bool DocumentChecker::undeclared(Bytes at, std::string_view name) {
    // Where the rule does not apply, an unknown entity is no problem and the reference is simply
    // passed over.
    if (!entityDeclaredApplies()) return true;
    return fail(at, "entity '%.*s' is not declared", shownLength(name), name.data());
}

bool DocumentChecker::contentReference() {
    Bytes at = at_;
    if (at + 1 < end_ && at[1] == '#') {
        long code = 0;
        if (!characterReference(at, code)) return false;
        at_ = at;
        return true;
    }
    std::string_view name;
    if (!referenceName(at, name)) return false;
    Bytes reference = at_;
    // at_ moves past the reference first, because the frame pushed below stores it as the place to
    // resume.
    at_ = at;
    if (isPredefined(name)) return true;
    const Entity* found = find(name, false);
    if (!found) return undeclared(reference, name);
    if (found->unparsed)
        return fail(reference, "reference to the unparsed entity '%.*s'", shownLength(name),
                    name.data());
    // An external entity is not read, so the reference alone is accepted. Skipping a text already
    // checked keeps the work from multiplying: if ten entities each mention the next one ten
    // times, each text is still read once.
    if (found->external || found->checkedInContent) return true;
    // An entity that is still open is being referenced from its own text, directly or through
    // others. Entering it again would not come to an end.
    if (found->openInContent)
        return fail(reference, "entity '%.*s' refers to itself", shownLength(name), name.data());
    const std::size_t index = static_cast<std::size_t>(found - entities_.data());
    // The replacement text is checked as content once; its elements must close inside it.
    if (frames_.empty()) anchor_ = reference;
    // The number of open elements goes into the frame: endTag() does not let the entity go below
    // it, and leaveContentEntity() demands the same number at the end.
    frames_.push_back(Frame{at_, end_, index, open_.size()});
    entities_[index].openInContent = true;
    at_ = entities_[index].text;
    end_ = at_ + entities_[index].length;
    return true;
}

bool DocumentChecker::leaveContentEntity() {
    Frame& frame = frames_.back();
    // A difference means that an element opened in the entity is still open. There cannot be fewer
    // than at the reference, since endTag() guards that side.
    if (open_.size() != frame.depth) {
        const auto& top = open_.back();
        return fail(end_, "element '%.*s' is not closed inside the entity",
                    shownLength(view(top.name, top.name + nameLength(top.name))),
                    reinterpret_cast<const char*>(top.name));
    }
    Entity& entity = entities_[frame.entity];
    entity.openInContent = false;
    entity.checkedInContent = true;
    // The frame is read out before it is popped, as frame refers to the very element that
    // pop_back() destroys.
    at_ = frame.resume;
    end_ = frame.end;
    frames_.pop_back();
    if (frames_.empty()) anchor_ = nullptr;
    return true;
}

bool DocumentChecker::valueReference(Bytes& at) {
    if (at + 1 < end_ && at[1] == '#') {
        long code = 0;
        // The code itself is not needed. Even a reference to '<' is fine here, because in a value
        // it stands for a character and not for markup.
        return characterReference(at, code);
    }
    Bytes reference = at;
    std::string_view name;
    if (!referenceName(at, name)) return false;
    if (isPredefined(name)) return true;
    const Entity* found = find(name, false);
    if (!found) return undeclared(reference, name);
    if (found->unparsed)
        return fail(reference, "reference to the unparsed entity '%.*s'", shownLength(name),
                    name.data());
    if (found->external)
        return fail(reference, "reference to the external entity '%.*s' in an attribute value",
                    shownLength(name), name.data());
    // Values have a flag of their own, because a text that passes as content may contain '<',
    // which a value must not.
    if (found->checkedInValue) return true;
    return checkInValues(static_cast<std::size_t>(found - entities_.data()), reference);
}

// Checks the replacement text of an entity referenced in an attribute value, and of every
// entity it references in turn, with a stack of its own: no '<', no external entity, no
// recursion. Each entity is checked in values once.
bool DocumentChecker::checkInValues(std::size_t first, Bytes reference) {
    // end_ is lent to the entity being scanned, since passCharacter(), nameEnd() and the other
    // helpers stop at it. It is restored on success; a failure ends the whole check.
    const Bytes savedEnd = end_;
    // An anchor set by an open content entity marks the outermost reference and must outlive this
    // call, so only an anchor set here is cleared at the end.
    const bool anchored = anchor_ != nullptr;
    if (!anchored) anchor_ = reference;
    values_.push_back(PendingValue{first, entities_[first].text});
    entities_[first].openInValue = true;
    while (!values_.empty()) {
        // Looked up afresh in each round, as the top of values_ changes whenever an entity is
        // entered or finished.
        Entity& entity = entities_[values_.back().entity];
        end_ = entity.text + entity.length;
        Bytes at = skipUntil(values_.back().at, end_, kValueStop);
        if (at >= end_) {
            entity.openInValue = false;
            entity.checkedInValue = true;
            values_.pop_back();
            continue;
        }
        const std::uint8_t byte = *at;
        // Both quotes are data here. Only a quote in the tag itself ends the value, not one from a
        // replacement text.
        if (byte == '"' || byte == '\'') {
            ++at;
        } else if (byte == '<') {
            return fail(at,
                        "'<' in the replacement text of an entity referenced in an attribute "
                        "value");
        } else if (byte == '&') {
            if (at + 1 < end_ && at[1] == '#') {
                long code = 0;
                if (!characterReference(at, code)) return false;
            } else {
                std::string_view name;
                if (!referenceName(at, name)) return false;
                if (!isPredefined(name)) {
                    const Entity* found = find(name, false);
                    if (!found) {
                        if (!undeclared(reference, name)) return false;
                    } else if (found->unparsed || found->external) {
                        return fail(reference,
                                    "reference to the %s entity '%.*s' in an attribute value",
                                    found->unparsed ? "unparsed" : "external", shownLength(name),
                                    name.data());
                    } else if (found->openInValue) {
                        return fail(reference, "entity '%.*s' refers to itself", shownLength(name),
                                    name.data());
                    } else if (!found->checkedInValue) {
                        // The place after the reference is stored before the push, so that the
                        // outer text goes on from there. If a is x&b;y, its entry waits at y while
                        // b is checked.
                        values_.back().at = at;
                        const std::size_t index =
                            static_cast<std::size_t>(found - entities_.data());
                        entities_[index].openInValue = true;
                        values_.push_back(PendingValue{index, entities_[index].text});
                        continue;
                    }
                }
            }
        } else if (!passCharacter(at)) {
            return false;
        }
        values_.back().at = at;
    }
    end_ = savedEnd;
    if (!anchored) anchor_ = nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The document type declaration

bool DocumentChecker::doctype() {
    Bytes at = at_ + 9;
    if (!needSpace(at, "the document type's name")) return false;
    std::string_view name;
    if (!readName(at, name, "document type name")) return false;
    Bytes spaced = skipSpaces(at, end_);
    // The keyword counts only after a blank, which sets it apart from the name.
    if (spaced != at && (startsWith(spaced, "SYSTEM") || startsWith(spaced, "PUBLIC"))) {
        at = spaced;
        bool found = false;
        if (!externalId(at, false, found)) return false;
        // The external subset itself is not read. Its identifier is checked and its presence
        // noted.
        externalSubset_ = true;
        spaced = skipSpaces(at, end_);
    }
    at = spaced;
    if (at < end_ && *at == '[') {
        at_ = at + 1;
        if (!internalSubset()) return false;
        // internalSubset() leaves at_ on the closing ']', hence the step of one.
        at = skipSpaces(at_ + 1, end_);
    }
    if (at >= end_ || *at != '>')
        return fail(at, "'>' expected to close the document type declaration, found %s",
                    describe(at));
    at_ = at + 1;
    return true;
}

// Markup declarations, comments, PIs, blanks and parameter entity references up to the ']'
// that ends the internal subset. The replacement text of a parameter entity is checked here
// too, as a frame of its own, and must hold whole declarations.
bool DocumentChecker::internalSubset() {
    for (;;) {
        at_ = skipSpaces(at_, end_);
        Bytes at = at_;
        // end_ may be the end of a parameter entity's text. Declarations are read against end_, so
        // none can begin inside an entity and finish outside it.
        if (at >= end_) {
            if (frames_.empty()) return fail(at, "']' expected to close the internal subset");
            Entity& entity = entities_[frames_.back().entity];
            // The flags for content serve parameter entities as well. The two uses do not collide,
            // because an entity is of one kind and has its own entry in entities_.
            entity.openInContent = false;
            entity.checkedInContent = true;
            at_ = frames_.back().resume;
            end_ = frames_.back().end;
            frames_.pop_back();
            if (frames_.empty()) anchor_ = nullptr;
            continue;
        }
        bool done = true;
        switch (*at) {
            case ']':
                if (!frames_.empty()) return fail(at, "']' inside a parameter entity");
                return true;
            case '%':
                done = parameterReference();
                break;
            case '<':
                if (startsWith(at, "<!--")) {
                    done = comment();
                } else if (startsWith(at, "<?")) {
                    done = processingInstruction();
                } else if (startsWith(at, "<!ELEMENT")) {
                    done = elementDeclaration();
                } else if (startsWith(at, "<!ATTLIST")) {
                    done = attributeListDeclaration();
                } else if (startsWith(at, "<!ENTITY")) {
                    done = entityDeclaration();
                } else if (startsWith(at, "<!NOTATION")) {
                    done = notationDeclaration();
                } else if (startsWith(at, "<![")) {
                    return fail(at, "conditional section in the internal subset");
                } else {
                    return fail(at, "markup declaration expected, found '<%s",
                                describe(at + 1) + 1);
                }
                break;
            default:
                return fail(at, "markup declaration expected, found %s", describe(at));
        }
        if (!done) return false;
    }
}

bool DocumentChecker::parameterReference() {
    Bytes reference = at_;
    Bytes nameAt = at_ + 1;
    Bytes end = nameEnd(nameAt);
    if (end == nameAt) return fail(reference, "'%%' not followed by a name");
    const std::string_view name = view(nameAt, end);
    if (end >= end_ || *end != ';')
        return fail(end, "';' expected after '%%%.*s', found %s", shownLength(name), name.data(),
                    describe(end));
    at_ = end + 1;
    sawParameterReference_ = true;
    const Entity* found = find(name, true);
    if (!found || found->external) {
        // What an entity that is not read declares is unknown, so later declarations may be
        // overridden by it: they are checked but not kept, unless the document is standalone.
        if (!found && standaloneYes_)
            return fail(reference, "parameter entity '%.*s' is not declared", shownLength(name),
                        name.data());
        // Recording stays off for the rest of the subset. A reference to a name declared after
        // this point finds no entity and is left to undeclared().
        if (!standaloneYes_) recordDeclarations_ = false;
        return true;
    }
    // The first declaration of a name binds it, so going through the same declarations again could
    // add nothing.
    if (found->checkedInContent) return true;
    if (found->openInContent)
        return fail(reference, "entity '%.*s' refers to itself", shownLength(name), name.data());
    const std::size_t index = static_cast<std::size_t>(found - entities_.data());
    if (frames_.empty()) anchor_ = reference;
    // The frame holds an index and not a pointer, because declarations in this replacement text
    // may add to entities_ and move its elements. The depth is 0, as no element is open before the
    // document element.
    frames_.push_back(Frame{at_, end_, index, 0});
    entities_[index].openInContent = true;
    at_ = entities_[index].text;
    end_ = at_ + entities_[index].length;
    return true;
}

bool DocumentChecker::declarationEnd(Bytes& at, const char* what) {
    at = skipSpaces(at, end_);
    if (at >= end_ || *at != '>') {
        if (at < end_ && *at == '%')
            return fail(at, "parameter entity reference inside a declaration");
        return fail(at, "'>' expected to close the %s declaration, found %s", what, describe(at));
    }
    // The declarations work on a local position, and at_ moves here, once the whole declaration
    // has been accepted.
    at_ = at + 1;
    return true;
}

bool DocumentChecker::elementDeclaration() {
    Bytes at = at_ + 9;
    std::string_view name;
    if (!needSpace(at, "the element's name") || !readName(at, name, "element name") ||
        !needSpace(at, "the content model"))
        return false;
    if (at < end_ && *at == '(') {
        if (!contentModel(at)) return false;
    } else {
        std::string_view keyword;
        Bytes keywordAt = at;
        if (!readName(at, keyword, "content model")) return false;
        if (keyword != "EMPTY" && keyword != "ANY")
            return fail(keywordAt, "'EMPTY', 'ANY' or '(' expected, found '%.*s'",
                        shownLength(keyword), keyword.data());
    }
    return declarationEnd(at, "element");
}

// A mixed or a children content model from its '('. Groups nest without recursion: the stack
// holds the separator each open group uses, 0 until it has one.
bool DocumentChecker::contentModel(Bytes& at) {
    ++at;
    at = skipSpaces(at, end_);
    // Whether the model is mixed is decided once, right after the first '('. In a children model a
    // '#' at any later place is refused.
    if (startsWith(at, "#PCDATA")) {
        at = skipSpaces(at + 7, end_);
        bool names = false;
        while (at < end_ && *at == '|') {
            at = skipSpaces(at + 1, end_);
            std::string_view name;
            if (!readName(at, name, "element name")) return false;
            at = skipSpaces(at, end_);
            names = true;
        }
        if (at >= end_ || *at != ')') return fail(at, "')' expected, found %s", describe(at));
        ++at;
        // The star is optional after #PCDATA alone but required once a name is listed:
        // (#PCDATA|b)* passes and (#PCDATA|b) does not.
        if (at < end_ && *at == '*') {
            ++at;
        } else if (names) {
            return fail(at, "'*' expected after a mixed content model with names");
        }
        return true;
    }
    // For (a,(b|c)*) the single entry becomes ',' after a. The inner '(' adds a second one, which
    // becomes '|' and is dropped at the inner ')'. The outer ')' empties the stack, and that ends
    // the model.
    std::string groups(1, '\0');
    // Makes particles and separators alternate, so that (), (a,) and (a b) are refused.
    bool expectParticle = true;
    for (;;) {
        at = skipSpaces(at, end_);
        if (expectParticle) {
            if (at < end_ && *at == '(') {
                groups.push_back('\0');
                ++at;
                continue;
            }
            std::string_view name;
            if (at < end_ && *at == '#')
                return fail(at, "'#PCDATA' may only open a mixed content model");
            if (!readName(at, name, "element name or '('")) return false;
            if (at < end_ && (*at == '?' || *at == '*' || *at == '+')) ++at;
            expectParticle = false;
            continue;
        }
        if (at < end_ && (*at == '|' || *at == ',')) {
            if (groups.back() == '\0') {
                groups.back() = static_cast<char>(*at);
            } else if (groups.back() != static_cast<char>(*at)) {
                return fail(at, "'|' and ',' mixed in one group");
            }
            ++at;
            expectParticle = true;
            continue;
        }
        if (at < end_ && *at == ')') {
            // A closed group counts as a finished particle of the group around it. expectParticle
            // stays false, so after an optional occurrence sign a separator or another ')' must
            // follow.
            groups.pop_back();
            ++at;
            if (at < end_ && (*at == '?' || *at == '*' || *at == '+')) ++at;
            if (groups.empty()) return true;
            continue;
        }
        return fail(at, "',', '|' or ')' expected in the content model, found %s", describe(at));
    }
}

bool DocumentChecker::attributeListDeclaration() {
    Bytes at = at_ + 9;
    std::string_view name;
    if (!needSpace(at, "the element's name") || !readName(at, name, "element name")) return false;
    for (;;) {
        Bytes spaced = skipSpaces(at, end_);
        if (spaced < end_ && *spaced == '>') break;
        // There is neither a blank nor a '>' here, so declarationEnd() cannot succeed; it is
        // called for its message.
        if (spaced == at) return declarationEnd(at, "attribute list");
        at = spaced;
        std::string_view attribute;
        if (!readName(at, attribute, "attribute name") || !needSpace(at, "the attribute type"))
            return false;
        std::string_view type;
        Bytes typeAt = at;
        if (at < end_ && *at == '(') {
            // readName() cannot produce a parenthesis, so this value marks an enumeration without
            // being confused with a type's name.
            type = "(";
        } else if (!readName(at, type, "attribute type")) {
            return false;
        }
        const bool enumerated = type == "(";
        if (type == "NOTATION") {
            if (!needSpace(at, "the notation names")) return false;
            if (at >= end_ || *at != '(') return fail(at, "'(' expected, found %s", describe(at));
        } else if (!enumerated && type != "CDATA" && type != "ID" && type != "IDREF" &&
                   type != "IDREFS" && type != "ENTITY" && type != "ENTITIES" &&
                   type != "NMTOKEN" && type != "NMTOKENS") {
            return fail(typeAt, "attribute type expected, found '%.*s'", shownLength(type),
                        type.data());
        }
        if (enumerated || type == "NOTATION") {
            ++at;
            for (;;) {
                at = skipSpaces(at, end_);
                Bytes tokenAt = at;
                // An enumeration lists name tokens, so (1|2) is allowed, while notation names must
                // begin with a name start character.
                Bytes end = enumerated ? nameCharsEnd(at) : nameEnd(at);
                if (end == tokenAt)
                    return fail(at, "%s expected, found %s",
                                enumerated ? "name token" : "notation name", describe(at));
                at = skipSpaces(end, end_);
                if (at < end_ && *at == '|') {
                    ++at;
                    continue;
                }
                if (at < end_ && *at == ')') break;
                return fail(at, "'|' or ')' expected, found %s", describe(at));
            }
            ++at;
        }
        if (!needSpace(at, "the attribute default")) return false;
        if (at < end_ && *at == '#') {
            Bytes keywordAt = at;
            std::string_view keyword;
            ++at;
            if (!readName(at, keyword, "'REQUIRED', 'IMPLIED' or 'FIXED'")) return false;
            if (keyword == "FIXED") {
                if (!needSpace(at, "the fixed value")) return false;
            } else if (keyword == "REQUIRED" || keyword == "IMPLIED") {
                // These two take no value, and the next round looks for another attribute or '>'.
                // '#FIXED' and a default without a keyword both go on to the quoted value.
                continue;
            } else {
                return fail(keywordAt, "'#REQUIRED', '#IMPLIED' or '#FIXED' expected");
            }
        }
        if (at >= end_ || (*at != '"' && *at != '\''))
            return fail(at, "default value expected, found %s", describe(at));
        // A default is checked like a value in a tag. Unlike in an entity's value, the entities it
        // mentions are looked up at once, so their declarations have to come earlier.
        if (!attributeValue(at)) return false;
    }
    return declarationEnd(at, "attribute list");
}

bool DocumentChecker::entityDeclaration() {
    Bytes at = at_ + 8;
    if (!needSpace(at, "the entity's name")) return false;
    Entity entity;
    if (at < end_ && *at == '%') {
        ++at;
        // A blank after '%' marks the declaration of a parameter entity. A '%' with something else
        // right after it is treated as a reference, which may not stand here.
        if (at >= end_ || !(classOf(*at) & kSpace))
            return fail(at - 1, "parameter entity reference inside a declaration");
        at = skipSpaces(at, end_);
        entity.parameter = true;
    }
    if (!readName(at, entity.name, "entity name") || !needSpace(at, "the entity's value"))
        return false;
    if (at < end_ && (*at == '"' || *at == '\'')) {
        if (!entityValue(at, entity)) return false;
    } else {
        bool found = false;
        if (!externalId(at, false, found)) return false;
        // externalId() reports a missing keyword through found rather than by failing, so that
        // this message can offer a quoted value as well.
        if (!found)
            return fail(at, "entity value or 'SYSTEM' or 'PUBLIC' expected, found %s",
                        describe(at));
        entity.external = true;
        Bytes spaced = skipSpaces(at, end_);
        // Without a blank before it NDATA is not recognised here, and declarationEnd() refuses it.
        // An entity declared with it is marked unparsed, and references to it are then refused.
        if (spaced != at && startsWith(spaced, "NDATA")) {
            if (entity.parameter) return fail(spaced, "a parameter entity cannot be unparsed");
            at = spaced + 5;
            std::string_view notation;
            if (!needSpace(at, "the notation's name") || !readName(at, notation, "notation name"))
                return false;
            entity.unparsed = true;
        }
    }
    if (!declarationEnd(at, "entity")) return false;
    // The first declaration of a name binds it; the predefined entities keep their meaning.
    auto& names = entity.parameter ? parameters_ : general_;
    if (recordDeclarations_ && !(!entity.parameter && isPredefined(entity.name)) &&
        names.find(EntityName{entity.name}) == names.end()) {
        // The size is taken before the push and is the index the new entry will get, so these two
        // lines must keep their order.
        names.emplace(EntityName{entity.name}, entities_.size());
        entities_.push_back(entity);
    }
    return true;
}

// A quoted entity value: legal characters, no parameter entity reference (none may stand
// inside a declaration of the internal subset), well-formed references. Its replacement text
// is the value with character references replaced; general entity references stay.
bool DocumentChecker::entityValue(Bytes& at, Entity& entity) {
    const std::uint8_t quote = *at++;
    Bytes start = at;
    // copied marks the start of what is not yet in scratch_. For x&#65;y the reference adds x and
    // A and moves copied to y; after the loop y is added, which gives xAy.
    Bytes copied = at;
    bool replaced = false;
    scratch_.clear();
    for (;;) {
        at = skipUntil(at, end_, kLiteralStop);
        if (at >= end_) return fail(start - 1, "entity value not closed");
        const std::uint8_t byte = *at;
        if (byte == quote) break;
        if (byte == '"' || byte == '\'') {
            ++at;
        } else if (byte == '%') {
            return fail(at, "parameter entity reference inside a declaration");
        } else if (byte == '&') {
            if (at + 1 < end_ && at[1] == '#') {
                Bytes reference = at;
                long code = 0;
                if (!characterReference(at, code)) return false;
                scratch_.append(reinterpret_cast<const char*>(copied),
                                static_cast<std::size_t>(reference - copied));
                // The character enters the replacement text bare. A reference to '<' thus becomes
                // markup when the entity is used in content, and is refused when it is used in an
                // attribute value.
                appendUtf8(scratch_, static_cast<unsigned long>(code));
                copied = at;
                replaced = true;
            } else {
                std::string_view name;
                if (!referenceName(at, name)) return false;
            }
        } else if (!passCharacter(at)) {
            return false;
        }
    }
    if (replaced) {
        scratch_.append(reinterpret_cast<const char*>(copied),
                        static_cast<std::size_t>(at - copied));
        replacements_.push_back(Replacement{scratch_});
        // The entity points into the stored string, so entries of replacements_ must neither move
        // nor change while entities are in use. Names declared inside such a text point into it
        // too.
        entity.text = reinterpret_cast<Bytes>(replacements_.back().text.data());
        entity.length = replacements_.back().text.size();
    } else {
        // Without a character reference the replacement text is the literal itself, and nothing is
        // copied.
        entity.text = start;
        entity.length = static_cast<std::size_t>(at - start);
    }
    ++at;
    return true;
}

// SYSTEM and a system literal, or PUBLIC, a public literal and (unless systemOptional allows
// it to be missing, as a notation does) a system literal. found tells whether either keyword
// was there.
bool DocumentChecker::externalId(Bytes& at, bool systemOptional, bool& found) {
    found = false;
    if (startsWith(at, "SYSTEM")) {
        found = true;
        at += 6;
        return needSpace(at, "the system literal") && quotedLiteral(at, false);
    }
    if (!startsWith(at, "PUBLIC")) return true;
    found = true;
    at += 6;
    if (!needSpace(at, "the public literal") || !quotedLiteral(at, true)) return false;
    Bytes spaced = skipSpaces(at, end_);
    if (spaced >= end_ || (*spaced != '"' && *spaced != '\'')) {
        // at stays right after the public literal; declarationEnd() skips the blanks that follow.
        if (systemOptional) return true;
        return fail(spaced, "system literal expected, found %s", describe(spaced));
    }
    // The two literals touch. at is on a quote, so needSpace() fails here and supplies the
    // message.
    if (spaced == at) return needSpace(at, "the system literal");
    at = spaced;
    return quotedLiteral(at, false);
}

bool DocumentChecker::quotedLiteral(Bytes& at, bool publicId) {
    if (at >= end_ || (*at != '"' && *at != '\''))
        return fail(at, "quoted literal expected, found %s", describe(at));
    Bytes start = at;
    const std::uint8_t quote = *at++;
    for (;;) {
        at = skipUntil(at, end_, kQuoteStop);
        if (at >= end_) return fail(start, "literal not closed");
        if (*at == quote) break;
        if (*at == '"' || *at == '\'') {
            ++at;
        } else if (!passCharacter(at)) {
            return false;
        }
    }
    if (publicId) {
        // The apostrophe is let through apart from the class. It can occur only in a literal with
        // double quotes, as it would have ended one opened by an apostrophe.
        for (Bytes p = start + 1; p < at; ++p)
            if (!(classOf(*p) & kPubidChar) && *p != '\'')
                return fail(p, "%s is not allowed in a public identifier", describe(p));
    }
    ++at;
    return true;
}

bool DocumentChecker::notationDeclaration() {
    Bytes at = at_ + 10;
    std::string_view name;
    if (!needSpace(at, "the notation's name") || !readName(at, name, "notation name") ||
        !needSpace(at, "'SYSTEM' or 'PUBLIC'"))
        return false;
    bool found = false;
    if (!externalId(at, true, found)) return false;
    if (!found) return fail(at, "'SYSTEM' or 'PUBLIC' expected, found %s", describe(at));
    // The name is not recorded, so neither NDATA nor a NOTATION attribute type checks that its
    // notation was declared.
    return declarationEnd(at, "notation");
}

}  // namespace detail
}  // namespace kespxml
