/*
 * Carries the steps the commands share: choosing and visiting inputs, refusing or reporting a
 * document that is not well-formed, and writing a tree out. Problems travel as a thrown Failure;
 * forEachInput catches it for each input, while the other functions let it pass to their caller.
 * Warnings go to standard error and results to the Output or to a file opened from the invocation.
 */
#include "commands/Shared.h"

#include <iostream>

#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/WellFormed.h"
#include "document/Document.h"
#include "io/Input.h"
#include "io/Output.h"
#include "io/System.h"

namespace kespxml::tool {

// Flushing first keeps the message after the results already written when both streams reach the
// same terminal.
void warn(Output& out, const std::string& message) {
    out.flush();
    std::cerr << "kespxml: " << message << '\n';
}

std::vector<std::string> filesOrStandardInput(const std::vector<std::string>& names) {
    if (!names.empty()) return names;
    if (system::isTerminal(stdin))
        throw Failure{kUsageError,
                      std::string("no FILE given, and standard input is a terminal\n") + usage()};
    return {"-"};
}

// A Failure from reading or from visit costs only that input: it is reported, the loop goes on and
// the result turns false. An empty list gives true.
bool forEachInput(const std::vector<std::string>& names, Output& out,
                  const std::function<void(const Input&, std::ostream&)>& visit, WideText wide,
                  Reading reading) {
    bool allRead = true;
    for (const std::string& name : names) {
        try {
            Input input = readInput(name, wide, reading);
            if (names.size() == 1) {
                visit(input, out.stream());
                continue;
            }
            // With several names, a.xml gets the prefix "a.xml:"; a single name is written without
            // one.
            LinePrefixer prefixer(*out.stream().rdbuf(),
                                  (name == "-" ? "(standard input)" : name) + ":");
            std::ostream prefixed(&prefixer);
            visit(input, prefixed);
        } catch (const Failure& failure) {
            warn(out, failure.message);
            allRead = false;
        }
    }
    return allRead;
}

namespace {

// Where the first problem of a document that is not well-formed stands, as "FILE:LINE:COLUMN",
// with the message; empty for a well-formed one.
std::string problemAt(const Input& input, std::string& message) {
    Verdict verdict = checkWellFormed(input.text.data(), input.text.size());
    if (verdict.wellFormed) return std::string();
    message = verdict.message;
    return input.label() + ':' + std::to_string(verdict.line) + ':' +
           std::to_string(verdict.column);
}

}  // namespace

void requireWellFormed(const Input& input, const Invocation& invocation) {
    if (invocation.lenient) return;
    std::string message;
    const std::string place = problemAt(input, message);
    if (!place.empty()) throw Failure{kFailure, place + ": " + message};
}

// Takes no Output, so a caller with results pending must flush them itself, as find does.
void warnIfNotWellFormed(const Input& input) {
    std::string message;
    const std::string place = problemAt(input, message);
    if (!place.empty()) std::cerr << "kespxml: " << place << ": not well-formed; read leniently\n";
}

void writeDocument(KespXMLNode* top, const Census& census, const Input& input,
                   const Invocation& invocation, Output& out) {
    if (!invocation.keepBlanks) normaliseLayout(top);
    std::vector<std::string> lost = leftOut(census, top);
    for (const std::string& what : lost)
        warn(out, input.label() + ": left out " + what);
    // Thrown after the warnings, which "that" refers to, and before the output file is opened.
    if (invocation.strict && !lost.empty())
        throw Failure{kFailure, "--strict: nothing written, since the reading left that out"};
    if (invocation.output.empty() && !invocation.inPlace) {
        top->write(out.stream(), 0);
        return;
    }
    Output file(invocation.inPlace ? input.name : invocation.output, invocation.inPlace,
                input.name);
    top->write(file.stream(), 0);
    // Reached only once the whole tree is written; an exception before it skips the commit.
    file.commit();
}

}  // namespace kespxml::tool
