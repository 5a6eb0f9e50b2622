#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <typeinfo>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "platform/Platform.h"

namespace {

constexpr std::size_t kLineBufferSize = 8192;
constexpr std::size_t kFileBufferSize = 256 * 1024;

// The put area of any stream buffer, the window that sputc fills without a virtual call.
struct PutArea : std::streambuf {
    static char* next(std::streambuf& buffer) { return (buffer.*&PutArea::pptr)(); }
    static char* end(std::streambuf& buffer) { return (buffer.*&PutArea::epptr)(); }
    static void advance(std::streambuf& buffer, std::size_t count) {
        constexpr std::size_t kStep = INT_MAX;
        for (; count > kStep; count -= kStep)
            (buffer.*&PutArea::pbump)(static_cast<int>(kStep));
        (buffer.*&PutArea::pbump)(static_cast<int>(count));
    }
};

// Gathers the pieces of one line and hands them to the stream's buffer in one call at the line
// end, followed by a sync: the same bytes and flush points as inserting each piece and ending
// the line with std::endl, with two buffer calls per line instead of two stream calls per
// piece. The caller checks the stream once, with a sentry, before the first line; from then on
// a short write or a failed sync sets badbit, as the stream's own write and flush would, and
// nothing more is handed over. A line longer than the buffer goes out in parts, unflushed.
//
// A plain string buffer's sync does nothing and it has no destination to reach line by line,
// so into it the pieces go straight into its put area, as sputc would put them, and only a
// piece that does not fit goes through sputn, which grows the string.
class LineBuffer {
public:
    explicit LineBuffer(std::ostream& stream)
        : out(stream), target(stream.rdbuf()), direct(typeid(*target) == typeid(std::stringbuf)) {
        if (direct) {
            reload();
        } else {
            at = buffer;
            limit = buffer + kLineBufferSize;
        }
    }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    void put(char byte) {
        if (at == limit)
            spill(&byte, 1);
        else
            *at++ = byte;
    }
    void put(const char* bytes, std::size_t length) {
        if (length == 0) return;
        if (static_cast<std::size_t>(limit - at) < length) {
            spill(bytes, length);
            return;
        }
        std::memcpy(at, bytes, length);
        at += length;
    }
    // A name, copied as it is scanned: names are short. A longer one goes by its length.
    void putName(const char* name) { putScanned<24>(name); }
    // A text: only its first bytes are scanned, for the runs of layout between elements; a
    // longer one goes by its length.
    void putText(const char* text) { putScanned<8>(text); }
    // A quoted attribute value of up to kShortValue bytes in one pass, which notes the quotes
    // it holds and picks the quote that lets it read back; false, with nothing written, for a
    // longer value or when the room left is too small.
    bool putShortValue(const char* value) {
        constexpr std::size_t kShortValue = 64;
        if (static_cast<std::size_t>(limit - at) < kShortValue + 2) return false;
        bool doubleQuote = false;
        bool singleQuote = false;
        for (std::size_t i = 0; i < kShortValue; ++i) {
            const char byte = value[i];
            if (!byte) {
                const char quote = doubleQuote && !singleQuote ? '\'' : '"';
                at[0] = quote;
                at[i + 1] = quote;
                at += i + 2;
                return true;
            }
            doubleQuote |= byte == '"';
            singleQuote |= byte == '\'';
            at[i + 1] = byte;
        }
        return false;
    }
    void putSpaces(std::size_t count) {
        if (count == 0) return;
        if (static_cast<std::size_t>(limit - at) >= count + 8) {
            // Whole words of spaces; the few beyond count are overwritten by what follows.
            for (std::size_t i = 0; i < count; i += 8)
                std::memcpy(at + i, "        ", 8);
            at += count;
            return;
        }
        static const char kSpaces[] = "                                                        ";
        constexpr std::size_t kRun = sizeof kSpaces - 1;
        for (; count > kRun; count -= kRun)
            put(kSpaces, kRun);
        put(kSpaces, count);
    }
    void endLine() {
        put('\n');
        if (direct) return;
        handOver();
        if (!failed) guarded([this] { return target->pubsync() != -1; });
    }
    // Hands over what is gathered; the writer calls it once, at the end.
    void finish() {
        if (direct)
            commit();
        else
            handOver();
    }
    // False once the stream has failed: whatever follows would be dropped.
    bool live() const { return !failed; }

private:
    template <std::size_t kScanned>
    void putScanned(const char* text) {
        if (static_cast<std::size_t>(limit - at) >= kScanned) {
            for (std::size_t i = 0; i < kScanned; ++i) {
                if (!text[i]) {
                    at += i;
                    return;
                }
                at[i] = text[i];
            }
            at += kScanned;
            text += kScanned;
        }
        put(text, std::strlen(text));
    }
    // Takes up the target's put area as the room to write into.
    void reload() {
        at = PutArea::next(*target);
        limit = at ? PutArea::end(*target) : nullptr;
        if (failed) at = limit = nullptr;
    }
    // Counts what was written into the target's put area as put.
    void commit() {
        if (at) PutArea::advance(*target, static_cast<std::size_t>(at - PutArea::next(*target)));
        at = limit = nullptr;
    }
    // A piece that does not fit the room left.
    void spill(const char* bytes, std::size_t length) {
        if (direct) {
            commit();
            send(bytes, length);
            reload();
            return;
        }
        handOver();
        if (length >= kLineBufferSize) {
            send(bytes, length);
            return;
        }
        std::memcpy(at, bytes, length);
        at += length;
    }
    void handOver() {
        send(buffer, static_cast<std::size_t>(at - buffer));
        at = buffer;
    }
    void send(const char* bytes, std::size_t length) {
        if (failed || length == 0) return;
        std::streamsize size = static_cast<std::streamsize>(length);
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

    std::ostream& out;
    std::streambuf* target;
    const bool direct;
    bool failed = false;
    char* at = nullptr;     // where the next byte goes
    char* limit = nullptr;  // the end of the room for it
    char buffer[kLineBufferSize];
};

// A stream buffer over a file opened without stdio buffering. Flushes at line ends leave the
// bytes here: the buffer goes to the file only when it is full and once at the end, so a
// document costs one system call per buffer, not one per line. The first failure sticks and
// fails every later put and sync, which stops the writer.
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

// The walk follows firstChild, next and father links, so it takes no frame per level and no
// memory of its own: a node is opened on the way down and closed on the way up, where its
// layout is worked out again from its own fields. The level is kept wide, since a deep tree
// takes it past the range of int; a level below 0 writes no indentation.
int KespXMLNode::write(std::ostream& out, int level) {
    std::ostream::sentry ready(out);
    if (!ready) return 0;
    LineBuffer line(out);

    auto indentation = [](long long at) { return at > 0 ? static_cast<std::size_t>(at) : 0; };
    auto isOrdinary = [](const char* name) { return name[0] != '?' && name[0] != '!'; };
    // Several attributes go on lines of their own, and the start tag's '>' ends a line.
    auto hasSeveralAttributes = [](const KespXMLNode* node) {
        return node->firstAttribute && node->firstAttribute != node->lastAttribute;
    };
    // A value that holds '"' and no '\'' goes between single quotes, so it reads back.
    auto putAttribute = [&line](KespXMLAttribute* attribute) {
        line.putName(attribute->name);
        line.put('=');
        if (line.putShortValue(attribute->value)) return;
        const char* value = attribute->value;
        std::size_t length = std::strlen(value);
        char quote =
            std::memchr(value, '"', length) && !std::memchr(value, '\'', length) ? '\'' : '"';
        line.put(quote);
        line.put(value, length);
        line.put(quote);
    };
    // Start tag, firstContent and, before any child, a line end.
    auto open = [&](KespXMLNode* node, long long at) {
        std::size_t indent = indentation(at);
        bool ordinary = isOrdinary(node->tag);
        if (ordinary) line.putSpaces(indent);
        line.put('<');
        line.putName(node->tag);
        const bool several = hasSeveralAttributes(node);
        if (several) {
            for (KespXMLAttribute* a = node->firstAttribute; a; a = a->next) {
                line.endLine();
                line.putSpaces(indent);
                line.put('\t');
                putAttribute(a);
            }
        } else if (node->firstAttribute) {
            line.put(' ');
            putAttribute(node->firstAttribute);
        }
        if (node->tag[0] == '?') {
            line.put(" ?>", 3);
        } else {
            line.put('>');
            if (several) line.endLine();
        }
        if (node->firstContent) line.putText(node->firstContent);
        if (node->firstChild) line.endLine();
    };
    // "?" and "!" nodes have no end tag; an ordinary node spread over several lines puts its
    // end tag after the indentation.
    auto close = [&](KespXMLNode* node, long long at) {
        if (!isOrdinary(node->tag)) {
            line.endLine();
            return;
        }
        if (hasSeveralAttributes(node) || node->firstChild) line.putSpaces(indentation(at));
        line.put("</", 2);
        line.putName(node->tag);
        line.put('>');
        line.endLine();
    };

    KespXMLNode* node = this;
    long long at = level;
    for (;;) {
        if (!line.live()) return 0;
        open(node, at);
        if (node->firstChild) {
            node = node->firstChild;
            at += 2;
            continue;
        }
        for (;;) {
            close(node, at);
            if (node == this) {
                // Its own next and fatherNodeContent are not its output.
                line.finish();
                return 0;
            }
            if (node->fatherNodeContent) line.putText(node->fatherNodeContent);
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->father;
            at -= 2;
        }
    }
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
        write(stream, 0);
        ok = stream.good() && buffer.drain();
    }
    ok = std::fflush(file.get()) == 0 && ok;
    ok = !std::ferror(file.get()) && ok;
    ok = std::fclose(file.release()) == 0 && ok;
    return ok ? 0 : 1;
}
