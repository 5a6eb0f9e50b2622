// Any bytes into the well-formedness check and into libxml2, which reads them as a
// non-validating parser of the text alone. The two verdicts must agree, or differ in one of
// the ways kExplained lists (CheckOracles.h, shared with the differential test); the check's
// problem must lie within the text, on a line and column from 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CheckOracles.h"
#include "FuzzSupport.h"

using kespxml_fuzz::require;
using kespxml_oracles::Said;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kespxml_oracles::Sample sample{
        &text, kespxml_oracles::checkSays(text), {}, kespxml_oracles::libxml2Says(text)};
    const kespxml_oracles::Report& check = sample.check;
    if (check.said == Said::wellFormed) {
        require(check.message.empty(), "a well-formed text has no message");
    } else {
        require(!check.message.empty(), "a problem has a message");
        require(check.offset <= size, "the problem lies within the text");
        require(check.line >= 1 && check.column >= 1, "lines and columns count from 1");
    }
    if (check.said == sample.libxml2.said) return 0;
    // expat is asked only when the two differ, for the rows that name it.
    sample.expat = kespxml_oracles::expatSays(text);
    if (kespxml_oracles::explanationOf(sample)) return 0;
    std::fprintf(stderr, "%s\n", kespxml_oracles::describe(sample).c_str());
    // KESPXML_FUZZ_REPORT_DIFFERENCES=1 (CI's short runs) reports such a difference and goes
    // on: a run then fails on the check's own faults alone, not on a quirk of the oracle that
    // no row lists yet.
    static const bool reportOnly = std::getenv("KESPXML_FUZZ_REPORT_DIFFERENCES") != nullptr;
    if (reportOnly) {
        std::fprintf(stderr, "unexplained difference: %s\n",
                     kespxml_oracles::describe(sample).c_str());
        return 0;
    }
    kespxml_fuzz::fail("the check and libxml2 differ in a way no row of kExplained explains");
}
