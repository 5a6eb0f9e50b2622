#ifndef KESPXML_BENCH_INSTRUCTIONS_H
#define KESPXML_BENCH_INSTRUCTIONS_H

#include <iosfwd>
#include <string>
#include <vector>

namespace kespxml::bench {

struct Document;
class Library;

// Documents that are read together and counted as one: the corpus set, or one shape.
struct DocumentSet {
    std::string name;  // one word: callgrind's dumps are named by it
    std::string label;
    std::vector<const Document*> documents;
};

// The section "Instructions per element" in Markdown: the user-space instructions that each
// library runs to read each set once, per element of the set, from the processor's counter;
// where the kernel refuses the counter, one line that says why.
std::string measureInstructions(const std::vector<DocumentSet>& sets,
                                const std::vector<Library*>& libraries);

// Reads every document of each set once with library, callgrind collecting only around the
// reads and dumping its counts after each set under the set's name; writes a line per set: its
// name, documents and elements, separated by tabs. For bench/instructions, which runs this
// under callgrind; false when this program was built without callgrind's header.
bool readOnce(Library& library, const std::vector<DocumentSet>& sets, std::ostream& out);

}  // namespace kespxml::bench

#endif
