#ifndef KESPXML_TESTS_TESTSUPPORT_H
#define KESPXML_TESTS_TESTSUPPORT_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FieldProbe.h"
#include "KespXMLParser.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESPXML_TEST_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESPXML_TEST_SANITIZED_HEAP 1
#endif
#if defined(KESPXML_TEST_SANITIZED_HEAP)
// The sanitizers' count of bytes in use (sanitizer/allocator_interface.h, which not every
// compiler installs).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ * 100 + __GLIBC_MINOR__ >= 233)
#include <malloc.h>
#define KESPXML_TEST_GLIBC_HEAP 1
#endif

namespace kespxml_test {

using kespxml_probe::AttributeProbe;
using kespxml_probe::NodeProbe;

// A node that counts how many of its kind are alive, to observe destruction.
class CountedNode : public KespXMLNode {
public:
    static CountedNode* Create(const char* tag) { return new CountedNode(tag); }
    static int& alive() {
        static int number = 0;
        return number;
    }

protected:
    explicit CountedNode(const char* name) : KespXMLNode(name) { ++alive(); }
    ~CountedNode() override { --alive(); }
};

// Owns one reference on a node and gives it back on destruction.
struct Releaser {
    void operator()(KespXMLNode* node) const {
        if (node) node->Release();
    }
};
using NodeRef = std::unique_ptr<KespXMLNode, Releaser>;

// Appends a new child tagged tag to father and returns it; the tree holds its only reference.
inline KespXMLNode* addChild(KespXMLNode* father, const char* tag) {
    KespXMLNode* child = KespXMLNode::CreateNode(tag);
    father->insertNodeAtEnd(*child);
    child->Release();
    return child;
}

inline NodeRef parse(const char* text) {
    return NodeRef(KespXMLNode::CreateFromStream(text));
}

inline std::string quoted(const char* text) {
    std::string out = "'";
    for (const char* p = text; *p; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        switch (byte) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                    out += hex;
                } else {
                    out += static_cast<char>(byte);
                }
        }
    }
    return out + "'";
}

// A one-line picture of a subtree through the public navigation:
// tag[name="value" ...]('text before the first child' child 'text after it' ...).
// Absent texts are left out, empty ones show as ''; a node without text or children is its
// tag alone. The walk is iterative, so a tree of any depth can be drawn.
inline std::string outline(KespXMLNode* root) {
    if (!root) return "(null)";
    std::string out;
    // Opens the node's picture; true when a parenthesis was opened for its contents.
    auto head = [&out](KespXMLNode* node) {
        out += node->getTag();
        void* a = node->getFirstAttributePosition();
        if (a) {
            out += '[';
            while (KespXMLAttribute* attribute = node->getNextAttribute(a)) {
                if (out.back() != '[') out += ' ';
                out += attribute->getName();
                out += "=\"";
                out += attribute->getValue();
                out += '"';
            }
            out += ']';
        }
        const char* text = nullptr;
        void* position = node->getFirstNodePosition(&text);
        if (!text && !position) return false;
        out += '(';
        if (text) out += quoted(text);
        return true;
    };
    struct Frame {
        void* position;     // the node's next child
        const char* after;  // the text after the node, drawn once it closes
    };
    std::vector<Frame> open;
    if (head(root)) open.push_back({root->getFirstNodePosition(), nullptr});
    while (!open.empty()) {
        if (!open.back().position) {
            const char* after = open.back().after;
            open.pop_back();
            out += ')';
            if (after) out += ' ' + quoted(after);
            continue;
        }
        const char* after = nullptr;
        KespXMLNode* child = root->getNextNode(open.back().position, &after);
        if (out.back() != '(') out += ' ';
        if (head(child))
            open.push_back({child->getFirstNodePosition(), after});
        else if (after)
            out += ' ' + quoted(after);
    }
    return out;
}

// Bytes of heap in use as the allocator counts them (the sanitizer's count, or glibc's, which
// also counts the blocks that a thread's cache keeps for reuse); -1 where neither is there.
inline long long heapInUse() {
#if defined(KESPXML_TEST_SANITIZED_HEAP)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(KESPXML_TEST_GLIBC_HEAP)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

// The heap that a run of work leaves in use, on average over sixteen runs after eight that
// fill the allocator's caches: below 16 bytes when work gives back all it takes, since glibc's
// smallest block is 32 bytes and the caches' changes do not add up run after run (the
// sanitizers count exactly, and report any leak at exit besides). Two runs were enough to fill
// them until a small document's text went into its first chunk: the pieces that aligning the
// chunks leaves then take glibc's per-thread cache a few more runs to fill, about 9 KB in all
// however many runs follow. 0 where the heap cannot be measured.
template <typename Work>
double heapKeptPerRun(Work work) {
    constexpr int kRuns = 16;
    for (int run = 0; run < 8; ++run)
        work();
    const long long before = heapInUse();
    for (int run = 0; run < kRuns; ++run)
        work();
    return before < 0 ? 0 : static_cast<double>(heapInUse() - before) / kRuns;
}

// What write gives for node at level, as a string.
inline std::string written(KespXMLNode* node, int level = 0) {
    std::ostringstream out;
    node->write(out, level);
    return out.str();
}

// The bytes that a file written in text mode holds for text: on Windows each LF goes out as
// CR LF; elsewhere nothing changes.
inline std::string inTextFile(const std::string& text) {
#if defined(_WIN32)
    std::string bytes;
    for (char byte : text) {
        if (byte == '\n') bytes += '\r';
        bytes += byte;
    }
    return bytes;
#else
    return text;
#endif
}

// The bytes of the file at path, as they are on disk; empty when it cannot be read.
inline std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own under the system's temporary folder, named prefix and a random number,
// made empty on construction and removed with all it holds on destruction.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix)
        : where(std::filesystem::absolute(std::filesystem::temp_directory_path() /
                                          (prefix + std::to_string(std::random_device()())))) {
        std::filesystem::remove_all(where);
        std::filesystem::create_directories(where);
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(where, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return where; }
    // Writes bytes to the file called name in the folder, replacing it; the file's path.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = where / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

private:
    std::filesystem::path where;
};

// The documents of the corpus folder the build names (KESPXML_CORPUS), at any depth, in the
// order the folder lists them: every file but its README.md and its .tsv tables. Nothing when
// the folder is not there.
inline std::optional<std::vector<std::filesystem::path>> corpusDocuments() {
    namespace fs = std::filesystem;
    const fs::path corpus = KESPXML_CORPUS;
    std::error_code error;
    if (!fs::is_directory(corpus, error)) return std::nullopt;
    std::vector<fs::path> documents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && path.filename() != "README.md" && path.extension() != ".tsv")
            documents.push_back(path);
    }
    return documents;
}

}  // namespace kespxml_test

#endif
