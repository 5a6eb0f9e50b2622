#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "DeepSupport.h"
#include "HostileText.h"
#include "TestSupport.h"

using kespxml_deep::ProgramRunner;
using kespxml_deep::skeleton;
using kespxml_deep::word;
using kespxml_test::NodeProbe;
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
    EXPECT_EQ(ProgramRunner().run(top, program).size(), 1u);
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

std::size_t childCount(KespXMLNode* node) {
    std::size_t count = 0;
    void* position = node->getFirstNodePosition();
    while (node->getNextNode(position))
        ++count;
    return count;
}

// Names built to share one value of a fixed word hash: a million of them alone, and 8,192 in
// front of an ordinary document, whose elements still read as they should.
TEST(DeepReader, NamesBuiltToShareOneHashReadWhole) {
    const std::size_t kNames = 1000000;
    std::string text = "<r>";
    kespxml_hostile::appendCollidingElements(text, kNames);
    text += "</r>";
    NodeRef many = kespxml_test::parse(text.c_str());
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(childCount(many.get()), kNames);
    EXPECT_EQ(std::string(NodeProbe::lastChildOf(many.get())->getTag()),
              text.substr(text.size() - 4 - 18, 16));

    const std::size_t kFront = 8192;
    const std::size_t kRecords = 200000;
    text = "<r>";
    kespxml_hostile::appendCollidingElements(text, kFront);
    for (std::size_t i = 0; i < kRecords; ++i)
        text += "<e a=\"1\" b=\"two\">text</e>\n";
    text += "</r>";
    NodeRef mixed = kespxml_test::parse(text.c_str());
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(childCount(mixed.get()), kFront + kRecords);
    KespXMLNode* last = NodeProbe::lastChildOf(mixed.get());
    EXPECT_STREQ(last->getTag(), "e");
    EXPECT_STREQ(last->getAttributeValue("b"), "two");
    EXPECT_STREQ(last->getContent(), "text");
}

// An open tag of "</" repeated K times and "x", then "</" repeated and text: each "</" almost
// closes it. Without its end tag the element holds the rest; with it, it closes where its tag
// stands whole.
TEST(DeepReader, EndTagsThatAlmostCloseReadWhole) {
    const std::size_t kPairs = 400000;
    std::string text;
    kespxml_hostile::appendEndTagPrefixes(text, kPairs);
    NodeRef open = kespxml_test::parse(text.c_str());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(std::strlen(open->getTag()), 2 * kPairs + 1);
    EXPECT_TRUE(std::string(open->getContent()) ==
                std::string(kPairs + 1, '/') + std::string(2 * kPairs, 'y'));

    // The last "</" of the run and what takes the place of the text after it make the end tag,
    // "</" + tag + ">".
    const std::string tag = open->getTag();
    text.resize(text.size() - 2 * kPairs);
    text += tag.substr(2) + "><after/>";
    NodeRef root(KespXMLNode::CreateNode("XML"));
    EXPECT_EQ(root->parse(text.c_str()), static_cast<int>(text.size()));
    ASSERT_EQ(childCount(root.get()), 2u);
    KespXMLNode* closed = NodeProbe::firstChildOf(root.get());
    EXPECT_TRUE(closed->getTag() == tag);
    EXPECT_TRUE(std::string(closed->getContent()) == std::string(kPairs - 1, '/'));
    EXPECT_STREQ(NodeProbe::lastChildOf(root.get())->getTag(), "after");
}

// parse called again and again on one node, each call adding an element or one byte of text:
// everything lands after what is there, and the node's texts grow by what each call reads.
TEST(DeepReader, ParseIntoOneNodeAgainAndAgain) {
    const std::size_t kCalls = 1000000;
    NodeRef node(KespXMLNode::CreateNode("n"));
    for (std::size_t i = 0; i < kCalls; ++i) {
        ASSERT_EQ(node->parse("<a/>"), 4);
        ASSERT_EQ(node->parse("x"), 1);
    }
    EXPECT_EQ(childCount(node.get()), kCalls);
    EXPECT_TRUE(std::string(node->getContent()) == std::string(kCalls, 'x'));
    EXPECT_STREQ(NodeProbe::fatherNodeContentOf(NodeProbe::lastChildOf(node.get())), "x");

    NodeRef texts(KespXMLNode::CreateNode("t"));
    for (std::size_t i = 0; i < kCalls; ++i)
        texts->parse("y");
    const char* first = nullptr;
    texts->getFirstNodePosition(&first);
    EXPECT_TRUE(std::string(first) == std::string(kCalls, 'y'));
    EXPECT_TRUE(std::string(texts->getContent()) == std::string(kCalls, 'y'));
}

}  // namespace
