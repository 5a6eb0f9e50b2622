#ifndef KESPXML_TOOL_SHARED_H
#define KESPXML_TOOL_SHARED_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "io/Input.h"

class KespXMLNode;

namespace kespxml::tool {

struct Census;
struct Invocation;
class Output;

// Prints "kespxml: message" on standard error after what out holds so far, so that the two
// stay in order on a terminal.
void warn(Output& out, const std::string& message);

// The files a command reads: names, or standard input when there are none. Throws a Failure
// with the usage when there are none and standard input is a terminal, where reading would
// wait for somebody to type a document.
std::vector<std::string> filesOrStandardInput(const std::vector<std::string>& names);

// Runs visit on each input in turn with the stream its output goes to: out's own for one
// file, one that puts "NAME:" in front of every line for several. A file that cannot be read
// or that visit fails on is reported, and the rest go on. False when any failed. wide and
// reading say how readInput reads.
bool forEachInput(const std::vector<std::string>& names, Output& out,
                  const std::function<void(const Input&, std::ostream&)>& visit,
                  WideText wide = WideText::refuse, Reading reading = Reading::asText);

// Refuses a document that is not well-formed XML, unless --lenient: throws a Failure (exit 1)
// whose message is "FILE:LINE:COLUMN: what is wrong", before anything is written.
void requireWellFormed(const Input& input, const Invocation& invocation);

// For a document that is not well-formed XML, says so on standard error in one line,
// "kespxml: FILE:LINE:COLUMN: not well-formed; read leniently", for the commands that read
// every document as the library does. Writes nothing for a well-formed one.
void warnIfNotWellFormed(const Input& input);

// Writes top as format, set and delete do: the layout normalised unless --keep-blanks, what
// the reading left out said on standard error (an error with --strict, with nothing
// written), then the tree to standard output, to -o OUT, or back into the input with -i (both
// through a temporary file and a rename, as Output does).
void writeDocument(KespXMLNode* top, const Census& census, const Input& input,
                   const Invocation& invocation, Output& out);

}  // namespace kespxml::tool

#endif
