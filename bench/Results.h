#ifndef KESPXML_BENCH_RESULTS_H
#define KESPXML_BENCH_RESULTS_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace kespxml::bench {

enum class Outcome : int {
    notRun,    // the library has no such operation, or the case was left out
    measured,  // every figure below that the library has is set
    rejected,  // the library refused the text (its parse reported an error)
    crashed,   // the child process died of a signal (detail)
    timedOut,  // the child process ran out of its time (detail seconds)
    skipped,   // not tried: the same shape already failed at a smaller size
};

// What one library did with one document (or set of documents): medians over the rounds, in
// seconds and bytes. Plain data, so a child process can hand it back through a pipe.
struct Figures {
    Outcome outcome = Outcome::notRun;
    int detail = 0;
    int rounds = 0;
    double parse = 0;
    double write = 0;
    double writeFile = 0;  // the library's own write into a file, where it has one
    double copyFile = 0;   // the same bytes written into the same file by stdio alone
    double search = 0;
    double walk = 0;
    double readWalk = 0;  // the read and the walk of the read-and-walk row, together
    double release = 0;
    double heap = 0;     // heap in use after the parse less before it, summed over the documents
    double written = 0;  // bytes the write produced
    double matches = 0;  // elements the search found
    bool wrote = false;
    bool wroteFile = false;
    bool searched = false;
    bool walked = false;
    bool visited = false;
    bool searchedByWalk = false;
};

enum class Group { corpusSet, corpusFile, shape, adversarial };

struct Case {
    std::string label;
    Group group = Group::corpusSet;
    std::string shape;  // for generated documents
    size_t mebibytes = 0;
    bool large = false;     // the shape at its large size rather than at 1 MiB
    std::string sizeLabel;  // what the large size of an adversarial shape holds
    bool writable = true;   // false where no library is asked to write the tree
    size_t bytes = 0;
    size_t documents = 1;
    std::vector<Figures> figures;  // one per library, in the order of Run::libraries
};

// KespXMLParser writing a chain of depth elements (<a> in <a>, nothing else) that it read.
struct DepthRow {
    size_t depth = 0;
    size_t input = 0;   // bytes of the document
    size_t output = 0;  // bytes the write produced
};

struct Run {
    bool quick = false;
    int passes = 1;       // each library measured each case this often, in turn
    std::string machine;  // lines about the build, written above the tables
    std::string corpusNote;
    std::vector<std::string> libraries;
    std::string floorPass;  // which pass the floor ran: "AVX2" or "SSE2"
    std::vector<Case> cases;
    std::string wideFiles;  // the section on UTF-16 files, in Markdown
    std::vector<DepthRow> depths;
    std::string instructions;  // the section on instructions per element, in Markdown
    std::string checks;        // the well-formedness check's section, in Markdown
    double seconds = 0;
};

void writeMarkdown(std::ostream& out, const Run& run);
// Blocks for gnuplot, separated by two blank lines: parse MB/s, write MB/s, heap bytes per
// byte, release time in percent of the read time; a row per document set and a column per
// tree library.
void writeChartData(std::ostream& out, const Run& run);

}  // namespace kespxml::bench

#endif
