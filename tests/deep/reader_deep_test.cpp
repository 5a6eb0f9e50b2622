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

// A document of more than 16 MiB, which the reader stores in its largest chunks, and texts and
// values longer than a chunk's share for one string.
TEST(DeepReader, DocumentsOfManyMegabytesReadWhole) {
    const std::string value(300000, 'v');
    const std::string words(3000000, 'w');
    std::string text = "<r big=\"" + value + "\">" + words;
    const int kRecords = 300000;
    for (int i = 0; i < kRecords; ++i)
        text += "<e a=\"1\" b=\"two\">some text here<f/>and more</e>\n";
    text += "</r>";
    ASSERT_GT(text.size(), std::size_t{16} << 20);

    NodeRef root(KespXMLNode::CreateFromStream(text.c_str()));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getAttributeValue("big"), value);
    const char* first = nullptr;
    void* position = root->getFirstNodePosition(&first);
    EXPECT_EQ(first, words);
    int records = 0;
    while (KespXMLNode* e = root->getNextNode(position)) {
        ++records;
        if (records == kRecords) {
            EXPECT_STREQ(e->getAttributeValue("b"), "two");
            EXPECT_STREQ(e->getContent(), "some text hereand more");
        }
    }
    EXPECT_EQ(records, kRecords);
}

}  // namespace
