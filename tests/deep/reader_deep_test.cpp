#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "DeepSupport.h"
#include "TestSupport.h"

using kespxml_deep::ProgramRunner;
using kespxml_deep::skeleton;
using kespxml_deep::word;
using kespxml_test::NodeRef;
using kespxml_test::written;

namespace {

constexpr int kDepth = 1000000;

// Read without recursion, then written, read back, copied, searched to the bottom and
// destroyed, none of which takes a frame per level.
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

    void* position = root->getFirstNodePosition();
    KespXMLNode* top = root->getNextNode(position);
    // From INT_MIN every level stays negative: no indentation, so the output stays linear.
    const std::string out = written(top, INT_MIN);
    const std::string bones = skeleton(top);
    {
        NodeRef back(KespXMLNode::CreateFromStream(out.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(skeleton(back.get()) == bones);
    }
    {
        NodeRef copy(new KespXMLNode(*top));
        EXPECT_TRUE(written(copy.get(), INT_MIN) == out);
    }
    std::vector<const char*> program(kDepth - 1, word(KespXMLSearch::descend));
    program.push_back(word(KespXMLSearch::matchTag));
    program.push_back("n");
    EXPECT_EQ(ProgramRunner().run(top, program), 1u);
}

}  // namespace
