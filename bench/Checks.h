#ifndef KESPXML_BENCH_CHECKS_H
#define KESPXML_BENCH_CHECKS_H

#include <string>
#include <vector>

#include "Documents.h"

namespace kespxml::bench {

// Measures KespXMLCheck::checkText beside expat's XML_Parse with no handlers and libxml2's
// text reader read to the end, in this run: on the corpus documents that all three accept and
// on the ordinary shapes at 1 MiB, then on the hostile shapes at N and 2N, each scanner on
// each hostile text in a child process with a time limit. Progress goes to standard error;
// the result is the report's section in Markdown.
std::string measureChecks(const std::vector<Document>& corpus, bool quick);

}  // namespace kespxml::bench

#endif
