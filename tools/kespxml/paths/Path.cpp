/*
 * Turns the text of a path into a Path, in one pass without backtracking. The run method handles
 * the slashes between steps and hands each step to a reading routine, which advances the shared
 * position past what it took and fills in the Path being built. An element step collects its
 * bracketed tests, and an attribute step can only come last. The first thing outside the syntax
 * throws a Failure, so no partial Path reaches the caller.
 */
#include "paths/Path.h"

#include "cli/Failure.h"

namespace kespxml::tool {

namespace {

// Bytes from 0x80 up belong to multibyte UTF-8 characters and are accepted without decoding, so
// names outside ASCII pass whole.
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

// Reads a path from left to right, one routine per part of the syntax; the position where
// each part starts is what an error names.
class PathReader {
public:
    explicit PathReader(const std::string& source) : text(source) { path.text = source; }

    // For "//book[2]/title@lang", the steps are book at any depth with position 2, then title as a
    // child, and the attribute is lang.
    Path run() {
        bool anyDepth = false;
        if (text.compare(0, 2, "//") == 0) {
            anyDepth = true;
            at = 2;
        } else if (text.compare(0, 1, "/") == 0) {
            at = 1;
        }
        // "@lang" and "/@lang" are refused, while "//@lang" is allowed and gives a Path without
        // element steps.
        if (is('@') && !anyDepth) fail("an attribute step needs an element step before it");
        for (;;) {
            if (is('@')) {
                readAttributeStep(anyDepth);
                break;
            }
            readStep(anyDepth);
            if (at == text.size()) break;
            // Without this reset, "//book@lang" would be read as "//book//@lang".
            anyDepth = false;
            if (is('@')) continue;  // book@lang, as book/@lang
            if (!is('/')) fail(unexpected("'/', '//', '[' or '@'"));
            ++at;
            anyDepth = is('/');
            if (anyDepth) ++at;
        }
        // Only the attribute step can leave the loop with text remaining, as in "book/@lang/x".
        if (at != text.size()) fail("an attribute step ends the path");
        return path;
    }

private:
    // False at the end of the text, so callers need no bounds check of their own.
    bool is(char c) const { return at < text.size() && text[at] == c; }

    [[noreturn]] void fail(const std::string& what) const { fail(what, at); }
    [[noreturn]] void fail(const std::string& what, std::size_t where) const {
        throw Failure{kUsageError, "bad path '" + text + "': " + what + " at character " +
                                       std::to_string(where + 1)};
    }

    // What to say about the byte at the position, where expected should stand.
    std::string unexpected(const std::string& expected) const {
        if (at == text.size()) return "expected " + expected + " after the end";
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
                return "expected " + expected;
        }
    }

    std::string readName(const std::string& expected) {
        const std::size_t start = at;
        if (at == text.size() || !isNameStart(text[at])) fail(unexpected(expected));
        while (at < text.size() && isNameByte(text[at]))
            ++at;
        std::string name = text.substr(start, at - start);
        // A colon is a name byte, so "child::book" is read as one name and recognised as an axis
        // only here; the error points to where the name starts.
        std::size_t axis = name.find("::");
        if (axis != std::string::npos)
            fail("axes such as " + name.substr(0, axis) + ":: are not supported", start);
        if (is('(')) fail("functions such as " + name + "() are not supported", start);
        return name;
    }

    void readStep(bool anyDepth) {
        Step step;
        step.anyDepth = anyDepth;
        if (is('*')) {
            step.anyName = true;
            ++at;
        } else {
            step.name = readName("a name, '*' or '@'");
        }
        while (is('['))
            readPredicate(step);
        // PathWalk keeps a bit per step, and one beyond the last, in a 64-bit mask, so the number
        // of steps has to be bounded.
        if (path.steps.size() == kMostSteps)
            fail("more than " + std::to_string(kMostSteps) + " steps");
        path.steps.push_back(std::move(step));
    }

    void readPredicate(Step& step) {
        ++at;
        Predicate predicate{Predicate::hasAttribute, {}, {}, 0, 0};
        if (is('@')) {
            ++at;
            predicate.name = readName("an attribute name");
            if (is('=')) readValue(predicate);
        } else if (at < text.size() && isDigit(text[at])) {
            readPosition(predicate);
        } else {
            fail(unexpected("'@' or a position"));
        }
        if (!is(']')) fail(unexpected("']'"));
        ++at;
        // The written order is kept because it matters: "[@a][2]" takes the second sibling that
        // has the attribute, "[2][@a]" the second sibling if it has it.
        step.predicates.push_back(std::move(predicate));
    }

    void readValue(Predicate& predicate) {
        ++at;
        if (!is('\'') && !is('"')) fail(unexpected("a quoted value"));
        // The value ends at the next quote of the kind that opened it, so the other kind may stand
        // inside, as in [@t="it's"]. There is no escape, and the value is taken as written.
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::string::npos) fail("unclosed quoted value");
        predicate.kind = Predicate::attributeEquals;
        predicate.value = text.substr(at + 1, close - at - 1);
        at = close + 1;
    }

    void readPosition(Predicate& predicate) {
        const std::size_t start = at;
        std::size_t number = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            number = number * 10 + static_cast<std::size_t>(text[at] - '0');
            // Checked after each digit, so a long run of digits is refused early. Leading zeros
            // are harmless: "007" is 7.
            if (number > 1000000000) fail("a position beyond 1000000000", start);
        }
        if (number == 0) fail("positions count from 1", start);
        predicate.kind = Predicate::position;
        predicate.number = number;
        // Counters are numbered through the whole path: in "a[1]/b[2][3]" the tests get 0, 1 and 2
        // and positions ends at 3, the number of counters PathWalk sets aside for each group of
        // siblings.
        predicate.counter = path.positions++;
    }

    void readAttributeStep(bool anyDepth) {
        ++at;
        path.attribute = readName("an attribute name");
        path.attributeAnyDepth = anyDepth;
    }

    const std::string& text;
    std::size_t at = 0;
    Path path;
};

}  // namespace

// The reader refers to text without copying it, which holds because it lives only for this call;
// the Path returned has its own copy.
Path parsePath(const std::string& text) {
    return PathReader(text).run();
}

}  // namespace kespxml::tool
