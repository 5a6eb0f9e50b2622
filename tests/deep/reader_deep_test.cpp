#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

using kespxml_test::NodeRef;

namespace {

constexpr int kDepth = 1000000;

TEST(DeepReader, MillionNestedElementsReadWithoutRecursion) {
    std::string text;
    text.reserve(kDepth * 7 + 8);
    for (int i = 0; i < kDepth; ++i)
        text += "<n>";
    text += "bottom";
    for (int i = 0; i < kDepth; ++i)
        text += "</n>";

    NodeRef root(KespXMLNode::CreateNode("XML"));
    EXPECT_EQ(root->parse(text.c_str()), static_cast<int>(text.size()));

    int depth = 0;
    KespXMLNode* node = root.get();
    for (;;) {
        void* position = node->getFirstNodePosition();
        KespXMLNode* child = node->getNextNode(position);
        if (!child) break;
        EXPECT_EQ(child->getFather(), node);
        node = child;
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_STREQ(node->getContent(), "bottom");
    // Every ancestor holds the text read directly inside it only: none.
    EXPECT_STREQ(node->getFather()->getContent(), "");
}

}  // namespace
