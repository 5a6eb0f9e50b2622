#ifndef KESPXML_TOOL_INPUT_H
#define KESPXML_TOOL_INPUT_H

#include <string>

namespace kespxml::tool {

// The whole text of one input, read before anything is done with it, so that its bytes can be
// looked at as well as handed to the library.
struct Input {
    std::string name;  // as given on the command line; "-" for standard input
    std::string text;

    // The name for messages: "standard input" for "-".
    std::string label() const;
};

// Reads the file called name, or standard input for "-", in large blocks, in text mode as the
// library reads files. Throws a Failure when it cannot be read, and when it holds UTF-16 or
// UTF-32 text, which the library cannot read: the message names the encoding and the iconv
// command that converts it.
Input readInput(const std::string& name);

}  // namespace kespxml::tool

#endif
