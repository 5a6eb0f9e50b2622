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

// libxml2 as a non-validating parser of the text alone: no network, no external DTD, entities
// left as references (each one's replacement text is still parsed once, where it is first
// referenced), XML_PARSE_HUGE so that its depth and size limits stay out of the verdict, and
// no namespaces (XML_PARSE_SAX1), whose errors are no part of well-formedness. Its errors are
// kept in the context, not printed.
inline Report libxml2Says(const std::string& text) {
    // Errors outside a context (of iconv's conversions, say) go to a generic handler, which
    // prints them unless replaced; once is enough, before the first parse.
    static const bool quiet = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        return true;
    }();
    static_cast<void>(quiet);
    Report report;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) throw std::bad_alloc();
    const int options =
        XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_SAX1 | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()),
                                           nullptr, nullptr, options);
    if (!context->wellFormed || !document) {
        report.code = context->errNo;
        report.said =
            report.code == XML_ERR_UNSUPPORTED_ENCODING ? Said::unsupported : Said::notWellFormed;
        const xmlError& error = context->lastError;
        report.line = static_cast<unsigned long>(error.line);
        report.column = static_cast<unsigned long>(error.int2);
        if (error.message) {
            report.message = error.message;
            while (!report.message.empty() && report.message.back() == '\n')
                report.message.pop_back();
        }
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

inline bool anyByteAbove127(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127) return true;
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
     "above U+007F in names that the fifth edition allows",
     [](const Sample& s) {
         return s.expat.said == Said::notWellFormed && s.check.said == Said::wellFormed &&
                s.libxml2.said == Said::wellFormed &&
                (s.expat.code == XML_ERROR_INVALID_TOKEN || s.expat.code == XML_ERROR_SYNTAX ||
                 s.expat.code == XML_ERROR_UNCLOSED_TOKEN ||
                 s.expat.code == XML_ERROR_BAD_CHAR_REF) &&
                anyByteAbove127(*s.text);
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
