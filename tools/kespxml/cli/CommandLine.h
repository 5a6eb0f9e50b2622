#ifndef KESPXML_TOOL_COMMANDLINE_H
#define KESPXML_TOOL_COMMANDLINE_H

#include <string>
#include <vector>

namespace kespxml::tool {

// One edit, in the order the command line gives them.
struct EditRequest {
    enum Kind { set, remove, add } kind;
    std::string path;   // as written; for set and remove it may end in /@NAME
    std::string name;   // add: the new element's name
    std::string value;  // set: the new value; add: the new element's text (may be empty)
};

// A command line as kespxml understands it.
struct Invocation {
    std::string command;  // empty: no command, the showcase
    std::vector<std::string> operands;
    std::string output;  // -o OUT, or empty
    bool inPlace = false;
    bool count = false;
    bool quiet = false;
    bool keepBlanks = false;
    bool strict = false;
    bool help = false;
    bool version = false;
    std::vector<EditRequest> edits;  // set, delete, add and edit -e ..., in order
    bool lenient = false;            // --lenient: read a document that is not well-formed
    bool value = false;              // find --value
};

// What --help prints.
extern const char kUsage[];

// Reads the arguments after the program's name. Options may stand anywhere after the command,
// and "--" ends them. Throws a Failure (a bad command line, with the usage) for an unknown
// command or option, an option the command does not take, and operands of the wrong number.
Invocation readCommandLine(const std::vector<std::string>& arguments);

// A Failure for a bad command line: the message, then the usage.
[[noreturn]] void usageError(const std::string& message);

}  // namespace kespxml::tool

#endif
