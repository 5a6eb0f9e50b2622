#include "commands/WellFormed.h"

#include "KespXMLCheck.h"

namespace kespxml::tool {

Verdict checkWellFormed(const char* text, std::size_t size) {
    KespXMLCheckResult result{};
    // A null text stands for the empty one, which is not well-formed, rather than unreadable.
    const int said = text ? KespXMLCheck::checkText(text, size, &result)
                          : KespXMLCheck::checkText("", 0, &result);
    Verdict verdict{said == KespXMLCheck::wellFormed,
                    result.line,
                    result.column,
                    result.message,
                    result.offset,
                    said == KespXMLCheck::unsupportedEncoding};
    return verdict;
}

}  // namespace kespxml::tool
