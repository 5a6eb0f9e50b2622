#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <typeinfo>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/AttributeAccess.h"
#include "model/NodeAccess.h"
#include "platform/Bytes.h"
#include "platform/Platform.h"

namespace {

using kespxml::platform::Bytes16;
using kespxml::platform::load4;
using kespxml::platform::load8;
using kespxml::platform::store4;
using kespxml::platform::store8;

// Whether the bytes copied hold a double or a single quotation mark. The marks of every
// block are gathered and tested once, at the end.
class Quotes {
public:
    void add(const Bytes16& block) {
        doubleMarks |= block.marks('"');
        singleMarks |= block.marks('\'');
    }
    bool doubleQuote() const { return doubleMarks != 0; }
    bool singleQuote() const { return singleMarks != 0; }

private:
    unsigned doubleMarks = 0;
    unsigned singleMarks = 0;
};

// Copies the length bytes of a string longer than a block in blocks that lie within it, the
// last one overlapping the one before; with kQuotes the same blocks are searched for
// quotation marks. Against a copy byte by byte it saves a test and a branch per byte, which
// the text rows of the benchmark's Writing table pay for.
template <bool kQuotes>
void copyBlocks(char* out, const char* bytes, std::size_t length, Quotes& quotes) {
    for (std::size_t at = 0; at + Bytes16::kSize < length; at += Bytes16::kSize) {
        const Bytes16 block = Bytes16::load(bytes + at);
        block.store(out + at);
        if (kQuotes) quotes.add(block);
    }
    const Bytes16 last = Bytes16::load(bytes + length - Bytes16::kSize);
    last.store(out + length - Bytes16::kSize);
    if (kQuotes) quotes.add(last);
}

// Copies the length bytes of a string to out, reading none beyond them; with kQuotes it also
// tells whether they hold quotation marks. Most names, values and texts are shorter than a
// block: those take two words that overlap, of eight bytes or of four, or their first,
// middle and last bytes, and are tested in one block made of the two words. That saves a
// loop, a call to memcpy and a scan of its own per string, which the attributes and flat rows
// of the Writing table pay for.
template <bool kQuotes>
Quotes copyWords(char* out, const char* bytes, std::size_t length) {
    Quotes quotes;
    if (length > Bytes16::kSize) {
        copyBlocks<kQuotes>(out, bytes, length, quotes);
        return quotes;
    }
    if (length >= 8) {
        const std::uint64_t low = load8(bytes), high = load8(bytes + length - 8);
        store8(out, low);
        store8(out + length - 8, high);
        if (kQuotes) quotes.add(Bytes16::ofWords(low, high));
    } else if (length >= 4) {
        const std::uint32_t low = load4(bytes), high = load4(bytes + length - 4);
        store4(out, low);
        store4(out + length - 4, high);
        if (kQuotes) quotes.add(Bytes16::ofWords(low, high));
    } else if (length > 0) {
        const char first = bytes[0], middle = bytes[length / 2], last = bytes[length - 1];
        out[0] = first;
        out[length / 2] = middle;
        out[length - 1] = last;
        if (kQuotes) {
            const auto word = [](char byte) {
                return std::uint64_t{static_cast<unsigned char>(byte)};
            };
            quotes.add(Bytes16::ofWords(word(first) | word(middle) << 8 | word(last) << 16, 0));
        }
    }
    return quotes;
}

// A value that holds '"' and no '\'' goes between single quotes, every other one between
// double quotes, so that it reads back.
char quoteFor(bool holdsDoubleQuote, bool holdsSingleQuote) {
    return holdsDoubleQuote && !holdsSingleQuote ? '\'' : '"';
}

constexpr std::size_t kLineRoom = 8192;
constexpr std::size_t kFileBufferSize = 256 * 1024;

// Gathers the output and hands it to the stream's buffer with sputn: each line whole at its
// end, followed by pubsync, when every line end asks for a flush; otherwise whenever the room
// is full. The first gives the same bytes and flush points as inserting each piece and ending
// each line with std::endl, with two buffer calls per line (against a sentry and a call per
// piece, which every row of the Writing table pays for); a line longer than the room goes
// out in parts, unflushed until its end. The caller checks the stream once, with a sentry,
// before the first line; from then on a short write or a failed sync sets badbit, as the
// stream's own write and flush would, and nothing more is handed over.
//
// The pieces go through a cursor that the caller keeps in a local and each put returns: a
// cursor kept in the object would be read back after every byte stored, since a char store
// may change any object.
class LineBuffer {
public:
    LineBuffer(std::ostream& stream, bool flushingLines)
        : out(stream), target(stream.rdbuf()), flushEachLine(flushingLines) {}
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    char* start() { return buffer; }

    char* put(char* at, char byte) {
        if (at >= end) at = handOver(at);
        *at = byte;
        return at + 1;
    }
    template <std::size_t kSize>
    char* put(char* at, const char (&piece)[kSize]) {
        if (end - at < static_cast<std::ptrdiff_t>(kSize)) at = handOver(at);
        std::memcpy(at, piece, kSize - 1);
        return at + kSize - 1;
    }
    // Names and texts: their length first, then their bytes in words.
    char* putText(char* at, const char* text) { return putBytes(at, text, std::strlen(text)); }
    char* putBytes(char* at, const char* bytes, std::size_t length) {
        if (!fits(at, length)) return putBytesInNewRoom(at, bytes, length);
        copyWords<false>(at, bytes, length);
        return at + length;
    }
    // A value between the quotes that let it read back; the words that copy it decide the
    // quote.
    char* putValue(char* at, const char* value) { return putValue(at, value, std::strlen(value)); }
    char* putValue(char* at, const char* value, std::size_t length) {
        if (!fits(at, length + 2)) return putValueInNewRoom(at, value, length);
        return putQuoted(at, value, length);
    }
    // An attribute on a line of its own: a line end, indent spaces (at most a room of them),
    // lead, then name=value. When no line end asks for a flush and the whole line fits the
    // room, the room is tested once for it rather than once for each of its six pieces, which
    // the attributes rows of the Writing table pay for.
    char* putAttributeLine(char* at, std::size_t indent, char lead, const char* name,
                           const char* value) {
        const std::size_t nameLength = std::strlen(name);
        const std::size_t valueLength = std::strlen(value);
        if (flushEachLine || !fits(at, indent + nameLength + valueLength + 5)) {
            at = endLine(at);
            at = putSpaces(at, indent);
            at = put(at, lead);
            at = putBytes(at, name, nameLength);
            at = put(at, '=');
            return putValue(at, value, valueLength);
        }
        *at++ = '\n';
        at = spacesInRoom(at, indent);
        *at++ = lead;
        copyWords<false>(at, name, nameLength);
        at += nameLength;
        *at++ = '=';
        return putQuoted(at, value, valueLength);
    }
    char* putQuoted(char* at, const char* value, std::size_t length) {
        const Quotes quotes = copyWords<true>(at + 1, value, length);
        const char quote = quoteFor(quotes.doubleQuote(), quotes.singleQuote());
        at[0] = quote;
        at[length + 1] = quote;
        return at + length + 2;
    }
    // At most a room of spaces, in whole runs of sixteen: the few beyond count are overwritten
    // by what follows.
    char* putSpaces(char* at, std::size_t count) {
        if (!fits(at, count)) at = handOver(at);
        return spacesInRoom(at, count);
    }
    char* endLine(char* at) {
        at = put(at, '\n');
        return flushEachLine ? handOverLine(at) : at;
    }
    // Hands over what is gathered; the writer calls it once, at the end.
    void finish(char* at) { handOver(at); }
    // False once the stream has failed: whatever follows would be dropped.
    bool live() const { return !failed; }

private:
    // count spaces where the room has them, in whole runs of sixteen.
    static char* spacesInRoom(char* at, std::size_t count) {
        static const char kSpaces[] = "                ";
        for (std::size_t i = 0; i < count; i += sizeof kSpaces - 1)
            std::memcpy(at + i, kSpaces, sizeof kSpaces - 1);
        return at + count;
    }
    bool fits(const char* at, std::size_t length) const {
        return static_cast<std::size_t>(end - at) >= length;
    }
    // Bytes that do not fit the room left: the room is handed over first, and bytes longer
    // than the whole room follow it as they are.
    char* putBytesInNewRoom(char* at, const char* bytes, std::size_t length) {
        at = handOver(at);
        if (length <= kLineRoom) {
            copyWords<false>(at, bytes, length);
            return at + length;
        }
        send(bytes, length);
        return at;
    }
    char* putValueInNewRoom(char* at, const char* value, std::size_t length) {
        at = handOver(at);
        return length + 2 <= kLineRoom ? putQuoted(at, value, length)
                                       : putLongValue(at, value, length);
    }
    // A value longer than the whole room, at its start: searched for quotes on its own, then
    // handed over as it is.
    char* putLongValue(char* at, const char* value, std::size_t length) {
        const char quote = quoteFor(std::memchr(value, '"', length) != nullptr,
                                    std::memchr(value, '\'', length) != nullptr);
        at = put(at, quote);
        at = handOver(at);
        send(value, length);
        return put(at, quote);
    }
    // Hands the line over and flushes the stream, as std::endl would.
    char* handOverLine(char* at) {
        at = handOver(at);
        if (!failed) guarded([this] { return target->pubsync() != -1; });
        return at;
    }
    // Sends what the room holds up to at; the room is empty again.
    char* handOver(char* at) {
        send(buffer, static_cast<std::size_t>(at - buffer));
        return buffer;
    }
    void send(const char* bytes, std::size_t length) {
        if (failed || length == 0) return;
        const std::streamsize size = static_cast<std::streamsize>(length);
        guarded([this, bytes, size] { return target->sputn(bytes, size) == size; });
    }
    // Runs a call on the stream's buffer. A false result or an exception from the buffer
    // sets badbit; the exception goes on only when the stream's exception mask asks for
    // badbit, as with the stream's own unformatted output.
    template <typename Call>
    void guarded(Call call) {
        bool done;
        try {
            done = call();
        } catch (...) {
            failed = true;
            try {
                out.setstate(std::ios::badbit);
            } catch (const std::ios::failure&) {
            }
            if (out.exceptions() & std::ios::badbit) throw;
            return;
        }
        if (!done) {
            failed = true;
            out.setstate(std::ios::badbit);
        }
    }

    // The room ends at end; past it lie sixteen spare bytes, for the last run of spaces that
    // putSpaces writes whole.
    static constexpr std::size_t kSpare = 16;

    std::ostream& out;
    std::streambuf* const target;
    const bool flushEachLine;
    bool failed = false;
    char buffer[kLineRoom + kSpare];
    char* const end = buffer + kLineRoom;
};

// A stream buffer over a file opened without stdio buffering: the buffer goes to the file
// only when it is full and once at the end, so a document costs one system call per buffer,
// not one per line. Its sync writes nothing, so the writer hands it whole rooms rather than
// flushed lines. The first failure sticks and fails every later put and sync, which stops
// the writer.
class FileBuffer : public std::streambuf {
public:
    FileBuffer(std::FILE* target, char* begin, std::size_t size) : file(target), start(begin) {
        setp(start, start + size);
    }

    // Writes what the buffer holds to the file; false once any write has failed.
    bool drain() {
        std::size_t length = static_cast<std::size_t>(pptr() - pbase());
        if (!failed && length > 0 && std::fwrite(start, 1, length, file) != length) failed = true;
        setp(start, epptr());
        return !failed;
    }

protected:
    int_type overflow(int_type byte) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(byte, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(byte);
            pbump(1);
        }
        return traits_type::not_eof(byte);
    }
    int sync() override { return failed ? -1 : 0; }

private:
    std::FILE* file;
    char* start;
    bool failed = false;
};

// Whether the stream's buffer must see a flush at each line end: every buffer but one of
// exactly std::stringbuf, whose sync does nothing, so that skipping it changes no byte and no
// outcome. The writer then hands that buffer whole rooms instead of lines, which pays for the
// corpus rows of the Writing table (a host writing into a std::ostringstream). A class derived
// from std::stringbuf may give sync a meaning, and keeps its flush per line.
bool flushesEachLine(const std::ostream& out) {
    const std::streambuf* buffer = out.rdbuf();
    return !buffer || typeid(*buffer) != typeid(std::stringbuf);
}

}  // namespace

namespace kespxml {
namespace detail {

// The layout of the output, one field per choice, so that an option of the output is one
// field here.
struct Layout {
    long long indentStep;     // the levels a child stands below its father
    std::size_t indentCap;    // the most spaces a line is indented by
    char loneAttributeLead;   // between the tag and a single attribute
    char attributeLead;       // before each of several attributes, after the indentation
    bool marksInFirstColumn;  // "?" and "!" nodes start in the first column
};

// Two spaces per level. The cap keeps the output linear in the tree however deep it is: a
// line is indented by at most 40 spaces, so an element writes at most a start line and an end
// line of that much.
constexpr Layout kLayout{2, 40, ' ', '\t', true};
static_assert(kLayout.indentCap <= kLineRoom, "an indentation fits the writer's room");

// Writes a node and its subtree along the firstChild, next and father links, so it takes no
// frame per level and no memory of its own: a node is opened on the way down and closed on
// the way up, where its layout is worked out again from its own fields. The level is kept
// wide, since a deep tree takes it past the range of int; a level below 0 indents nothing.
class TreeWriter {
public:
    // flushEachLine: the stream's flush at each line end is the caller's to see.
    TreeWriter(std::ostream& out, bool flushEachLine) : line(out, flushEachLine) {}

    void run(KespXMLNode* top, long long level) {
        KespXMLNode* node = top;
        char* at = line.start();
        for (;;) {
            if (!line.live()) return;
            std::size_t tagLength;
            at = open(at, node, level, tagLength);
            if (NodeAccess::firstChild(node)) {
                node = NodeAccess::firstChild(node);
                level += kLayout.indentStep;
                continue;
            }
            // A leaf is closed right after it opens, with the length of its tag as measured
            // there; its fathers' tags are measured again.
            for (;;) {
                at = close(at, node, level, tagLength);
                tagLength = kUnmeasured;
                // The top node's own text after it and next sibling are not its output.
                if (node == top) {
                    line.finish(at);
                    return;
                }
                if (const char* after = NodeAccess::fatherNodeContent(node))
                    at = line.putText(at, after);
                if (NodeAccess::next(node)) break;
                node = NodeAccess::father(node);
                level -= kLayout.indentStep;
            }
            node = NodeAccess::next(node);
        }
    }

private:
    static std::size_t indentation(long long level) {
        if (level <= 0) return 0;
        const auto spaces = static_cast<unsigned long long>(level);
        return spaces < kLayout.indentCap ? static_cast<std::size_t>(spaces) : kLayout.indentCap;
    }
    // Nodes of the other kinds ("?" and "!") have no end tag.
    static bool isOrdinary(const char* tag) { return tag[0] != '?' && tag[0] != '!'; }
    static bool isIndented(const char* tag) {
        return isOrdinary(tag) || !kLayout.marksInFirstColumn;
    }
    // Several attributes go on lines of their own, and then the start tag's '>' ends a line.
    static bool hasSeveralAttributes(const KespXMLNode* node) {
        const KespXMLAttribute* first = NodeAccess::firstAttribute(node);
        return first && first != NodeAccess::lastAttribute(node);
    }

    static constexpr std::size_t kUnmeasured = ~std::size_t{0};

    // Start tag, firstContent and, before any child, a line end; tagLength is the tag's.
    char* open(char* at, const KespXMLNode* node, long long level, std::size_t& tagLength) {
        const std::size_t indent = indentation(level);
        const char* tag = NodeAccess::tag(node);
        if (isIndented(tag)) at = line.putSpaces(at, indent);
        at = line.put(at, '<');
        tagLength = std::strlen(tag);
        at = line.putBytes(at, tag, tagLength);
        const bool several = hasSeveralAttributes(node);
        if (several) {
            for (const KespXMLAttribute* a = NodeAccess::firstAttribute(node); a;
                 a = AttributeAccess::next(a))
                at = line.putAttributeLine(at, indent, kLayout.attributeLead,
                                           AttributeAccess::name(a), AttributeAccess::value(a));
        } else if (const KespXMLAttribute* lone = NodeAccess::firstAttribute(node)) {
            at = line.put(at, kLayout.loneAttributeLead);
            at = putAttribute(at, lone);
        }
        if (tag[0] == '?') {
            at = line.put(at, " ?>");
        } else {
            at = line.put(at, '>');
            if (several) at = line.endLine(at);
        }
        if (const char* text = NodeAccess::firstContent(node)) at = line.putText(at, text);
        if (NodeAccess::firstChild(node)) at = line.endLine(at);
        return at;
    }
    char* putAttribute(char* at, const KespXMLAttribute* attribute) {
        at = line.putText(at, AttributeAccess::name(attribute));
        at = line.put(at, '=');
        return line.putValue(at, AttributeAccess::value(attribute));
    }
    // An ordinary node spread over several lines puts its end tag after the indentation.
    // tagLength is the tag's, or kUnmeasured.
    char* close(char* at, const KespXMLNode* node, long long level, std::size_t tagLength) {
        const char* tag = NodeAccess::tag(node);
        if (!isOrdinary(tag)) return line.endLine(at);
        if (hasSeveralAttributes(node) || NodeAccess::firstChild(node))
            at = line.putSpaces(at, indentation(level));
        at = line.put(at, "</");
        at = line.putBytes(at, tag, tagLength == kUnmeasured ? std::strlen(tag) : tagLength);
        at = line.put(at, '>');
        return line.endLine(at);
    }

    LineBuffer line;
};

}  // namespace detail
}  // namespace kespxml

int KespXMLNode::write(std::ostream& out, int level) {
    std::ostream::sentry ready(out);
    if (ready) kespxml::detail::TreeWriter(out, flushesEachLine(out)).run(this, level);
    return 0;
}

int KespXMLNode::writeInFile(const char* path) {
    if (!path) return 1;
    kespxml::platform::Block block(
        static_cast<char*>(kespxml::platform::allocate(kFileBufferSize)));
    kespxml::platform::File file(kespxml::platform::openForWriting(path));
    if (!file) return 1;
    // The file's own buffering is off: FileBuffer is the only buffer between the writer and
    // the system. Should that fail, stdio keeps buffering, which changes no byte.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    bool ok;
    {
        FileBuffer buffer(file.get(), block.get(), kFileBufferSize);
        std::ostream stream(&buffer);
        // The buffer's flush does nothing, so the lines need not reach it one by one.
        kespxml::detail::TreeWriter(stream, false).run(this, 0);
        ok = stream.good() && buffer.drain();
    }
    ok = std::fflush(file.get()) == 0 && ok;
    ok = !std::ferror(file.get()) && ok;
    ok = std::fclose(file.release()) == 0 && ok;
    return ok ? 0 : 1;
}
