#include "cli/CommandLine.h"

#include <cstring>

#include "cli/Failure.h"

namespace kespxml::tool {

const char kUsage[] =
    "usage: kespxml                          what each command does, on a sample\n"
    "       kespxml tree [FILE...]           the element tree, one element a line\n"
    "       kespxml find [FILE...] PATH [--count]\n"
    "                                        the elements PATH finds, as XML, or the values\n"
    "                                        of its last step @name, one a line\n"
    "       kespxml format [FILE] [-o OUT | -i] [--keep-blanks] [--strict]\n"
    "                                        read and write back in the library's layout\n"
    "       kespxml check [-q] FILE...       whether each file is well-formed XML, and what\n"
    "                                        the library reads differently from XML\n"
    "       kespxml set FILE PATH/@NAME VALUE [-o OUT | -i]\n"
    "                                        set attribute NAME on each element PATH finds\n"
    "       kespxml set FILE PATH VALUE [-o OUT | -i]\n"
    "                                        replace the text of each leaf PATH finds\n"
    "       kespxml delete FILE PATH[/@NAME] [-o OUT | -i]\n"
    "                                        remove each element PATH finds, or its attribute\n"
    "       kespxml add FILE PATH NAME [VALUE] [-o OUT | -i]\n"
    "                                        add element NAME last in each element PATH finds\n"
    "       kespxml edit FILE -e set PATH VALUE -e delete PATH -e add PATH NAME [VALUE] ...\n"
    "                                        several edits, in order, in one run\n"
    "       kespxml --help | --version\n"
    "\n"
    "FILE '-' is standard input, which tree, find and format read when no FILE is given.\n"
    "With several files, each line of output starts with the file's name and ':'.\n"
    "set, delete, add and edit change only the bytes they edit: comments, the DOCTYPE,\n"
    "references and layout stay. They refuse a document that is not well-formed; with\n"
    "--lenient they edit what the library reads and write it as format does.\n"
    "format, set and delete write to standard output, to OUT with -o, or back into FILE\n"
    "with -i (through a temporary file, so a failure leaves FILE as it was). --keep-blanks\n"
    "writes the texts exactly as read; by default blank texts between elements are dropped\n"
    "and texts trimmed, so formatting again gives the same bytes. --strict makes it an\n"
    "error when the reading left something out. A VALUE is written with &, <, > and \"\n"
    "escaped; put -- before one that begins with '-'.\n"
    "\n"
    "PATH is steps separated by '/' (children) or '//' (at any depth below). The first\n"
    "step tests the document element; a leading '//' any element. A step is a name or '*'\n"
    "(any element), then any of [@name], [@name='value'] (or \"value\") and [N] (the N-th\n"
    "match among its siblings, from 1); a last step @name gives attributes. Values are\n"
    "compared with the predefined entities and character references decoded. Names are\n"
    "compared as written, prefixes included, and namespace declarations count as\n"
    "attributes: //dc:title, catalog//book[@lang='en'][2]/title, //book/@id.\n"
    "\n"
    "The library reads leniently and not all of XML: it drops comments, the DOCTYPE and\n"
    "everything outside the first top-level element (a declaration holds the document),\n"
    "reads processing instructions as empty elements named ?target, and keeps references\n"
    "and CDATA sections as written. format, set and delete say on standard error what the\n"
    "reading left out; check says what it keeps differently.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  nothing found, not well-formed, or a file that cannot be read or written\n"
    "  2  a bad command line\n";

namespace {

struct Flag {
    const char* name;
    const char* commands;  // the commands that take it, each followed by a space
    bool Invocation::*field;
};

const Flag kFlags[] = {
    {"--count", "find ", &Invocation::count},
    {"-q", "check ", &Invocation::quiet},
    {"-i", "format set delete add edit ", &Invocation::inPlace},
    {"--keep-blanks", "format set delete add edit ", &Invocation::keepBlanks},
    {"--strict", "format set delete add edit ", &Invocation::strict},
    {"--lenient", "format set delete add edit ", &Invocation::lenient},
};
const char kOutputCommands[] = "format set delete add edit ";
const char kCommands[] = "tree find format check set delete add edit ";

// The operands of one edit, its kind's name first, into edits.
void readEdit(const std::vector<std::string>& operands, std::vector<EditRequest>& edits) {
    const std::string& kind = operands.empty() ? std::string() : operands[0];
    const std::size_t count = operands.size() - (operands.empty() ? 0 : 1);
    if (kind == "set" && count == 2)
        edits.push_back({EditRequest::set, operands[1], {}, operands[2]});
    else if (kind == "delete" && count == 1)
        edits.push_back({EditRequest::remove, operands[1], {}, {}});
    else if (kind == "add" && (count == 2 || count == 3))
        edits.push_back(
            {EditRequest::add, operands[1], operands[2], count == 3 ? operands[3] : ""});
    else if (kind == "set")
        usageError("set takes FILE, PATH and VALUE");
    else if (kind == "delete")
        usageError("delete takes FILE and PATH");
    else if (kind == "add")
        usageError("add takes FILE, PATH, NAME and an optional VALUE");
    else
        usageError("-e takes set PATH VALUE, delete PATH or add PATH NAME [VALUE]");
}

bool takes(const char* commands, const std::string& command) {
    return std::strstr(commands, (command + " ").c_str()) != nullptr;
}

void readOption(Invocation& invocation, const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& option = arguments[i];
    if (option == "--help" || option == "-h") {
        invocation.help = true;
        return;
    }
    if (option == "-o") {
        if (!takes(kOutputCommands, invocation.command))
            usageError(invocation.command + " takes no option -o");
        if (++i == arguments.size()) usageError("-o needs a file name");
        invocation.output = arguments[i];
        return;
    }
    for (const Flag& flag : kFlags) {
        if (option != flag.name) continue;
        if (!takes(flag.commands, invocation.command))
            usageError(invocation.command + " takes no option " + option);
        invocation.*flag.field = true;
        return;
    }
    usageError("unknown option " + option);
}

// The number of operands each command takes, and where they go.
void checkOperands(const Invocation& invocation) {
    const std::string& command = invocation.command;
    const std::size_t count = invocation.operands.size();
    if (command == "find" && count == 0) usageError("find needs a PATH");
    if (command == "format" && count > 1) usageError("format takes one FILE");
    if (command == "check" && count == 0) usageError("check needs a FILE");
    if (command == "edit" && count != 1) usageError("edit takes one FILE, then its edits");
    if (invocation.inPlace && !invocation.output.empty())
        usageError("-i and -o exclude each other");
    if (invocation.inPlace && (count == 0 || invocation.operands[0] == "-"))
        usageError("-i needs a FILE to write back into");
}

}  // namespace

void usageError(const std::string& message) {
    throw Failure{kUsageError, message + "\n" + kUsage};
}

Invocation readCommandLine(const std::vector<std::string>& arguments) {
    Invocation invocation;
    if (arguments.empty()) return invocation;
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h") {
        invocation.help = true;
        return invocation;
    }
    if (first == "--version") {
        invocation.version = true;
        return invocation;
    }
    if (first.size() > 1 && first[0] == '-') usageError("unknown option " + first);
    if (first.empty() || !takes(kCommands, first)) usageError("unknown command " + first);
    invocation.command = first;
    bool options = true;
    // edit: each -e's operands run up to the next option.
    std::vector<std::vector<std::string>> edits;
    bool inEdit = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "-e" && invocation.command == "edit") {
            edits.emplace_back();
            inEdit = true;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            readOption(invocation, arguments, i);
            inEdit = false;
        } else if (inEdit) {
            edits.back().push_back(argument);
        } else {
            invocation.operands.push_back(argument);
        }
    }
    if (invocation.help) return invocation;
    if (invocation.command == "edit" && edits.empty()) usageError("edit needs at least one -e");
    const std::string& command = invocation.command;
    if (command == "set" || command == "delete" || command == "add") {
        std::vector<std::string> operands = invocation.operands;
        if (operands.empty()) usageError(command + " needs a FILE");
        operands[0] = command;
        readEdit(operands, invocation.edits);
    }
    for (const std::vector<std::string>& operands : edits)
        readEdit(operands, invocation.edits);
    checkOperands(invocation);
    return invocation;
}

}  // namespace kespxml::tool
