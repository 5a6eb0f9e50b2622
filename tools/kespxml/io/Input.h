#ifndef KESPXML_TOOL_INPUT_H
#define KESPXML_TOOL_INPUT_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace kespxml::tool {

// The bytes of an input in one heap block, with a zero byte after them. The block grows with
// realloc, which moves a large block by remapping its pages instead of copying them, and is
// never filled before it is read into: a pipe of any size costs what a file of its size does.
class InputText {
public:
    // Everything left in file, read in large blocks; false when a read fails (errno tells
    // why), as opposed to reaching the end. Throws std::bad_alloc when memory runs out.
    bool readFrom(std::FILE* file);

    const char* data() const { return bytes ? bytes.get() : ""; }
    std::size_t size() const { return length; }
    // Gives the block back.
    void clear();

private:
    void reserve(std::size_t capacity);

    struct Free {
        void operator()(char* block) const { std::free(block); }
    };
    std::unique_ptr<char, Free> bytes;
    std::size_t length = 0;
    std::size_t room = 0;  // bytes the block holds, the zero byte's included
};

// The whole text of one input, read before anything is done with it, so that its bytes can be
// looked at as well as handed to the library.
struct Input {
    std::string name;  // as given on the command line; "-" for standard input
    InputText text;

    // The name for messages: "standard input" for "-".
    std::string label() const;
};

// What readInput does with UTF-16 text that begins with a byte-order mark: refuse it, for a
// command that hands the bytes to the library, or keep it, for one that reads the document's
// UTF-8 form (textInUtf8).
enum class WideText { refuse, keepWithMark };

// Reads the file called name, or standard input for "-", in text mode as the library reads
// files. Throws a Failure when it cannot be read, and when it holds UTF-16 (but with
// keepWithMark) or UTF-32 text, which the library cannot read: the message names the encoding
// and the iconv command that converts it.
Input readInput(const std::string& name, WideText wide = WideText::refuse);

}  // namespace kespxml::tool

#endif
