/*
 * Carries a command's output through one block to standard output or a file, with stdio's own
 * buffering turned off. A target that can be replaced is written as a temporary file beside it,
 * and only commit puts that in its place; without commit the temporary is discarded. A device or a
 * pipe is opened and written directly. The block buffer remembers its first failed write, so that
 * commit can report it as a Failure. A second stream buffer adds a prefix to lines on their way to
 * another buffer.
 */
#include "io/Output.h"

#include <cerrno>
#include <cstring>

#include "cli/Failure.h"
#include "io/System.h"

namespace kespxml::tool {

namespace {

constexpr std::size_t kBlock = 256 * 1024;

std::FILE* openStandardOutput() {
    // The block is the only buffer between the command and the system.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return stdout;
}

// The file a whole document replaces for path: the one it leads to, or none (empty) for a
// device or a pipe, which -o writes directly and -i, which would rename over it, refuses.
std::string replacedFile(const std::string& path, bool inPlace, const std::string& input) {
    const system::Kind kind = system::kindOf(path);
    if (inPlace && kind == system::Kind::other)
        throw Failure{kFailure, "cannot write " + path + ": -i replaces only a regular file"};
    if (kind == system::Kind::other) return std::string();
    const std::string target = system::resolved(path);
    // Paths that resolve to one target pass. Two that resolve apart yet reach one file are hard
    // links, and replacing one name would leave the other with the old content.
    if (!inPlace && kind == system::Kind::regular && !input.empty() && input != "-" &&
        system::resolved(input) != target && system::sameFile(input, path))
        throw Failure{kFailure, "cannot write " + path + ": it is another hard link to " + input +
                                    ", which writing it would part from it; nothing written"};
    return target;
}

// The file at path, or with a target a new file beside it.
std::FILE* openFile(const std::string& path, const std::string& target, std::string& temporary,
                    bool lineEnds) {
    // Cleared so that an older error is not given as the reason.
    errno = 0;
    // temporary stays empty when path is opened directly; commit, fail and the destructor tell the
    // two cases apart by that.
    std::FILE* file = !target.empty() ? system::createBeside(target, temporary, lineEnds)
                                      : system::open(path, lineEnds ? "w" : "wb");
    if (!file)
        throw Failure{kFailure, "cannot write " + path + ": " +
                                    (errno ? std::strerror(errno) : "cannot create it")};
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace

BlockBuffer::BlockBuffer(std::FILE* target, bool syncs)
    : file(target), syncReachesSystem(syncs), block(kBlock) {
    setp(block.data(), block.data() + block.size());
}

// The first failure sticks: nothing more is written after it, and its errno is kept because later
// calls may change the global one.
bool BlockBuffer::send(const char* bytes, std::size_t count) {
    if (failed || count == 0) return !failed;
    errno = 0;
    if (std::fwrite(bytes, 1, count, file) != count) {
        failed = true;
        error = errno ? errno : EIO;
    }
    return !failed;
}

// The block is emptied even after a failure, so its bytes are dropped then. errno is set again
// from the kept error for callers that read it.
bool BlockBuffer::drain() {
    send(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(block.data(), block.data() + block.size());
    if (failed) errno = error;
    return !failed;
}

// The drained block has room for the byte. An eof argument asks only for the drain, and not_eof
// turns it into a value that means success.
BlockBuffer::int_type BlockBuffer::overflow(int_type byte) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(byte, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(byte);
        pbump(1);
    }
    return traits_type::not_eof(byte);
}

// A piece that fits the room left is copied; a larger one goes after what the block holds,
// straight to the system when it would fill a block of its own.
std::streamsize BlockBuffer::xsputn(const char* bytes, std::streamsize count) {
    const std::size_t length = static_cast<std::size_t>(count);
    // With 1000 bytes held, a piece of 262000 drains them and is then copied into the block; one
    // of 300000 drains them and is written directly, in order either way.
    if (length > static_cast<std::size_t>(epptr() - pptr())) {
        if (!drain()) return 0;
        if (length >= block.size()) return send(bytes, length) ? count : 0;
    }
    std::memcpy(pptr(), bytes, length);
    pbump(static_cast<int>(length));
    return count;
}

// Off a terminal a flush of the stream writes nothing and only reports an earlier failure, so
// frequent flushes cost no system calls.
int BlockBuffer::sync() {
    if (syncReachesSystem) drain();
    return failed ? -1 : 0;
}

LinePrefixer::LinePrefixer(std::streambuf& target, std::string text)
    : next(target), prefix(std::move(text)) {}

// No put area is set here, so single characters come this way and share xsputn's line tracking.
LinePrefixer::int_type LinePrefixer::overflow(int_type byte) {
    if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
    char c = traits_type::to_char_type(byte);
    return xsputn(&c, 1) == 1 ? byte : traits_type::eof();
}

// The prefix goes out before a line's first byte, not after a newline, so text ending in one
// leaves no bare prefix. With "> " at a line start, "a\nb" gives "> a\n> b", and a following "c"
// continues that line.
std::streamsize LinePrefixer::xsputn(const char* bytes, std::streamsize count) {
    const std::streamsize prefixLength = static_cast<std::streamsize>(prefix.size());
    const char* at = bytes;
    const char* end = bytes + count;
    while (at < end) {
        if (atLineStart && next.sputn(prefix.data(), prefixLength) != prefixLength) return 0;
        const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        const char* stop = newline ? static_cast<const char*>(newline) + 1 : end;
        if (next.sputn(at, stop - at) != stop - at) return 0;
        atLineStart = newline != nullptr;
        at = stop;
    }
    return count;
}

int LinePrefixer::sync() {
    return next.pubsync();
}

Output::Output()
    : name("standard output"),
      file(openStandardOutput()),
      buffer(file, system::isTerminal(file)),
      out(&buffer) {}

// Members are initialised in the order of their declaration, so target and temporary must be
// declared before file, and file before buffer.
Output::Output(const std::string& path, bool inPlace, const std::string& input, bool lineEnds)
    : name(path),
      target(replacedFile(path, inPlace, input)),
      file(openFile(path, target, temporary, lineEnds)),
      buffer(file, false),
      out(&buffer) {}

// After a successful commit temporary is empty and nothing is discarded. Bytes still in the block
// are not written here.
Output::~Output() {
    if (file && file != stdout) std::fclose(file);
    if (!temporary.empty()) system::discard(temporary);
}

// The result can be ignored: the buffer keeps the failure and commit reports it.
void Output::flush() {
    buffer.drain();
}

// reason is taken by value, so the calls below cannot change it through errno. Clearing file and
// temporary keeps the destructor from closing or discarding twice.
void Output::fail(int reason) {
    if (file && file != stdout) std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) system::discard(temporary);
    temporary.clear();
    throw Failure{kFailure, "cannot write " + name + ": " + std::strerror(reason ? reason : EIO)};
}

void Output::commit() {
    if (!file) return;
    errno = 0;
    // When only the stream is in a failed state errno is still 0, and fail reports EIO.
    if (!buffer.drain() || !out) fail(errno);
    if (file == stdout) {
        if (std::fflush(stdout) != 0) fail(errno);
        return;
    }
    // Synced before the replacement, so that the target's name does not pass to content not yet
    // written out.
    if (!temporary.empty() && !system::syncFile(file)) fail(errno);
    std::FILE* closing = file;
    // fclose ends the stream even when it fails, so file is cleared first or fail would close it
    // again.
    file = nullptr;
    if (std::fclose(closing) != 0) fail(errno);
    if (temporary.empty()) return;
    if (!system::replace(temporary, target)) fail(errno);
    // The temporary has become the target; its old name must not be discarded later.
    temporary.clear();
}

}  // namespace kespxml::tool
