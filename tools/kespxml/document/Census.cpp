#include "document/Census.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// One pass over the text, one routine per construct; the loop only dispatches.
class CensusTaker {
public:
    CensusTaker(const char* text, std::size_t size) : begin(text) {
        const void* zero = std::memchr(text, '\0', size);
        end = zero ? static_cast<const char*>(zero) : text + size;
        census.bytesFromZero = size - static_cast<std::size_t>(end - text);
    }

    Census run() {
        at = begin;
        if (startsWith("\xEF\xBB\xBF")) at += 3;  // a UTF-8 byte-order mark is no text
        documentStart = at;
        while (at < end)
            step();
        if (census.bytesFromZero) census.zeroLine = lineOf(end);
        return std::move(census);
    }

private:
    void step() {
        if (*at != '<') return readText();
        if (startsWith("<!--")) return readComment();
        if (startsWith("<![CDATA[")) return readCData();
        if (startsWith("<!DOCTYPE")) return readDoctype();
        if (startsWith("<!")) return readOtherDeclaration();
        if (startsWith("<?")) return readInstruction();
        if (startsWith("</")) return readEndTag();
        readStartTag();
    }

    // Character data up to the next '<'. Inside an element each '&' starts a reference; at
    // the top level, text that is not blank belongs to no element.
    void readText() {
        const char* stop = find(at, "<");
        if (depth == 0) {
            const char* first = std::find_if(at, stop, [](char c) { return !isXmlBlank(c); });
            if (first != stop) note(topSeen ? census.textAfterTop : census.textBeforeTop, first);
        } else {
            countReferences(at, stop);
        }
        at = stop;
    }

    void readComment() {
        note(census.comments, at);
        at = after(at + 4, "-->");
    }

    void readCData() {
        note(depth > 0 ? census.cdata : topSeen ? census.textAfterTop : census.textBeforeTop, at);
        at = after(at + 9, "]]>");
    }

    // Through the whole declaration: quoted literals are skipped whole, and so is an internal
    // subset in brackets, with the literals, comments and instructions inside it.
    void readDoctype() {
        note(census.doctype, at);
        const char* p = at + 9;
        while (p < end && *p != '>') {
            if (*p == '"' || *p == '\'') {
                p = after(p + 1, *p == '"' ? "\"" : "'");
            } else if (*p == '[') {
                census.internalSubset = true;
                p = skipInternalSubset(p + 1);
            } else {
                ++p;
            }
        }
        at = p < end ? p + 1 : end;
    }

    const char* skipInternalSubset(const char* p) {
        while (p < end) {
            if (*p == '"' || *p == '\'')
                p = after(p + 1, *p == '"' ? "\"" : "'");
            else if (startsWithAt(p, "<!--"))
                p = after(p + 4, "-->");
            else if (startsWithAt(p, "<?"))
                p = after(p + 2, "?>");
            else if (*p == ']')
                return p + 1;
            else
                ++p;
        }
        return end;
    }

    void readOtherDeclaration() { at = after(at + 2, ">"); }

    void readInstruction() {
        const char* start = at;
        const char* target = at + 2;
        const char* targetEnd = target;
        while (targetEnd < end && !isXmlBlank(*targetEnd) && *targetEnd != '?')
            ++targetEnd;
        const char* close = find(targetEnd, "?>");
        at = close < end ? close + 2 : end;
        if (!dataIsPairs(targetEnd, close)) note(census.instructionData, start);
        const bool declaration =
            start == documentStart && targetEnd - target == 3 && std::memcmp(target, "xml", 3) == 0;
        if (depth == 0 && !topSeen) {
            topSeen = true;
            census.instructionFirst = true;
            if (!declaration) note(census.instructions, start);
        } else if (depth == 0) {
            note(census.topInstructions, start);
        } else {
            note(census.instructions, start);
        }
    }

    void readEndTag() {
        at = after(at + 2, ">");
        if (depth > 0) --depth;
    }

    // The name, then attributes up to the '>' that stands outside quoted values; a quote
    // counts as one only when its partner follows before any '<'.
    void readStartTag() {
        const char* start = at;
        const char* nameEnd = at + 1;
        while (nameEnd < end && !isXmlBlank(*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
            ++nameEnd;
        if (depth == 0) {
            census.topElements.push_back(
                TopElement{std::string(start + 1, nameEnd), lineOf(start)});
            topSeen = true;
        }
        // The text ends in a zero byte at end, which stops each span.
        const char* p = nameEnd + std::strcspn(nameEnd, "\"'>");
        while (p < end && *p != '>') {
            const char* close = p + 1 + std::strcspn(p + 1, *p == '"' ? "\"<" : "'<");
            if (close < end && *close == *p) {
                countReferences(p + 1, close);
                p = close;
            }
            ++p;
            p += std::strcspn(p, "\"'>");
        }
        const bool empty = p < end && p[-1] == '/';
        at = p < end ? p + 1 : end;
        if (!empty) ++depth;
    }

    void countReferences(const char* from, const char* to) {
        for (const char* p = from; (p = static_cast<const char*>(std::memchr(
                                        p, '&', static_cast<std::size_t>(to - p)))) != nullptr;
             ++p)
            note(census.references, p);
    }

    // Whether an instruction's data, between its target and "?>", is blanks and name="value"
    // (or name='value') pairs alone.
    static bool dataIsPairs(const char* p, const char* stop) {
        auto skipBlanks = [&p, stop] {
            while (p < stop && isXmlBlank(*p))
                ++p;
        };
        for (skipBlanks(); p < stop; skipBlanks()) {
            const char* name = p;
            while (p < stop && !isXmlBlank(*p) && *p != '=')
                ++p;
            if (p == name) return false;
            skipBlanks();
            if (p == stop || *p++ != '=') return false;
            skipBlanks();
            if (p == stop || (*p != '"' && *p != '\'')) return false;
            const char* close = static_cast<const char*>(
                std::memchr(p + 1, *p, static_cast<std::size_t>(stop - p - 1)));
            if (!close) return false;
            p = close + 1;
        }
        return true;
    }

    // Counts an occurrence; the line is worked out for the first one only.
    void note(Occurrences& kind, const char* where) {
        if (kind.count++ == 0) kind.firstLine = lineOf(where);
    }

    // The line of where, which is never before a place asked about earlier.
    std::size_t lineOf(const char* where) {
        assert(where >= counted);
        line += static_cast<std::size_t>(std::count(counted, where, '\n'));
        counted = where;
        return line;
    }

    bool startsWith(const char* prefix) const { return startsWithAt(at, prefix); }
    bool startsWithAt(const char* p, const char* prefix) const {
        const std::size_t length = std::strlen(prefix);
        return static_cast<std::size_t>(end - p) >= length && std::memcmp(p, prefix, length) == 0;
    }
    // The first marker at or after from, or end.
    const char* find(const char* from, const char* marker) const {
        const std::size_t length = std::strlen(marker);
        if (length == 1) {
            const void* found = std::memchr(from, *marker, static_cast<std::size_t>(end - from));
            return found ? static_cast<const char*>(found) : end;
        }
        return std::search(from, end, marker, marker + length);
    }
    // Just past the first marker at or after from, or end.
    const char* after(const char* from, const char* marker) const {
        if (from >= end) return end;
        const char* found = find(from, marker);
        return found < end ? found + std::strlen(marker) : end;
    }

    const char* begin;
    const char* end;
    const char* at = nullptr;
    const char* documentStart = nullptr;
    const char* counted = begin;
    std::size_t line = 1;
    std::size_t depth = 0;
    bool topSeen = false;
    Census census;
};

}  // namespace

Census takeCensus(const char* text, std::size_t size) {
    return CensusTaker(text, size).run();
}

}  // namespace kespxml::tool
