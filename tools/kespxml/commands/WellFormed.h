#ifndef KESPXML_TOOL_WELLFORMED_H
#define KESPXML_TOOL_WELLFORMED_H

#include <cstddef>
#include <string>

namespace kespxml::tool {

// The library's verdict on a text: well-formed, or where its first problem stands and what it
// is. A text in an encoding the check does not read is not called well-formed either, but
// unsupported tells it apart, and the message names the encoding.
struct Verdict {
    bool wellFormed;
    unsigned long line;    // from 1
    unsigned long column;  // from 1
    std::string message;
    unsigned long long offset;  // bytes before the problem
    bool unsupported;
};

// Checks size bytes of text (a zero byte among them is a problem, not the end) with the
// library's well-formedness check, which reads nothing outside the text.
Verdict checkWellFormed(const char* text, std::size_t size);

}  // namespace kespxml::tool

#endif
