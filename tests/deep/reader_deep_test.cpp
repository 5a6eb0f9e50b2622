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
