// The well-formedness check beside the scans of two XML parsers, in the same process and run.
#include "Checks.h"

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "KespXMLCheck.h"
#include "Measure.h"

namespace kespxml::bench {
namespace {

// One way of telling whether a text is well-formed; true when it says so.
struct Scanner {
    const char* name;
    bool (*scan)(const char* text, size_t size);
};

bool byCheck(const char* text, size_t size) {
    return KespXMLCheck::checkText(text, size, nullptr) == KespXMLCheck::wellFormed;
}

// No handler at all: expat tokenises and checks, and calls nothing back.
bool byExpat(const char* text, size_t size) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool ok = XML_Parse(parser, text, static_cast<int>(size), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

void ignoreGenericError(void*, const char*, ...) {}
void ignoreStructuredError(void*, xmlErrorPtr) {}

// The text reader read node by node to the end: libxml2's streaming form, which keeps the
// current node and its ancestors only. No network, entities left as references, and
// XML_PARSE_HUGE, so that its depth and size limits do not end the hostile shapes.
bool byLibxml2Reader(const char* text, size_t size) {
    xmlTextReaderPtr reader = xmlReaderForMemory(
        text, static_cast<int>(size), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) return false;
    int status = 1;
    while (status == 1)
        status = xmlTextReaderRead(reader);
    xmlFreeTextReader(reader);
    return status == 0;
}

const Scanner kScanners[] = {
    {"KespXMLCheck", byCheck}, {"expat", byExpat}, {"libxml2 reader", byLibxml2Reader}};
constexpr size_t kCount = sizeof kScanners / sizeof kScanners[0];

struct Rounds {
    int least;
    int most;
    double budget;  // seconds, after the least rounds
    bool fastest;   // the fastest round rather than the median
};

// The median or the fastest of the rounds of one scanner over texts, each round scanning every
// text once;
// rejected as soon as the scanner says one is not well-formed.
Figures timeScans(const Scanner& scanner, const std::vector<const std::string*>& texts,
                  const Rounds& rounds) {
    Figures figures;
    std::vector<double> times;
    const double start = nowSeconds();
    for (int round = 0; round < rounds.most; ++round) {
        double seconds = 0;
        for (const std::string* text : texts) {
            const double t = nowSeconds();
            const bool ok = scanner.scan(text->c_str(), text->size());
            seconds += nowSeconds() - t;
            if (!ok) {
                figures.outcome = Outcome::rejected;
                return figures;
            }
        }
        times.push_back(seconds);
        if (round + 1 >= rounds.least && nowSeconds() - start > rounds.budget) break;
    }
    figures.outcome = Outcome::measured;
    figures.rounds = static_cast<int>(times.size());
    figures.parse = rounds.fastest ? *std::min_element(times.begin(), times.end()) : median(times);
    return figures;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
    return text;
}

// A hostile shape of the check's own, made at any scale n.
struct Hostile {
    const char* name;
    const char* what;  // what n counts
    size_t n;          // the full run's N; the quick run's is a tenth of it
    void (*make)(std::string& out, size_t n);
};

void nesting(std::string& out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out += "<a>";
    for (size_t i = 0; i < n; ++i)
        out += "</a>";
}

// n entities, each referring ten times to the one before it; the last is referenced once.
void laughs(std::string& out, size_t n) {
    out += "<!DOCTYPE r [\n<!ENTITY e0 \"lol\">\n";
    for (size_t i = 1; i < n; ++i) {
        const std::string previous = "&e" + std::to_string(i - 1) + ';';
        out += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            out += previous;
        out += "\">\n";
    }
    out += "]>\n<r>&e" + std::to_string(n - 1) + ";</r>\n";
}

// One entity of 1 KiB of markup, referenced n times.
void references(std::string& out, size_t n) {
    out += "<!DOCTYPE r [\n<!ENTITY big \"";
    while (out.size() < 1024)
        out += "<b x='1'>text &amp; more</b>";
    out += "\">\n]>\n<r>";
    for (size_t i = 0; i < n; ++i)
        out += "&big;";
    out += "</r>\n";
}

void attributes(std::string& out, size_t n) {
    out += "<a";
    for (size_t i = 0; i < n; ++i)
        out += " a" + std::to_string(i) + "=\"\"";
    out += "/>";
}

void longName(std::string& out, size_t n) {
    out += '<';
    out.append(n, 'n');
    out += "/>";
}

void longComment(std::string& out, size_t n) {
    out += "<r><!--";
    for (size_t i = 0; i < n / 8; ++i)
        out += " <a/> - ";
    out += "--></r>";
}

void longCdata(std::string& out, size_t n) {
    out += "<r><![CDATA[";
    for (size_t i = 0; i < n / 8; ++i)
        out += "]] <a/>]";
    out += "]]></r>";
}

const Hostile kHostile[] = {
    {"nesting", "levels", 1000000, nesting},
    {"billion laughs", "entities of ten references", 20000, laughs},
    {"one entity referenced N times", "references to 1 KiB", 1000000, references},
    {"attributes in one tag", "attributes", 100000, attributes},
    {"long name", "bytes of name", 16 << 20, longName},
    {"long comment", "bytes of comment", 16 << 20, longComment},
    {"long CDATA section", "bytes of CDATA", 16 << 20, longCdata},
};

std::string ratioCell(const Figures& atN, const Figures& at2N) {
    if (atN.outcome != Outcome::measured) return failure(atN);
    if (at2N.outcome != Outcome::measured) return failure(at2N);
    return number(at2N.parse / atN.parse);
}

}  // namespace

std::string measureChecks(const std::vector<Document>& corpus, bool quick) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);
    const Rounds documentRounds = quick ? Rounds{3, 5, 0.5, false} : Rounds{7, 21, 4.0, false};
    // A hostile shape's figure is its fastest round: a ratio of two times of a few
    // milliseconds each is otherwise mostly the noise of other work on the machine. The peers'
    // rounds are fewer in the quick run: some of them take quadratic time on a few shapes,
    // and the table is the check's.
    const Rounds hostileRounds = quick ? Rounds{3, 3, 0, true} : Rounds{9, 15, 2.0, true};
    const Rounds peerHostileRounds = quick ? Rounds{1, 1, 0, true} : Rounds{3, 7, 2.0, true};
    const unsigned timeout = quick ? 10 : 30;
    std::ostringstream out;

    out << "## Checking well-formedness\n\n"
           "KespXMLCheck: `checkText` on the text, no result asked for. expat: `XML_Parse` "
           "with no handler at all. libxml2 reader: `xmlReaderForMemory` read with "
           "`xmlTextReaderRead` to the end (`XML_PARSE_NONET | XML_PARSE_HUGE`, entities left "
           "as references), its streaming form, which keeps no tree. Document bytes checked "
           "per second, MB/s (higher is faster), with the check's speed as a ratio to each "
           "of the other two.\n\n"
           "| document | KespXMLCheck | expat | libxml2 reader | check ÷ expat | check ÷ "
           "libxml2 reader |\n|---|---:|---:|---:|---:|---:|\n";

    struct Set {
        std::string label;
        std::vector<const std::string*> texts;
        size_t bytes = 0;
    };
    std::vector<Set> sets;
    std::vector<Document> generated;
    std::string leftOut;
    if (!corpus.empty()) {
        Set set;
        for (const Document& document : corpus) {
            std::string refusers;
            for (const Scanner& scanner : kScanners)
                if (!scanner.scan(document.text.c_str(), document.text.size()))
                    refusers += (refusers.empty() ? "" : ", ") + std::string(scanner.name);
            if (refusers.empty()) {
                set.texts.push_back(&document.text);
                set.bytes += document.text.size();
            } else {
                leftOut += "- " + document.label + " is left out: " + refusers +
                           " calls it not well-formed.\n";
            }
        }
        set.label = "corpus, " + std::to_string(set.texts.size()) + " of " +
                    std::to_string(corpus.size()) + " files";
        sets.push_back(set);
    }
    // Reserved, so that the sets' pointers into it stay valid.
    generated.reserve(shapes().size());
    for (const Shape& shape : shapes()) {
        if (shape.adversarial) continue;
        generated.push_back(generate(shape, size_t{1} << 20, 20240611));
        Set set;
        set.label = std::string(shape.name) + ", 1 MiB";
        set.texts.push_back(&generated.back().text);
        set.bytes = generated.back().text.size();
        sets.push_back(set);
    }

    for (const Set& set : sets) {
        Figures figures[kCount];
        for (size_t i = 0; i < kCount; ++i) {
            figures[i] = timeScans(kScanners[i], set.texts, documentRounds);
            std::cerr << "check: " << set.label << ", " << kScanners[i].name << ": "
                      << (figures[i].outcome == Outcome::measured
                              ? number(static_cast<double>(set.bytes) / figures[i].parse / 1e6) +
                                    " MB/s"
                              : failure(figures[i]))
                      << std::endl;
        }
        char size[32];
        std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(set.bytes) / 1e6);
        out << "| " << set.label << ", " << size << " |";
        for (const Figures& f : figures) {
            out << ' '
                << (f.outcome == Outcome::measured
                        ? number(static_cast<double>(set.bytes) / f.parse / 1e6)
                        : failure(f))
                << " |";
        }
        for (size_t i = 1; i < kCount; ++i) {
            const bool both =
                figures[0].outcome == Outcome::measured && figures[i].outcome == Outcome::measured;
            out << ' ' << (both ? number(figures[i].parse / figures[0].parse) : "—") << " |";
        }
        out << '\n';
    }
    out << '\n';
    if (!leftOut.empty()) out << "Corpus files outside the set:\n\n" << leftOut << '\n';

    out << "Scaling of the check on hostile shapes: milliseconds at N and at 2N (the fastest "
           "of "
        << hostileRounds.least
        << " rounds or more), and time at 2N ÷ time at N, 2 for linear time; the same ratio "
           "for expat and libxml2's reader. Each scanner runs each text in a child process "
           "with a limit of "
        << timeout
        << " s; \"rejects\" means it called the text not well-formed: expat's and "
           "libxml2's refusals of the entity shapes are their limits on entity expansion "
           "and depth"
        << (quick ? "; the quick run's N is a tenth of the full run's" : "")
        << ". Every text of the table is well-formed.\n\n"
        << "| shape | N | check at N, ms | check at 2N, ms | check 2N ÷ N | expat 2N ÷ N | "
           "libxml2 reader 2N ÷ N |\n|---|---|---:|---:|---:|---:|---:|\n";
    for (const Hostile& shape : kHostile) {
        const size_t n = quick ? shape.n / 10 : shape.n;
        Figures atN[kCount], at2N[kCount];
        for (int twice = 0; twice < 2; ++twice) {
            std::string text;
            shape.make(text, twice ? 2 * n : n);
            const std::vector<const std::string*> texts{&text};
            for (size_t i = 0; i < kCount; ++i) {
                Figures& figures = twice ? at2N[i] : atN[i];
                // A scanner that ran out of time or crashed at N is not tried at 2N.
                if (twice &&
                    (atN[i].outcome == Outcome::timedOut || atN[i].outcome == Outcome::crashed)) {
                    figures.outcome = Outcome::skipped;
                    continue;
                }
                const Rounds& rounds = i == 0 ? hostileRounds : peerHostileRounds;
                figures = isolated([&] { return timeScans(kScanners[i], texts, rounds); }, timeout);
                std::cerr << "check: " << shape.name << " at " << (twice ? "2N" : "N") << ", "
                          << kScanners[i].name << ": "
                          << (figures.outcome == Outcome::measured
                                  ? number(figures.parse * 1e3) + " ms"
                                  : failure(figures))
                          << std::endl;
            }
        }
        auto ms = [](const Figures& f) {
            return f.outcome == Outcome::measured ? number(f.parse * 1e3) : failure(f);
        };
        out << "| " << shape.name << " | " << n << ' ' << shape.what << " | " << ms(atN[0]) << " | "
            << ms(at2N[0]) << " | " << ratioCell(atN[0], at2N[0]) << " | "
            << ratioCell(atN[1], at2N[1]) << " | " << ratioCell(atN[2], at2N[2]) << " |\n";
    }
    out << '\n';
    return out.str();
}

}  // namespace kespxml::bench
