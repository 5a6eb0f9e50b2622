#ifndef KESPXML_TESTS_DEEP_DEEPSUPPORT_H
#define KESPXML_TESTS_DEEP_DEEPSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

// Helpers for very large documents: a picture of a tree without its texts, and one routine
// that takes a document through every part of the library.
namespace kespxml_deep {

using kespxml_test::NodeRef;
using kespxml_test::written;

// Tags, attributes and nesting of a subtree, without its texts: tag[name="value" ...](...).
inline std::string skeleton(KespXMLNode* top) {
    std::string out;
    struct Frame {
        KespXMLNode* father;
        void* position;
    };
    auto head = [&out](KespXMLNode* node) {
        out += node->getTag();
        void* a = node->getFirstAttributePosition();
        if (a) out += '[';
        while (KespXMLAttribute* attribute = node->getNextAttribute(a)) {
            out += attribute->getName();
            out += "=\"";
            out += attribute->getValue();
            out += a ? "\" " : "\"]";
        }
        out += '(';
    };
    head(top);
    std::vector<Frame> open{{top, top->getFirstNodePosition()}};
    while (!open.empty()) {
        Frame& frame = open.back();
        if (KespXMLNode* child = frame.father->getNextNode(frame.position)) {
            head(child);
            open.push_back({child, child->getFirstNodePosition()});
        } else {
            out += ')';
            open.pop_back();
        }
    }
    return out;
}

inline std::size_t countMatches(KespXMLSearch& search, KespXMLNode* start) {
    std::size_t count = 0;
    for (void* position = search.searchStart(start); position; search.searchNext(position))
        ++count;
    return count;
}

struct Shape {
    std::function<void(KespXMLNode*)> check;   // what the tree read from the text must hold
    std::function<void(KespXMLNode*)> search;  // a search over it and what it must find
    int level = 0;                             // where to start writing
};

// Reads text, checks the tree, writes it, reads that back (same tags, attributes and
// nesting), copies it (the copy writes the same bytes), searches it and destroys all three.
inline void exercise(const std::string& text, const Shape& shape) {
    NodeRef tree(KespXMLNode::CreateFromStream(text.c_str()));
    ASSERT_NE(tree, nullptr);
    shape.check(tree.get());
    const std::string out = written(tree.get(), shape.level);
    const std::string bones = skeleton(tree.get());
    {
        NodeRef back(KespXMLNode::CreateFromStream(out.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(skeleton(back.get()) == bones) << "the written tree reads back";
    }
    {
        NodeRef copy(new KespXMLNode(*tree));
        EXPECT_TRUE(written(copy.get(), shape.level) == out) << "the copy writes the same";
    }
    shape.search(tree.get());
}

// Runs a program of any length, built word by word, through the protected evaluator; returns
// the matches.
struct ProgramRunner : KespXMLSearch {
    std::vector<KespXMLNode*> run(KespXMLNode* start, std::vector<const char*> program) {
        program.push_back(nullptr);
        executeSearch(start, program.data());
        return std::vector<KespXMLNode*>(results, results + resultCount);
    }
};

inline const char* word(int code) {
    return reinterpret_cast<const char*>(static_cast<std::intptr_t>(code));
}

}  // namespace kespxml_deep

#endif
