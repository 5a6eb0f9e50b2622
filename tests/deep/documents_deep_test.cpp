#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DeepSupport.h"
#include "TestSupport.h"

using kespxml_deep::countMatches;
using kespxml_deep::exercise;
using kespxml_deep::Shape;
using kespxml_deep::skeleton;
using kespxml_test::NodeProbe;
using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::written;

// Hostile documents, generated in memory: each is read, checked, written, read back, copied,
// searched and destroyed, and must come through whole and without a leak.
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

TEST(HostileDocuments, MillionSiblings) {
    // Static, so that the lambdas below can use it without a capture even where EXPECT_EQ binds it
    // to a reference.
    static constexpr std::size_t kWidth = 1000000;
    std::string text = "<r>";
    for (std::size_t i = 0; i < kWidth; ++i)
        text += i % 2 ? "<s/>" : "<s>t</s>";
    text += "</r>";

    Shape shape;
    shape.check = [](KespXMLNode* top) {
        std::size_t count = 0;
        void* position = top->getFirstNodePosition();
        while (KespXMLNode* child = top->getNextNode(position)) {
            ASSERT_STREQ(child->getTag(), "s");
            ++count;
        }
        EXPECT_EQ(count, kWidth);
    };
    shape.search = [](KespXMLNode* top) {
        KespXMLSearch search("s");
        EXPECT_EQ(countMatches(search, top), kWidth);
    };
    exercise(text, shape);
}

TEST(HostileDocuments, SixteenMebibyteTagNameAndAttributeValue) {
    std::string name(16 * kMiB, 'n');
    std::string value(16 * kMiB, 'v');
    // The stride is odd, so i alternates between even and odd and the value gets both characters
    // in turn: an apostrophe at 0, a '>' at 97. The apostrophe does not end the value, which
    // stands in double quotes. The name gets 'a' at 0 and 't' at 97, since 97 % 26 is 19.
    for (std::size_t i = 0; i < name.size(); i += 97) {
        name[i] = static_cast<char>('a' + i % 26);
        value[i] = i % 2 ? '>' : '\'';  // a '>' inside a quoted value does not end the tag
    }
    const std::string text = "<" + name + " k=\"" + value + "\">x</" + name + ">";

    Shape shape;
    shape.check = [&](KespXMLNode* top) {
        // Compared with == inside EXPECT_TRUE, so a failure does not print two strings of 16 MiB.
        EXPECT_TRUE(top->getTag() == name);
        EXPECT_TRUE(top->getAttributeValue("k") == value);
        EXPECT_STREQ(top->getContent(), "x");
    };
    shape.search = [&](KespXMLNode* top) {
        KespXMLSearch search;
        search.setSearch(KespXMLSearch::matchTag, name.c_str(), KespXMLSearch::matchAttributeValue,
                         "k", value.c_str(), nullptr);
        EXPECT_EQ(search.quickSearch(top), top);
    };
    exercise(text, shape);
}

TEST(HostileDocuments, MillionAttributesOnOneElement) {
    static constexpr int kCount = 1000000;
    std::string text = "<a";
    // Four attributes in a row cover each pairing of separator and quote: 0 has a tab and
    // apostrophes, 1 a space and double quotes, 2 a tab and double quotes, 3 a space and
    // apostrophes.
    for (int i = 0; i < kCount; ++i)
        text += (i % 2 ? " a" : "\ta") + std::to_string(i) + (i % 3 ? "=\"" : "='") +
                std::to_string(i) + (i % 3 ? "\"" : "'");
    text += "/>";

    Shape shape;
    shape.check = [](KespXMLNode* top) {
        // The count is also the number expected in the next name and value, so the loop checks
        // that attributes keep their order in the text.
        int count = 0;
        void* position = top->getFirstAttributePosition();
        while (KespXMLAttribute* attribute = top->getNextAttribute(position)) {
            const std::string number = std::to_string(count);
            ASSERT_EQ(attribute->getName(), "a" + number);
            ASSERT_EQ(attribute->getValue(), number);
            ++count;
        }
        EXPECT_EQ(count, kCount);
        // An empty-element tag leaves the content null, not an empty string.
        EXPECT_EQ(top->getContent(), nullptr);
    };
    shape.search = [](KespXMLNode* top) {
        KespXMLSearch search;
        // The first and the last attribute must both be found on the start node; a1000000, one
        // past the last, must not.
        search.setSearch(KespXMLSearch::matchAttribute, "a0", KespXMLSearch::matchAttributeValue,
                         "a999999", "999999", nullptr);
        EXPECT_EQ(search.quickSearch(top), top);
        search.setSearch(KespXMLSearch::matchAttribute, "a1000000", nullptr);
        EXPECT_EQ(search.quickSearch(top), nullptr);
    };
    exercise(text, shape);
}

TEST(HostileDocuments, SixtyFourMebibyteText) {
    // Every byte but the terminator and '<', over and over.
    std::string body(64 * kMiB, ' ');
    // 1 + i % 255 runs from 1 to 255, so no zero byte cuts the text short. At i = 59 it gives 60,
    // which is '<' and would open markup, so '>' takes its place.
    for (std::size_t i = 0; i < body.size(); ++i) {
        char byte = static_cast<char>(1 + i % 255);
        body[i] = byte == '<' ? '>' : byte;
    }
    const std::string text = "<t>" + body + "</t>";

    Shape shape;
    shape.check = [&](KespXMLNode* top) {
        EXPECT_TRUE(top->getContent() == body);
        EXPECT_TRUE(NodeProbe::firstContentOf(top) == body);
    };
    shape.search = [](KespXMLNode* top) {
        KespXMLSearch search;
        search.setSearch(KespXMLSearch::matchTag, "t", nullptr);
        EXPECT_EQ(search.quickSearch(top), top);
    };
    exercise(text, shape);
}

// Ten million bytes that each open markup: a single start tag whose name takes every '<' after
// the first, and runs of end tags, declarations and comments that never close.
TEST(HostileDocuments, TenMillionMarkupOpeners) {
    constexpr std::size_t kBytes = 10000000;
    const std::string lessThans(kBytes, '<');

    Shape shape;
    shape.check = [&](KespXMLNode* top) {
        // The first '<' opens the tag and the other 9,999,999 are its name.
        EXPECT_EQ(std::strlen(top->getTag()), kBytes - 1);
        EXPECT_STREQ(top->getContent(), "");
        EXPECT_EQ(top->getFirstNodePosition(), nullptr);
    };
    shape.search = [&](KespXMLNode* top) {
        KespXMLSearch search;
        search.setSearch(KespXMLSearch::matchTag, lessThans.c_str() + 1, nullptr);
        EXPECT_EQ(search.quickSearch(top), top);
    };
    exercise(lessThans, shape);

    struct Run {
        const char* label;
        const char* unit;
        std::size_t content;  // bytes of text the root gathers
    };
    // The texts are built from whole units only, so the nine-byte one stops at 1,111,111 * 9 =
    // 9,999,999 bytes, and all of them stay as text. Declarations and comments leave nothing
    // behind.
    const Run kRuns[] = {
        {"end tags that close nothing", "</", kBytes / 2},  // each '<' dropped, each '/' kept
        {"declarations", "<!", 0},
        {"comments", "<!--", 0},
        {"character data", "<![CDATA[", kBytes / 9 * 9},
    };
    for (const Run& run : kRuns) {
        SCOPED_TRACE(run.label);
        std::string text;
        while (text.size() + std::strlen(run.unit) <= kBytes)
            text += run.unit;
        NodeRef root(KespXMLNode::CreateNode("XML"));
        // Parse counts the bytes it drops as well as those it keeps. With no element in the text,
        // CreateFromStream has no node to return and gives null.
        EXPECT_EQ(root->parse(text.c_str()), static_cast<int>(text.size()));
        EXPECT_EQ(std::strlen(root->getContent()), run.content);
        EXPECT_EQ(root->getFirstNodePosition(), nullptr);
        EXPECT_EQ(KespXMLNode::CreateFromStream(text.c_str()), nullptr);
    }
}

// Each construct left open at the very end of a large text: the text stays whole, the
// construct ends as it would after a short text, and nothing is read past the end.
TEST(HostileDocuments, EveryUnterminatedConstructAfterALargeText) {
    // The first byte is a newline too, so the text must also keep white space at its start.
    std::string large(4 * kMiB, 'x');
    for (std::size_t i = 0; i < large.size(); i += 61)
        large[i] = '\n';
    struct Case {
        const char* tail;
        const char* text;         // what the tail adds to the large text
        const char* children;     // outline of what follows the text, "" for nothing
        const char* lastContent;  // content of the last child, "null" for none
    };
    // An end tag closes doc once its name is whole, even without '>', while "</do" loses its '<'
    // and stays as text. An attribute is kept only when its closing quote has been read. A '/' at
    // the very end joins the tag name, and an open character data section stays as text with its
    // opener. The space that begins most children outlines separates the text from the element
    // after it.
    const Case kCases[] = {
        {"<", "", " ", ""},
        {"</", "/", "", "null"},
        {"</do", "/do", "", "null"},
        {"</doc", "", "", "null"},
        {"</doc  ", "", "", "null"},
        {"<a", "", " a", ""},
        {"<a ", "", " a", ""},
        {"<a b", "", " a", ""},
        {"<a b=", "", " a", ""},
        {"<a b=\"", "", " a", ""},
        {"<a b=\"v", "", " a", ""},
        {"<a b='v>", "", " a", ""},
        {"<a b=\"v\"", "", " a[b=\"v\"]", ""},
        {"<a b=\"v\"/", "", " a[b=\"v\"]", ""},
        {"<a/", "", " a/", ""},
        {"<a>", "", " a", ""},
        {"<a>text", "", " a('text')", "text"},
        {"<a><b", "", " a(b)", ""},
        {"<!", "", "", "null"},
        {"<!-", "", "", "null"},
        {"<!--", "", "", "null"},
        {"<!-- <b> -", "", "", "null"},
        {"<!-- x --", "", "", "null"},
        {"<!DOCTYPE doc [", "", "", "null"},
        {"<![CDATA[", "<![CDATA[", "", "null"},
        {"<![CDATA[<b>]]", "<![CDATA[<b>]]", "", "null"},
        {"<?", "", " ?", ""},
        {"<?pi x", "", " ?pi", ""},
        {"<?pi ?", "", " ?pi", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tail);
        const std::string text = "<doc>" + large + c.tail;
        NodeRef root(KespXMLNode::CreateNode("XML"));
        EXPECT_EQ(root->parse(text.c_str()), static_cast<int>(text.size()));
        void* position = root->getFirstNodePosition();
        KespXMLNode* doc = root->getNextNode(position);
        ASSERT_NE(doc, nullptr);

        std::string expected =
            "doc(" + kespxml_test::quoted((large + c.text).c_str()) + c.children + ")";
        // The outline holds the whole 4 MiB text, so a failure prints only what comes from
        // large.size() on.
        EXPECT_TRUE(outline(doc) == expected) << outline(doc).substr(large.size());
        KespXMLNode* last = NodeProbe::lastChildOf(doc);
        const char* content = last ? last->getContent() : nullptr;
        // The word "null" stands in for a missing child, since a std::string cannot be built from
        // a null pointer.
        EXPECT_EQ(content ? content : "null", std::string(c.lastContent));

        const std::string out = written(doc);
        NodeRef back(KespXMLNode::CreateFromStream(out.c_str()));
        ASSERT_NE(back, nullptr);
        // A tag that ends in '/' is written as an empty-element tag and reads back without it.
        if (std::strcmp(c.tail, "<a/") == 0)
            EXPECT_EQ(skeleton(back.get()), "doc(a())");
        else
            EXPECT_EQ(skeleton(back.get()), skeleton(doc));
        NodeRef copy(new KespXMLNode(*doc));
        EXPECT_TRUE(written(copy.get()) == out);
        KespXMLSearch children;
        children.setSearch(KespXMLSearch::descend, nullptr);
        // A single descend matches direct children only, so "<a><b" counts 1: b lies one level
        // deeper.
        EXPECT_EQ(countMatches(children, doc), last ? 1u : 0u);
    }
}

}  // namespace
