// kespxml format: a document read by the library and written back in its layout, saying what
// the reading left out.

#include <string>

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "document/Census.h"
#include "document/Document.h"
#include "io/Input.h"

namespace kespxml::tool {

int format(const Invocation& invocation, Output& out) {
    Input input = readInput(filesOrStandardInput(invocation.operands)[0]);
    Census census = takeCensus(input.text.data(), input.text.size());
    Tree read = readTree(input);
    input.text.clear();  // the tree holds all it needs
    writeDocument(read.get(), census, input, invocation, out);
    return kSuccess;
}

}  // namespace kespxml::tool
