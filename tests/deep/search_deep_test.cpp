/*
 * Runs searches of up to a million and one steps over trees of over a million nodes and compares
 * the exact nodes found, in order. Two tests pass a list of descend steps, each going one level
 * down, to ProgramRunner; the last drives KespXMLSearch directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DeepSupport.h"

using kespxml_deep::ProgramRunner;
using kespxml_test::addChild;
using kespxml_test::NodeRef;

namespace {

constexpr int kDepth = 1000000;

// Each entry is the descend code itself cast to a pointer, not the address of a string, so it must
// not be dereferenced.
std::vector<const char*> descents(int count) {
    return std::vector<const char*>(
        static_cast<std::size_t>(count),
        reinterpret_cast<const char*>(std::intptr_t{KespXMLSearch::descend}));
}

TEST(DeepSearch, MillionDescendsOverAMillionLevelChain) {
    NodeRef top(KespXMLNode::CreateNode("n"));
    KespXMLNode* bottom = top.get();
    for (int i = 0; i < kDepth; ++i)
        bottom = addChild(bottom, "n");

    std::vector<const char*> program = descents(kDepth);
    EXPECT_EQ(ProgramRunner().run(top.get(), program), std::vector<KespXMLNode*>{bottom});
    // The bottom node has no child, so one step more than the chain has levels matches nothing.
    program.push_back(reinterpret_cast<const char*>(std::intptr_t{KespXMLSearch::descend}));
    EXPECT_TRUE(ProgramRunner().run(top.get(), program).empty());
}

// Each spine node's first child carries the spine on and its second is a leaf, so every
// level keeps a sibling waiting while the walk goes down.
TEST(DeepSearch, MillionLevelsWithASiblingWaitingAtEach) {
    NodeRef top(KespXMLNode::CreateNode("s"));
    KespXMLNode* spine = top.get();
    KespXMLNode* leaf = nullptr;
    for (int i = 0; i < kDepth; ++i) {
        KespXMLNode* next = addChild(spine, "s");
        leaf = addChild(spine, "l");
        spine = next;
    }

    // Leaves higher up have no children, so their branches end early: with depth 2, only the lower
    // of two leaves is found.
    EXPECT_EQ(ProgramRunner().run(top.get(), descents(kDepth)),
              (std::vector<KespXMLNode*>{spine, leaf}));
}

TEST(DeepSearch, MillionMatchesComeInDocumentOrder) {
    constexpr int kWidth = 1000;
    NodeRef top(KespXMLNode::CreateNode("r"));
    // Filled parent by parent, which is document order.
    std::vector<KespXMLNode*> grandchildren;
    for (int i = 0; i < kWidth; ++i) {
        KespXMLNode* child = addChild(top.get(), "c");
        for (int j = 0; j < kWidth; ++j)
            grandchildren.push_back(addChild(child, "g"));
    }

    KespXMLSearch search;
    search.setSearch(KespXMLSearch::descend, KespXMLSearch::descend, nullptr);
    std::vector<KespXMLNode*> found;
    // A non-null position means a match is still waiting.
    for (void* position = search.searchStart(top.get()); position;)
        found.push_back(search.searchNext(position));
    EXPECT_EQ(found, grandchildren);
}

}  // namespace
