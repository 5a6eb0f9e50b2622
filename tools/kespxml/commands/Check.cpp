// kespxml check: whether each file is well-formed XML, by the library's check of its bytes as
// they are (UTF-16 with a byte-order mark included), and for one that is, what the library's
// lenient reading keeps differently from an XML parser.

#include <ostream>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "commands/WellFormed.h"
#include "document/Census.h"
#include "document/Document.h"
#include "io/Input.h"
#include "io/Output.h"

namespace kespxml::tool {

int check(const Invocation& invocation, Output& out) {
    bool allWellFormed = true;
    bool allRead = forEachInput(
        invocation.operands, out,
        [&](const Input& input, std::ostream& stream) {
            Verdict verdict = checkWellFormed(input.text.data(), input.text.size());
            if (!verdict.wellFormed) {
                // The file's name begins the line whatever the number of files, as a
                // compiler's messages do.
                out.stream() << (input.name == "-" ? "(standard input)" : input.name) << ':'
                             << verdict.line << ':' << verdict.column << ": " << verdict.message
                             << '\n';
                allWellFormed = false;
                return;
            }
            if (invocation.quiet) return;
            // What the reading keeps differently, of the document's UTF-8 form: the form the
            // library reads of a UTF-16 file.
            Encoding encoding;
            const std::string text = textInUtf8(input, encoding);
            Tree read = readTreeInUtf8(input);
            stream << "well-formed\n";
            for (const std::string& difference :
                 keptDifferently(takeCensus(text.data(), text.size()), read.get()))
                stream << difference << '\n';
        },
        WideText::keepWithMark, Reading::asBytes);
    return allRead && allWellFormed ? kSuccess : kFailure;
}

}  // namespace kespxml::tool
