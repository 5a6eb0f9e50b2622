#ifndef KESPXML_TOOL_FAILURE_H
#define KESPXML_TOOL_FAILURE_H

#include <string>

namespace kespxml::tool {

// The exit statuses kespxml keeps, as its --help states them.
constexpr int kSuccess = 0;
// Nothing found, not well-formed, or an input or output that cannot be read or written.
constexpr int kFailure = 1;
// A command line that kespxml does not understand.
constexpr int kUsageError = 2;

// What ends a command early: its exit status and the line for standard error.
struct Failure {
    int status;
    std::string message;
};

}  // namespace kespxml::tool

#endif
