#include "commands/WellFormed.h"

#if defined(KESPXML_TOOL_WITH_EXPAT)
#include <expat.h>

#include <memory>
#include <new>
#endif

namespace kespxml::tool {

#if defined(KESPXML_TOOL_WITH_EXPAT)

namespace {

struct FreeParser {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool canCheck() {
    return true;
}

// expat takes its input in pieces whose length is an int.
Verdict checkWellFormed(const char* text, std::size_t size) {
    std::unique_ptr<XML_ParserStruct, FreeParser> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t at = 0;
    XML_Status status = XML_STATUS_OK;
    // The body runs once even for size 0, so expat gets its final call and reports an empty text
    // as an error. 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB, only the third marked last.
    do {
        const std::size_t length = size - at < kPiece ? size - at : kPiece;
        const bool last = at + length == size;
        status = XML_Parse(parser.get(), text + at, static_cast<int>(length), last);
        at += length;
    } while (status == XML_STATUS_OK && at < size);
    if (status == XML_STATUS_OK) return Verdict{true, 0, 0, {}};
    // expat counts columns from 0, hence the 1 added.
    return Verdict{false, static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get())),
                   static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser.get())) + 1,
                   XML_ErrorString(XML_GetErrorCode(parser.get()))};
}

#else

bool canCheck() {
    return false;
}

Verdict checkWellFormed(const char*, std::size_t) {
    return Verdict{false, 0, 0, "kespxml was built without expat"};
}

#endif

}  // namespace kespxml::tool
