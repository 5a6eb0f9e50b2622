/*
 * Builds a chain a million levels deep and a node a million children wide through the model alone,
 * then copies, assigns and destroys them, which must not take a stack frame per level.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

using kespxml_test::addChild;
using kespxml_test::NodeRef;

namespace {

constexpr int kDepth = 1000000;

// The top counts as a level, so the loop adds depth - 1 nodes.
NodeRef chain(int depth) {
    NodeRef top(KespXMLNode::CreateNode("n"));
    KespXMLNode* bottom = top.get();
    for (int i = 1; i < depth; ++i)
        bottom = addChild(bottom, "n");
    bottom->setFirstContent("bottom");
    return top;
}

int depthOf(KespXMLNode* node) {
    int depth = 0;
    for (; node; ++depth) {
        void* position = node->getFirstNodePosition();
        node = node->getNextNode(position);
    }
    return depth;
}

TEST(DeepModel, MillionLevelChainIsDestroyedCopiedAndAssigned) {
    NodeRef top = chain(kDepth);
    NodeRef copy(new KespXMLNode(*top));
    EXPECT_EQ(depthOf(copy.get()), kDepth);
    NodeRef target(KespXMLNode::CreateNode("target"));
    *target = *copy;
    EXPECT_EQ(depthOf(target.get()), kDepth);
    // The source goes first, so a copy still sharing its nodes would touch freed memory.
    top.reset();
    copy.reset();
    target.reset();
}

TEST(DeepModel, MillionSiblingsAreDestroyed) {
    NodeRef top(KespXMLNode::CreateNode("wide"));
    for (int i = 0; i < kDepth; ++i)
        addChild(top.get(), "s");
    NodeRef copy(new KespXMLNode(*top));
    top.reset();
}

}  // namespace
