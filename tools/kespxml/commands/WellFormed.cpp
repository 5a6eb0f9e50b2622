#include "commands/WellFormed.h"

#include "KespXMLCheck.h"

namespace kespxml::tool {

Verdict checkWellFormed(const char* text, std::size_t size) {
    KespXMLCheckResult result{};
    // No text with no bytes is the empty text, which is not well-formed, not unreadable.
    const int said = KespXMLCheck::checkText(text ? text : "", size, &result);
    Verdict verdict{said == KespXMLCheck::wellFormed,
                    result.line,
                    result.column,
                    result.message,
                    result.offset,
                    said == KespXMLCheck::unsupportedEncoding};
    return verdict;
}

}  // namespace kespxml::tool
