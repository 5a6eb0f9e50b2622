#ifndef KESPXML_BENCH_LIBRARIES_H
#define KESPXML_BENCH_LIBRARIES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kespxml::bench {

struct Document;

// One library under measurement, holding at most one tree at a time. Each measured round is
// prepare, parse, then (for those that have them) write, prepareSearch, search, walk, and
// release, which follows parse whatever it returned.
class Library {
public:
    virtual ~Library() = default;

    virtual const char* name() const = 0;
    // A tree library keeps what it read until release; a scan or a baseline keeps nothing.
    virtual bool keepsTree() const { return true; }
    virtual bool writes() const { return keepsTree(); }
    virtual bool searches() const { return keepsTree(); }
    // A second, plain walk over the tree, measured beside the search.
    virtual bool walks() const { return false; }

    // Whether the library is measured on the adversarial shapes as well as on documents.
    virtual bool measuresAdversarial() const { return true; }

    // Untimed, before the rounds of a case: whatever the library needs to know of its
    // documents, which stay in place until the next case.
    virtual void prepareCase(const std::vector<const Document*>& documents) {
        static_cast<void>(documents);
    }
    // Untimed: room for text, size bytes.
    virtual void prepare(const char* text, size_t size) {
        static_cast<void>(text);
        static_cast<void>(size);
    }
    // Reads text (size bytes, followed by a zero byte); false when the library rejects it.
    virtual bool parse(const char* text, size_t size) = 0;
    // Whether the library reads a text in pieces into one tree, and doing so: pieces are
    // separated by zero bytes (Document::inPieces).
    virtual bool readsPieces() const { return false; }
    virtual bool parsePieces(const char* text, size_t size) { return parse(text, size); }
    // Writes the tree with indentation, into out where the library can write to a string of
    // the caller's; returns the bytes written.
    virtual size_t write(std::string& out) {
        static_cast<void>(out);
        return 0;
    }
    // Writes the tree into the file at path as the library's own call for files does; false
    // for a library that has none.
    virtual bool writeFile(const char* path) {
        static_cast<void>(path);
        return false;
    }
    // Untimed: whatever the search needs to know about the tree beforehand.
    virtual void prepareSearch() {}
    // The number of elements named tag in the tree.
    virtual size_t search(const char* tag) {
        static_cast<void>(tag);
        return 0;
    }
    virtual size_t walk(const char* tag) { return search(tag); }
    // Whether the library takes part in the read-and-walk row, and the walk of that row: every
    // element of the tree, its content, and the name and value of each of its attributes,
    // each read as a host that wants them would. Returns a sum of their first bytes, so that
    // nothing read can be left out.
    virtual bool visits() const { return false; }
    virtual size_t visit() { return 0; }
    // Whether the last search had to walk the tree instead of using the library's own search.
    virtual bool searchedByWalk() const { return false; }
    virtual void release() {}
};

// The first byte of a string as a number, what a visit adds up.
inline size_t firstByte(const char* text) {
    return static_cast<unsigned char>(text[0]);
}

// The peers and the baselines, in the order of the report's columns after our library.
std::vector<std::unique_ptr<Library>> makePeers();

// Our library; null when this build of it cannot read (the reader is not part of it yet).
std::unique_ptr<Library> makeKespXml();

// The physical floor of reading, a baseline measured beside the libraries (Floor.cpp), and
// the pass it runs on this machine: "AVX2" or "SSE2".
std::unique_ptr<Library> makeFloor();
const char* floorPass();

// Versions of the libraries as this program sees them.
std::string peerVersions();

}  // namespace kespxml::bench

#endif
