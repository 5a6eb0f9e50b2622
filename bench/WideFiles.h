#ifndef KESPXML_BENCH_WIDEFILES_H
#define KESPXML_BENCH_WIDEFILES_H

#include <string>
#include <vector>

#include "Documents.h"

namespace kespxml::bench {

// Reads each document from a UTF-8 file and from its UTF-16 LE twin (with its byte-order
// mark), through each library's own call for files, and returns the report's section on it in
// Markdown: read times side by side and the UTF-16 file's time as a ratio of its twin's. The
// files live in the system's temporary folder during the call.
std::string measureWideFiles(const std::vector<Document>& documents, int rounds);

}  // namespace kespxml::bench

#endif
