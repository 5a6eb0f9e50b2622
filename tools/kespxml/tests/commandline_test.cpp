// The command line read into the table's rows: which handler runs, with which options, and the
// edits in the order given. Every command here is a stub that says it ran.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "io/Output.h"

namespace kespxml::tool {

namespace {
// Holds the name of the stub that ran last. A test clears it before a run, so that a name left by
// an earlier row cannot pass for the present one.
std::string ran;
}  // namespace

// The stubs stand outside the unnamed namespaces because they need external linkage: that lets the
// command table link to them as its handlers.
int showcase(Output&) {
    ran = "showcase";
    return kSuccess;
}
int tree(const Invocation&, Output&) {
    ran = "tree";
    return kSuccess;
}
int find(const Invocation&, Output&) {
    ran = "find";
    return kSuccess;
}
int format(const Invocation&, Output&) {
    ran = "format";
    return kSuccess;
}
int check(const Invocation&, Output&) {
    ran = "check";
    return kSuccess;
}
int edit(const Invocation&, Output&) {
    ran = "edit";
    return kSuccess;
}

namespace {

// Lets a test write its arguments as a braced list, without the program's name, which
// system::arguments leaves out too.
Invocation read(std::initializer_list<const char*> arguments) {
    return readCommandLine(std::vector<std::string>(arguments.begin(), arguments.end()));
}

// The edits as one line: "set PATH VALUE", "remove PATH", "add PATH NAME 'VALUE'", with " | "
// between them.
std::string pictured(const std::vector<EditRequest>& edits) {
    std::string text;
    for (const EditRequest& request : edits) {
        if (!text.empty()) text += " | ";
        switch (request.kind) {
            case EditRequest::set:
                text += "set " + request.path + ' ' + request.value;
                break;
            case EditRequest::remove:
                text += "remove " + request.path;
                break;
            case EditRequest::add:
                // The quotes make an empty value visible: an add without a text reads "add //x n
                // ''".
                text += "add " + request.path + ' ' + request.name + " '" + request.value + "'";
                break;
        }
    }
    return text;
}

TEST(CommandLine, RunsTheRowItNames) {
    struct Case {
        std::vector<std::string> arguments;
        const char* handler;
    };
    // set, delete, add and edit are four rows that share one handler, so "edit" is expected for
    // each; a line without arguments runs showcase.
    const Case cases[] = {
        {{}, "showcase"},
        {{"tree"}, "tree"},
        {{"find", "a.xml", "//x"}, "find"},
        {{"format", "a.xml"}, "format"},
        {{"check", "a.xml"}, "check"},
        {{"set", "a.xml", "//x", "v"}, "edit"},
        {{"delete", "a.xml", "//x/@y"}, "edit"},
        {{"add", "a.xml", "//x", "n"}, "edit"},
        {{"edit", "a.xml", "-e", "delete", "//x"}, "edit"},
    };
    Output out;
    for (const Case& c : cases) {
        const std::string line = c.arguments.empty() ? "" : c.arguments[0];
        SCOPED_TRACE(line);
        ran.clear();
        Invocation invocation = readCommandLine(c.arguments);
        // An ASSERT, since the next line dereferences entry and a null one has to end the test
        // here.
        ASSERT_NE(invocation.entry, nullptr);
        EXPECT_EQ(invocation.entry->run(invocation, out), kSuccess);
        EXPECT_EQ(ran, c.handler);
        if (!line.empty()) {
            // The space after the name keeps a longer word that merely starts with it from
            // matching. The empty command line has no name to look for.
            EXPECT_NE(usage().find("kespxml " + line + ' '), std::string::npos);
        }
    }
    EXPECT_EQ(std::string(read({"--help"}).entry->name), "--help");
    EXPECT_EQ(std::string(read({"-h"}).entry->name), "--help");
    // Help wins over a command that is still incomplete: this set has neither path nor value, yet
    // it is not refused.
    EXPECT_EQ(std::string(read({"set", "a.xml", "--help"}).entry->name), "--help");
    EXPECT_EQ(std::string(read({"--version"}).entry->name), "--version");
}

TEST(CommandLine, ReadsEditsInTheirOrder) {
    struct Case {
        std::vector<std::string> arguments;
        const char* edits;
    };
    // After "--" an argument is taken as a value even when it looks like an option: "-5" is the
    // value set, and in the last row "-e" is a value too, not the start of a third edit. An option
    // such as -i may stand between two edits.
    const Case cases[] = {
        {{"set", "a.xml", "//x/@y", "v w"}, "set //x/@y v w"},
        {{"set", "a.xml", "//x", "--", "-5"}, "set //x -5"},
        {{"delete", "a.xml", "//x/@y"}, "remove //x/@y"},
        {{"add", "a.xml", "//x", "n"}, "add //x n ''"},
        {{"add", "a.xml", "//x", "n", "t"}, "add //x n 't'"},
        {{"edit", "a.xml", "-e", "set", "//a", "1", "-e", "delete", "//b", "-e", "add", "//c", "n"},
         "set //a 1 | remove //b | add //c n ''"},
        {{"edit", "a.xml", "-e", "add", "//c", "n", "t", "-i", "-e", "set", "//a/@b", "2"},
         "add //c n 't' | set //a/@b 2"},
        {{"edit", "a.xml", "-e", "delete", "//b", "-e", "set", "//a", "--", "-e"},
         "remove //b | set //a -e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits);
        Invocation invocation = readCommandLine(c.arguments);
        EXPECT_EQ(pictured(invocation.edits), c.edits);
        // at() throws when there are no operands, so a wrong reading fails the test instead of
        // reading past the end.
        EXPECT_EQ(invocation.operands.at(0), "a.xml");
    }
}

TEST(CommandLine, KeepsEachOptionAsABitAndAField) {
    Invocation found = read({"find", "a.xml", "--value", "//x", "--count"});
    EXPECT_EQ(found.options, unsigned{kValue | kCount});
    EXPECT_TRUE(found.value);
    EXPECT_TRUE(found.count);
    // Options may stand between operands: --value comes before the path here, and the operands
    // still keep their order.
    EXPECT_EQ(found.operands, (std::vector<std::string>{"a.xml", "//x"}));

    Invocation edited = read({"edit", "a.xml", "--lenient", "-e", "delete", "//x", "-o", "b.xml"});
    EXPECT_EQ(edited.options, unsigned{kLenient | kEditStep | kOutputFile});
    EXPECT_TRUE(edited.lenient);
    EXPECT_EQ(edited.output, "b.xml");
    // The words that belong to -e and -o are not operands: "delete" and "//x" go to the edit and
    // "b.xml" to output, which leaves the input file alone.
    EXPECT_EQ(edited.operands, std::vector<std::string>{"a.xml"});
}

TEST(CommandLine, RefusesWhatTheTableDoesNotHold) {
    // In turn: an unknown command, an empty name, an option without a command, two options their
    // commands do not take, missing operands, an edit without any step, and one operand too many.
    // The empty name is an argument, unlike the empty line that runs showcase.
    const std::vector<std::vector<std::string>> lines = {
        {"frobnicate"},
        {""},
        {"--lenient"},
        {"tree", "--value"},
        {"check", "-i", "a.xml"},
        {"find"},
        {"edit", "a.xml"},
        {"add", "a.xml", "//x", "n", "t", "extra"},
    };
    for (const auto& line : lines) {
        // Reads the first argument, so each line in the list needs at least one.
        SCOPED_TRACE(line[0]);
        try {
            readCommandLine(line);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // lines be tried.
            ADD_FAILURE() << "read";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status, kUsageError);
        }
    }
}

}  // namespace

}  // namespace kespxml::tool
