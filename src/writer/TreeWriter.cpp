#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <ostream>
#include <streambuf>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "platform/Platform.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KESPXML_WRITER_SSE2 1
#else
#define KESPXML_WRITER_SSE2 0
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// A block read takes sixteen bytes wherever the text ends, bytes past its terminator included;
// the sanitizers check each byte of an access against its object, so they skip that read.
#if defined(__GNUC__) || defined(__clang__)
#define KESPXML_WHOLE_BLOCK_READ __attribute__((no_sanitize("address", "thread")))
#elif defined(_MSC_VER)
#define KESPXML_WHOLE_BLOCK_READ __declspec(no_sanitize_address)
#else
#define KESPXML_WHOLE_BLOCK_READ
#endif

namespace {

// The lowest set bit of a nonzero mask.
unsigned lowestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long bit;
    _BitScanForward(&bit, mask);
    return static_cast<unsigned>(bit);
#else
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// Sixteen bytes of a text, compared at once: marks(byte) has bit i set when byte i is byte.
class Block {
public:
    static constexpr std::size_t kSize = 16;

    // The sixteen bytes at text. They all lie in text's page (see fitsInPage), so they can be
    // read whatever object they belong to; the copy below keeps only those of the text.
    KESPXML_WHOLE_BLOCK_READ static Block load(const char* text) {
        Block block;
#if KESPXML_WRITER_SSE2
        block.bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
#else
        std::memcpy(block.words, text, kSize);
#endif
        return block;
    }
    // Whether the sixteen bytes at text lie in one page of the smallest size any system uses.
    static bool fitsInPage(const char* text) {
        constexpr std::uintptr_t kPage = 4096;
        return (reinterpret_cast<std::uintptr_t>(text) & (kPage - 1)) <= kPage - kSize;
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

    // Whether the bytes before the first marked by ends, all sixteen when it is 0, hold a
    // double or a single quotation mark.
    struct Quotes {
        bool doubleQuote;
        bool singleQuote;
    };
    Quotes quotesBefore(unsigned ends) const {
        const unsigned before = ends ? (ends & (0u - ends)) - 1 : 0xFFFFu;
        return {(marks('"') & before) != 0, (marks('\'') & before) != 0};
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

// What copyBlocks did: the bytes of the text it copied, whether it reached the terminator,
// and whether those bytes hold a double or a single quotation mark.
struct Copied {
    std::size_t length;
    bool whole;
    bool doubleQuote;
    bool singleQuote;
};

// One byte of a text where a block would cross into the next page: byte by byte up to the
// page's end. True at the terminator.
bool copyByte(char byte, char* out, Copied& copied) {
    *out = byte;
    if (!byte) {
        copied.whole = true;
        return true;
    }
    copied.doubleQuote |= byte == '"';
    copied.singleQuote |= byte == '\'';
    ++copied.length;
    return false;
}

// Copies text to out sixteen bytes at a time until its terminator, or until out reaches end;
// up to a block beyond the text, and beyond end, is written too. With kQuotes the same blocks
// are searched for quotation marks. Against a copy byte by byte it saves a test and a branch
// per byte.
template <bool kQuotes>
Copied copyBlocks(const char* text, char* out, const char* end) {
    Copied copied{0, false, false, false};
    while (out < end) {
        const char* from = text + copied.length;
        if (!Block::fitsInPage(from)) {
            if (copyByte(*from, out, copied)) return copied;
            ++out;
            continue;
        }
        const Block block = Block::load(from);
        block.store(out);
        const unsigned ends = block.marks('\0');
        if (kQuotes) {
            const Block::Quotes quotes = block.quotesBefore(ends);
            copied.doubleQuote |= quotes.doubleQuote;
            copied.singleQuote |= quotes.singleQuote;
        }
        if (ends) {
            copied.length += lowestBit(ends);
            copied.whole = true;
            return copied;
        }
        copied.length += Block::kSize;
        out += Block::kSize;
    }
    return copied;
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
    // Names and texts. Most end within their first block, which is copied and tested in one
    // step here: no loop, so no mispredicted loop exit per string. A longer one goes through
    // copyBlocks.
    char* putText(char* at, const char* text) {
        if (at < end && Block::fitsInPage(text)) {
            const Block block = Block::load(text);
            block.store(at);
            if (const unsigned ends = block.marks('\0')) return at + lowestBit(ends);
        }
        return putLongerText(at, text);
    }
    // A value between the quotes that let it read back; the block that copies it decides the
    // quote. As with putText, most values take one block.
    char* putValue(char* at, const char* value) {
        if (at < end && Block::fitsInPage(value)) {
            const Block block = Block::load(value);
            block.store(at + 1);
            if (const unsigned ends = block.marks('\0')) {
                const std::size_t length = lowestBit(ends);
                const Block::Quotes quotes = block.quotesBefore(ends);
                const char quote = quoteFor(quotes.doubleQuote, quotes.singleQuote);
                at[0] = quote;
                at[length + 1] = quote;
                return at + length + 2;
            }
        }
        return putLongerValue(at, value);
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
    // A text longer than a block: the rest of one that the room cannot hold goes by its length.
    char* putLongerText(char* at, const char* text) {
        const Copied copied = copyBlocks<false>(text, at, end);
        if (copied.whole) return at + copied.length;
        const char* rest = text + copied.length;
        return putLong(at + copied.length, rest, std::strlen(rest));
    }
    // A value longer than a block. One longer than the room left is searched again as a whole.
    char* putLongerValue(char* at, const char* value) {
        if (at >= end) at = handOver(at);
        const Copied copied = copyBlocks<true>(value, at + 1, end);
        if (copied.whole) {
            const char quote = quoteFor(copied.doubleQuote, copied.singleQuote);
            at[0] = quote;
            at[copied.length + 1] = quote;
            return at + copied.length + 2;
        }
        const std::size_t length = copied.length + std::strlen(value + copied.length);
        const char quote = quoteFor(std::memchr(value, '"', length) != nullptr,
                                    std::memchr(value, '\'', length) != nullptr);
        at = put(at, quote);
        at = putLong(at, value, length);
        return put(at, quote);
    }
    // Bytes that may not fit the room left: copied when they do, handed over as they are when
    // they are as long as the whole room.
    char* putLong(char* at, const char* bytes, std::size_t length) {
        if (at >= end || static_cast<std::size_t>(end - at) < length) {
            at = handOver(at);
            if (length >= kLineRoom) {
                send(bytes, length);
                return at;
            }
        }
        std::memcpy(at, bytes, length);
        return at + length;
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

    // The room ends at end; past it lie two spare runs of sixteen bytes, for the block that
    // copyBlocks writes beyond end and the few fixed bytes that may follow before the next
    // check.
    static constexpr std::size_t kSpare = 32;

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
            if (node->firstChild) {
                node = node->firstChild;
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
                if (node->fatherNodeContent) at = line.putText(at, node->fatherNodeContent);
                if (node->next) break;
                node = node->father;
                level -= 2;
            }
            node = node->next;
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
        return node->firstAttribute && node->firstAttribute != node->lastAttribute;
    }

    // Start tag, firstContent and, before any child, a line end.
    char* open(char* at, const KespXMLNode* node, long long level) {
        const std::size_t indent = indentation(level);
        if (isOrdinary(node->tag)) at = line.putSpaces(at, indent);
        at = line.put(at, '<');
        at = line.putText(at, node->tag);
        const bool several = hasSeveralAttributes(node);
        if (several) {
            for (const KespXMLAttribute* a = node->firstAttribute; a; a = a->next) {
                at = line.endLine(at);
                at = line.putSpaces(at, indent);
                at = line.put(at, '\t');
                at = putAttribute(at, a);
            }
        } else if (node->firstAttribute) {
            at = line.put(at, ' ');
            at = putAttribute(at, node->firstAttribute);
        }
        if (node->tag[0] == '?') {
            at = line.put(at, " ?>");
        } else {
            at = line.put(at, '>');
            if (several) at = line.endLine(at);
        }
        if (node->firstContent) at = line.putText(at, node->firstContent);
        if (node->firstChild) at = line.endLine(at);
        return at;
    }
    char* putAttribute(char* at, const KespXMLAttribute* attribute) {
        at = line.putText(at, attribute->name);
        at = line.put(at, '=');
        return line.putValue(at, attribute->value);
    }
    // An ordinary node spread over several lines puts its end tag after the indentation.
    char* close(char* at, const KespXMLNode* node, long long level) {
        if (!isOrdinary(node->tag)) return line.endLine(at);
        if (hasSeveralAttributes(node) || node->firstChild)
            at = line.putSpaces(at, indentation(level));
        at = line.put(at, "</");
        at = line.putText(at, node->tag);
        at = line.put(at, '>');
        return line.endLine(at);
    }

    LineBuffer line;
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
