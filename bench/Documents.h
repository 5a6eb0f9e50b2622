#ifndef KESPXML_BENCH_DOCUMENTS_H
#define KESPXML_BENCH_DOCUMENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kespxml::bench {

// One text to read, with the tag that the search looks for in it.
struct Document {
    std::string label;
    std::string text;
    std::string searchTag;
    // Pieces separated by zero bytes, read one after the other into one node by the libraries
    // that can (Library::readsPieces); the others do not read it.
    bool inPieces = false;
};

// A generated shape. The generator is deterministic: the same seed and size give the same
// bytes on every machine. Adversarial shapes are the extremes a reader must survive; peers may
// reject them, overflow their stack on them or take too long, so they run in a child process.
// Each is measured at 1 MiB and at its own large size (largeSize bytes, holding what largeLabel
// says), where the ordinary shapes are measured at 1 MiB and 64 MiB.
struct Shape {
    const char* name;
    const char* description;
    const char* searchTag;
    bool adversarial;
    void (*generate)(std::string& out, size_t size, uint64_t seed);
    size_t largeSize;        // adversarial shapes only
    const char* largeLabel;  // adversarial shapes only
    // False where writing with indentation cannot finish: the indentation of a chain of n
    // elements is n * n bytes, whoever writes it.
    bool writable;
    bool inPieces = false;  // see Document
};

const std::vector<Shape>& shapes();

// A document of the shape of about size bytes (never less).
Document generate(const Shape& shape, size_t size, uint64_t seed);

// Every file below directory, in path order, labelled by its path relative to directory;
// README.md and SOURCES.tsv at its top are not documents. Empty when the directory is absent.
std::vector<Document> loadCorpus(const std::string& directory);

// The element name that occurs most often in text, as counted by a scan with expat; the first
// in name order among equals; empty when expat finds no element.
std::string mostFrequentTag(const std::string& text);

}  // namespace kespxml::bench

#endif
