#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <ostream>
#include <streambuf>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/AttributeAccess.h"
#include "model/NodeAccess.h"
#include "platform/Platform.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KESPXML_WRITER_SSE2 1
#else
#define KESPXML_WRITER_SSE2 0
#endif

namespace {

std::uint64_t load8(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
std::uint32_t load4(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}
void store8(char* at, std::uint64_t word) {
    std::memcpy(at, &word, 8);
}
void store4(char* at, std::uint32_t word) {
    std::memcpy(at, &word, 4);
}

// Sixteen bytes compared at once: marks(byte) has bit i set when byte i is byte. A block is
// loaded from sixteen bytes of a string, or made of two words of a shorter one.
class Block {
public:
    static constexpr std::size_t kSize = 16;

    static Block load(const char* bytes) {
        Block block;
#if KESPXML_WRITER_SSE2
        block.bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
#else
        std::memcpy(block.words, bytes, kSize);
#endif
        return block;
    }
    static Block ofWords(std::uint64_t low, std::uint64_t high) {
        Block block;
#if KESPXML_WRITER_SSE2
        block.bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
#else
        block.words[0] = low;
        block.words[1] = high;
#endif
        return block;
    }

    void store(char* at) const {
#if KESPXML_WRITER_SSE2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
#else
        std::memcpy(at, words, kSize);
#endif
    }
    unsigned marks(char byte) const {
#if KESPXML_WRITER_SSE2
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
#else
        return wordMarks(words[0], byte) | wordMarks(words[1], byte) << 8;
#endif
    }

private:
#if KESPXML_WRITER_SSE2
    __m128i bytes;
#else
    using Word = std::uint64_t;
    // Eight bytes at a time in a plain word: the high bit of each byte equal to byte, where
    // only marks above a true one can be false, gathered into one bit per byte.
    static unsigned wordMarks(Word word, char byte) {
        constexpr Word kLowBits = 0x0101010101010101u;
        constexpr Word kHighBits = 0x8080808080808080u;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        const Word equal = word ^ (kLowBits * static_cast<unsigned char>(byte));
        const Word found = (equal - kLowBits) & ~equal & kHighBits;
        return static_cast<unsigned>(((found >> 7) * 0x0102040810204080u) >> 56);
    }
    Word words[2];
#endif
};

// Whether the bytes copied hold a double or a single quotation mark. The marks of every
// block are gathered and tested once, at the end.
class Quotes {
public:
    void add(const Block& block) {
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
// quotation marks. Against a copy byte by byte it saves a test and a branch per byte.
template <bool kQuotes>
void copyBlocks(char* out, const char* bytes, std::size_t length, Quotes& quotes) {
    for (std::size_t at = 0; at + Block::kSize < length; at += Block::kSize) {
        const Block block = Block::load(bytes + at);
        block.store(out + at);
        if (kQuotes) quotes.add(block);
    }
    const Block last = Block::load(bytes + length - Block::kSize);
    last.store(out + length - Block::kSize);
    if (kQuotes) quotes.add(last);
}

// Copies the length bytes of a string to out, reading none beyond them; with kQuotes it also
// tells whether they hold quotation marks. Most names, values and texts are shorter than a
// block: those take two words that overlap, of eight bytes or of four, or their first,
// middle and last bytes, and are tested in one block made of the two words. That saves a
// loop, a call to memcpy and a scan of its own per string.
template <bool kQuotes>
Quotes copyWords(char* out, const char* bytes, std::size_t length) {
    Quotes quotes;
    if (length > Block::kSize) {
        copyBlocks<kQuotes>(out, bytes, length, quotes);
        return quotes;
    }
    if (length >= 8) {
        const std::uint64_t low = load8(bytes), high = load8(bytes + length - 8);
        store8(out, low);
        store8(out + length - 8, high);
        if (kQuotes) quotes.add(Block::ofWords(low, high));
    } else if (length >= 4) {
        const std::uint32_t low = load4(bytes), high = load4(bytes + length - 4);
        store4(out, low);
        store4(out + length - 4, high);
        if (kQuotes) quotes.add(Block::ofWords(low, high));
    } else if (length > 0) {
        const char first = bytes[0], middle = bytes[length / 2], last = bytes[length - 1];
        out[0] = first;
        out[length / 2] = middle;
        out[length - 1] = last;
        if (kQuotes) {
            const auto word = [](char byte) {
                return std::uint64_t{static_cast<unsigned char>(byte)};
            };
            quotes.add(Block::ofWords(word(first) | word(middle) << 8 | word(last) << 16, 0));
        }
    }
    return quotes;
}

// A value that holds '"' and no '\'' goes between single quotes, every other one between
// double quotes, so that it reads back.
char quoteFor(bool holdsDoubleQuote, bool holdsSingleQuote) {
    return holdsDoubleQuote && !holdsSingleQuote ? '\'' : '"';
}

// The lengths of the names met in one write, by where they lie. A document has few tag and
// attribute names, and a read one keeps one copy of each, so most names are found here and
// spared a call to strlen. The tree does not change while it is written (the walk relies on
// that too), so the string at an address keeps its length.
class NameLengths {
public:
    std::size_t of(const char* name) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(name);
        Entry& entry = entries[(address ^ address >> 7) % kEntries];
        if (entry.name != name) entry = {name, std::strlen(name)};
        return entry.length;
    }

private:
    static constexpr std::size_t kEntries = 64;
    struct Entry {
        const char* name;
        std::size_t length;
    };
    Entry entries[kEntries] = {};
};

constexpr std::size_t kLineRoom = 8192;
constexpr std::size_t kFileBufferSize = 256 * 1024;

// Gathers the output and hands it to the stream's buffer with sputn: each line whole at its
// end, followed by pubsync, when every line end asks for a flush; otherwise whenever the room
// is full. The first gives the same bytes and flush points as inserting each piece and ending
// each line with std::endl, with two buffer calls per line; a line longer than the room goes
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
    // Texts: their length first, then their bytes in words; names come with their length.
    char* putText(char* at, const char* text) { return putBytes(at, text, std::strlen(text)); }
    char* putBytes(char* at, const char* bytes, std::size_t length) {
        if (!fits(at, length)) return putBytesInNewRoom(at, bytes, length);
        copyWords<false>(at, bytes, length);
        return at + length;
    }
    // A value between the quotes that let it read back; the words that copy it decide the
    // quote.
    char* putValue(char* at, const char* value) {
        const std::size_t length = std::strlen(value);
        if (!fits(at, length + 2)) return putValueInNewRoom(at, value, length);
        return putQuoted(at, value, length);
    }
    char* putQuoted(char* at, const char* value, std::size_t length) {
        const Quotes quotes = copyWords<true>(at + 1, value, length);
        const char quote = quoteFor(quotes.doubleQuote(), quotes.singleQuote());
        at[0] = quote;
        at[length + 1] = quote;
        return at + length + 2;
    }
    char* putSpaces(char* at, std::size_t count) {
        static const char kSpaces[] = "                ";
        while (count > 0) {
            if (at >= end) at = handOver(at);
            const std::size_t room = static_cast<std::size_t>(end - at);
            const std::size_t step = count < room ? count : room;
            // Whole runs of sixteen; the few beyond step are overwritten by what follows.
            for (std::size_t i = 0; i < step; i += sizeof kSpaces - 1)
                std::memcpy(at + i, kSpaces, sizeof kSpaces - 1);
            at += step;
            count -= step;
        }
        return at;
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

}  // namespace

namespace kespxml {
namespace detail {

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
            at = open(at, node, level);
            if (NodeAccess::firstChild(node)) {
                node = NodeAccess::firstChild(node);
                level += 2;
                continue;
            }
            for (;;) {
                at = close(at, node, level);
                // The top node's own text after it and next sibling are not its output.
                if (node == top) {
                    line.finish(at);
                    return;
                }
                if (NodeAccess::fatherNodeContent(node))
                    at = line.putText(at, NodeAccess::fatherNodeContent(node));
                if (NodeAccess::next(node)) break;
                node = NodeAccess::father(node);
                level -= 2;
            }
            node = NodeAccess::next(node);
        }
    }

private:
    static std::size_t indentation(long long level) {
        return level > 0 ? static_cast<std::size_t>(level) : 0;
    }
    // "?" and "!" nodes start in the first column and have no end tag.
    static bool isOrdinary(const char* tag) { return tag[0] != '?' && tag[0] != '!'; }
    // Several attributes go on lines of their own, and then the start tag's '>' ends a line.
    static bool hasSeveralAttributes(const KespXMLNode* node) {
        return NodeAccess::firstAttribute(node) &&
               NodeAccess::firstAttribute(node) != NodeAccess::lastAttribute(node);
    }

    // Start tag, firstContent and, before any child, a line end.
    char* open(char* at, const KespXMLNode* node, long long level) {
        const std::size_t indent = indentation(level);
        if (isOrdinary(NodeAccess::tag(node))) at = line.putSpaces(at, indent);
        at = line.put(at, '<');
        at = line.putBytes(at, NodeAccess::tag(node), names.of(NodeAccess::tag(node)));
        const bool several = hasSeveralAttributes(node);
        if (several) {
            for (const KespXMLAttribute* a = NodeAccess::firstAttribute(node); a;
                 a = AttributeAccess::next(a)) {
                at = line.endLine(at);
                at = line.putSpaces(at, indent);
                at = line.put(at, '\t');
                at = putAttribute(at, a);
            }
        } else if (NodeAccess::firstAttribute(node)) {
            at = line.put(at, ' ');
            at = putAttribute(at, NodeAccess::firstAttribute(node));
        }
        if (NodeAccess::tag(node)[0] == '?') {
            at = line.put(at, " ?>");
        } else {
            at = line.put(at, '>');
            if (several) at = line.endLine(at);
        }
        if (NodeAccess::firstContent(node)) at = line.putText(at, NodeAccess::firstContent(node));
        if (NodeAccess::firstChild(node)) at = line.endLine(at);
        return at;
    }
    char* putAttribute(char* at, const KespXMLAttribute* attribute) {
        at = line.putBytes(at, AttributeAccess::name(attribute),
                           names.of(AttributeAccess::name(attribute)));
        at = line.put(at, '=');
        return line.putValue(at, AttributeAccess::value(attribute));
    }
    // An ordinary node spread over several lines puts its end tag after the indentation.
    char* close(char* at, const KespXMLNode* node, long long level) {
        if (!isOrdinary(NodeAccess::tag(node))) return line.endLine(at);
        if (hasSeveralAttributes(node) || NodeAccess::firstChild(node))
            at = line.putSpaces(at, indentation(level));
        at = line.put(at, "</");
        at = line.putBytes(at, NodeAccess::tag(node), names.of(NodeAccess::tag(node)));
        at = line.put(at, '>');
        return line.endLine(at);
    }

    LineBuffer line;
    NameLengths names;
};

}  // namespace detail
}  // namespace kespxml

int KespXMLNode::write(std::ostream& out, int level) {
    std::ostream::sentry ready(out);
    if (ready) kespxml::detail::TreeWriter(out, true).run(this, level);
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
