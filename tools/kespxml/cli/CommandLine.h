#ifndef KESPXML_TOOL_COMMANDLINE_H
#define KESPXML_TOOL_COMMANDLINE_H

#include <cstddef>
#include <string>
#include <vector>

namespace kespxml::tool {

class Output;
struct Invocation;

// The options of kespxml, one bit each: a command's row says which of them it takes.
enum Option : unsigned {
    kCount = 1u << 0,       // --count
    kQuiet = 1u << 1,       // -q
    kOutputFile = 1u << 2,  // -o OUT
    kInPlace = 1u << 3,     // -i
    kKeepBlanks = 1u << 4,  // --keep-blanks
    kStrict = 1u << 5,      // --strict
    kLenient = 1u << 6,     // --lenient
    kValue = 1u << 7,       // --value
    kEditStep = 1u << 8,    // -e KIND OPERAND...
};

// A command as the table holds it, one row each.
struct Command {
    const char* name;
    int (*run)(const Invocation&, Output&);  // the handler
    unsigned options;                        // the Option bits it takes
    std::size_t leastOperands;
    std::size_t mostOperands;       // SIZE_MAX for any number
    const char* operandNames;       // for the message when their number is wrong
    void (*complete)(Invocation&);  // what it makes of its operands once read, or null
    const char* usage;              // the synopsis, a tab, then what it does
};

// One edit, in the order the command line gives them.
struct EditRequest {
    enum Kind { set, remove, add } kind;
    std::string path;   // as written; for set and remove it may end in /@NAME
    std::string name;   // add: the new element's name
    std::string value;  // set: the new value; add: the new element's text (may be empty)
};

// A command line as kespxml understands it.
struct Invocation {
    const Command* entry = nullptr;  // the table's row; never null once read
    std::string command;             // its name; empty for the showcase
    std::vector<std::string> operands;
    unsigned options = 0;  // the Option bits given
    std::string output;    // -o OUT, or empty
    bool inPlace = false;
    bool count = false;
    bool quiet = false;
    bool keepBlanks = false;
    bool strict = false;
    std::vector<EditRequest> edits;  // set, delete, add and edit -e ..., in order
    bool lenient = false;            // --lenient: read a document that is not well-formed
    bool value = false;              // find --value
};

// What --help prints: the usage of every command in the table, then how they behave.
const std::string& usage();

// Reads the arguments after the program's name into the row of the command they name and
// what it is given. Options may stand anywhere after the command, and "--" ends them. Throws a
// Failure (a bad command line, with the usage) for a command the table does not hold, an
// option the command does not take, and operands of the wrong number.
Invocation readCommandLine(const std::vector<std::string>& arguments);

// A Failure for a bad command line: the message, then the usage.
[[noreturn]] void usageError(const std::string& message);

}  // namespace kespxml::tool

#endif
