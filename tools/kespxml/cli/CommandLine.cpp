/*
 * Turns the program's arguments into an Invocation, and composes the usage text from the same
 * command table that decides what is accepted. The first argument selects a row of that table; the
 * rest are sorted in one pass from left to right into options, operands and the operands of each
 * -e. After the pass the edit steps are parsed, the operand count is checked, and the row's
 * completion function, if it has one, turns operands into edits; that function indexes operands
 * freely, so it must run after the check. A bad command line leaves by an exception that carries
 * the message and the whole usage.
 */
#include "cli/CommandLine.h"

#include <cstdint>
#include <ostream>

#include "cli/Failure.h"
#include "commands/Commands.h"
#include "io/Output.h"

#ifndef KESPXML_VERSION
// version streams this, so a build that sets its own value must define it as a quoted string.
#define KESPXML_VERSION "unknown"
#endif

namespace kespxml::tool {

namespace {

// No upper limit: a count of operands can't exceed SIZE_MAX, so the range check needs no special
// case. checkOperands also compares with it to choose its wording.
constexpr std::size_t kAny = SIZE_MAX;
// The mask lets both -o and -i through for a command; that they exclude each other is checked
// later, in checkOperands.
constexpr unsigned kWrites = kOutputFile | kInPlace | kLenient;

// Declared ahead because kCommands points to them, while help needs the usage text, which is
// composed from kCommands.
int help(const Invocation&, Output& out);
int version(const Invocation&, Output& out);

// Operand 0 is FILE and stays where it is; the edit is made from the ones after it. The set row
// demands exactly three operands, which is what makes these indexes valid.
void completeSet(Invocation& invocation) {
    const auto& operands = invocation.operands;
    invocation.edits.push_back({EditRequest::set, operands[1], "", operands[2]});
}

void completeDelete(Invocation& invocation) {
    invocation.edits.push_back({EditRequest::remove, invocation.operands[1], "", ""});
}

// VALUE is optional: with three operands the edit gets an empty value, the same as when an empty
// VALUE is given as the fourth.
void completeAdd(Invocation& invocation) {
    const auto& operands = invocation.operands;
    invocation.edits.push_back(
        {EditRequest::add, operands[1], operands[2], operands.size() > 3 ? operands[3] : ""});
}

// The edits of this command come from its -e steps, already parsed by readEditStep when this runs,
// so only their presence is left to check.
void completeEdit(Invocation& invocation) {
    if (invocation.edits.empty()) usageError("edit needs at least one -e");
}

// Every command kespxml runs, and nothing else: the lookup refuses a name that is not here.
// The first row, without a name, is the command line without a command.
constexpr Command kCommands[] = {
    {"", [](const Invocation&, Output& out) { return showcase(out); }, 0, 0, 0, "", nullptr,
     "\twhat each command does, on a sample"},
    {"tree", tree, 0, 0, kAny, "", nullptr, "tree [FILE...]\tthe element tree, one element a line"},
    {"find", find, kCount | kValue, 1, kAny, "[FILE...] PATH", nullptr,
     "find [FILE...] PATH [--count | --value]\tthe elements PATH finds, as XML; with --value "
     "their text, decoded; with a last step @NAME the attributes' values, decoded; one a line"},
    {"format", format, kWrites | kKeepBlanks | kStrict, 0, 1, "one FILE", nullptr,
     "format [FILE] [-o OUT | -i] [--keep-blanks] [--strict] [--lenient]\tread and write back "
     "in the library's layout"},
    {"check", check, kQuiet, 1, kAny, "FILE...", nullptr,
     "check [-q] FILE...\twhether each file is well-formed XML, and what the library reads "
     "differently from XML"},
    {"set", edit, kWrites, 3, 3, "FILE, PATH and VALUE", completeSet,
     "set FILE PATH[/@NAME] VALUE [-o OUT | -i] [--lenient]\treplace the text of each leaf "
     "PATH finds, or set its attribute NAME"},
    {"delete", edit, kWrites, 2, 2, "FILE and PATH", completeDelete,
     "delete FILE PATH[/@NAME] [-o OUT | -i] [--lenient]\tremove each element PATH finds, or "
     "its attribute NAME"},
    {"add", edit, kWrites, 3, 4, "FILE, PATH, NAME and perhaps VALUE", completeAdd,
     "add FILE PATH NAME [VALUE] [-o OUT | -i] [--lenient]\tadd an element NAME, with the text "
     "VALUE, as the last child of each element PATH finds"},
    {"edit", edit, kWrites | kEditStep, 1, 1, "one FILE, then its edits", completeEdit,
     "edit FILE EDIT... [-o OUT | -i] [--lenient]\tseveral edits in one run, in order; an EDIT "
     "is -e set PATH[/@NAME] VALUE, -e delete PATH[/@NAME] or -e add PATH NAME [VALUE]"},
    {"--help", help, 0, 0, kAny, "", nullptr, "--help\tthis text"},
    {"--version", version, 0, 0, 0, "", nullptr, "--version\tthe version"},
};

// A reference to the row itself, not a copy: lookUp recognises the row by its address. The row
// without a name must therefore stay first in the table.
const Command& kShowcase = kCommands[0];

// One option: the bit is tested against the mask of the command's row, and field names the flag of
// Invocation to turn on.
struct OptionName {
    const char* name;
    Option bit;
    bool Invocation::*field;  // null for an option that takes arguments
};

// A null field needs its own handling in readCommandLine. There -e is told apart by its bit, and
// any other option with a null field takes the next argument as the output file, so a new option
// with an argument needs a branch of its own.
constexpr OptionName kOptions[] = {
    {"--count", kCount, &Invocation::count},
    {"-q", kQuiet, &Invocation::quiet},
    {"-o", kOutputFile, nullptr},
    {"-i", kInPlace, &Invocation::inPlace},
    {"--keep-blanks", kKeepBlanks, &Invocation::keepBlanks},
    {"--strict", kStrict, &Invocation::strict},
    {"--lenient", kLenient, &Invocation::lenient},
    {"--value", kValue, &Invocation::value},
    {"-e", kEditStep, nullptr},
};

const char kDetails[] =
    "\n"
    "FILE '-' is standard input, which tree, find and format read when no FILE is given.\n"
    "With several files, each line of output starts with the file's name and ':'.\n"
    "\n"
    "format, set, delete, add and edit write to standard output, to OUT with -o, or back\n"
    "into FILE with -i. A file is never written where it stands: the document goes into a\n"
    "new file named .kespxml-XXXXXX in the same folder, which is synced and then renamed\n"
    "over OUT or FILE. Whatever happens, even a kill or a full disk, OUT or FILE is either\n"
    "as it was or complete; a run killed outright may leave its .kespxml-XXXXXX file\n"
    "behind, which can be removed. -i keeps FILE's mode, and its owner and group where the\n"
    "system lets kespxml set them. OUT may be FILE itself or a symbolic link to it (the\n"
    "file linked to is replaced); another hard link to FILE is refused, since renaming\n"
    "over it would part it from FILE. An OUT that is no regular file (/dev/stdout, a pipe)\n"
    "is written directly.\n"
    "\n"
    "These commands read only well-formed XML: a document that is not is refused with\n"
    "FILE:LINE:COLUMN: and the reason, and nothing is written. --lenient reads it as the\n"
    "library reads anything, repairing it as it goes; set, delete, add and edit then edit\n"
    "the library's tree and write it as format does. tree and find always read leniently,\n"
    "and say FILE:LINE:COLUMN: not well-formed; read leniently for such a file.\n"
    "\n"
    "set, delete, add and edit change only the bytes an edit names: comments, the DOCTYPE,\n"
    "references, quotes and layout stay as they were. A VALUE is written with &, <, > and\n"
    "the quotes escaped; put -- before one that begins with '-' (with edit, the rest of the\n"
    "line then belongs to the last -e). Each -e takes its operands up to the next option.\n"
    "\n"
    "format writes the library's layout and says on standard error, with counts, what it\n"
    "cannot keep: comments, the DOCTYPE and its entity declarations, the blanks of\n"
    "xml:space=\"preserve\", and what else the reading left out. By default blank texts\n"
    "between elements are dropped and texts trimmed, so formatting again gives the same\n"
    "bytes; --keep-blanks keeps each text as read, but the writer's line ends and\n"
    "indentation are still added around them. --strict makes it an error, with nothing\n"
    "written, when the reading left something out.\n"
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
    "and CDATA sections as written. check says what it keeps differently.\n"
    "\n"
    "Beside xmlstarlet and xmllint:\n"
    "  xmlstarlet sel -t -v PATH FILE          kespxml find FILE PATH --value\n"
    "  xmlstarlet sel -t -v 'count(PATH)' FILE kespxml find FILE PATH --count\n"
    "  xmlstarlet ed -u PATH -v VALUE FILE     kespxml set FILE PATH VALUE\n"
    "  xmlstarlet ed -d PATH FILE              kespxml delete FILE PATH\n"
    "  xmlstarlet ed -s PATH -t elem -n NAME -v VALUE FILE\n"
    "                                          kespxml add FILE PATH NAME VALUE\n"
    "  xmlstarlet ed -L -u P -v V -d Q FILE    kespxml edit FILE -e set P V -e delete Q -i\n"
    "  xmllint --noout FILE                    kespxml check -q FILE\n"
    "  xmllint --format FILE                   kespxml format FILE\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  nothing found, not well-formed, or a file that cannot be read or written\n"
    "  2  a bad command line\n";

// The usage of every row, the synopsis padded to a column and the summary after it, then the
// details.
std::string composeUsage() {
    constexpr std::size_t kColumn = 40;
    std::string text;
    for (const Command& command : kCommands) {
        // Each row's usage must hold a tab between synopsis and summary. Without one, find gives
        // npos, and both parts would be the whole text.
        const std::string usage = command.usage;
        const std::size_t tab = usage.find('\t');
        std::string line =
            (text.empty() ? "usage: kespxml " : "       kespxml ") + usage.substr(0, tab);
        if (command.name[0] == '\0') line.pop_back();
        // At least one blank must separate the columns. The prefix is 15 characters, so a synopsis
        // of up to 24 shares its line with the summary, as "tree [FILE...]" does with 14; a longer
        // one gets a line of its own and the summary starts below it.
        if (line.size() + 1 > kColumn) {
            text += line + '\n';
            line.clear();
        }
        line.resize(kColumn, ' ');
        // The summary wraps at about 90 columns, each piece at the same column.
        std::string summary = usage.substr(tab + 1);
        // The cut is at the last blank at or before index 50, so a piece has at most 50 characters
        // and the line at most 90. A summary needs such a blank: with none, cut + 1 wraps to 0,
        // nothing is erased and the loop doesn't end.
        while (summary.size() > 50) {
            std::size_t cut = summary.rfind(' ', 50);
            text += line + summary.substr(0, cut) + '\n';
            // The blank at the cut goes too, so that the next piece starts exactly at the column.
            summary.erase(0, cut + 1);
            line.assign(kColumn, ' ');
        }
        text += line + summary + '\n';
    }
    return text + kDetails;
}

int help(const Invocation&, Output& out) {
    out.stream() << usage();
    return kSuccess;
}

int version(const Invocation&, Output& out) {
    out.stream() << "kespxml " << KESPXML_VERSION << '\n';
    return kSuccess;
}

// Gives null for an unknown name. The nameless row is skipped, so an empty first argument is an
// unknown command rather than a request for the showcase.
const Command* lookUp(const std::string& name) {
    for (const Command& command : kCommands)
        if (&command != &kShowcase && name == command.name) return &command;
    return nullptr;
}

// Matches the whole argument: neither joined short options such as -qi nor a form such as -oOUT is
// recognised.
const OptionName* optionNamed(const std::string& name) {
    for (const OptionName& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// An -e and its operands: KIND, then what KIND takes.
void readEditStep(Invocation& invocation, const std::vector<std::string>& step) {
    // An -e followed directly by another option, or by nothing, has no operands; its kind is then
    // empty and ends in the last branch.
    const std::size_t count = step.size();
    const std::string kind = count ? step[0] : "";
    // Complete steps are matched first, then a known kind with the wrong number of operands, then
    // everything else. For example "-e add p" has count 2, fails the test for 3 or 4, and is told
    // what add takes.
    if (kind == "set" && count == 3)
        invocation.edits.push_back({EditRequest::set, step[1], "", step[2]});
    else if (kind == "delete" && count == 2)
        invocation.edits.push_back({EditRequest::remove, step[1], "", ""});
    else if (kind == "add" && (count == 3 || count == 4))
        invocation.edits.push_back({EditRequest::add, step[1], step[2], count == 4 ? step[3] : ""});
    else if (kind == "set" || kind == "delete" || kind == "add")
        usageError("-e " + kind + " takes " +
                   (kind == "set"      ? "PATH and VALUE"
                    : kind == "delete" ? "PATH"
                                       : "PATH, NAME and perhaps VALUE"));
    else
        usageError("-e takes set, delete or add, then their operands");
}

// Needs entry to be set and all arguments to be sorted already. Operands of an -e aren't counted
// here, since they never enter invocation.operands.
void checkOperands(const Invocation& invocation) {
    const Command& command = *invocation.entry;
    const std::size_t count = invocation.operands.size();
    const std::string name = command.name;
    // The first message is for rows that need one operand and have no upper limit, find and check,
    // where the only possible error is giving none.
    if (count < command.leastOperands || count > command.mostOperands) {
        if (command.leastOperands == 1 && command.mostOperands == kAny)
            usageError(name + " needs " + (name == "find" ? "a PATH" : "a FILE"));
        usageError(name + (command.mostOperands ? " takes " + std::string(command.operandNames)
                                                : " takes no operands"));
    }
    if (invocation.inPlace && !invocation.output.empty())
        usageError("-i and -o exclude each other");
    // format may run without a FILE and then reads standard input, as it does for "-"; neither can
    // be written back into. Testing count first keeps operands[0] from being read when there is
    // none.
    if (invocation.inPlace && (count == 0 || invocation.operands[0] == "-"))
        usageError("-i needs a FILE to write back into");
}

}  // namespace

// Composed at the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::string& usage() {
    static const std::string text = composeUsage();
    return text;
}

// Never returns. Callers rely on this: readCommandLine dereferences entry and option right after
// the tests that end here.
void usageError(const std::string& message) {
    throw Failure{kUsageError, message + "\n" + usage()};
}

Invocation readCommandLine(const std::vector<std::string>& arguments) {
    Invocation invocation;
    invocation.entry = &kShowcase;
    // No arguments at all is a valid command line: it selects the showcase row and leaves command
    // unset.
    if (arguments.empty()) return invocation;
    // The conditional yields a temporary string in either case, and binding it to a const
    // reference keeps it alive to the end of the function.
    const std::string& first = arguments[0] == "-h" ? std::string("--help") : arguments[0];
    invocation.entry = lookUp(first);
    if (!invocation.entry)
        usageError((first.size() > 1 && first[0] == '-' ? "unknown option " : "unknown command ") +
                   first);
    invocation.command = first;
    const Command& command = *invocation.entry;
    // Only --help and --version get here with a leading '-'. What follows them is ignored, so
    // their rows' operand limits aren't applied.
    if (first[0] == '-') return invocation;

    bool options = true;
    std::vector<std::vector<std::string>> steps;  // the operands of each -e
    bool inStep = false;                          // operands go to the last -e
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only option reading ends here; inStep is kept. In "edit F -e set p -- -5" the -5 thus
        // becomes the VALUE of that step. A second "--" is an ordinary operand.
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // A lone "-" is an operand, since it names standard input, and so is an empty argument.
        if (!options || argument.size() < 2 || argument[0] != '-') {
            (inStep ? steps.back() : invocation.operands).push_back(argument);
            continue;
        }
        // Help wins over missing operands, as it returns before they are checked, but not over an
        // error further left: "tree --help --bogus" gives help, "tree --bogus --help" fails. After
        // -o it is taken as the file name.
        if (argument == "--help" || argument == "-h") {
            invocation.entry = lookUp("--help");
            return invocation;
        }
        const OptionName* option = optionNamed(argument);
        if (!option) usageError("unknown option " + argument);
        // Tested against the row of the command, so an option that exists but means nothing to
        // this command is refused instead of ignored.
        if (!(command.options & option->bit))
            usageError(command.name + std::string(" takes no option ") + argument);
        invocation.options |= option->bit;
        // Any option ends the running step, not just another -e. In "edit -e delete p -i F" the
        // step gets delete and p, and F goes to the command's own operands.
        inStep = option->bit == kEditStep;
        if (inStep)
            steps.emplace_back();
        else if (option->field)
            invocation.*option->field = true;
        else if (++i == arguments.size())
            usageError(argument + " needs a file name");
        else
            invocation.output = arguments[i];
    }
    // Steps can be parsed only now that each has all its operands. Their order is kept, and edits
    // must be filled before completeEdit looks for them.
    for (const std::vector<std::string>& step : steps)
        readEditStep(invocation, step);
    // Must come before complete, whose functions index the operands without looking at their
    // number.
    checkOperands(invocation);
    if (command.complete) command.complete(invocation);
    return invocation;
}

}  // namespace kespxml::tool
