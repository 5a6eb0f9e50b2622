#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <streambuf>

#include "TestSupport.h"

using kespxml_test::addChild;
using kespxml_test::NodeRef;

namespace {

constexpr long long kDepth = 1000000;

// Counts the bytes and line ends it is given and keeps none of them.
class CountingBuffer : public std::streambuf {
public:
    long long bytes = 0;
    long long lineEnds = 0;

protected:
    int_type overflow(int_type byte) override {
        if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
        count(traits_type::to_char_type(byte));
        return byte;
    }
    std::streamsize xsputn(const char* data, std::streamsize length) override {
        for (std::streamsize i = 0; i < length; ++i)
            count(data[i]);
        return length;
    }

private:
    void count(char byte) {
        ++bytes;
        if (byte == '\n') ++lineEnds;
    }
};

// From INT_MIN every level stays negative, so no line is indented and the output stays small.
TEST(DeepWriter, MillionLevelChainIsWrittenWithoutExhaustingTheStack) {
    NodeRef top(KespXMLNode::CreateNode("n"));
    KespXMLNode* bottom = top.get();
    for (long long i = 1; i < kDepth; ++i)
        bottom = addChild(bottom, "n");
    bottom->setFirstContent("bottom");

    CountingBuffer buffer;
    std::ostream out(&buffer);
    EXPECT_EQ(top->write(out, INT_MIN), 0);
    // "<n>\n" and "</n>\n" for every node above the bottom one, "<n>bottom</n>\n" for it.
    EXPECT_EQ(buffer.bytes, (kDepth - 1) * 9 + 14);
    EXPECT_EQ(buffer.lineEnds, 2 * kDepth - 1);
}

// From level 0 the indentation stops growing at 40 spaces: a million levels write a start
// line and an end line of at most 40 spaces each per element, linear in the tree.
TEST(DeepWriter, MillionLevelChainFromLevelZeroIsLinearInTheTree) {
    NodeRef top(KespXMLNode::CreateNode("n"));
    KespXMLNode* bottom = top.get();
    for (long long i = 1; i < kDepth; ++i)
        bottom = addChild(bottom, "n");

    CountingBuffer buffer;
    std::ostream out(&buffer);
    EXPECT_EQ(top->write(out, 0), 0);
    long long expected = 0;
    for (long long depth = 0; depth < kDepth - 1; ++depth)
        expected += 2 * std::min(2 * depth, 40LL) + 9;  // "<n>\n" and "</n>\n", indented
    expected += 40 + 8;                                 // "<n></n>\n" at the bottom
    EXPECT_EQ(buffer.bytes, expected);
    EXPECT_LE(buffer.bytes, 90 * kDepth);
    EXPECT_EQ(buffer.lineEnds, 2 * kDepth - 1);
}

}  // namespace
