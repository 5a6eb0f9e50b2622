/*
 * Checks KespXMLPath: a path text is compiled, run over a tree, and compared by what it finds, in
 * which order, and what it reports when it is invalid. A run calls a visitor function, whose
 * context pointer carries the vector, string or counter in which the test gathers results. The
 * found nodes belong to the tree, so the NodeRef that holds it must live until they have been
 * compared. One table of paths and counts is used twice, against its own numbers and, in builds
 * with libxml2, against that library's XPath. The corpus tests repeat such comparisons on whole
 * documents.
 */
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KespXMLParser.h"
#include "TestSupport.h"

#if defined(KESPXML_TEST_LIBXML2)
#include <libxml/parser.h>
#include <libxml/xpath.h>
#endif

namespace fs = std::filesystem;
using kespxml_test::NodeRef;
using kespxml_test::parse;

namespace {

using PathRef = std::unique_ptr<KespXMLPath>;

// The caller owns the compiled path through the PathRef, which is null for an invalid path.
PathRef compile(const char* text) {
    return PathRef(KespXMLPath::Compile(text));
}

// The context must point to a vector of KespXMLNode*, as the cast cannot check it. Returning 0
// lets the walk go on; any other value would end it.
int collect(void* context, KespXMLNode* element, KespXMLAttribute*) {
    static_cast<std::vector<KespXMLNode*>*>(context)->push_back(element);
    return 0;
}

// For runs where only the returned count matters; it ignores its context, which may therefore be
// null.
int goOn(void*, KespXMLNode*, KespXMLAttribute*) {
    return 0;
}

// An invalid path and a path without matches both give an empty vector. A case that expects
// nothing therefore needs a path that is known to compile.
std::vector<KespXMLNode*> matches(KespXMLNode* top, const char* path) {
    std::vector<KespXMLNode*> found;
    PathRef compiled = compile(path);
    if (compiled) compiled->forEachMatch(top, collect, &found);
    return found;
}

// The tags of the elements, with their id where they have one: "a b#1".
std::string tags(const std::vector<KespXMLNode*>& elements) {
    std::string out;
    for (KespXMLNode* element : elements) {
        if (!out.empty()) out += ' ';
        out += element->getTag();
        // Without an id there is no pointer to append, and the element shows as its tag alone.
        if (const char* id = element->getAttributeValue("id")) out += std::string("#") + id;
    }
    return out;
}

std::string dataFile(const char* name) {
    return std::string(KESPXML_TEST_DATA) + "/paths/" + name;
}

// The count of each path, and, where names with prefixes make XPath's differ, the XPath that
// counts the same for an XPath engine that knows namespaces.
struct CountCase {
    const char* file;
    std::size_t count;
    const char* path;
    // Null means that path is valid XPath with the same count and is given to libxml2 unchanged.
    const char* xpath;
};
// A position counts among the children of one parent and not over the whole result: nested.xml has
// four //a but no //a[2], since no parent there has two a children. The literals with "\xA7" are
// split before "ais" because a hex escape takes in every hex digit that follows, and 'a' is one.
const CountCase kCounts[] = {
    {"books.xml", 3, "//title", nullptr},
    {"books.xml", 3, "catalog//title", nullptr},
    {"books.xml", 10, "//*", nullptr},
    {"books.xml", 3, "//*[2]", nullptr},
    {"books.xml", 2, "catalog/*[@lang='en']", nullptr},
    {"books.xml", 1, "//*[@lang=\"en\"][2]", nullptr},
    {"books.xml", 1, "catalog/book[2]/title", nullptr},
    {"books.xml", 2, "//book/@id", nullptr},
    {"books.xml", 1, "catalog//@currency", nullptr},
    {"books.xml", 1, "//br", nullptr},
    {"books.xml", 0, "book", nullptr},
    {"nested.xml", 4, "//a", nullptr},
    {"nested.xml", 3, "a//a", nullptr},
    {"nested.xml", 4, "//a/b", nullptr},
    {"nested.xml", 1, "//b[2]", nullptr},
    {"nested.xml", 3, "//a[@id][1]", nullptr},
    {"nested.xml", 3, "a/*", nullptr},
    {"nested.xml", 5, "//*[1]", nullptr},
    {"nested.xml", 3, "a//a//b", nullptr},
    {"nested.xml", 0, "//a[2]", nullptr},
    {"nested.xml", 3, "a//@id", nullptr},
    {"nested.xml", 1, "//a[@id='2']/b[2]", nullptr},
    {"nested.xml", 1, "a/a[1]/a/b[1]", nullptr},
    {"refs.xml", 3,
     "//item[@lang='fran\xC3\xA7"
     "ais']",
     "//*[name()='item'][@lang='fran\xC3\xA7"
     "ais']"},
    {"refs.xml", 0, "//item[@note='a&b']", "//*[name()='item'][@note='a&b']"},
    {"refs.xml", 1, "//item[@note='a & b']", "//*[name()='item'][@note='a & b']"},
    {"refs.xml", 1, "//item[@note='a b']", "//*[name()='item'][@note='a b']"},
    {"refs.xml", 2, "//dc:title", "//*[name()='dc:title']"},
    {"refs.xml", 1, "list/item[2]/item", "/*[name()='list']/*[name()='item'][2]/*[name()='item']"},
    {"refs.xml", 2, "//item[1]", "//*[name()='item'][1]"},
    {"refs.xml", 4, "//@lang", nullptr},
    {"refs.xml", 1, "//item/@dc:id", "//*[name()='item']/@*[name()='dc:id']"},
};

TEST(Paths, CountWhatEachPathFinds) {
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE(std::string(c.file) + " " + c.path);
        NodeRef top(KespXMLNode::CreateFromFile(dataFile(c.file).c_str()));
        ASSERT_NE(top, nullptr);
        PathRef path = compile(c.path);
        ASSERT_NE(path, nullptr);
        std::vector<KespXMLNode*> found;
        // Checks the returned number and the visitor calls separately, since each could be wrong
        // alone.
        EXPECT_EQ(path->forEachMatch(top.get(), collect, &found), c.count);
        EXPECT_EQ(found.size(), c.count);
    }
}

TEST(Paths, FindElementsInDocumentOrderEachOnce) {
    NodeRef top = parse(
        "<a><a id='1'><b id='x'/><a id='2'><b id='y'/><b id='z'/></a></a>"
        "<b id='w'/><c><a id='3'/></c></a>");
    struct Case {
        const char* path;
        const char* found;
    };
    const Case kCases[] = {
        {"//a", "a a#1 a#2 a#3"},
        {"a//a//b", "b#x b#y b#z"},  // b#y is below two a, and found once
        {"//*[@id='2']/*", "b#y b#z"},
        {"/a/*[2]", "b#w"},
        {"//a[@id][2]", ""},
        {"a//@id", "a#1 b#x a#2 b#y b#z b#w a#3"},
        {"a//b[@id='y']@id", "b#y"},
        {"*", "a"},
        {"b", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tags(matches(top.get(), c.path)), c.found);
    }
}

TEST(Paths, AttributeStepsHandOutTheAttributeOrEveryTarget) {
    NodeRef top = parse("<c><book lang='en'/><book/><book lang='fr'/></c>");
    PathRef path = compile("//book/@lang");
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->getAttributeName(), "lang");
    EXPECT_FALSE(path->isAttributeAtAnyDepth());
    std::string values;
    // A null attribute is written as "-", which makes a target without the attribute visible. The
    // lambda captures nothing, as a visitor is a plain function pointer and gets its state through
    // the context.
    auto gather = [](void* context, KespXMLNode*, KespXMLAttribute* attribute) {
        *static_cast<std::string*>(context) += attribute ? attribute->getValue() : "-";
        return 0;
    };
    EXPECT_EQ(path->forEachMatch(top.get(), gather, &values), 2u);
    EXPECT_EQ(values, "enfr");
    // gather appends, so the values of the first run have to go before the second.
    values.clear();
    // A target is an element that the steps before the attribute reach, whether it has the
    // attribute or not: the second book counts here, with a null attribute, but not in
    // forEachMatch, so 3 against 2.
    EXPECT_EQ(path->forEachTarget(top.get(), gather, &values), 3u);
    EXPECT_EQ(values, "en-fr");
    EXPECT_STREQ(path->getFirstValue(top.get()), "en");

    PathRef elements = compile("//book");
    EXPECT_EQ(elements->getAttributeName(), nullptr);
    // The path finds books but names no attribute, so the caller's default comes back.
    EXPECT_STREQ(elements->getFirstValue(top.get(), "none"), "none");
    EXPECT_TRUE(compile("a//@id")->isAttributeAtAnyDepth());
}

TEST(Paths, FirstMatchStopsTheWalk) {
    NodeRef top = parse("<r><x n='1'/><y><x n='2'/></y></r>");
    PathRef path = compile("//x");
    EXPECT_STREQ(path->findFirst(top.get())->getAttributeValue("n"), "1");
    int seen = 0;
    auto stopAtOnce = [](void* context, KespXMLNode*, KespXMLAttribute*) {
        ++*static_cast<int*>(context);
        return 1;
    };
    // The match at which the visitor stops is counted too, hence 1 and not 0, although the tree
    // has two x.
    EXPECT_EQ(path->forEachMatch(top.get(), stopAtOnce, &seen), 1u);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(compile("//z")->findFirst(top.get()), nullptr);
}

TEST(Paths, TopMayBeADeclarationOrAnyElement) {
    // With a declaration in front, the declaration is the top, and paths must still start at r and
    // pass over both instructions.
    NodeRef declared = parse("<?xml version='1.0'?><?style a='b'?><r><x/></r>");
    ASSERT_EQ(std::string(declared->getTag()), "?xml");
    EXPECT_EQ(tags(matches(declared.get(), "r/x")), "x");
    EXPECT_EQ(tags(matches(declared.get(), "//*")), "r x");
    NodeRef top = parse("<r><s><x/></s></r>");
    void* position = top->getFirstNodePosition();
    // The first child of r, lent by the tree that top holds.
    KespXMLNode* inner = top->getNextNode(position);
    EXPECT_EQ(tags(matches(inner, "s/x")), "x");  // s stands as the document element
    // r is the father of inner, and a walk does not look above the node it is given.
    EXPECT_EQ(tags(matches(inner, "r")), "");
}

TEST(Paths, NullArgumentsFindNothing) {
    NodeRef top = parse("<r/>");
    PathRef path = compile("//r");
    EXPECT_EQ(path->forEachMatch(nullptr, goOn, nullptr), 0u);
    // The tree is valid here, so this tests the null visitor alone: nothing is called and nothing
    // is counted.
    EXPECT_EQ(path->forEachMatch(top.get(), nullptr, nullptr), 0u);
    EXPECT_EQ(path->forEachTarget(nullptr, goOn, nullptr), 0u);
    EXPECT_EQ(path->findFirst(nullptr), nullptr);
    EXPECT_STREQ(compile("//r/@a")->getFirstValue(nullptr, "d"), "d");
    EXPECT_STREQ(path->getText(), "//r");
}

TEST(Paths, AnExceptionFromTheVisitorLeavesTheWalk) {
    NodeRef top = parse("<r><x/><x/></r>");
    PathRef path = compile("//x");
    // The return type has to be stated: a body that only throws would be deduced as void and would
    // not convert to the visitor type.
    auto fail = [](void*, KespXMLNode*, KespXMLAttribute*) -> int {
        throw std::runtime_error("stop");
    };
    EXPECT_THROW(path->forEachMatch(top.get(), fail, nullptr), std::runtime_error);
    // The same path object finds both x again, so the exception has left no half-finished state in
    // it.
    EXPECT_EQ(path->forEachMatch(top.get(), goOn, nullptr), 2u);  // and it runs again
}

// A run keeps its state on its own, so one compiled path serves threads with a tree each.
TEST(Paths, OneCompiledPathRunsInSeveralThreadsAtOnce) {
    PathRef path = compile("//item[@kind='odd'][2]/@id");
    ASSERT_NE(path, nullptr);
    // Sized before the threads start, so the vector never moves its storage, and each thread
    // writes only its own element. This needs no lock, as the results are read after the joins.
    std::vector<std::size_t> found(6, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < found.size(); ++t) {
        // t is captured by value because the loop changes it while the thread runs; path and found
        // may be references, as they live past the joins.
        threads.emplace_back([&path, &found, t] {
            std::string text = "<list>";
            for (std::size_t i = 0; i <= t; ++i)
                text +=
                    "<group><item kind='odd' id='a'/><item kind='even'/>"
                    "<item kind='odd' id='b'/><item kind='odd'/></group>";
            NodeRef top = parse((text + "</list>").c_str());
            for (int round = 0; round < 20; ++round)
                found[t] = path->forEachMatch(top.get(), goOn, nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // In each group the second odd item is the one with id 'b', and the third, without an id, is
    // never reached. That makes one match per group, and thread t builds t + 1 groups, so thread 5
    // finds 6.
    for (std::size_t t = 0; t < found.size(); ++t)
        EXPECT_EQ(found[t], t + 1);
}

// What each invalid path says, and the character it names, counted from 1 in characters.
TEST(Paths, InvalidPathsSayWhatAndWhere) {
    struct Case {
        const char* path;
        std::size_t position;
        const char* message;
    };
    // In "catalog/book[lang]" the '[' is character 13, so the missing '@' is reported at 14. Where
    // the text ends too early, the position is one past its end: 4 for "a//" and 1 for the empty
    // text. A null path is reported like an empty one.
    const Case kCases[] = {
        {"catalog/book[lang]", 14, "expected '@' or a position"},
        {"a[@b='c]", 6, "unclosed quoted value"},
        {"a[1x]", 4, "expected ']'"},
        {"catalog/text()", 9, "functions such as text() are not supported"},
        {"count(//a)", 1, "functions such as count() are not supported"},
        {"catalog/child::book", 9, "axes such as child:: are not supported"},
        {"catalog/../a", 9, "'.' and '..' are not supported"},
        {"a / b", 2, "blanks are not allowed"},
        {"a|b", 2, "unions ('|') are not supported"},
        {"a[0]", 3, "positions count from 1"},
        {"a[12345678901]", 3, "a position beyond 1000000000"},
        {"a//", 4, "expected a name, '*' or '@' after the end"},
        {"@id", 1, "an attribute step needs an element step before it"},
        {"a/@id/b", 6, "an attribute step ends the path"},
        {"a[@=1]", 4, "expected an attribute name"},
        {"a[@b=c]", 6, "expected a quoted value"},
        {"\xC3\xA9t\xC3\xA9/ /x", 5, "blanks are not allowed"},  // "été/ /x": bytes 7, characters 5
        {"", 1, "expected a name, '*' or '@' after the end"},
        {nullptr, 1, "expected a name, '*' or '@' after the end"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        // Start values that no case expects, so an output that Compile leaves unwritten fails the
        // comparison.
        std::size_t position = 99;
        char message[200] = "unwritten";
        EXPECT_EQ(KespXMLPath::Compile(c.path, &position, message, sizeof message), nullptr);
        EXPECT_EQ(position, c.position);
        EXPECT_STREQ(message, c.message);
    }
    // One step more than allowed: for a limit of n, the first "a" and n times "/a" make n + 1
    // steps in 2n + 1 characters. The error is expected just past the end, at 2n + 2.
    const std::string sixtyOne = [] {
        std::string steps = "a";
        for (int i = 1; i <= KespXMLPath::mostSteps; ++i)
            steps += "/a";
        return steps;
    }();
    std::size_t position = 0;
    EXPECT_EQ(KespXMLPath::Compile(sixtyOne.c_str(), &position), nullptr);
    EXPECT_EQ(position, sixtyOne.size() + 1);
}

TEST(Paths, MessagesAreCutToTheBuffer) {
    char message[8] = "xxxxxxx";
    // A size of 5 leaves room for four characters and the terminating null, so "positions count
    // from 1" is cut to "posi". The position pointer may be null.
    EXPECT_EQ(KespXMLPath::Compile("a[0]", nullptr, message, 5), nullptr);
    EXPECT_STREQ(message, "posi");
    // With size 0 there is no room even for the terminating null, so the buffer must keep what the
    // call before it wrote.
    EXPECT_EQ(KespXMLPath::Compile("a[0]", nullptr, message, 0), nullptr);
    EXPECT_STREQ(message, "posi");
    // Starts at a value other than 0 to show that success writes it too. As positions count from
    // 1, 0 can only mean that there is no error.
    std::size_t position = 7;
    PathRef valid(KespXMLPath::Compile("a", &position, message, sizeof message));
    ASSERT_NE(valid, nullptr);
    EXPECT_EQ(position, 0u);
    EXPECT_STREQ(message, "");
}

// The corpus as test of the walk: "//*" finds every element once, in the order of a walk by
// positions, and "//name" the elements of that name among them.
std::vector<KespXMLNode*> elementsInOrder(KespXMLNode* top) {
    std::vector<KespXMLNode*> found;
    // A stack of open nodes, each with the position of its next child, in place of recursion.
    std::vector<std::pair<KespXMLNode*, void*>> open{{top, nullptr}};
    if (top->getTag()[0] != '?' && top->getTag()[0] != '!') found.push_back(top);
    open.back().second = top->getFirstNodePosition();
    while (!open.empty()) {
        // The position is moved on inside the stack entry, so the walk resumes behind this child
        // once its subtree is done. The entry is looked up anew in each round, as emplace_back may
        // move the storage.
        KespXMLNode* child = open.back().first->getNextNode(open.back().second);
        if (!child) {
            open.pop_back();
            continue;
        }
        if (child->getTag()[0] == '?' || child->getTag()[0] == '!') continue;
        found.push_back(child);
        open.emplace_back(child, child->getFirstNodePosition());
    }
    return found;
}

// Calls visit with the path of each corpus document, under a trace that names it. Without a
// corpus, it visits nothing and the calling test is skipped.
template <class Visit>
void forEachCorpusDocument(Visit visit) {
    const auto documents = kespxml_test::corpusDocuments();
    // GTEST_SKIP returns from this function and not from the calling test, so a caller should have
    // nothing after its call. In the same way, a failed ASSERT in visit ends only that document,
    // and the loop goes on.
    if (!documents) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    for (const fs::path& path : *documents) {
        SCOPED_TRACE(path.string());
        visit(path);
    }
}

TEST(PathsCorpus, AnyDepthFindsEachElementOnceInDocumentOrder) {
    forEachCorpusDocument([](const fs::path& file) {
        NodeRef top(KespXMLNode::CreateFromFile(file.string().c_str()));
        ASSERT_NE(top, nullptr);
        void* position = top->getFirstNodePosition();
        KespXMLNode* element = top.get();
        // Under a declaration the rest of the document hangs as its children, so the loop passes
        // over instructions to the first other node. If there is none, element is null and there
        // is nothing to compare.
        if (top->getTag()[0] == '?')
            while ((element = top->getNextNode(position)) && element->getTag()[0] == '?') {
            }
        if (!element) return;
        const std::vector<KespXMLNode*> all = elementsInOrder(element);
        EXPECT_EQ(matches(top.get(), "//*"), all);
        // The tag of the last element, which is sure to occur, so the named search has at least
        // one node to find.
        const std::string tag = all.back()->getTag();
        std::vector<KespXMLNode*> named;
        for (KespXMLNode* node : all)
            if (tag == node->getTag()) named.push_back(node);
        EXPECT_EQ(matches(top.get(), ("//" + tag).c_str()), named);
    });
}

#if defined(KESPXML_TEST_LIBXML2)
// The number of nodes that libxml2's XPath finds for xpath in the document at file.
long libxml2Count(const std::string& file, const char* xpath) {
    // The options keep libxml2 off the network and stop it from printing errors; a failed read
    // shows only as null.
    xmlDocPtr document = xmlReadFile(file.c_str(), nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (!document) return -1;
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    context->node = reinterpret_cast<xmlNodePtr>(document);  // relative paths start at the top
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context);
    // -1 equals no real count, so a failed evaluation cannot pass for a path that finds nothing.
    long count = result && result->nodesetval ? result->nodesetval->nodeNr : -1;
    // The count is taken before this, and the document goes last, because the result points to
    // nodes inside it.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(document);
    return count;
}

TEST(PathsAgainstLibxml2, TheTableCountsAsLibxml2Does) {
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE(std::string(c.file) + " " + c.path);
        EXPECT_EQ(libxml2Count(dataFile(c.file), c.xpath ? c.xpath : c.path),
                  static_cast<long>(c.count));
    }
}

TEST(PathsAgainstLibxml2, CorpusDocumentsCountAsLibxml2Does) {
    forEachCorpusDocument([](const fs::path& file) {
        const std::string xml = kespxml_test::bytesOf(file);
        if (xml.find("<!DOCTYPE") != std::string::npos) return;  // entities read differently
        NodeRef top(KespXMLNode::CreateFromFile(file.string().c_str()));
        ASSERT_NE(top, nullptr);
        // None of these paths names an element, so names with prefixes, which XPath treats
        // differently, play no part and the same text serves both sides.
        for (const char* path : {"//*", "//*[@name]", "//*[2]", "//*/@id"}) {
            SCOPED_TRACE(path);
            PathRef compiled = compile(path);
            EXPECT_EQ(static_cast<long>(compiled->forEachMatch(top.get(), goOn, nullptr)),
                      libxml2Count(file.string(), path));
        }
    });
}
#endif

}  // namespace
