/*
 * Counts the instructions that readers spend on parsing, by two routes that share the element
 * count taken from pugixml's trees. One opens a hardware counter through the kernel, brackets each
 * parse with it and returns a Markdown table, or a short explanation if the counter cannot be
 * opened. The other drives callgrind by client requests and writes a tab-separated line per set,
 * leaving the division by elements to whoever reads the dumps. In both, prepare comes before the
 * counted stretch and release after it, so neither adds to the figures.
 */
#include "Instructions.h"

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KESPXML_BENCH_CALLGRIND 1
#else
#define KESPXML_BENCH_CALLGRIND 0
#endif

#include "Documents.h"
#include "Libraries.h"
#include "PugixmlWalk.h"

namespace kespxml::bench {
namespace {

// The processor's count of instructions retired in user space by this thread, between start
// and stop.
class InstructionCounter {
public:
    InstructionCounter() {
        // Zeroed first, so every option not set below stays off; with read_format at zero, a read
        // yields a single 64-bit value, which stop() relies on.
        perf_event_attr attributes{};
        attributes.type = PERF_TYPE_HARDWARE;
        attributes.size = sizeof attributes;
        attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
        // Opened stopped: nothing is counted until start() enables it.
        attributes.disabled = 1;
        attributes.exclude_kernel = 1;
        attributes.exclude_hv = 1;
        // The arguments after the attributes mean the calling thread, on whichever CPU it runs,
        // with no event group and no flags.
        descriptor = static_cast<int>(syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
        // errno is turned into text at once, before a later call can overwrite it.
        if (descriptor < 0) refusal = std::strerror(errno);
    }
    ~InstructionCounter() {
        if (descriptor >= 0) close(descriptor);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool counts() const { return descriptor >= 0; }
    const std::string& why() const { return refusal; }

    void start() {
        // Enabling does not clear the count, so without this reset each read would include those
        // before it.
        ioctl(descriptor, PERF_EVENT_IOC_RESET, 0);
        ioctl(descriptor, PERF_EVENT_IOC_ENABLE, 0);
    }
    uint64_t stop() {
        ioctl(descriptor, PERF_EVENT_IOC_DISABLE, 0);
        uint64_t count = 0;
        // A failed or short read gives 0, which adds nothing to the caller's sum.
        return read(descriptor, &count, sizeof count) == sizeof count ? count : 0;
    }

private:
    int descriptor = -1;
    std::string refusal;
};

// The elements of the documents, as pugixml's trees hold them: the same count for every
// library, whatever its own tree holds besides.
size_t elementsOf(const std::vector<const Document*>& documents) {
    size_t count = 0;
    for (const Document* document : documents) {
        pugi::xml_document tree;
        tree.load_buffer(document->text.data(), document->text.size());
        eachPugixmlElement(tree, [&count](pugi::xml_node) { ++count; });
    }
    return count;
}

std::string perElement(double instructions, size_t elements) {
    // Avoids dividing by zero for a set without elements.
    if (elements == 0) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", instructions / static_cast<double>(elements));
    return text;
}

}  // namespace

std::string measureInstructions(const std::vector<DocumentSet>& sets,
                                const std::vector<Library*>& libraries) {
    std::ostringstream out;
    out << "## Instructions per element\n\n";
    InstructionCounter counter;
    if (!counter.counts()) {
        out << "Not counted on this run: the kernel refuses the processor's instruction counter "
               "(`perf_event_open`: "
            << counter.why() << "); `bench/instructions` counts them under callgrind.\n\n";
        return out.str();
    }
    out << "User-space instructions that reading each set once takes, per element of the set "
           "(the processor's counter around each read, from `perf_event_open`):\n\n"
        << "| set | elements |";
    for (const Library* library : libraries)
        out << ' ' << library->name() << " |";
    out << "\n|---|---:|";
    for (size_t i = 0; i < libraries.size(); ++i)
        out << "---:|";
    out << '\n';
    for (const DocumentSet& set : sets) {
        const size_t elements = elementsOf(set.documents);
        out << "| " << set.label << " | " << elements << " |";
        for (Library* library : libraries) {
            // Summed over the whole set before dividing, so large documents weigh more: 1000 and
            // 3000 instructions over 10 elements each give 4000 / 20 = 200.
            double instructions = 0;
            for (const Document* document : set.documents) {
                library->prepare(document->text.c_str(), document->text.size());
                counter.start();
                library->parse(document->text.c_str(), document->text.size());
                instructions += static_cast<double>(counter.stop());
                library->release();
            }
            out << ' ' << perElement(instructions, elements) << " |";
        }
        out << '\n';
    }
    out << '\n';
    return out.str();
}

bool readOnce(Library& library, const std::vector<DocumentSet>& sets, std::ostream& out) {
#if KESPXML_BENCH_CALLGRIND
    CALLGRIND_START_INSTRUMENTATION;
    for (const DocumentSet& set : sets) {
        for (const Document* document : set.documents) {
            library.prepare(document->text.c_str(), document->text.size());
            // This flips the collecting state instead of setting it, so collection must be off on
            // entry for the pair to enclose the parse.
            CALLGRIND_TOGGLE_COLLECT;
            library.parse(document->text.c_str(), document->text.size());
            CALLGRIND_TOGGLE_COLLECT;
            library.release();
        }
        // Dumping also zeroes callgrind's counters, so each set starts afresh. The elementsOf call
        // below runs with collection off and stays out of the next dump.
        CALLGRIND_DUMP_STATS_AT(set.name.c_str());
        out << set.name << '\t' << set.documents.size() << '\t' << elementsOf(set.documents)
            << '\n';
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return true;
#else
    static_cast<void>(library);
    static_cast<void>(sets);
    static_cast<void>(out);
    return false;
#endif
}

}  // namespace kespxml::bench
