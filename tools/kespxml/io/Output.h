#ifndef KESPXML_TOOL_OUTPUT_H
#define KESPXML_TOOL_OUTPUT_H

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace kespxml::tool {

// A stream buffer between the command's streams and a C stream whose own buffering is off: it
// hands the system blocks of 256 KiB. The library's write syncs its stream at every line end;
// here a sync reaches the system only when the output is a terminal, where somebody reads each
// line as it comes, and otherwise leaves the line in the block: one system call per block, not
// one per line. The first failed write sticks and fails every later one.
class BlockBuffer : public std::streambuf {
public:
    BlockBuffer(std::FILE* file, bool syncReachesSystem);
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    // Writes what the block holds; false once any write has failed, with errno telling why.
    bool drain();

protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    bool send(const char* bytes, std::size_t count);

    std::FILE* file;
    bool syncReachesSystem;
    bool failed = false;
    int error = 0;
    std::vector<char> block;
};

// Puts a prefix in front of every line that passes through it on its way to the next buffer:
// the file's name, when a command reads several files.
class LinePrefixer : public std::streambuf {
public:
    LinePrefixer(std::streambuf& next, std::string prefix);

protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf& next;
    std::string prefix;
    bool atLineStart = true;
};

// Where a command writes: standard output, or a temporary file beside a file that it replaces
// once everything is written and synced (-o, -i), so that a failure or a kill at any moment
// leaves that file as it was or complete.
class Output {
public:
    // Standard output.
    Output();
    // The file at path, through a temporary file in the folder of the file path leads to,
    // which takes that file's place at commit with its mode, owner and group. A path that
    // names no regular file (a device, a pipe) is opened and written directly. input, when
    // given, is the file the document was read from: a path that is another hard link to it
    // is refused, since the rename would part the two names. With lineEnds, line feeds become
    // the system's line ends, as for a text file; without, the bytes are written as they are (a
    // document in UTF-16). Throws a Failure when the file cannot be created or is refused.
    Output(const std::string& path, bool inPlace, const std::string& input = std::string(),
           bool lineEnds = true);
    // A temporary file that was not committed is removed.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::ostream& stream() { return out; }
    // Writes what is waiting, so that a message on standard error comes after it.
    void flush();
    // Hands over everything written: the last block, the close of a file, the rename over the
    // file replaced. Throws a Failure naming what could not be written; a file that was to be
    // replaced is then as it was.
    void commit();

private:
    [[noreturn]] void fail(int reason);

    std::string name;       // for messages
    std::string target;     // the file the temporary file replaces, or empty
    std::string temporary;  // the temporary file while it exists, or empty
    std::FILE* file;        // null once closed
    BlockBuffer buffer;
    std::ostream out;
};

}  // namespace kespxml::tool

#endif
