// kespxml: the library's command. It reads XML files into trees and walks, searches, edits and
// writes them through the library's public interface alone, so that the program doubles as a
// tour of it: reading (CreateFromStream), walking (positions), attributes and texts (getters
// and setters), editing (removeNode), writing (write) and reference counting (Release).
//
//   cli/        the command line and its usage; the exit statuses
//   io/         whole inputs read in large blocks; output through a buffer of the command's
//               own; the temporary file behind -i; the only system calls
//   text/       decoding, escaping and showing bytes
//   paths/      the path syntax and its evaluation over a tree
//   document/   reading a tree, its normalised layout, and what reading leaves out
//   commands/   one file per command

#include <iostream>
#include <new>

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "io/Output.h"
#include "io/System.h"

namespace {

using namespace kespxml::tool;

// The row of the table that the command line names runs; there is no other way in.
int run(const Invocation& invocation, Output& out) {
    return invocation.entry->run(invocation, out);
}

}  // namespace

int main(int argc, char** argv) {
    Output out;
    int status;
    try {
        status = run(readCommandLine(system::arguments(argc, argv)), out);
        out.commit();
    } catch (const Failure& failure) {
        try {
            out.commit();
        } catch (const Failure&) {
        }
        std::cerr << "kespxml: " << failure.message << '\n';
        status = failure.status;
    } catch (const std::bad_alloc&) {
        std::cerr << "kespxml: out of memory\n";
        status = kFailure;
    }
    return status;
}
