// Our library, used through its public headers only, as a host application would.
#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "KespXMLParser.h"
#include "Libraries.h"

namespace kespxml::bench {
namespace {

// The deepest program spelled out here: setSearch takes its words as arguments, so each depth
// is an instantiation of its own.
constexpr size_t kMaxDescends = 97;

using ProgramSetter = void (*)(KespXMLSearch&, const char*);

template <size_t... Level>
void setProgram(KespXMLSearch& search, const char* tag, std::index_sequence<Level...>) {
    search.setSearch((static_cast<void>(Level), int{KespXMLSearch::descend})...,
                     int{KespXMLSearch::matchTag}, tag, nullptr);
}

template <size_t Depth>
void setProgramAt(KespXMLSearch& search, const char* tag) {
    setProgram(search, tag, std::make_index_sequence<Depth>());
}

template <size_t... Depth>
constexpr auto makeSetters(std::index_sequence<Depth...>) {
    return std::array<ProgramSetter, sizeof...(Depth)>{&setProgramAt<Depth>...};
}

// kProgramAt[d] sets the program that finds the elements d levels below the start node.
constexpr auto kProgramAt = makeSetters(std::make_index_sequence<kMaxDescends + 1>());

class KespXml : public Library {
public:
    const char* name() const override { return "KespXMLParser"; }
    bool walks() const override { return true; }

    bool parse(const char* text, size_t) override {
        root = KespXMLNode::CreateFromStream(text);
        return true;
    }

    bool readsPieces() const override { return true; }
    bool parsePieces(const char* text, size_t size) override {
        root = KespXMLNode::CreateNode("XML");
        for (const char* piece = text; piece < text + size; piece += std::strlen(piece) + 1)
            root->parse(piece);
        return true;
    }

    // Into a string stream, as a host that wants the text in memory would. The text then moves
    // into the caller's string, without a copy, so that it is freed outside the timed part, as
    // the peers' strings are: freed with the stream, a large text's unmapping was timed as part
    // of our write alone.
    size_t write(std::string& out) override {
        if (!root) return 0;
        std::ostringstream stream;
        root->write(stream, 0);
        out = std::move(stream).str();
        return out.size();
    }

    bool writeFile(const char* path) override { return root && root->writeInFile(path) == 0; }

    void prepareSearch() override {
        depth = 0;
        if (root)
            visit(root, [this](KespXMLNode*, size_t level) { depth = std::max(depth, level); });
    }

    // One program per level of the tree, each a run of descends ending in matchTag: the
    // search holds no "at any depth", so finding every element of a tag takes one run per
    // level. Trees deeper than a program can reach are walked instead.
    size_t search(const char* tag) override {
        byWalk = depth > kMaxDescends;
        if (byWalk || !root) return walk(tag);
        size_t count = 0;
        KespXMLSearch search;
        for (size_t level = 0; level <= depth; ++level) {
            kProgramAt[level](search, tag);
            for (void* position = search.searchStart(root); position;) {
                search.searchNext(position);
                ++count;
            }
        }
        return count;
    }

    size_t walk(const char* tag) override {
        size_t count = 0;
        if (root) {
            visit(root, [&count, tag](KespXMLNode* node, size_t) {
                if (std::strcmp(node->getTag(), tag) == 0) ++count;
            });
        }
        return count;
    }

    bool searchedByWalk() const override { return byWalk; }

    // Through the public interface: getContent, then the attribute positions with getName
    // and getValue.
    bool visits() const override { return true; }
    size_t visit() override {
        size_t sum = 0;
        if (root) {
            visit(root, [&sum](KespXMLNode* node, size_t) {
                if (const char* content = node->getContent()) sum += firstByte(content);
                for (void* position = node->getFirstAttributePosition(); position;) {
                    KespXMLAttribute* attribute = node->getNextAttribute(position);
                    sum += firstByte(attribute->getName()) + firstByte(attribute->getValue());
                }
            });
        }
        return sum;
    }

    void release() override {
        if (root) root->Release();
        root = nullptr;
    }

private:
    // Every node of the subtree in document order with its level below start, through the
    // public positions; a stack of positions instead of one call per level.
    template <typename Visitor>
    static void visit(KespXMLNode* start, Visitor&& visitor) {
        struct Frame {
            KespXMLNode* father;
            void* position;
        };
        std::vector<Frame> open{{start, start->getFirstNodePosition()}};
        visitor(start, 0);
        while (!open.empty()) {
            Frame& top = open.back();
            if (!top.position) {
                open.pop_back();
                continue;
            }
            KespXMLNode* child = top.father->getNextNode(top.position);
            const size_t level = open.size();
            visitor(child, level);
            if (void* first = child->getFirstNodePosition()) open.push_back({child, first});
        }
    }

    KespXMLNode* root = nullptr;
    size_t depth = 0;
    bool byWalk = false;
};

}  // namespace

std::unique_ptr<Library> makeKespXml() {
    return std::unique_ptr<Library>(new KespXml);
}

}  // namespace kespxml::bench
