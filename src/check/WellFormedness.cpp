/*
 * Decides which encoding a text in memory or a file is in, has a DocumentChecker read it as UTF-8,
 * and turns the outcome into a verdict with line, column, byte offset and message. UTF-8 input is
 * checked in place, while UTF-16 and ISO-8859-1 input is first converted to a UTF-8 copy. Problems
 * are found as offsets in the UTF-8, so for a converted text the line and column are counted in
 * the copy and the offset is mapped back to the source bytes. Reading a file ends in the same
 * check as a text in memory. The result pointer may be null throughout, and the verdict is still
 * returned.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "KespXMLCheck.h"
#include "check/Characters.h"
#include "check/DocumentChecker.h"
#include "platform/Platform.h"

namespace {

using kespxml::detail::appendUtf8;
using kespxml::detail::DocumentChecker;
using kespxml::detail::SourceEncoding;
using Bytes = const std::uint8_t*;

// A UTF-16 or ISO-8859-1 text turned into UTF-8 for the checker. A UTF-16 text keeps its byte
// order mark as the UTF-8 one, so that columns count it as expat does. stopped is the offset
// in the UTF-8 where the source held something that is no character of its encoding (an
// unpaired surrogate, an odd last byte), or npos.
struct Converted {
    std::string utf8;
    std::size_t stopped = std::string::npos;
    const char* why = "";
};

// Expects the byte order mark in the first two bytes: reading starts after it, and its UTF-8 form
// is put in front instead. On bad input the text converted so far is kept, so that it can still be
// checked.
Converted fromUtf16(Bytes text, std::size_t length, bool bigEndian) {
    Converted converted;
    // Two source bytes give at most three in UTF-8, and a surrogate pair gives four for four, so
    // one and a half times the length plus the mark is enough.
    converted.utf8.reserve(length + length / 2 + 3);
    converted.utf8 = "\xEF\xBB\xBF";
    auto unit = [&](std::size_t at) -> unsigned long {
        const unsigned long first = text[at], second = text[at + 1];
        return bigEndian ? (first << 8) | second : first | (second << 8);
    };
    for (std::size_t at = 2; at < length; at += 2) {
        if (at + 1 >= length) {
            converted.why = "odd number of bytes in a UTF-16 text";
            converted.stopped = converted.utf8.size();
            break;
        }
        unsigned long code = unit(at);
        if (code >= 0xD800 && code <= 0xDFFF) {
            // The length is tested before the second unit is read, so a high surrogate at the very
            // end counts as unpaired, as does a low one that comes first.
            const bool paired = code < 0xDC00 && at + 3 < length && unit(at + 2) >= 0xDC00 &&
                                unit(at + 2) <= 0xDFFF;
            if (!paired) {
                converted.why = "unpaired UTF-16 surrogate";
                converted.stopped = converted.utf8.size();
                break;
            }
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // step below passes the second unit.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        }
        appendUtf8(converted.utf8, code);
    }
    return converted;
}

Converted fromLatin1(Bytes text, std::size_t length) {
    Converted converted;
    converted.utf8.reserve(length + length / 4);
    // Each byte value is its own code point, so this conversion cannot stop early.
    for (std::size_t at = 0; at < length; ++at)
        appendUtf8(converted.utf8, text[at]);
    return converted;
}

// The offset in the source of the character at offset in its UTF-8 form.
unsigned long long sourceOffset(const std::string& utf8, std::size_t offset,
                                SourceEncoding source) {
    unsigned long long result = 0;
    for (std::size_t at = 0; at < offset && at < utf8.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(utf8[at]);
        // Continuation bytes are skipped, so each character counts once, at its lead byte.
        if ((byte & 0xC0) == 0x80) continue;
        if (source == SourceEncoding::latin1) {
            result += 1;
        } else {
            // A lead byte from F0 up starts a character beyond U+FFFF, which took a surrogate
            // pair. The mark counts as two bytes, so in a UTF-16 text the character after it is at
            // offset 2.
            result += byte >= 0xF0 ? 4 : 2;
        }
    }
    return result;
}

// Lines end at CR, LF or CR LF; a column counts characters, the byte order mark included.
void place(Bytes text, std::size_t offset, KespXMLCheckResult& result) {
    unsigned long line = 1;
    unsigned long column = 1;
    for (std::size_t at = 0; at < offset; ++at) {
        const std::uint8_t byte = text[at];
        if (byte == '\n') {
            if (at > 0 && text[at - 1] == '\r') continue;
            ++line;
            column = 1;
        } else if (byte == '\r') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    result.line = line;
    result.column = column;
}

void clear(KespXMLCheckResult* result, int verdict) {
    if (!result) return;
    std::memset(result, 0, sizeof *result);
    result->verdict = verdict;
    result->line = 1;
    result->column = 1;
}

int report(KespXMLCheckResult* result, int verdict, Bytes text, std::size_t offset,
           unsigned long long source, const char* message) {
    if (result) {
        clear(result, verdict);
        if (verdict != KespXMLCheck::wellFormed) {
            place(text, offset, *result);
            result->offset = source;
            // The message is copied, cut to fit if need be, because it may lie inside a checker
            // that is gone once the caller returns.
            std::snprintf(result->message, sizeof result->message, "%s", message);
        }
    }
    return verdict;
}

// Checks a converted text; a problem past the place where the conversion stopped gives way to
// the conversion's own.
int checkConverted(const Converted& converted, SourceEncoding source, KespXMLCheckResult* result) {
    Bytes text = reinterpret_cast<Bytes>(converted.utf8.data());
    const std::size_t length = converted.utf8.size();
    const std::size_t mark = source == SourceEncoding::utf16 ? 3 : 0;
    DocumentChecker checker(text, text + length, mark, source);
    int verdict = checker.run();
    std::size_t offset = checker.problemOffset();
    const char* message = checker.message();
    // Text cut short by the conversion often looks unfinished to the checker, for instance with an
    // element left open, so a problem at or after the cut is replaced by the real cause. An
    // earlier problem stands.
    if (converted.stopped != std::string::npos &&
        (verdict == KespXMLCheck::wellFormed || offset >= converted.stopped)) {
        verdict = KespXMLCheck::notWellFormed;
        offset = converted.stopped;
        message = converted.why;
    }
    if (verdict == KespXMLCheck::wellFormed) return report(result, verdict, text, 0, 0, "");
    const unsigned long long source16 = sourceOffset(converted.utf8, offset, source);
    return report(result, verdict, text, offset, source16, message);
}

}  // namespace

int KespXMLCheck::checkText(const char* text, size_t length, KespXMLCheckResult* result) {
    if (!text) {
        clear(result, unreadable);
        if (result) std::snprintf(result->message, sizeof result->message, "no text");
        return unreadable;
    }
    Bytes bytes = reinterpret_cast<Bytes>(text);
    // The exclusive or accepts just FF FE and FE FF, since it turns either first byte into the
    // other.
    if (length >= 2 && (bytes[0] == 0xFF || bytes[0] == 0xFE) && bytes[1] == (bytes[0] ^ 0x01)) {
        const bool bigEndian = bytes[0] == 0xFE;
        return checkConverted(fromUtf16(bytes, length, bigEndian), SourceEncoding::utf16, result);
    }
    if (length >= 4 && ((bytes[0] == '<' && bytes[1] == 0 && bytes[2] == '?' && bytes[3] == 0) ||
                        (bytes[0] == 0 && bytes[1] == '<' && bytes[2] == 0 && bytes[3] == '?')))
        return report(result, unsupportedEncoding, bytes, 0, 0,
                      "encoding UTF-16 without a byte order mark is not supported");
    const bool mark = length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    DocumentChecker checker(bytes, bytes + length, mark ? 3 : 0,
                            mark ? SourceEncoding::utf8WithMark : SourceEncoding::utf8);
    const int verdict = checker.run();
    // The second check starts again from the original bytes with a new checker, as the first
    // result holds only for the UTF-8 reading.
    if (verdict == DocumentChecker::kRetryAsLatin1)
        return checkConverted(fromLatin1(bytes, length), SourceEncoding::latin1, result);
    if (verdict == wellFormed) return report(result, verdict, bytes, 0, 0, "");
    return report(result, verdict, bytes, checker.problemOffset(), checker.problemOffset(),
                  checker.message());
}

int KespXMLCheck::checkFile(const char* path, KespXMLCheckResult* result) {
    using kespxml::platform::File;
    if (!path || !kespxml::platform::namesSomething(path)) {
        clear(result, unreadable);
        if (result) std::snprintf(result->message, sizeof result->message, "cannot open the file");
        return unreadable;
    }
    File file(kespxml::platform::openForReading(path));
    if (!file) {
        clear(result, unreadable);
        if (result) std::snprintf(result->message, sizeof result->message, "cannot open the file");
        return unreadable;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        text.append(chunk, got);
        // A short read means the end or an error, which ferror tells apart below. A file of
        // exactly 65536 bytes takes a second read that returns 0.
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file.get())) {
        clear(result, unreadable);
        if (result) std::snprintf(result->message, sizeof result->message, "cannot read the file");
        return unreadable;
    }
    // An empty file is passed on with a non-null pointer and length 0, so it is judged as a
    // document and not reported as unreadable.
    return checkText(text.data(), text.size(), result);
}
