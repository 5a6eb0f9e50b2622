/*
 * Exercises the kespxml wrappers over the raw KespXMLNode interface: ownership by Ref, reading,
 * views that accept null, decoding and escaping of text, ranges, and selection by path. Trees are
 * held in a Ref while get(), the ranges and the selections hand out raw pointers that borrow from
 * them, so the Ref has to outlive those pointers. Ownership is checked in numbers, with the
 * reference count of a node from NodeProbe and the number of live nodes from CountedNode. The
 * corpus test takes the raw position walks as its yardstick and is skipped without a corpus.
 */
#include "KespXMLModern.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace fs = std::filesystem;
using kespxml::Ref;
using kespxml_test::CountedNode;
using kespxml_test::NodeProbe;

namespace {

// Takes a raw pointer, so that measuring adds no Ref that would itself be counted. The caller must
// still hold a reference to the node.
int count(KespXMLNode* node) {
    return NodeProbe::countOf(node);
}

TEST(ModernRef, CopyTakesAReferenceMovePassesItOn) {
    Ref<KespXMLNode> first = kespxml::adopt(KespXMLNode::CreateNode("a"));
    KespXMLNode* node = first.get();
    EXPECT_EQ(count(node), 1);  // adopt takes over the factory's reference
    {
        Ref<KespXMLNode> copy = first;
        EXPECT_EQ(count(node), 2);
        Ref<KespXMLNode> moved = std::move(copy);
        EXPECT_EQ(count(node), 2);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved, first);
        Ref<KespXMLNode> assigned;
        // Three holders now: first, moved and assigned. The moved-from copy is empty and counts
        // for nothing.
        assigned = moved;
        EXPECT_EQ(count(node), 3);
        Ref<KespXMLNode>& same = assigned;
        assigned = same;  // self-assignment keeps the count
        EXPECT_EQ(count(node), 3);
        // assigned gives up the reference it had and takes over the one of moved, so 3 becomes 2
        // although both pointed to the same node.
        assigned = std::move(moved);
        EXPECT_EQ(count(node), 2);
        assigned.reset();
        EXPECT_EQ(count(node), 1);
    }
    EXPECT_EQ(count(node), 1);
    // share adds a reference of its own to a borrowed pointer, where adopt takes over one that
    // exists. With adopt here, first and shared would both give back the same single reference.
    Ref<KespXMLNode> shared = kespxml::share(node);
    EXPECT_EQ(count(node), 2);
    KespXMLNode* released = shared.release();  // back to the caller: the count stays
    EXPECT_EQ(released, node);
    EXPECT_FALSE(shared);
    EXPECT_EQ(count(node), 2);
    // After release() no Ref answers for this reference, so it has to be given back by hand; first
    // holds the one that remains.
    released->Release();
    EXPECT_EQ(count(node), 1);
}

TEST(ModernRef, TheLastRefDestroysTheNodeAndARefOutlivesItsTree) {
    // The live count is shared by the tests that use CountedNode, so it must start at zero or
    // nodes left by another test would be blamed on this one.
    ASSERT_EQ(CountedNode::alive(), 0);
    {
        Ref<CountedNode> derived = kespxml::adopt(CountedNode::Create("c"));
        Ref<KespXMLNode> base = derived;  // a Ref of the base takes its own reference
        EXPECT_EQ(count(base.get()), 2);
        Ref<KespXMLNode> tree = kespxml::create("tree");
        // The tree takes a reference of its own to the child: derived, base and tree make 3.
        tree->insertNodeAtEnd(*base);
        EXPECT_EQ(count(base.get()), 3);
        derived.reset();
        tree.reset();  // the tree goes; base keeps the child alive
        EXPECT_EQ(CountedNode::alive(), 1);
        EXPECT_EQ(count(base.get()), 1);
        // A destroyed tree must clear the father of a child that lives on, or base would point to
        // a node that is gone.
        EXPECT_EQ(base->getFather(), nullptr);
    }
    EXPECT_EQ(CountedNode::alive(), 0);
}

// Whatever a throw leaves behind, the Refs give back: the count of live nodes and the
// sanitizer's leak check both see nothing left.
TEST(ModernRef, AThrownExceptionLeaksNothing) {
    ASSERT_EQ(CountedNode::alive(), 0);
    auto build = [] {
        Ref<KespXMLNode> top = kespxml::read("<r><a/><b x='1'/></r>");
        // The template argument asks for a Ref of the base class, although Create makes a
        // CountedNode.
        Ref<KespXMLNode> child = kespxml::adopt<KespXMLNode>(CountedNode::Create("c"));
        top->insertNodeAtEnd(*child);
        Ref<KespXMLNode> copy = kespxml::copy(top.get());
        // selectFirst only lends a node of the copied tree. share gives kept its own reference, so
        // the order in which unwinding destroys copy and kept does not matter.
        Ref<KespXMLNode> kept = kespxml::share(kespxml::selectFirst(copy.get(), "//b"));
        std::vector<Ref<KespXMLNode>> many(3, kept);
        throw std::runtime_error("half way");
    };
    EXPECT_THROW(build(), std::runtime_error);
    EXPECT_EQ(CountedNode::alive(), 0);
}

TEST(ModernRead, EmptyWhereTheFactoriesGiveNull) {
    // The cast gives the null the type const char*, since read is also called with a std::string.
    EXPECT_FALSE(kespxml::read(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(kespxml::read("no element here"));
    EXPECT_FALSE(kespxml::readFile(std::string(KESPXML_TEST_DATA) + "/no-such-file.xml"));
    Ref<KespXMLNode> books = kespxml::readFile(std::string(KESPXML_TEST_DATA) + "/paths/books.xml");
    ASSERT_TRUE(books);
    EXPECT_EQ(kespxml::tag(kespxml::documentElement(books.get())), "catalog");
    Ref<KespXMLNode> read = kespxml::read(std::string("<a>t</a>"));
    ASSERT_TRUE(read);
    EXPECT_EQ(count(read.get()), 1);
}

// A null node, a missing attribute and absent content all read as the empty text, so a caller
// cannot tell from a view alone whether an attribute is missing or empty.
TEST(ModernViews, NullIsEmpty) {
    EXPECT_EQ(kespxml::tag(nullptr), "");
    EXPECT_EQ(kespxml::content(nullptr), "");
    EXPECT_EQ(kespxml::firstContent(nullptr), "");
    EXPECT_EQ(kespxml::name(nullptr), "");
    EXPECT_EQ(kespxml::value(nullptr), "");
    EXPECT_EQ(kespxml::attributeValue(nullptr, "x"), "");
    Ref<KespXMLNode> top = kespxml::read("<a x='1 &amp; 2'><b/>tail</a>");
    EXPECT_EQ(kespxml::tag(top.get()), "a");
    EXPECT_EQ(kespxml::attributeValue(top.get(), "x"), "1 &amp; 2");  // raw, as the tree keeps it
    EXPECT_EQ(kespxml::attributeValue(top.get(), "y"), "");
    Ref<KespXMLNode> created = kespxml::create("made");
    EXPECT_EQ(kespxml::content(created.get()), "");  // no content was read
    // The text "tail" follows b inside a, so it must not turn up as the content of b.
    KespXMLNode* b = kespxml::selectFirst(top.get(), "a/b");
    EXPECT_EQ(kespxml::content(b), "");
}

TEST(ModernViews, DocumentElementLooksBehindTheDeclaration) {
    struct Case {
        const char* label;
        const char* xml;
        const char* element;
    };
    // The expected texts are outlines: children stand in parentheses after their tag, so
    // "catalog(book)" is a catalog with one child, and "(null)" means that no element was found.
    const Case kCases[] = {
        {"no declaration", "<catalog><book/></catalog>", "catalog(book)"},
        {"declaration", "<?xml version=\"1.0\"?>\n<catalog/>", "catalog"},
        {"instruction before the element",
         "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><catalog/>", "catalog"},
        {"declaration alone", "<?xml version=\"1.0\"?>", "(null)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // For a text that begins with a declaration, the top is the declaration itself, so top is
        // not yet the element to compare.
        Ref<KespXMLNode> top = kespxml::read(c.xml);
        ASSERT_TRUE(top);
        EXPECT_EQ(kespxml_test::outline(kespxml::documentElement(top.get())), c.element);
    }
    EXPECT_EQ(kespxml::documentElement(nullptr), nullptr);
}

// Decoding, and every reference that stays as written.
TEST(ModernText, DecodedResolvesWhatItKnowsAndKeepsTheRest) {
    struct Case {
        const char* raw;
        const char* decoded;
    };
    // The code points cover UTF-8 lengths of one to four bytes: &#233; and &#xE9; both give C3 A9,
    // and &#x10FFFF; is the last valid one, so &#x110000; stays as written. In "&&amp;" the lone
    // '&' stays and the reference after it is still resolved. A CDATA section loses its markers,
    // while the "&amp;" inside it is literal text and is not decoded.
    const Case kCases[] = {
        {"plain", "plain"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#65;&#x42;&#X43;", "AB&#X43;"},  // 'x' is lower case only
        {"&#233;&#xE9;", "\xC3\xA9\xC3\xA9"},
        {"&#x20AC;&#x1F600;&#x10FFFF;", "\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"&#xZZ;", "&#xZZ;"},
        {"&#x;&#;", "&#x;&#;"},
        {"&#0;", "&#0;"},
        {"&#x1;", "&#x1;"},                        // a control XML does not allow
        {"&#xD800;&#xDFFF;", "&#xD800;&#xDFFF;"},  // surrogates
        {"&#x110000;", "&#x110000;"},
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"&#65", "&#65"},  // no ';'
        {"&unknown; &amp", "&unknown; &amp"},
        {"&&amp;", "&&"},
        {"a<![CDATA[&amp;<b>]]>c", "a&amp;<b>c"},
        {"tab\tline\r\nend", "tab\tline\r\nend"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(kespxml::decoded(c.raw), c.decoded);
    }
    // A raw tab or line break in an attribute value becomes one blank, "\r\n" together also just
    // one, while the line feed written as &#10; survives as a line feed.
    EXPECT_EQ(kespxml::decodedValue("a\tb\r\nc\nd&#10;e"), "a b c d\ne");
}

TEST(ModernText, EscapedTextDecodesBackAndReadsBack) {
    // The tab, line feed and carriage return matter for the two attribute cases below:
    // decodedValue turns raw ones into blanks, so plain only comes back if escaped, when given a
    // quote, writes them as character references.
    const std::string plain = "a & b < c > d \"e\" 'f'\tg\nh\ri";
    EXPECT_EQ(kespxml::decoded(kespxml::escaped(plain)), plain);
    EXPECT_EQ(kespxml::decodedValue(kespxml::escaped(plain, '"')), plain);
    EXPECT_EQ(kespxml::decodedValue(kespxml::escaped(plain, '\'')), plain);
    EXPECT_EQ(kespxml::escaped("<&>"), "&lt;&amp;&gt;");
    // Only the quote passed in is escaped; the other kind can stand as it is in a value delimited
    // by this one.
    EXPECT_EQ(kespxml::escaped("\"'", '"'), "&quot;'");

    // What the setters store is written and read back as the plain text.
    Ref<KespXMLNode> node = kespxml::create("n");
    kespxml::setAttributeValue(node.get(), "v", plain);
    kespxml::setFirstContent(node.get(), "x < y & z");
    Ref<KespXMLNode> back = kespxml::read(kespxml_test::written(node.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(kespxml::decodedValue(kespxml::attributeValue(back.get(), "v")), plain);
    EXPECT_EQ(kespxml::decoded(kespxml::content(back.get())), "x < y & z");
    // selectValue gives the decoded value, unlike attributeValue, whose raw text needed
    // decodedValue two lines above.
    EXPECT_EQ(kespxml::selectValue(back.get(), "n/@v"), plain);
    kespxml::setAttributeValue(nullptr, "v", "x");  // nothing happens
    kespxml::setFirstContent(nullptr, "x");
}

TEST(ModernRanges, WorkWithTheStandardAlgorithms) {
    Ref<KespXMLNode> top = kespxml::read("<r a='1' b='2' c='3'><x/><y/><x/></r>");
    auto kids = kespxml::children(top.get());
    EXPECT_EQ(std::distance(kids.begin(), kids.end()), 3);
    EXPECT_EQ(std::count_if(kids.begin(), kids.end(),
                            [](KespXMLNode* n) { return kespxml::tag(n) == "x"; }),
              2);
    auto attributes = kespxml::attributes(top.get());
    auto b = std::find_if(attributes.begin(), attributes.end(),
                          [](KespXMLAttribute* a) { return kespxml::name(a) == "b"; });
    // Asserted rather than expected, because *b below must not dereference the end.
    ASSERT_NE(b, attributes.end());
    EXPECT_EQ(kespxml::value(*b), "2");
    EXPECT_TRUE(kespxml::children(nullptr).empty());
    EXPECT_TRUE(kespxml::attributes(nullptr).empty());
    KespXMLSearch search("x");
    std::vector<KespXMLNode*> found;
    for (KespXMLNode* match : kespxml::matches(search, top.get()))
        found.push_back(match);
    // Both x are children of r, so the search by tag and the path must give the same two nodes in
    // the same order.
    const auto selected = kespxml::select(top.get(), "r/x");
    EXPECT_EQ(found, std::vector<KespXMLNode*>(selected.begin(), selected.end()));
    EXPECT_EQ(found.size(), 2u);
}

TEST(ModernRanges, TheChildInHandMayBeRemoved) {
    Ref<KespXMLNode> top = kespxml::read("<r><x/><y/><x/><z/></r>");
    // The step to the next child must not rely on the one in hand: once removeNode takes an x out,
    // the tree no longer holds it and nothing else does. The outline shows that neither y nor z is
    // skipped. This covers removal of the current child, not of its siblings.
    for (KespXMLNode* child : kespxml::children(top.get()))
        if (kespxml::tag(child) == "x") top->removeNode(*child);
    EXPECT_EQ(kespxml_test::outline(top.get()), "r(y z)");
}

// The position walks of the raw interface.
std::vector<KespXMLNode*> childWalk(KespXMLNode* node) {
    // getNextNode moves the position on and gives null after the last child, which ends the loop;
    // a node without children gives an empty vector.
    std::vector<KespXMLNode*> out;
    void* position = node->getFirstNodePosition();
    while (KespXMLNode* child = node->getNextNode(position))
        out.push_back(child);
    return out;
}
std::vector<KespXMLAttribute*> attributeWalk(KespXMLNode* node) {
    std::vector<KespXMLAttribute*> out;
    void* position = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(position))
        out.push_back(attribute);
    return out;
}

TEST(ModernCorpus, RangesWalkAsThePositionsDo) {
    const auto documents = kespxml_test::corpusDocuments();
    if (!documents) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    for (const fs::path& path : *documents) {
        SCOPED_TRACE(path.string());
        Ref<KespXMLNode> top = kespxml::readFile(path.string());
        ASSERT_TRUE(top);
        // An explicit stack replaces recursion, so a deeply nested document does not use up the
        // call stack.
        std::vector<KespXMLNode*> todo{top.get()};
        while (!todo.empty()) {
            KespXMLNode* node = todo.back();
            todo.pop_back();
            const std::vector<KespXMLNode*> kids = childWalk(node);
            const auto range = kespxml::children(node);
            ASSERT_EQ(std::vector<KespXMLNode*>(range.begin(), range.end()), kids);
            const auto attributes = kespxml::attributes(node);
            ASSERT_EQ(std::vector<KespXMLAttribute*>(attributes.begin(), attributes.end()),
                      attributeWalk(node));
            // Pushed in reverse, so that the first child is popped first and the nodes are visited
            // in document order.
            todo.insert(todo.end(), kids.rbegin(), kids.rend());
        }
        // Every child of the document element, found by a search of its tag and walked both ways.
        KespXMLNode* element = kespxml::documentElement(top.get());
        // Without children, back() on the next line would have no element to give.
        if (!element || childWalk(element).empty()) continue;
        // The tag of the last child is known to occur, so the search must find at least one node,
        // as checked at the end of the loop.
        const std::string tag(kespxml::tag(childWalk(element).back()));
        KespXMLSearch search(tag.c_str());
        std::vector<KespXMLNode*> walked;
        // Here the position ends the loop and not the node: it is tested before each searchNext,
        // which hands out the current match and moves the position to the next.
        for (void* position = search.searchStart(element); position;)
            walked.push_back(search.searchNext(position));
        const auto found = kespxml::matches(search, element);
        EXPECT_EQ(std::vector<KespXMLNode*>(found.begin(), found.end()), walked);
        EXPECT_FALSE(walked.empty());
    }
    // A corpus that is present but holds no documents would otherwise pass without a single
    // comparison.
    EXPECT_GT(documents->size(), 0u);
}

TEST(ModernPaths, SelectFindsWhatThePathFinds) {
    Ref<KespXMLNode> top = kespxml::readFile(std::string(KESPXML_TEST_DATA) + "/paths/books.xml");
    ASSERT_TRUE(top);
    std::vector<std::string> ids;
    for (KespXMLNode* book : kespxml::select(top.get(), "//book[@lang='en']"))
        ids.emplace_back(kespxml::attributeValue(book, "id"));
    EXPECT_EQ(ids, std::vector<std::string>{"b1"});
    std::vector<std::string> langs;
    for (KespXMLAttribute* lang : kespxml::selectAttributes(top.get(), "catalog/*/@lang"))
        langs.emplace_back(kespxml::value(lang));
    // Two elements have lang "en" here but only b1 was found above, because '*' takes children of
    // any name while //book asks for the tag.
    EXPECT_EQ(langs, (std::vector<std::string>{"en", "fr", "en"}));
    const kespxml::Path titles("//title");
    ASSERT_TRUE(titles);
    EXPECT_EQ(kespxml::select(top.get(), titles).size(), 3u);
    EXPECT_EQ(kespxml::select(nullptr, titles).size(), 0u);
    EXPECT_EQ(kespxml::tag(kespxml::selectFirst(top.get(), "//price")), "price");
    EXPECT_EQ(kespxml::selectValue(top.get(), "//price/@currency"), std::string("EUR"));
    // There is a price, but the path has no attribute step, so there is no value to give.
    EXPECT_EQ(kespxml::selectValue(top.get(), "//price"), std::nullopt);
}

TEST(ModernPaths, AnInvalidPathSaysWhereAndFindsNothing) {
    Ref<KespXMLNode> top = kespxml::read("<a/>");
    const auto selection = kespxml::select(top.get(), "a[@b='c]");
    EXPECT_TRUE(selection.empty());
    EXPECT_TRUE(selection.error());
    // Counted from 1, the sixth character of a[@b='c] is the opening quote that is never closed.
    EXPECT_EQ(selection.error().position, 6u);
    EXPECT_EQ(selection.error().message, "unclosed quoted value");
    EXPECT_FALSE(kespxml::select(top.get(), "a").error());
    // An invalid path gives null just as a path without a match does; only the error of a
    // selection tells the two apart.
    EXPECT_EQ(kespxml::selectFirst(top.get(), "a/.."), nullptr);
    EXPECT_EQ(kespxml::selectValue(top.get(), "@"), std::nullopt);
}

}  // namespace
