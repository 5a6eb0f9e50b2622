#ifndef KESPXML_TESTS_DIFFERENTIAL_CHECKORACLES_H
#define KESPXML_TESTS_DIFFERENTIAL_CHECKORACLES_H

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <new>
#include <string>

#include "KespXMLCheck.h"

// The library's well-formedness check beside two XML parsers that serve as its oracles, expat
// and libxml2, each reading a text as a non-validating parser that reads nothing outside it.
// The differences between their verdicts that are understood are listed in kExplained, each
// with the reason; the differential test and the fuzz target both refuse any other.
namespace kespxml_oracles {

enum class Said { wellFormed, notWellFormed, unsupported };

inline const char* nameOf(Said said) {
    switch (said) {
        case Said::wellFormed:
            return "well-formed";
        case Said::notWellFormed:
            return "not well-formed";
        case Said::unsupported:
            return "unsupported encoding";
    }
    return "?";
}

// One reader's verdict on one text, with where it stands and what it says.
struct Report {
    Said said = Said::wellFormed;
    unsigned long long offset = 0;  // the check and expat only
    unsigned long line = 0;
    unsigned long column = 0;
    int code = 0;  // expat's XML_Error or libxml2's xmlParserErrors
    std::string message;
};

inline Report checkSays(const std::string& text) {
    KespXMLCheckResult result{};
    const int verdict = KespXMLCheck::checkText(text.data(), text.size(), &result);
    Report report;
    report.said = verdict == KespXMLCheck::wellFormed            ? Said::wellFormed
                  : verdict == KespXMLCheck::unsupportedEncoding ? Said::unsupported
                                                                 : Said::notWellFormed;
    report.offset = result.offset;
    report.line = result.line;
    report.column = result.column;
    report.code = verdict;
    report.message = result.message;
    return report;
}

// XML_Parse with no handler at all: expat reads no external entity and no parameter entity
// then, and keeps nothing.
inline Report expatSays(const std::string& text) {
    Report report;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) throw std::bad_alloc();
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
        const XML_Error error = XML_GetErrorCode(parser);
        report.said = error == XML_ERROR_UNKNOWN_ENCODING ? Said::unsupported : Said::notWellFormed;
        report.code = error;
        report.offset = static_cast<unsigned long long>(XML_GetCurrentByteIndex(parser));
        report.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
        report.column = static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)) + 1;
        report.message = XML_ErrorString(error);
    }
    XML_ParserFree(parser);
    return report;
}

// libxml2's handler for the errors it prints outside a context: nothing.
inline void ignoreGenericError(void*, const char*, ...) {}

// The first fatal error libxml2 reported on this thread since the last clear. A fatal error
// is one that makes a text ill-formed; libxml2 goes on after it and may report others, of
// which the last (the context's own record) says less about the text than the first. The
// record is the thread's, not the context's, since the contexts libxml2 makes for entity
// replacement texts report through the same handler.
inline Report& firstFatalError() {
    static thread_local Report first;
    return first;
}

inline void recordError(void*, xmlErrorPtr error) {
    Report& first = firstFatalError();
    if (!error || error->level != XML_ERR_FATAL || first.code != 0) return;
    first.said =
        error->code == XML_ERR_UNSUPPORTED_ENCODING ? Said::unsupported : Said::notWellFormed;
    first.code = error->code ? error->code : -1;
    first.line = static_cast<unsigned long>(error->line);
    first.column = static_cast<unsigned long>(error->int2);
    first.message = error->message ? error->message : "";
    while (!first.message.empty() && first.message.back() == '\n')
        first.message.pop_back();
}

// libxml2 as a non-validating parser of the text alone: no network, no external DTD, entities
// left as references (each one's replacement text is still parsed once, where it is first
// referenced), and XML_PARSE_HUGE so that its depth and size limits stay out of the verdict.
// Its namespace errors go to nsWellFormed, not to wellFormed, since namespaces are no part of
// well-formedness; its namespace-blind mode (XML_PARSE_SAX1) is not used, as it calls names
// such as "a:4b" ill-formed. Its errors are recorded, not printed; an encoding it cannot
// convert counts only when it is the first fatal error.
inline Report libxml2Says(const std::string& text) {
    // Errors outside a context (of iconv's conversions, say) go to a generic handler, which
    // prints them unless replaced; once is enough, before the first parse.
    static const bool quiet = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        return true;
    }();
    static_cast<void>(quiet);
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) throw std::bad_alloc();
    context->sax->serror = recordError;
    firstFatalError() = Report();
    const int options = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()),
                                           nullptr, nullptr, options);
    Report report;
    if (!context->wellFormed || !document) {
        report = firstFatalError();
        report.said = report.said == Said::unsupported ? Said::unsupported : Said::notWellFormed;
    }
    if (document) xmlFreeDoc(document);
    xmlFreeParserCtxt(context);
    return report;
}

// What the three readers said about one text.
struct Sample {
    const std::string* text;
    Report check;
    Report expat;
    Report libxml2;
};

inline Sample judge(const std::string& text) {
    return Sample{&text, checkSays(text), expatSays(text), libxml2Says(text)};
}

// A difference between the verdicts that is understood, and how to recognise it.
struct Explanation {
    const char* label;
    const char* why;
    bool (*applies)(const Sample&);
};

inline bool beginsWithUtf16Mark(const std::string& text) {
    return text.size() >= 2 &&
           ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}

// Whether offset lies in the value of the version in an XML declaration at the start of an
// 8-bit text, its closing quote included.
inline bool inDeclaredVersion(const std::string& text, unsigned long long offset) {
    if (text.compare(0, 5, "<?xml") != 0) return false;
    const size_t end = text.find("?>");
    const size_t name = text.find("version", 5);
    if (name == std::string::npos || (end != std::string::npos && name > end)) return false;
    const size_t open = text.find_first_of("\"'", name);
    if (open == std::string::npos) return false;
    const size_t close = text.find(text[open], open + 1);
    return offset > open && (close == std::string::npos || offset <= close);
}

// Whether the XML declaration at the start of the text names US-ASCII (as "US-ASCII" or
// "ASCII", in any case).
inline bool declaresAscii(const std::string& text) {
    if (text.compare(0, 5, "<?xml") != 0) return false;
    const size_t end = text.find("?>");
    const size_t name = text.find("encoding", 5);
    if (name == std::string::npos || (end != std::string::npos && name > end)) return false;
    const size_t open = text.find_first_of("\"'", name);
    if (open == std::string::npos) return false;
    const size_t close = text.find(text[open], open + 1);
    if (close == std::string::npos) return false;
    std::string value = text.substr(open + 1, close - open - 1);
    for (char& c : value)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return value == "US-ASCII" || value == "ASCII";
}

// Whether offset, in a text with a UTF-16 byte-order mark, is at its odd last byte or at a
// surrogate code unit.
inline bool brokenUtf16At(const std::string& text, unsigned long long offset) {
    if (!beginsWithUtf16Mark(text) || offset % 2 != 0 || offset >= text.size()) return false;
    if (offset + 1 == text.size()) return true;
    const bool little = text[0] == '\xFF';
    const auto high = static_cast<unsigned char>(text[static_cast<size_t>(offset) + little]);
    return high >= 0xD8 && high <= 0xDF;
}

// Whether the character at offset is beyond ASCII: its first byte, or its code unit in a text
// with a UTF-16 byte-order mark.
inline bool beyondAsciiAt(const std::string& text, unsigned long long offset) {
    if (offset >= text.size()) return false;
    const auto byte = [&text](unsigned long long at) {
        return static_cast<unsigned char>(text[static_cast<size_t>(at)]);
    };
    if (!beginsWithUtf16Mark(text)) return byte(offset) > 0x7F;
    if (offset % 2 != 0 || offset + 1 >= text.size()) return false;
    const unsigned first = byte(offset);
    const unsigned second = byte(offset + 1);
    const unsigned unit = text[0] == '\xFF' ? (second << 8) | first : (first << 8) | second;
    return unit > 0x7F;
}

// Whether a '%' stands in the internal subset: a parameter-entity reference, or one declared.
inline bool parameterEntityInSubset(const std::string& text) {
    const size_t doctype = text.find("<!DOCTYPE");
    if (doctype == std::string::npos) return false;
    const size_t percent = text.find('%', doctype);
    return percent != std::string::npos && percent < text.find("]>", doctype);
}

// Whether expat stops at a character beyond ASCII with an error its older name tables give.
inline bool expatStopsAtAnOlderName(const Sample& s) {
    return s.expat.said == Said::notWellFormed &&
           (s.expat.code == XML_ERROR_INVALID_TOKEN || s.expat.code == XML_ERROR_SYNTAX ||
            s.expat.code == XML_ERROR_UNCLOSED_TOKEN || s.expat.code == XML_ERROR_BAD_CHAR_REF) &&
           beyondAsciiAt(*s.text, s.expat.offset);
}

// Whether the code unit at offset is zero: a byte, or two for a text that begins with a UTF-16
// byte-order mark.
inline bool zeroAt(const std::string& text, unsigned long long offset) {
    const size_t width = beginsWithUtf16Mark(text) ? 2 : 1;
    if (offset + width > text.size()) return false;
    for (size_t i = 0; i < width; ++i)
        if (text[static_cast<size_t>(offset) + i] != '\0') return false;
    return true;
}

// Whether the text begins as expat's and libxml2's guesses at an encoding without a
// byte-order mark take for UTF-16 (both), UCS-4 or EBCDIC (libxml2).
inline bool beginsAsWideOrEbcdic(const std::string& text) {
    struct Start {
        const char* bytes;
        size_t length;
    };
    static const Start kStarts[] = {
        {"<\0", 2}, {"\0<", 2}, {"\0\0\0<", 4}, {"\0\0<\0", 4}, {"\x4C\x6F\xA7\x94", 4}};
    for (const Start& start : kStarts)
        if (text.compare(0, start.length, start.bytes, start.length) == 0) return true;
    return false;
}

// The differences between the readers' verdicts that are understood. Every row names who
// differs and why; a sample that differs otherwise is a fault in one of them (the check, as
// a rule).
inline const Explanation kExplained[] = {
    {"an encoding the check does not read",
     "the check reads UTF-8, UTF-16 with a byte-order mark, US-ASCII and ISO-8859-1, and says "
     "so of any other; libxml2 converts the others through iconv, expat knows a few of its own",
     [](const Sample& s) { return s.check.said == Said::unsupported; }},
    {"expat's older name characters",
     "the check and libxml2 take names by the fifth edition of XML 1.0 (NameStartChar and "
     "NameChar); expat keeps the tables of earlier editions, which refuse many characters "
     "above U+007F in names that the fifth edition allows; expat stops at such a character",
     [](const Sample& s) {
         return s.check.said == Said::wellFormed && s.libxml2.said == Said::wellFormed &&
                expatStopsAtAnOlderName(s);
     }},
    {"a guess at an encoding without a byte-order mark",
     "without a byte-order mark the check reads UTF-8 (or what the declaration names), in "
     "which a zero byte is no character; expat guesses UTF-16 from the first two bytes, "
     "libxml2 UTF-16, UCS-4 or EBCDIC from the first four, and each reads the text so, or "
     "says it cannot",
     [](const Sample& s) {
         return s.check.said == Said::notWellFormed && beginsAsWideOrEbcdic(*s.text);
     }},
    {"libxml2 ends its text at a unit it cannot convert",
     "a UTF-16 text is a whole number of two-byte units in which surrogates come in pairs, "
     "and a US-ASCII text holds no byte above 0x7F; libxml2 stops converting at an odd last "
     "byte, an unpaired surrogate or such a byte, and when the document element is complete "
     "by then, it reads no further and reports nothing",
     [](const Sample& s) {
         if (s.libxml2.said != Said::wellFormed || s.check.said != Said::notWellFormed)
             return false;
         return brokenUtf16At(*s.text, s.check.offset) ||
                (declaresAscii(*s.text) && !beginsWithUtf16Mark(*s.text) &&
                 beyondAsciiAt(*s.text, s.check.offset));
     }},
    {"a version of \"1.\" without digits",
     "the version is '1.' and one digit or more; expat takes any version, and libxml2 any "
     "that begins with \"1.\", with a warning (and may then stop at an encoding it lacks)",
     [](const Sample& s) {
         return s.check.said == Said::notWellFormed && s.libxml2.said != Said::notWellFormed &&
                inDeclaredVersion(*s.text, s.check.offset);
     }},
    {"libxml2 needs no blank after <!DOCTYPE",
     "the document type declaration is '<!DOCTYPE', blanks, then the name; libxml2 skips "
     "blanks there if there are any, and reads \"<!DOCTYPEa>\" as the type of a",
     [](const Sample& s) {
         return s.check.said == Said::notWellFormed && s.libxml2.said == Said::wellFormed &&
                s.check.offset >= 9 && s.text->compare(s.check.offset - 9, 9, "<!DOCTYPE") == 0;
     }},
    {"libxml2 reads a '[' after the DOCTYPE's '>' as its internal subset",
     "the internal subset stands between '[' and ']' inside the document type declaration, "
     "before its '>'; libxml2 also takes a '[' that comes right after that '>' for the start "
     "of one",
     [](const Sample& s) {
         const std::string& t = *s.text;
         const size_t at = static_cast<size_t>(s.check.offset);
         return s.check.said == Said::notWellFormed && s.libxml2.said == Said::wellFormed &&
                at >= 1 && at < t.size() && t[at] == '[' && t[at - 1] == '>' &&
                t.rfind("<!DOCTYPE", at) != std::string::npos;
     }},
    {"libxml2 refuses the first undeclared parameter entity",
     "a document whose internal subset references a parameter entity need not declare the "
     "entities it references (that is for a validating parser to judge), unless it says "
     "standalone=\"yes\"; libxml2 counts the references only after the first, which it calls "
     "undeclared when no declaration and no external subset came before it, and then also "
     "calls a general entity undeclared that such a document need not declare",
     [](const Sample& s) {
         return s.check.said == Said::wellFormed &&
                (s.expat.said == Said::wellFormed || expatStopsAtAnOlderName(s)) &&
                s.libxml2.said == Said::notWellFormed &&
                s.libxml2.code == XML_ERR_UNDECLARED_ENTITY &&
                (s.libxml2.message.compare(0, 11, "PEReference") == 0 ||
                 parameterEntityInSubset(*s.text));
     }},
    {"libxml2 refuses a fragment in an entity's system identifier",
     "a fragment identifier ('#...') in a system identifier is an error that a processor "
     "need not report, not a fatal one; libxml2 stops at it in an entity declaration",
     [](const Sample& s) {
         return s.check.said == Said::wellFormed &&
                (s.expat.said == Said::wellFormed || expatStopsAtAnOlderName(s)) &&
                s.libxml2.said == Said::notWellFormed && s.libxml2.code == XML_ERR_URI_FRAGMENT;
     }},
    {"libxml2 misses ']]>' from an entity first referenced in a value",
     "an entity referenced in content brings its replacement text into content, where ']]>' "
     "is not allowed; libxml2 checks an entity's text as content only at its first "
     "reference, so where that reference stands in an attribute value it lets a later one "
     "in content pass",
     [](const Sample& s) {
         return s.check.said == Said::notWellFormed && s.expat.said == Said::notWellFormed &&
                s.libxml2.said == Said::wellFormed &&
                s.check.message.compare(0, 11, "in entity '") == 0 &&
                s.check.message.find("']]>' in text") != std::string::npos;
     }},
    {"libxml2 ends the text at a zero after the document element",
     "a zero character is no XML character, anywhere; libxml2 takes the first one after the "
     "document element for the end of its input and reads no further, whatever follows",
     [](const Sample& s) {
         return s.libxml2.said == Said::wellFormed && s.check.said == Said::notWellFormed &&
                s.expat.said == Said::notWellFormed && zeroAt(*s.text, s.check.offset);
     }},
};

// The row of kExplained that explains the sample's difference, null when there is none or
// when the three agree.
inline const Explanation* explanationOf(const Sample& s) {
    if (s.check.said == s.expat.said && s.check.said == s.libxml2.said) return nullptr;
    for (const Explanation& row : kExplained)
        if (row.applies(s)) return &row;
    return nullptr;
}

inline bool agree(const Sample& s) {
    return s.check.said == s.expat.said && s.check.said == s.libxml2.said;
}

// One line for a failure: each reader's verdict, with its place and message where it has one.
inline std::string describe(const Sample& s) {
    auto one = [](const char* who, const Report& r) {
        std::string out = std::string(who) + ": " + nameOf(r.said);
        if (r.said != Said::wellFormed) {
            out += " at " + std::to_string(r.line) + ':' + std::to_string(r.column);
            if (r.offset) out += " (byte " + std::to_string(r.offset) + ')';
            out += " \"" + r.message + '"';
        }
        return out;
    };
    return one("check", s.check) + "; " + one("expat", s.expat) + "; " + one("libxml2", s.libxml2);
}

}  // namespace kespxml_oracles

#endif
