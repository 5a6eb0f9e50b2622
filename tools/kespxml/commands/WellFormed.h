#ifndef KESPXML_TOOL_WELLFORMED_H
#define KESPXML_TOOL_WELLFORMED_H

#include <cstddef>
#include <string>

namespace kespxml::tool {

// expat's verdict on a text: well-formed, or where its first error stands and what it is.
struct Verdict {
    bool wellFormed;
    unsigned long line;
    unsigned long column;  // from 1
    std::string message;
};

// True when kespxml was built with expat, which check needs.
bool canCheck();

// Parses text with expat, which reads no external entity. Only when canCheck().
Verdict checkWellFormed(const char* text, std::size_t size);

}  // namespace kespxml::tool

#endif
