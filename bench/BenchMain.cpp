// Reads each document with each library, side by side in one run, each library in a child
// process of its own, and reports medians.
//
//   kespxml_bench [--quick] [--corpus DIR] [--machine FILE] [--markdown FILE]
//                 [--chart-data FILE] [--only TEXT] [--default-heap]
//   kespxml_bench --read-once LIBRARY [--corpus DIR]
//
// The adversarial shapes run in a child process per library and size, so that a peer that
// overflows its stack or takes too long is marked instead of ending the run. The
// well-formedness check has a section of its own after the readers' (Checks.cpp), which
// --only check runs alone. --default-heap leaves glibc's heap settings as they are (see
// keepHeapWarm). --read-once reads the corpus set and the nested shape once with one library
// and measures nothing, for callgrind to count its instructions (bench/instructions).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Checks.h"
#include "Documents.h"
#include "Instructions.h"
#include "Libraries.h"
#include "Measure.h"
#include "Results.h"
#include "WideFiles.h"

namespace kespxml::bench {
namespace {

const size_t kMiB = size_t{1} << 20;
const uint64_t kSeed = 20240611;

// How often a case is repeated: at least `least` rounds, then more until `most` or until the
// case has used `budget` seconds.
struct Rounds {
    int least;
    int most;
    double budget;
};

struct Plan {
    bool quick;
    int passes;  // each library measures each document this often, in turn with the others
    Rounds corpus;
    Rounds small;
    Rounds large;
    std::vector<size_t> sizes;  // in MiB
    size_t largestFiles;
    unsigned timeout;  // seconds for one library on one adversarial document
};

Plan makePlan(bool quick) {
    if (quick) return {true, 1, {3, 5, 0.5}, {3, 7, 0.2}, {1, 1, 0}, {1}, 3, 3};
    return {false, 3, {3, 7, 1.4}, {3, 11, 0.5}, {3, 3, 4.0}, {1, 64}, 3, 30};
}

// The file that the writes into a file go to: one per run, named before any child process
// starts so that they all write the same one, and removed at exit.
const char* scratchFile() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("kespxml_bench_" + std::to_string(getpid()) + ".xml"))
                                        .string();
    return path.c_str();
}

void removeScratchFile() {
    std::remove(scratchFile());
}

// Seconds to write the bytes that the file at path holds into it again, in blocks of 256 KiB
// through unbuffered stdio: what the system alone takes to truncate a file and take in its
// bytes. Reading them back is not timed.
double timeRewriting(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kBlock = 256 * 1024;
    const double start = nowSeconds();
    if (std::FILE* file = std::fopen(path, "w")) {
        std::setvbuf(file, nullptr, _IONBF, 0);
        for (size_t at = 0; at < bytes.size(); at += kBlock)
            std::fwrite(bytes.data() + at, 1, std::min(kBlock, bytes.size() - at), file);
        std::fclose(file);
    }
    return nowSeconds() - start;
}

// The rounds of one library over a set of documents: each document is read, written,
// searched and released in turn, and the times of a round are summed over the documents.
class Measurement {
public:
    Measurement(Library& measured, bool writable)
        : library(&measured), writing(writable && measured.writes()) {}

    bool rejected() const { return figures.outcome == Outcome::rejected; }

    // One round; false when the library rejects a document (no round is counted then).
    bool round(const std::vector<const Document*>& documents) {
        const bool first = parses.empty();
        double parse = 0, write = 0, search = 0, walk = 0, release = 0;
        for (const Document* document : documents) {
            const char* text = document->text.c_str();
            const size_t size = document->text.size();
            if (document->inPieces && !library->readsPieces()) return false;
            library->prepare(text, size);
            const double heapBefore = first ? heapInUse() : 0;
            double t = nowSeconds();
            const bool accepted =
                document->inPieces ? library->parsePieces(text, size) : library->parse(text, size);
            parse += nowSeconds() - t;
            if (first) figures.heap += heapInUse() - heapBefore;
            if (!accepted) {
                library->release();
                figures.outcome = Outcome::rejected;
                return false;
            }
            if (writing) {
                // A new string for each write, as every library's own buffer is new: a string
                // kept from the last round would spare its writer the growing.
                std::string out;
                t = nowSeconds();
                const size_t written = library->write(out);
                write += nowSeconds() - t;
                if (first) figures.written += static_cast<double>(written);
            }
            if (library->searches()) {
                library->prepareSearch();
                t = nowSeconds();
                const size_t found = library->search(document->searchTag.c_str());
                search += nowSeconds() - t;
                if (first) figures.matches += static_cast<double>(found);
                figures.searchedByWalk = figures.searchedByWalk || library->searchedByWalk();
            }
            if (library->walks()) {
                t = nowSeconds();
                library->walk(document->searchTag.c_str());
                walk += nowSeconds() - t;
            }
            t = nowSeconds();
            library->release();
            release += nowSeconds() - t;
        }
        parses.push_back(parse);
        writes.push_back(write);
        searches.push_back(search);
        walks.push_back(walk);
        releases.push_back(release);
        return true;
    }

    // One round of writes into a file, where the library has a call for it: each document is
    // read, written into the file over and over (each write truncates the last one's file),
    // and released. A round of its own, after the others: the work the system does for a file
    // would otherwise slow whatever the library does next in a round, reading included.
    void fileRound(const std::vector<const Document*>& documents) {
        if (!writing || rejected() || parses.empty()) return;
        double writeFile = 0, copyFile = 0;
        for (const Document* document : documents) {
            const char* text = document->text.c_str();
            const size_t size = document->text.size();
            library->prepare(text, size);
            if (document->inPieces ? library->parsePieces(text, size)
                                   : library->parse(text, size)) {
                const double t = nowSeconds();
                figures.wroteFile = library->writeFile(scratchFile());
                writeFile += nowSeconds() - t;
                if (figures.wroteFile) copyFile += timeRewriting(scratchFile());
            }
            library->release();
            if (!figures.wroteFile) return;
        }
        fileWrites.push_back(writeFile);
        fileCopies.push_back(copyFile);
    }

    // One round of the read-and-walk row, where the library has the walk: each document is
    // read, walked and released. A round of its own, so that the walk leaves the other rows'
    // rounds as they are.
    void visitRound(const std::vector<const Document*>& documents) {
        if (!library->visits() || rejected() || parses.empty()) return;
        double readWalk = 0;
        for (const Document* document : documents) {
            const char* text = document->text.c_str();
            const size_t size = document->text.size();
            library->prepare(text, size);
            const double t = nowSeconds();
            const bool accepted =
                document->inPieces ? library->parsePieces(text, size) : library->parse(text, size);
            if (accepted) library->visit();
            readWalk += nowSeconds() - t;
            library->release();
            if (!accepted) return;
        }
        readWalks.push_back(readWalk);
    }

    Figures result() const {
        if (parses.empty() && !rejected()) return figures;  // nothing run
        if (rejected()) {
            Figures refused;
            refused.outcome = Outcome::rejected;
            return refused;
        }
        Figures out = figures;
        out.outcome = Outcome::measured;
        out.rounds = static_cast<int>(parses.size());
        out.parse = median(parses);
        out.write = median(writes);
        out.writeFile = median(fileWrites);
        out.copyFile = median(fileCopies);
        out.search = median(searches);
        out.walk = median(walks);
        out.readWalk = median(readWalks);
        out.release = median(releases);
        out.wrote = writing;
        out.searched = library->searches();
        out.walked = library->walks();
        out.visited = !readWalks.empty();
        return out;
    }

private:
    Library* library;
    bool writing;
    Figures figures;
    std::vector<double> parses, readWalks, writes, fileWrites, fileCopies, searches, walks,
        releases;
};

Figures measure(Library& library, const std::vector<const Document*>& documents,
                const Rounds& rounds, bool writable) {
    library.prepareCase(documents);
    Measurement measurement(library, writable);
    const double start = nowSeconds();
    for (int round = 0; round < rounds.most; ++round) {
        if (!measurement.round(documents)) break;
        if (round + 1 >= rounds.least && nowSeconds() - start > rounds.budget) break;
    }
    for (int round = 0; round < rounds.least; ++round)
        measurement.fileRound(documents);
    for (int round = 0; round < rounds.least; ++round)
        measurement.visitRound(documents);
    return measurement.result();
}

// The figures of several passes of one library over one case: the median of each time over
// the passes, and their rounds together. A pass that was not measured (a refusal, a crash)
// stands for them all.
Figures medianOfPasses(const std::vector<Figures>& passes) {
    for (const Figures& pass : passes)
        if (pass.outcome != Outcome::measured) return pass;
    Figures out = passes.front();
    out.rounds = 0;
    for (const Figures& pass : passes)
        out.rounds += pass.rounds;
    for (double Figures::*field : {&Figures::parse, &Figures::write, &Figures::writeFile,
                                   &Figures::copyFile, &Figures::search, &Figures::walk,
                                   &Figures::readWalk, &Figures::release, &Figures::heap}) {
        std::vector<double> values;
        for (const Figures& pass : passes)
            values.push_back(pass.*field);
        out.*field = median(values);
    }
    return out;
}

std::string megabytes(size_t bytes) {
    std::ostringstream out;
    out.precision(3);
    out << static_cast<double>(bytes) / 1e6 << " MB";
    return out.str();
}

// The documents that every library reads, so that the figures of a set of them compare the
// same bytes; refusals gets a line for each of the others, with the libraries that refuse it.
std::vector<const Document*> readByAll(const std::vector<Document>& documents,
                                       std::vector<std::unique_ptr<Library>>& libraries,
                                       std::string& refusals) {
    std::vector<const Document*> accepted;
    for (const Document& document : documents) {
        std::string refusers;
        for (const auto& library : libraries) {
            library->prepare(document.text.c_str(), document.text.size());
            const bool ok = library->parse(document.text.c_str(), document.text.size());
            library->release();
            if (!ok) refusers += (refusers.empty() ? "" : ", ") + std::string(library->name());
        }
        if (refusers.empty()) {
            accepted.push_back(&document);
        } else {
            refusals += "- " + document.label + " is left out of the set: " + refusers +
                        " reports an error.\n";
        }
    }
    return accepted;
}

Document nestedDocument() {
    for (const Shape& shape : shapes()) {
        if (std::string(shape.name) == "nested") return generate(shape, kMiB, kSeed);
    }
    return Document();
}

// The sets that instructions are counted on: the corpus set (of files in the corpus) and the
// nested shape's document at 1 MiB.
std::vector<DocumentSet> instructionSets(const std::vector<const Document*>& corpusSet,
                                         size_t files, const Document& nested) {
    std::vector<DocumentSet> sets;
    if (!corpusSet.empty()) {
        sets.push_back({"corpus",
                        "corpus, " + std::to_string(corpusSet.size()) + " of " +
                            std::to_string(files) + " files",
                        corpusSet});
    }
    sets.push_back({"nested", "nested, 1 MiB", {&nested}});
    return sets;
}

class Bench {
public:
    Bench(const Plan& chosen, std::vector<std::unique_ptr<Library>> measured, std::string filter)
        : plan(chosen), libraries(std::move(measured)), only(std::move(filter)) {
        run.quick = plan.quick;
        run.passes = plan.passes;
        for (const auto& library : libraries)
            run.libraries.push_back(library->name());
    }

    void corpus(const std::string& directory, const std::string& corpusName) {
        corpusDocuments = loadCorpus(directory);
        const std::vector<Document>& documents = corpusDocuments;
        if (documents.empty()) {
            run.corpusNote = "The corpus (" + corpusName +
                             ") is absent or empty: no real-world documents were measured.";
            std::cerr << run.corpusNote << '\n';
            return;
        }
        std::vector<const Document*> all;
        for (const Document& document : documents)
            all.push_back(&document);
        corpusSet = readByAll(documents, libraries, run.corpusNote);
        const std::vector<const Document*>& accepted = corpusSet;
        size_t bytes = 0;
        for (const Document* document : accepted)
            bytes += document->text.size();
        if (!run.corpusNote.empty()) {
            run.corpusNote =
                "Files of the corpus (" + corpusName + ") outside the set:\n\n" + run.corpusNote;
        }
        Case set;
        set.label = "corpus, " + std::to_string(accepted.size()) + " of " +
                    std::to_string(documents.size()) + " files";
        set.group = Group::corpusSet;
        set.bytes = bytes;
        set.documents = accepted.size();
        measureCase(set, accepted, plan.corpus, false);

        std::vector<const Document*> largest = all;
        std::sort(largest.begin(), largest.end(), [](const Document* a, const Document* b) {
            return a->text.size() > b->text.size();
        });
        largest.resize(std::min(largest.size(), plan.largestFiles));
        for (const Document* document : largest) {
            Case file;
            file.label = document->label;
            file.group = Group::corpusFile;
            file.bytes = document->text.size();
            measureCase(file, {document}, plan.corpus, false);
        }
    }

    // The ordinary shapes at each size of the plan; the adversarial ones at 1 MiB and, unless
    // the run is quick, at their own large size.
    void generated(bool adversarial) {
        for (size_t mebibytes : plan.sizes) {
            for (const Shape& shape : shapes()) {
                if (shape.adversarial != adversarial) continue;
                const bool large = mebibytes != 1;
                const size_t size = large && adversarial ? shape.largeSize : mebibytes * kMiB;
                Case item;
                item.label = std::string(shape.name) + ", " +
                             (large && adversarial ? std::string(shape.largeLabel)
                                                   : std::to_string(mebibytes) + " MiB");
                if (!selected(item)) continue;
                const Document document = generate(shape, size, kSeed);
                item.group = adversarial ? Group::adversarial : Group::shape;
                item.shape = shape.name;
                item.mebibytes = large && adversarial ? 0 : mebibytes;
                item.large = large;
                item.sizeLabel = adversarial && large ? shape.largeLabel : "";
                item.writable = shape.writable;
                item.bytes = document.text.size();
                measureCase(item, {&document}, large ? plan.large : plan.small, adversarial);
            }
        }
    }

    // The text and mixed shapes, each read from a UTF-8 file and from its UTF-16 twin.
    void wideFiles() {
        const size_t size = plan.quick ? kMiB : 64 * kMiB;
        std::vector<Document> documents;
        for (const Shape& shape : shapes()) {
            const std::string name = shape.name;
            if (name != "text" && name != "mixed") continue;
            Document document = generate(shape, size, kSeed);
            document.label = name + (plan.quick ? ", 1 MiB" : ", 64 MiB");
            if (only.empty() || ("UTF-16 " + document.label).find(only) != std::string::npos)
                documents.push_back(std::move(document));
        }
        if (!documents.empty())
            run.wideFiles = measureWideFiles(documents, plan.quick ? 3 : plan.large.least);
    }

    // What writing chains 10 to 10^6 deep produces. The indentation stops growing at a fixed
    // level, so the output per element, and per byte read, stops growing with the depth.
    void depths(Library& ours) {
        if (!only.empty() && std::string("writing depth").find(only) == std::string::npos) return;
        for (size_t depth = 10; depth <= 1000000; depth *= 10) {
            std::string text;
            text.reserve(7 * depth);
            for (size_t i = 0; i < depth; ++i)
                text += "<a>";
            for (size_t i = 0; i < depth; ++i)
                text += "</a>";
            ours.prepare(text.c_str(), text.size());
            DepthRow row;
            row.depth = depth;
            row.input = text.size();
            if (ours.parse(text.c_str(), text.size())) {
                std::string out;
                row.output = ours.write(out);
            }
            ours.release();
            run.depths.push_back(row);
        }
    }

    // Instructions per element of our read and pugixml's, on the corpus set and the nested
    // shape at 1 MiB.
    void instructions() {
        if (!only.empty() && std::string("instructions").find(only) == std::string::npos) return;
        std::vector<Library*> counted;
        for (const auto& library : libraries) {
            const std::string name = library->name();
            if (name == "KespXMLParser" || name == "pugixml") counted.push_back(library.get());
        }
        const Document nested = nestedDocument();
        run.instructions = measureInstructions(
            instructionSets(corpusSet, corpusDocuments.size(), nested), counted);
    }

    Run& result() { return run; }

private:
    void measureCase(Case& item, const std::vector<const Document*>& documents,
                     const Rounds& rounds, bool adversarial) {
        if (!selected(item)) return;
        item.figures.assign(libraries.size(), Figures());
        if (adversarial)
            measureAdversarial(item, documents, rounds);
        else
            measureInPasses(item, documents, rounds);
        for (size_t i = 0; i < libraries.size(); ++i)
            report(item, *libraries[i], item.figures[i]);
        run.cases.push_back(item);
    }

    // Each library in a child process of its own, forked from the same state of this one, all
    // its rounds together; the libraries take turns, pass after pass, and each figure is the
    // median over the passes. In one process each library would read in the memory that the
    // one before it freed, as glibc left it: pugixml read the nested shape at 64 MiB at 490 or
    // at 750 MB/s, depending on how KespXMLParser had allocated its chunks in the rounds
    // before. Taking turns within each round would do the same in every round. Passes spread
    // the noise of a busy machine over the libraries; only the first round of each child pays
    // for fresh memory, and the medians leave it out.
    void measureInPasses(Case& item, const std::vector<const Document*>& documents,
                         const Rounds& rounds) {
        std::vector<std::vector<Figures>> passes(libraries.size());
        for (int pass = 0; pass < plan.passes; ++pass)
            for (size_t i = 0; i < libraries.size(); ++i)
                passes[i].push_back(isolated(
                    [&] { return measure(*libraries[i], documents, rounds, item.writable); }, 0));
        for (size_t i = 0; i < libraries.size(); ++i)
            item.figures[i] = medianOfPasses(passes[i]);
    }

    // One pass, each library in a child with a time limit; a library that failed on a
    // smaller document of the same shape is skipped.
    void measureAdversarial(Case& item, const std::vector<const Document*>& documents,
                            const Rounds& rounds) {
        for (size_t i = 0; i < libraries.size(); ++i) {
            Library& library = *libraries[i];
            if (!library.measuresAdversarial()) continue;
            if (failedBefore(item, i)) {
                item.figures[i].outcome = Outcome::skipped;
                continue;
            }
            item.figures[i] = isolated(
                [&] { return measure(library, documents, rounds, item.writable); }, plan.timeout);
        }
    }

    bool selected(const Case& item) const {
        return only.empty() || item.label.find(only) != std::string::npos;
    }

    // A library that failed a shape at a smaller size is not tried at a larger one.
    bool failedBefore(const Case& item, size_t library) const {
        for (const Case& earlier : run.cases) {
            if (earlier.shape.empty() || earlier.shape != item.shape) continue;
            const Outcome outcome = earlier.figures[library].outcome;
            if (outcome == Outcome::crashed || outcome == Outcome::timedOut ||
                outcome == Outcome::skipped) {
                return true;
            }
        }
        return false;
    }

    static void report(const Case& item, const Library& library, const Figures& figures) {
        std::cerr << item.label << " (" << megabytes(item.bytes) << "), " << library.name() << ": ";
        switch (figures.outcome) {
            case Outcome::measured:
                std::cerr << static_cast<double>(item.bytes) / figures.parse / 1e6
                          << " MB/s parse, " << figures.rounds << " rounds";
                break;
            case Outcome::rejected:
                std::cerr << "rejects the text";
                break;
            case Outcome::crashed:
                std::cerr << "crashed (signal " << figures.detail << ")";
                break;
            case Outcome::timedOut:
                std::cerr << "over " << figures.detail << " s";
                break;
            case Outcome::skipped:
                std::cerr << "skipped, failed at a smaller size";
                break;
            case Outcome::notRun:
                std::cerr << "not run";
                break;
        }
        std::cerr << std::endl;
    }

    Plan plan;
    std::vector<std::unique_ptr<Library>> libraries;
    std::string only;
    Run run;
    std::vector<Document> corpusDocuments;
    std::vector<const Document*> corpusSet;  // the corpus files that every library reads
};

std::string compilerName() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "an unknown compiler";
#endif
}

// --read-once: the library called name reads each set of instructionSets once, for callgrind
// (bench/instructions).
int readOnceWith(const std::string& name, std::vector<std::unique_ptr<Library>>& libraries,
                 const std::string& directory) {
    Library* chosen = nullptr;
    for (const auto& library : libraries) {
        if (name == library->name()) chosen = library.get();
    }
    if (!chosen) {
        std::cerr << "kespxml_bench: no library called " << name << '\n';
        return 2;
    }
    const std::vector<Document> documents = loadCorpus(directory);
    std::string refusals;
    const std::vector<const Document*> set = readByAll(documents, libraries, refusals);
    const Document nested = nestedDocument();
    if (!readOnce(*chosen, instructionSets(set, documents.size(), nested), std::cout)) {
        std::cerr << "kespxml_bench: built without valgrind's callgrind.h, so --read-once "
                     "cannot mark the reads\n";
        return 1;
    }
    return 0;
}

int usage() {
    std::cerr << "usage: kespxml_bench [--quick] [--corpus DIR] [--machine FILE] "
                 "[--markdown FILE] [--chart-data FILE] [--only TEXT] [--default-heap]\n"
                 "       kespxml_bench --read-once LIBRARY [--corpus DIR]\n";
    return 2;
}

int main(int argc, char** argv) {
    bool quick = false;
    std::string corpus = KESPXML_BENCH_CORPUS;
    bool corpusGiven = false;
    bool defaultHeap = false;
    std::string machine, markdown, chartData, only, readOnceLibrary;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--quick") {
            quick = true;
        } else if (option == "--corpus" && hasValue) {
            corpus = argv[++i];
            corpusGiven = true;
        } else if (option == "--machine" && hasValue) {
            machine = argv[++i];
        } else if (option == "--markdown" && hasValue) {
            markdown = argv[++i];
        } else if (option == "--chart-data" && hasValue) {
            chartData = argv[++i];
        } else if (option == "--only" && hasValue) {
            only = argv[++i];
        } else if (option == "--read-once" && hasValue) {
            readOnceLibrary = argv[++i];
        } else if (option == "--default-heap") {
            defaultHeap = true;
        } else {
            return usage();
        }
    }

    const bool warm = !defaultHeap && keepHeapWarm();
    scratchFile();
    std::atexit(removeScratchFile);
    std::vector<std::unique_ptr<Library>> libraries;
    libraries.push_back(makeKespXml());
    Library& ours = *libraries.front();
    for (std::unique_ptr<Library>& peer : makePeers())
        libraries.push_back(std::move(peer));
    libraries.push_back(makeFloor());
    if (!readOnceLibrary.empty()) return readOnceWith(readOnceLibrary, libraries, corpus);

    const double start = nowSeconds();
    Bench bench(makePlan(quick), std::move(libraries), only);
    bench.corpus(corpus, corpusGiven ? corpus : std::string(KESPXML_BENCH_CORPUS_NAME));
    bench.generated(false);
    bench.generated(true);
    bench.wideFiles();
    bench.depths(ours);
    bench.instructions();

    Run& run = bench.result();
    run.floorPass = floorPass();
    // The well-formedness check has a section of its own, run unless --only names other cases.
    if (only.empty() || std::string("check").find(only) != std::string::npos)
        run.checks = measureChecks(loadCorpus(corpus), quick);
    run.seconds = nowSeconds() - start;
    std::ostringstream about;
    if (!machine.empty()) {
        std::ifstream in(machine);
        about << in.rdbuf();
    }
    about << "- Benchmark built with " << compilerName() << "; peers as linked: " << peerVersions()
          << ".\n";
    about << (defaultHeap
                  ? "- The heap is glibc's default (`--default-heap`): no `mallopt`, so its "
                    "mmap and trim thresholds move with what was freed last, and rounds may pay "
                    "page faults for fresh memory unevenly.\n"
              : warm ? "- The heap is kept warm: glibc's `mallopt` with `M_MMAP_THRESHOLD` 32 MiB "
                       "and no trimming, so each round reuses the memory of the last instead of "
                       "faulting in fresh pages (documents above 32 MiB are still copied into "
                       "mmapped blocks by the libraries that copy).\n"
                     : "- glibc refused the heap settings: rounds may pay page faults unevenly.\n");
    run.machine = about.str();

    if (markdown.empty()) {
        writeMarkdown(std::cout, run);
    } else {
        std::ofstream out(markdown);
        writeMarkdown(out, run);
    }
    if (!chartData.empty()) {
        std::ofstream out(chartData);
        writeChartData(out, run);
    }
    return 0;
}

}  // namespace
}  // namespace kespxml::bench

int main(int argc, char** argv) {
    return kespxml::bench::main(argc, argv);
}
