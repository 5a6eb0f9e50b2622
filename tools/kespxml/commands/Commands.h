#ifndef KESPXML_TOOL_COMMANDS_H
#define KESPXML_TOOL_COMMANDS_H

namespace kespxml::tool {

struct Invocation;
class Output;

// Each command of kespxml, run with its command line, writing to standard output through out.
// Each returns its exit status, or throws a Failure for what ends it early.
int showcase(Output& out);
int tree(const Invocation& invocation, Output& out);
int find(const Invocation& invocation, Output& out);
int format(const Invocation& invocation, Output& out);
int check(const Invocation& invocation, Output& out);
// set, delete, add and edit: the edits of invocation made in order on the bytes of its FILE.
int edit(const Invocation& invocation, Output& out);

}  // namespace kespxml::tool

#endif
