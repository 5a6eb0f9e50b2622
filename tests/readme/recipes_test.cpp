// The README's recipes, compiled from the README's text, run on small documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "recipes.inc"

namespace {

using kespxml_test::outline;
using kespxml_test::parse;

// Runs the recipes on small documents held in memory and checks what they return. Where a recipe
// returns nodes, outlines joins their outlines with single spaces in vector order, so one string
// comparison covers which nodes were found, their content and their order; no nodes gives an empty
// string. The vectors hold plain pointers, so each test keeps its tree in a NodeRef until the
// comparisons are done.
std::string outlines(const std::vector<KespXMLNode*>& nodes) {
    std::string out;
    for (KespXMLNode* node : nodes)
        out += (out.empty() ? "" : " ") + outline(node);
    return out;
}

const char kCatalog[] =
    "<?xml version=\"1.0\"?><catalog>"
    "<book lang=\"en\"><title>Quiet Woods</title></book>"
    "<magazine><title>Monthly Circuits</title></magazine>"
    "<book lang=\"fr\"><title>Jardin</title><note><title>Preface</title></note></book>"
    "</catalog>";

TEST(ReadmeRecipes, FindAllReachesEveryDepthInDocumentOrder) {
    kespxml_test::NodeRef top = parse(kCatalog);
    const char* const titles =
        "title('Quiet Woods') title('Monthly Circuits') title('Jardin') title('Preface')";
    EXPECT_EQ(outlines(findAll(top.get(), "title")), titles);
    EXPECT_EQ(outlines(findAllFromCxx11(top.get(), "//title")), titles);
    KespXMLNode* catalog = kespxml::documentElement(top.get());
    // The start node itself counts as a match, not just its descendants.
    EXPECT_EQ(findAll(catalog, "catalog"), std::vector<KespXMLNode*>{catalog});
    EXPECT_TRUE(findAll(catalog, "missing").empty());
    // The index counts only the book children: the magazine between them is skipped, so book[2] is
    // the French one, the third child of catalog.
    EXPECT_EQ(outlines(findAllFromCxx11(top.get(), "catalog/book[2]/note/title")),
              "title('Preface')");
    EXPECT_TRUE(findAllFromCxx11(top.get(), "catalog/../book").empty());
}

TEST(ReadmeRecipes, LanguagesComeBackDecoded) {
    kespxml_test::NodeRef top =
        parse("<c><book lang='fran&#231;ais'/><shelf><book lang='a&amp;b'/></shelf><book/></c>");
    // Character 231 is the two UTF-8 bytes C3 A7. The literal is split after A7 because the
    // following 'a' is a hex digit and would be read into the escape. The book without lang adds
    // no entry.
    EXPECT_EQ(languages(top.get()), (std::vector<std::string>{"fran\xC3\xA7"
                                                              "ais",
                                                              "a&b"}));
}

TEST(ReadmeRecipes, TagPathSearchRunsAProgramBuiltAtRunTime) {
    struct Case {
        const char* label;
        std::vector<std::string> tags;
        const char* found;
    };
    const Case kCases[] = {
        {"titles of books", {"catalog", "book", "title"}, "title('Quiet Woods') title('Jardin')"},
        {"no such child", {"catalog", "shelf"}, ""},
        {"start does not match", {"shelf", "book"}, ""},
        {"empty path: the start itself", {}, "catalog(book book)"},
    };
    kespxml_test::NodeRef top = parse(kCatalog);
    kespxml_test::NodeRef small = parse("<catalog><book/><book/></catalog>");
    // One object serves all the cases, so state left behind by one run would show up in the next.
    TagPathSearch search;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // The first tag is matched against the start itself, so {"shelf", "book"} finds nothing
        // from catalog. An empty path returns the start, and the small tree keeps that expected
        // outline short.
        KespXMLNode* start = c.tags.empty() ? small.get() : kespxml::documentElement(top.get());
        EXPECT_EQ(outlines(search.run(start, c.tags)), c.found);
    }
}

TEST(ReadmeRecipes, FirstBookOutlivesItsCatalog) {
    kespxml::Ref<KespXMLNode> kept = firstBook(
        "<catalog><book lang=\"en\">Quiet Woods<title/></book><book lang=\"fr\"/></catalog>");
    ASSERT_TRUE(kept);
    EXPECT_EQ(outline(kept.get()), "book[lang=\"en\"]('Quiet Woods' title)");
    EXPECT_EQ(kept->getFather(), nullptr);
    // A count of 1 means the returned Ref is the sole owner, with no reference left over from the
    // catalog.
    EXPECT_EQ(kespxml_test::NodeProbe::countOf(kept.get()), 1);
    EXPECT_FALSE(firstBook("<catalog><magazine/></catalog>"));
    EXPECT_FALSE(firstBook("no element here"));
}

}  // namespace
