/*
 * Turns the figures of a finished run into the markdown report and into plain data blocks for a
 * chart. A library's place in run.libraries is also its place in the figures of each case, so the
 * two lists have to run in step. Table writes the tables that show one figure per library, with a
 * row filter, a column filter and a function that picks the figure; tables that set several
 * figures or two sizes side by side build their own rows. A NaN from such a function means that
 * there is no figure, which Table shows as a dash and the chart data as NaN.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

#include "Measure.h"
#include "Results.h"

namespace kespxml::bench {
namespace {

// These names are compared with run.libraries letter by letter. When one is not found, the
// columns, ratios or whole sections that depend on it are left out without a message.
const char kReference[] = "pugixml";
const char kOurs[] = "KespXMLParser";
const char kFloor[] = "floor";
const double kMiB = 1024.0 * 1024.0;

// Keeps about three digits at any size: 123.4 gives "123", 45.67 gives "45.7", 1.234 gives "1.23"
// and 0.01234 gives "0.012". The branch is chosen before rounding, so 99.96 becomes "100.0". NaN
// fails each comparison and reaches the last branch, so callers that want a dash have to test for
// it first.
std::string number(double value) {
    char text[32];
    const double magnitude = std::fabs(value);
    if (magnitude >= 100) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else if (magnitude >= 10) {
        std::snprintf(text, sizeof text, "%.1f", value);
    } else if (magnitude >= 0.1) {
        std::snprintf(text, sizeof text, "%.2f", value);
    } else {
        std::snprintf(text, sizeof text, "%.2g", value);
    }
    return text;
}

std::string ratio(double value, double reference) {
    // Written as a negation so that a NaN reference, which fails every comparison, also ends here.
    // With a value of 600 and a reference of 400 the result is " (1.50×)".
    if (!(reference > 0) || !std::isfinite(value)) return "";
    return " (" + number(value / reference) + "×)";
}

std::string mebibytesLabel(size_t bytes) {
    char text[32];
    // Units of 10^6 bytes, as in the throughput figures: a text of 64 MiB, 67108864 bytes, is
    // labelled "67.1 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// One figure of a case: a value (NaN when the library has none) and whether the library
// has the operation at all.
using Figure = std::function<double(const Case&, const Figures&)>;

// One markdown table per call of write, with the run, the stream and the reference column shared
// between calls. The run and the stream are held by reference and have to outlive the table.
class Table {
public:
    Table(const Run& measured, std::ostream& stream) : run(measured), out(stream) {
        // Finds the column that the ratios in brackets divide by; without it reference stays -1
        // and the cells show plain values.
        for (size_t i = 0; i < run.libraries.size(); ++i) {
            if (run.libraries[i] == kReference) reference = static_cast<int>(i);
        }
    }

    // A row per case that passes keep, a column per library that passes column; each cell
    // the figure and its ratio to the reference's.
    void write(const std::function<bool(const Case&)>& keep,
               const std::function<bool(const std::string&)>& column, const Figure& figure) {
        out << "| document |";
        for (const std::string& library : run.libraries) {
            if (column(library)) out << ' ' << library << " |";
        }
        out << "\n|---|";
        for (const std::string& library : run.libraries) {
            if (column(library)) out << "---:|";
        }
        out << '\n';
        for (const Case& item : run.cases) {
            if (!keep(item)) continue;
            out << "| " << item.label << ", " << mebibytesLabel(item.bytes) << " |";
            // base is NaN when the reference library is absent or failed this case, and ratio then
            // adds nothing, so the other cells keep their own figures.
            const double base =
                reference >= 0 &&
                        item.figures[static_cast<size_t>(reference)].outcome == Outcome::measured
                    ? figure(item, item.figures[static_cast<size_t>(reference)])
                    : NAN;
            for (size_t i = 0; i < run.libraries.size(); ++i) {
                if (!column(run.libraries[i])) continue;
                const Figures& figures = item.figures[i];
                // Starts with the words for a failure and replaces them only when the library was
                // measured. A measured library can still lack the figure, for example when it does
                // not write; that gives a dash.
                std::string cell = failure(figures);
                if (figures.outcome == Outcome::measured) {
                    const double value = figure(item, figures);
                    if (std::isfinite(value)) {
                        cell = number(value);
                        // The reference gets no ratio, since its own would be 1 in every row.
                        if (static_cast<int>(i) != reference) cell += ratio(value, base);
                    } else {
                        cell = "—";
                    }
                }
                out << ' ' << cell << " |";
            }
            out << '\n';
        }
        out << '\n';
    }

private:
    const Run& run;
    std::ostream& out;
    int reference = -1;
};

// Every column but the floor's, which has a table of its own.
bool isReader(const std::string& name) {
    return name != kFloor;
}

// Lists the names that hold no tree, so a further baseline without one has to be added here or it
// gains columns in the writing, searching and releasing tables and in the chart data.
bool isTreeLibrary(const std::string& name) {
    return name != "expat" && name != "memchr" && name != "memcpy" && isReader(name);
}

// Lets the corpus and the generated shapes through. The adversarial shapes appear in the scaling
// tables, where a failure is an expected result.
bool isDocumentCase(const Case& item) {
    return item.group != Group::adversarial;
}

double perSecond(const Case& item, double seconds) {
    // 1048576 bytes in 0.002 s give 524.288 MB/s, shown as "524". A time of zero gives NaN instead
    // of an infinite speed.
    return seconds > 0 ? static_cast<double>(item.bytes) / seconds / 1e6 : NAN;
}

double milliseconds(double seconds) {
    return seconds * 1e3;
}

double msPerMiB(const Case& item, double seconds) {
    // Divides by 2^20 bytes, unlike perSecond with its 10^6: 64 MiB read in 0.128 s cost 128 / 64
    // = 2 ms per MiB. A reader in linear time keeps this figure about the same at both sizes.
    return seconds * 1e3 / (static_cast<double>(item.bytes) / kMiB);
}

// Writes one row per shape, pairing the case at 1 MiB with the large one, first for the read time
// of each reader and then for every operation of our library. The two cases of a shape are matched
// by their shape name and the large flag.
void writeScaling(std::ostream& out, const Run& run) {
    std::vector<std::string> names;
    for (const Case& item : run.cases) {
        // Cases without a shape name have no second size to compare with. The others are listed
        // once each, in the order in which they first appear.
        if (item.shape.empty()) continue;
        if (std::find(names.begin(), names.end(), item.shape) == names.end()) {
            names.push_back(item.shape);
        }
    }
    // Returns a pointer into run.cases, or null when the shape was not run at that size; cell and
    // sizeOf turn null into a dash.
    auto find = [&run](const std::string& shape, bool large) -> const Case* {
        for (const Case& item : run.cases) {
            if (item.shape == shape && item.large == large) return &item;
        }
        return nullptr;
    };
    // pick is a plain function pointer, so the lambdas passed below cannot capture anything. A
    // failed run shows its reason, and a NaN from pick shows a dash.
    auto cell = [](const Case* item, size_t library, double (*pick)(const Figures&)) {
        if (!item) return std::string("—");
        const Figures& figures = item->figures[library];
        if (figures.outcome != Outcome::measured) return failure(figures);
        const double seconds = pick(figures);
        return std::isfinite(seconds) ? number(msPerMiB(*item, seconds)) : std::string("—");
    };
    // A quick run has no large cases, so the size column and the part after the arrow are dropped
    // together; heading and rows must agree on this.
    const bool large = !run.quick;
    auto pair = [&](const std::string& shape, size_t library, double (*pick)(const Figures&)) {
        // Costs of 2 ms at the small size and 2.1 ms at the large one read "2.00 → 2.10". A shape
        // that fails only when large shows its figure, then the reason.
        std::string text = cell(find(shape, false), library, pick);
        if (large) text += " → " + cell(find(shape, true), library, pick);
        return text;
    };
    auto sizeOf = [&](const std::string& shape) {
        // Looks up the large case only, since the small one is 1 MiB for every shape. sizeLabel
        // adds a description where the case has one.
        const Case* item = find(shape, true);
        if (!item) return std::string("—");
        std::string text = mebibytesLabel(item->bytes);
        if (!item->sizeLabel.empty()) text += ", " + item->sizeLabel;
        return text;
    };

    out << "| shape |";
    if (large) out << " large size |";
    for (const std::string& library : run.libraries) {
        if (isReader(library)) out << ' ' << library << " |";
    }
    out << "\n|---|";
    if (large) out << "---|";
    for (const std::string& library : run.libraries) {
        if (isReader(library)) out << "---:|";
    }
    out << '\n';
    for (const std::string& shape : names) {
        out << "| " << shape << " |";
        if (large) out << ' ' << sizeOf(shape) << " |";
        for (size_t i = 0; i < run.libraries.size(); ++i) {
            if (!isReader(run.libraries[i])) continue;
            out << ' ' << pair(shape, i, [](const Figures& f) { return f.parse; }) << " |";
        }
        out << '\n';
    }
    out << '\n';

    // The number of libraries stands for "not found", as it can never be a valid place. The second
    // table is left out in that case.
    size_t ours = run.libraries.size();
    for (size_t i = 0; i < run.libraries.size(); ++i) {
        if (run.libraries[i] == kOurs) ours = i;
    }
    if (ours == run.libraries.size()) return;
    out << "Every operation of " << kOurs << ", ms per MiB of document"
        << (large ? " at 1 MiB → at the large size" : " at 1 MiB")
        << " (\"—\" where the operation was not run; the indentation of a chain of a million "
           "elements would be 10^12 bytes, so nobody writes deep-nesting):\n\n"
        << "| shape | parse | write | search | walk | release |\n|---|---:|---:|---:|---:|---:|\n";
    for (const std::string& shape : names) {
        out << "| " << shape << " | " << pair(shape, ours, [](const Figures& f) { return f.parse; })
            << " | "
            << pair(shape, ours, [](const Figures& f) { return f.wrote ? f.write : std::nan(""); })
            << " | "
            << pair(shape, ours,
                    [](const Figures& f) { return f.searched ? f.search : std::nan(""); })
            << " | " << pair(shape, ours, [](const Figures& f) { return f.walk; }) << " | "
            << pair(shape, ours, [](const Figures& f) { return f.release; }) << " |\n";
    }
    out << '\n';
}

// KespXMLParser's writeInFile beside its write into a string, per byte of document.
void writeFileWrites(std::ostream& out, const Run& run) {
    size_t ours = run.libraries.size();
    for (size_t i = 0; i < run.libraries.size(); ++i) {
        if (run.libraries[i] == kOurs) ours = i;
    }
    if (ours == run.libraries.size()) return;
    out << "Writing into a file: " << kOurs << "'s `writeInFile` on a file of the temporary "
        << "folder, which each write truncates, beside its `write` into a string above and "
           "beside the same bytes written into the same file by unbuffered stdio in blocks of "
           "256 KiB (what the system alone takes to truncate the file and take in the bytes); "
           "MB/s, higher is faster.\n\n"
           "| document | writeInFile | write into a string | stdio alone | file ÷ string | "
           "file ÷ stdio alone |\n"
           "|---|---:|---:|---:|---:|---:|\n";
    for (const Case& item : run.cases) {
        if (!isDocumentCase(item)) continue;
        const Figures& f = item.figures[ours];
        // A row needs both kinds of write, because its ratios set one against the other; cases
        // that lack either are left out rather than shown with dashes.
        if (f.outcome != Outcome::measured || !f.wroteFile || !f.wrote) continue;
        // All three speeds divide the size of the document that was read, not of the output
        // written. The size cancels out in the ratios: 300 MB/s into the file and 600 into the
        // string give 0.50.
        const double file = perSecond(item, f.writeFile);
        const double string = perSecond(item, f.write);
        const double stdio = perSecond(item, f.copyFile);
        out << "| " << item.label << ", " << mebibytesLabel(item.bytes) << " | " << number(file)
            << " | " << number(string) << " | " << number(stdio) << " | " << number(file / string)
            << " | " << number(file / stdio) << " |\n";
    }
    out << '\n';
}

// What KespXMLParser aims at against pugixml. Real documents (the corpus set and each of its
// largest files): reading 1.3 times as fast, reading and walking the whole tree at least 1.02
// times as fast, the tree in at most 1.05 times the heap, and writing 1.2 times as fast. The
// generated shapes: reading, and reading and walking, at least as fast, the tree in at most 1.5
// times the heap, and writing at least as fast. Everywhere: reading at least 3 times as fast as
// tinyxml2, and releasing in at most 2% of the read time.
struct Aims {
    double read;
    double readWalk;
    double heap;
    double write;
};
// These two hold for all rows. The headings in writeTargets spell out this and every other aim as
// text, so a changed number has to be changed there as well.
const double kReadTinyxml2Aim = 3;
const double kReleaseAim = 0.02;
bool isRealDocument(const Case& item) {
    return item.group == Group::corpusSet || item.group == Group::corpusFile;
}
Aims aimsFor(const Case& item) {
    if (isRealDocument(item)) return {1.3, 1.02, 1.05, 1.2};
    // Whatever is not from the corpus gets these aims; writeTargets calls this for the corpus and
    // the plain shapes only.
    return {1.0, 1.0, 1.5, 1.0};
}

// KespXMLParser's figures beside the aims it is measured against, for the real documents and
// every generated shape: each ratio with a mark saying whether it meets its aim.
void writeTargets(std::ostream& out, const Run& run) {
    size_t ours = run.libraries.size(), pugixml = ours, tinyxml2 = ours;
    for (size_t i = 0; i < run.libraries.size(); ++i) {
        if (run.libraries[i] == kOurs) ours = i;
        if (run.libraries[i] == kReference) pugixml = i;
        if (run.libraries[i] == "tinyxml2") tinyxml2 = i;
    }
    const size_t none = run.libraries.size();
    if (ours == none) return;
    // Gives null both for a library that is not in the run and for one that failed the case, so
    // the ratios below need a single test for either.
    auto measured = [none](const Case& item, size_t library) -> const Figures* {
        if (library == none) return nullptr;
        const Figures& figures = item.figures[library];
        return figures.outcome == Outcome::measured ? &figures : nullptr;
    };
    // The mark is decided on the exact value, while the text has three digits: a read ratio of
    // 1.2996 against an aim of 1.3 prints "1.3 ✗". A NaN gets a dash and no mark, whatever met
    // says.
    auto judged = [](double value, bool met) {
        if (!std::isfinite(value)) return std::string("—");
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        return text + std::string(met ? " ✓" : " ✗");
    };
    out << "| document | read ÷ tinyxml2 (≥ 3) | read ÷ pugixml (real ≥ 1.3, shapes ≥ 1.0) "
           "| read and walk ÷ pugixml's (real ≥ 1.02, shapes ≥ 1.0) "
           "| heap ÷ pugixml (real ≤ 1.05, shapes ≤ 1.5) | write ÷ pugixml (real ≥ 1.2, "
           "shapes ≥ 1.0) | release ÷ read (≤ 0.02) |\n"
           "|---|---:|---:|---:|---:|---:|---:|\n";
    for (const Case& item : run.cases) {
        if (!isRealDocument(item) && item.group != Group::shape) continue;
        const Figures* k = measured(item, ours);
        // Without our own figures there is no ratio to form, so the row is dropped. A failed peer
        // only costs its own cells.
        if (!k) continue;
        const Figures* p = measured(item, pugixml);
        const Figures* t = measured(item, tinyxml2);
        // The speed ratio is the peer's time over ours: 8 ms against 2 ms is 4, which meets an aim
        // of 3. Each division is guarded, so a missing or zero time ends as a dash.
        const double readTiny = t && k->parse > 0 ? t->parse / k->parse : NAN;
        const double readPugi = p && k->parse > 0 ? p->parse / k->parse : NAN;
        const double readWalk =
            p && k->visited && p->visited && k->readWalk > 0 ? p->readWalk / k->readWalk : NAN;
        // The other way round from the speeds, ours over the peer's, so that a smaller number is
        // better; this is why heap is compared with <= below.
        const double heap = p && p->heap > 0 ? k->heap / p->heap : NAN;
        const double write = p && k->wrote && p->wrote && k->write > 0 ? p->write / k->write : NAN;
        const double release = k->parse > 0 ? k->release / k->parse : NAN;
        const Aims aims = aimsFor(item);
        out << "| " << item.label << " | " << judged(readTiny, readTiny >= kReadTinyxml2Aim)
            << " | " << judged(readPugi, readPugi >= aims.read) << " | "
            << judged(readWalk, readWalk >= aims.readWalk) << " | "
            << judged(heap, heap <= aims.heap) << " | " << judged(write, write >= aims.write)
            << " | " << judged(release, release <= kReleaseAim) << " |\n";
    }
    out << '\n';
}

// Each reader against the floor: the floor's time divided by the reader's read time, where 1
// would be reading at the floor.
void writeFloor(std::ostream& out, const Run& run) {
    const char* const readers[] = {kOurs, kReference, "rapidxml"};
    size_t floorAt = run.libraries.size();
    std::vector<size_t> columns;
    // The outer loop runs over the readers, so the columns follow the order of this list and not
    // that of the run. A reader that is not in the run gets no column.
    for (const char* reader : readers) {
        for (size_t i = 0; i < run.libraries.size(); ++i) {
            if (run.libraries[i] == reader) columns.push_back(i);
        }
    }
    for (size_t i = 0; i < run.libraries.size(); ++i) {
        if (run.libraries[i] == kFloor) floorAt = i;
    }
    // Everything here is measured against the floor, so without it the whole section goes, heading
    // included.
    if (floorAt == run.libraries.size()) return;
    out << "## Against the physical floor\n\nThe physical floor on this machine: one pass ("
        << run.floorPass
        << " on this run) that copies the text into a buffer allocated in the timed part, as "
           "every reader must, and marks every '<' and '>' in a bitmap, then the allocation of "
           "KespXMLParser's number of nodes and attributes (counted from its tree of the "
           "document beforehand), objects of their sizes from chunks of 60 KiB taken with "
           "malloc, the first word of each written. Each reader's cell is the floor's time "
           "divided by the reader's read time: 1 would be reading at the floor, higher is "
           "closer. Measured in the same run as the Reading table.\n\n"
        << "| document | floor, MB/s |";
    for (size_t i : columns)
        out << ' ' << run.libraries[i] << " |";
    out << "\n|---|---:|";
    for (size_t i = 0; i < columns.size(); ++i)
        out << "---:|";
    out << '\n';
    for (const Case& item : run.cases) {
        if (!isDocumentCase(item)) continue;
        const Figures& f = item.figures[floorAt];
        // A row without a floor time would have nothing to divide.
        if (f.outcome != Outcome::measured) continue;
        out << "| " << item.label << ", " << mebibytesLabel(item.bytes) << " | "
            << number(perSecond(item, f.parse)) << " |";
        for (size_t i : columns) {
            const Figures& reader = item.figures[i];
            out << ' '
                << (reader.outcome == Outcome::measured && reader.parse > 0
                        ? number(f.parse / reader.parse)
                        : failure(reader))
                << " |";
        }
        out << '\n';
    }
    out << '\n';
}

// KespXMLParser's output for chains of growing depth.
void writeDepths(std::ostream& out, const Run& run) {
    if (run.depths.empty()) return;
    out << "Writing deep trees: KespXMLParser reads a chain of `<a>` elements nested d deep and "
           "writes it with `write(stream, 0)`. Its indentation stops growing past a fixed level, "
           "so the output per element, and per byte read, stays flat as d grows (an indentation "
           "that grew with every level would write d * d bytes).\n\n"
        << "| depth | document bytes | bytes written | written per byte read | written per "
           "element |\n|---:|---:|---:|---:|---:|\n";
    for (const DepthRow& row : run.depths) {
        // Both quotients need a depth and an input above zero. An output of 900 bytes for a depth
        // of 100 shows as "9.00" per element, and this number should stay level from row to row.
        out << "| " << row.depth << " | " << row.input << " | " << row.output << " | "
            << number(static_cast<double>(row.output) / static_cast<double>(row.input)) << " | "
            << number(static_cast<double>(row.output) / static_cast<double>(row.depth)) << " |\n";
    }
    out << '\n';
}

}  // namespace

// Writes the sections in a fixed order, and their texts lean on it: the aims point to a table
// below, the file table speaks of the string writes above, and the scaling text explains the
// failure words. Moving a section means rereading those sentences.
void writeMarkdown(std::ostream& out, const Run& run) {
    out << "# Benchmark results\n\n"
        << (run.quick ? "A quick run (`bench/run --quick`): fewer rounds, 1 MiB shapes only.\n\n"
                      : "A full run (`bench/run`).\n\n")
        << run.machine << '\n'
        << "![Reading, writing, heap and release of each library](results.svg)\n\n";
    if (!run.corpusNote.empty()) out << run.corpusNote << "\n\n";
    out << "Each library measures each case in a child process of its own, forked from the "
           "same state of the benchmark, one library after the other, in "
        << run.passes << (run.passes == 1 ? " pass" : " passes")
        << "; every figure is the median over the passes of the median over the rounds of a "
           "child (a round reads, writes, searches and releases every document of the case "
           "once). MB are "
           "10^6 bytes. The ratio in "
           "brackets is the figure divided by pugixml's. The generated documents come from a "
           "fixed seed.\n\n";

    out << "## Against the aims\n\nKespXMLParser's speed and heap as ratios: its read, "
           "read-and-walk and write speed to the peer's (above 1 is faster; read and walk is "
           "the row of \"Reading and walking\" below), its heap to pugixml's (below 1 is "
           "leaner), and its release time to its own read time. Real documents are the corpus "
           "set and each of the corpus files measured alone; shapes are the generated "
           "documents. Each heading gives the aims.\n\n";
    writeTargets(out, run);

    // One table object serves the sections below, so they all share the same reference column.
    Table table(run, out);

    out << "## Reading\n\nDocument bytes read per second, MB/s (higher is faster). "
           "KespXMLParser: `CreateFromStream` on the text. pugixml: `load_buffer` (it copies "
           "the text), default options. rapidxml: `parse<0>` on a copy made in the timed "
           "part. tinyxml2: `Parse`. libxml2: `xmlReadMemory`, no options. expat: a scan with "
           "empty element and character handlers, no tree. memchr: finding every '<'. "
           "memcpy: copying the text into a buffer made beforehand.\n\n";
    table.write(isDocumentCase, isReader,
                [](const Case& item, const Figures& f) { return perSecond(item, f.parse); });

    writeFloor(out, run);
    // Ready-made markdown that goes out as it stands, like wideFiles and checks further down; it
    // has to bring its own heading and blank lines, and an empty one leaves no trace.
    out << run.instructions;

    out << "## Reading and walking\n\nDocument bytes per second of reading the text and then "
           "walking every element of the tree, reading its content and the name and value of "
           "each of its attributes, MB/s (higher is faster): what a host that uses the whole "
           "tree pays. KespXMLParser: `CreateFromStream`, then the positions of "
           "`getFirstNodePosition` and `getNextNode` with `getContent` and the attribute "
           "positions with `getName` and `getValue`. pugixml: `load_buffer`, then a walk by "
           "first child, next sibling and parent with `child_value()` and the attribute list "
           "of each element.\n\n";
    table.write(
        isDocumentCase, [](const std::string& name) { return name == kOurs || name == kReference; },
        [](const Case& item, const Figures& f) {
            // visited is false for a library that took no part in the walk; NaN turns its cell
            // into a dash.
            return f.visited ? perSecond(item, f.readWalk) : std::nan("");
        });

    out << "## Heap held by the tree\n\nBytes of heap in use after the read less before it, "
           "per byte of document (lower is leaner), from glibc's `mallinfo2` (chunks in use "
           "plus mmapped blocks: allocator headers and padding count). The copies that pugixml "
           "and tinyxml2 make, and the copy rapidxml reads in place, are included; expat's "
           "figure is its parser state, not a tree.\n\n";
    table.write(
        isDocumentCase,
        [](const std::string& name) {
            // expat stays in because its parser occupies heap until release. The two plain
            // baselines hold nothing from the read, so their figures would say nothing about a
            // tree.
            return name != "memchr" && name != "memcpy" && isReader(name);
        },
        [](const Case& item, const Figures& f) {
            return f.heap / static_cast<double>(item.bytes);
        });

    out << "## Writing\n\nDocument bytes per second of writing the tree out with indentation "
           "into memory, MB/s (higher is faster). KespXMLParser: `write(stream, 0)` into a "
           "`std::ostringstream`, whose text then moves into a `std::string` without a copy. "
           "pugixml: `save` into an "
           "`xml_writer` that appends to a `std::string`, default indentation. rapidxml: "
           "`print` into a `std::string`. tinyxml2: `XMLPrinter`. libxml2: "
           "`xmlDocDumpFormatMemory`. Every write starts from an empty buffer or string of "
           "its own, so each pays for growing its output. The strings of KespXMLParser, "
           "pugixml and rapidxml are freed after the timed part; tinyxml2's printer and "
           "libxml2's buffer are freed inside it, as their calls give no string to keep.\n\n";
    table.write(isDocumentCase, isTreeLibrary, [](const Case& item, const Figures& f) {
        // Divides the bytes of the document, not of the output, so libraries that indent
        // differently are still compared over the same amount of input.
        return f.wrote ? perSecond(item, f.write) : std::nan("");
    });
    writeFileWrites(out, run);

    out << "## Searching\n\nMilliseconds to find every element of one tag (the most frequent "
           "tag of each corpus file; the shape's main tag for generated documents), lower is "
           "faster. The peers walk their tree (first child, next sibling, parent) comparing "
           "names. KespXMLParser runs `KespXMLSearch` once per level of the tree with a "
           "program of that many `descend`s and a `matchTag` (its search matches at one depth "
           "only); trees deeper than 97 levels, the deepest program the benchmark spells out, are "
           "walked instead. \"walk\" is a plain walk over KespXMLParser's public "
           "positions (`getFirstNodePosition`, `getNextNode`, `getTag`).\n\n";
    table.write(isDocumentCase, isTreeLibrary, [](const Case&, const Figures& f) {
        return f.searched ? milliseconds(f.search) : std::nan("");
    });
    out << "Elements found (KespXMLParser's reader builds its own tree from the same text, so "
           "its count may differ), and KespXMLParser's walk in milliseconds:\n\n";
    {
        size_t ours = run.libraries.size(), reference = run.libraries.size();
        for (size_t i = 0; i < run.libraries.size(); ++i) {
            if (run.libraries[i] == kOurs) ours = i;
            if (run.libraries[i] == kReference) reference = i;
        }
        out << "| document | found by pugixml | found by KespXMLParser | KespXMLParser walk, "
               "ms |\n|---|---:|---:|---:|\n";
        for (const Case& item : run.cases) {
            if (!isDocumentCase(item)) continue;
            out << "| " << item.label << " | ";
            // A library that is absent or failed leaves its cell empty, while the separators are
            // written in any case, so the row keeps its four columns.
            if (reference < run.libraries.size() &&
                item.figures[reference].outcome == Outcome::measured) {
                out << static_cast<long long>(item.figures[reference].matches);
            }
            out << " | ";
            if (ours < run.libraries.size() && item.figures[ours].outcome == Outcome::measured) {
                const Figures& f = item.figures[ours];
                out << static_cast<long long>(f.matches) << (f.searchedByWalk ? " (walked)" : "")
                    << " | " << number(milliseconds(f.walk));
            } else {
                // Stands for two cells, the count and the walk, which the branch above fills
                // together.
                out << " | ";
            }
            out << " |\n";
        }
        out << '\n';
    }

    out << "## Releasing\n\nMilliseconds to give the tree back (lower is faster):\n\n";
    table.write(isDocumentCase, isTreeLibrary,
                [](const Case&, const Figures& f) { return milliseconds(f.release); });
    out << "The same in percent of the time the library took to read the tree:\n\n";
    table.write(isDocumentCase, isTreeLibrary, [](const Case&, const Figures& f) {
        // The same quotient as in the aims but in percent: 0.2 ms of release after 10 ms of
        // reading is 2, exactly the limit of kReleaseAim.
        return f.parse > 0 ? 100 * f.release / f.parse : std::nan("");
    });

    out << "## Scaling\n\nReading cost in ms per MiB of document"
        << (run.quick ? " at 1 MiB (the quick run leaves out 64 MiB)"
                      : ", at 1 MiB → at the large size (64 MiB for the ordinary shapes, the "
                        "size in the row for the adversarial ones): a flat cost is linear time")
        << ". The adversarial shapes run in a child process per library and size with a time "
           "limit; \"rejects\" means the library reported an error, \"crash\" that the child "
           "died (a stack overflow in a recursive reader, say), \"> N s\" that it ran out of "
           "time, and \"skipped\" that it failed the same shape at 1 MiB.\n\n";
    writeScaling(out, run);
    writeDepths(out, run);

    out << run.wideFiles;
    out << run.checks;

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", run.seconds);
    out << "Measuring took " << seconds << " s.\n";
}

// Writes four blocks, each with a heading line, a line per case and tabs between the fields. The
// blocks carry no title, so whoever reads them has to know the order of picks: read speed, write
// speed, heap per byte, release in percent of the read.
void writeChartData(std::ostream& out, const Run& run) {
    const size_t size = run.quick ? 1 : 64;
    auto keep = [size, &run](const Case& item) {
        // Takes the corpus set as one row and each shape at one size: the 64 MiB case marked large
        // in a full run, the 1 MiB case not marked large in a quick one.
        return item.group == Group::corpusSet ||
               (item.group == Group::shape && item.mebibytes == size && item.large == !run.quick);
    };
    using Pick = double (*)(const Case&, const Figures&);
    const Pick picks[] = {
        [](const Case& item, const Figures& f) { return perSecond(item, f.parse); },
        [](const Case& item, const Figures& f) {
            return f.wrote ? perSecond(item, f.write) : std::nan("");
        },
        [](const Case& item, const Figures& f) { return f.heap / static_cast<double>(item.bytes); },
        [](const Case&, const Figures& f) {
            return f.parse > 0 ? 100 * f.release / f.parse : std::nan("");
        },
    };
    for (Pick pick : picks) {
        out << "document";
        for (const std::string& library : run.libraries) {
            if (isTreeLibrary(library)) out << '\t' << library;
        }
        out << '\n';
        for (const Case& item : run.cases) {
            if (!keep(item)) continue;
            out << '"' << (item.group == Group::corpusSet ? std::string("corpus") : item.shape)
                << '"';
            for (size_t i = 0; i < run.libraries.size(); ++i) {
                if (!isTreeLibrary(run.libraries[i])) continue;
                const Figures& f = item.figures[i];
                // Tests the outcome before calling pick, since the figures of a failed run hold no
                // times worth plotting.
                const double value = f.outcome == Outcome::measured ? pick(item, f) : NAN;
                out << '\t';
                if (std::isfinite(value)) {
                    out << value;
                } else {
                    // Spelled out so that the field is still there: an empty one could shift the
                    // columns of the libraries that follow.
                    out << "NaN";
                }
            }
            out << '\n';
        }
        // The last row has already ended its line, so this leaves two blank lines between one
        // block and the next.
        out << "\n\n";
    }
}

}  // namespace kespxml::bench
