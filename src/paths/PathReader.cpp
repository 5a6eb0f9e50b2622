/*
 * Turns the text of a path into the steps, tests and attribute name that the tree walk runs on, in
 * one pass from left to right. The run method takes the slashes and hands each part to readStep or
 * readAttributeStep; readStep passes each bracket to readTest, which calls readValue or
 * readPosition as needed. All share one index into the text and move it past what they have read.
 */
#include <string>
#include <utility>

#include "KespXMLPath.h"
#include "paths/PathProgram.h"

namespace kespxml::detail {

namespace {

// Bytes from 0x80 up are accepted unchecked, so names in UTF-8 pass without decoding. The colon
// admits prefixed names, and lets readName take in a whole axis such as child:: before refusing
// it.
bool isNameStart(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || byte >= 0x80;
}

bool isNameByte(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// before, part and after as one message. Messages are built by appending to a string, since
// the operator+ of a literal and a string is a template that would otherwise be exported.
std::string said(const char* before, const std::string& part, const char* after = "") {
    std::string message(before);
    message += part;
    message += after;
    return message;
}

// Reads a path from left to right, one routine per part of the syntax. Each routine returns
// false once the text is found to be no path, with the fault noted at the byte where the part
// at fault starts, and every caller passes that on at once.
class PathReader {
public:
    PathReader(const std::string& source, PathProgram& compiled, PathFault& noted)
        : text(source), path(compiled), fault(noted) {
        // The program keeps its own copy, since the reader only refers to the caller's string.
        path.text = source;
    }

    bool run() {
        bool anyDepth = false;
        // "//" is tried first because "/" would match it too. With neither, reading starts at byte
        // 0, so "book" gives the same steps as "/book".
        if (text.compare(0, 2, "//") == 0) {
            anyDepth = true;
            at = 2;
        } else if (text.compare(0, 1, "/") == 0) {
            at = 1;
        }
        // "//@lang" may stand alone: it leaves steps empty, and the walk then looks at every
        // element.
        if (is('@') && !anyDepth) return fail("an attribute step needs an element step before it");
        for (;;) {
            if (is('@')) {
                if (!readAttributeStep(anyDepth)) return false;
                break;
            }
            if (!readStep(anyDepth)) return false;
            if (at == text.size()) break;
            // Cleared so that in "//book@lang" the leading "//" applies to book and not to the
            // attribute as well.
            anyDepth = false;
            if (is('@')) continue;  // book@lang, as book/@lang
            if (!is('/')) return fail(unexpected("'/', '//', '[' or '@'"));
            ++at;
            anyDepth = is('/');
            if (anyDepth) ++at;
        }
        // Only the break after an attribute step can leave text over: "book/@lang/x" fails here at
        // byte 10.
        if (at != text.size()) return fail("an attribute step ends the path");
        return true;
    }

private:
    bool is(char c) const { return at < text.size() && text[at] == c; }

    bool fail(std::string what) { return fail(std::move(what), at); }
    bool fail(std::string what, std::size_t where) {
        fault.at = where;
        fault.what = std::move(what);
        return false;
    }

    // What to say about the byte at the position, where expected should stand.
    std::string unexpected(const std::string& expected) const {
        // Must come before the switch, which reads the byte at the index.
        if (at == text.size()) return said("expected ", expected, " after the end");
        switch (text[at]) {
            case '.':
                return "'.' and '..' are not supported";
            case '(':
                return "functions are not supported";
            case '|':
                return "unions ('|') are not supported";
            case ' ':
                return "blanks are not allowed";
            default:
                return said("expected ", expected);
        }
    }

    bool readName(const std::string& expected, std::string& name) {
        const std::size_t start = at;
        if (at == text.size() || !isNameStart(text[at])) return fail(unexpected(expected));
        while (at < text.size() && isNameByte(text[at]))
            ++at;
        name = text.substr(start, at - start);
        const std::size_t axis = name.find("::");
        // For "child::a" the find gives 5 and the message names "child". The index is already past
        // the name, so start is passed as the place of the fault. A single colon, as in "x:a", is
        // accepted.
        if (axis != std::string::npos)
            return fail(said("axes such as ", name.substr(0, axis), ":: are not supported"), start);
        if (is('(')) return fail(said("functions such as ", name, "() are not supported"), start);
        return true;
    }

    bool readStep(bool anyDepth) {
        PathStep step;
        step.anyDepth = anyDepth;
        if (is('*')) {
            step.anyName = true;
            ++at;
        } else if (!readName("a name, '*' or '@'", step.name)) {
            return false;
        }
        // Tests are kept in the order written, which matters to positions: book[@lang][2] is the
        // second book that has lang, book[2][@lang] the second book, if it has lang.
        while (is('['))
            if (!readTest(step)) return false;
        // The walk gives each step one bit of a 64-bit mask and needs one more beyond the last, so
        // the number of steps must stay within this limit.
        if (path.steps.size() == static_cast<std::size_t>(KespXMLPath::mostSteps))
            return fail(said("more than ", std::to_string(KespXMLPath::mostSteps), " steps"));
        path.steps.push_back(std::move(step));
        return true;
    }

    bool readTest(PathStep& step) {
        ++at;
        PathTest test;
        if (is('@')) {
            ++at;
            if (!readName("an attribute name", test.name)) return false;
            // Without '=' the test keeps its default kind, hasAttribute.
            if (is('=') && !readValue(test)) return false;
        } else if (at < text.size() && isDigit(text[at])) {
            if (!readPosition(test)) return false;
        } else {
            return fail(unexpected("'@' or a position"));
        }
        if (!is(']')) return fail(unexpected("']'"));
        ++at;
        step.tests.push_back(std::move(test));
        return true;
    }

    bool readValue(PathTest& test) {
        ++at;
        if (!is('\'') && !is('"')) return fail(unexpected("a quoted value"));
        // Only the quote that opened the value closes it, so the other kind may stand inside. In
        // [@a='xy'] the quotes are at bytes 4 and 7, and the two bytes from 5 are the value. It is
        // stored undecoded but compared with the decoded attribute, so 'R&D' matches R&amp;D in a
        // document.
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::string::npos) return fail("unclosed quoted value");
        test.kind = PathTest::attributeEquals;
        test.value = text.substr(at + 1, close - at - 1);
        at = close + 1;
        return true;
    }

    bool readPosition(PathTest& test) {
        const std::size_t start = at;
        std::size_t number = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            number = number * 10 + static_cast<std::size_t>(text[at] - '0');
            if (number > 1000000000) return fail("a position beyond 1000000000", start);
        }
        // Leading zeros are accepted, so [007] means 7, while [0] is refused.
        if (number == 0) return fail("positions count from 1", start);
        test.kind = PathTest::position;
        test.number = number;
        // Numbers run on across steps: a[1]/b[2] gets counters 0 and 1 and leaves positions at 2,
        // the number of counters the walk sets up for the children of each element it enters.
        test.counter = path.positions++;
        return true;
    }

    bool readAttributeStep(bool anyDepth) {
        ++at;
        // A name read successfully has at least one byte, so an empty attribute can stand for a
        // path without this step.
        if (!readName("an attribute name", path.attribute)) return false;
        path.attributeAnyDepth = anyDepth;
        return true;
    }

    const std::string& text;
    PathProgram& path;
    PathFault& fault;
    // Never passes text.size(); equal to it, the text is used up.
    std::size_t at = 0;
};

}  // namespace

// On failure the program may hold the steps read before the fault, so it must not be walked;
// Compile discards it.
bool compilePath(const std::string& text, PathProgram& program, PathFault& fault) {
    return PathReader(text, program, fault).run();
}

}  // namespace kespxml::detail
