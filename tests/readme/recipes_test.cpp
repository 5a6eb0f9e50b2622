// The README's recipes, compiled from the README's text, run on small documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "recipes.inc"

namespace {

using kespxml_test::outline;
using kespxml_test::parse;

// Joins the outlines with single spaces, so one string comparison checks both content and order;
// an empty list gives "", which the no-match path cases expect.
std::string outlines(const std::vector<KespXMLNode*>& nodes) {
    std::string out;
    for (KespXMLNode* node : nodes)
        out += (out.empty() ? "" : " ") + outline(node);
    return out;
}

// The title inside note separates the two searches: findAll reaches all four titles, while the
// path catalog, book, title yields only Quiet Woods and Jardin, because Monthly Circuits sits
// under magazine and Preface lies one level too deep.
const char kCatalog[] =
    "<?xml version=\"1.0\"?><catalog>"
    "<book lang=\"en\"><title>Quiet Woods</title></book>"
    "<magazine><title>Monthly Circuits</title></magazine>"
    "<book lang=\"fr\"><title>Jardin</title><note><title>Preface</title></note></book>"
    "</catalog>";

TEST(ReadmeRecipes, DocumentElementLooksBehindTheDeclaration) {
    struct Case {
        const char* label;
        const char* xml;
        const char* element;
    };
    // In the last case the parse itself must still succeed, since the loop asserts top first; only
    // the element lookup comes back as "(null)".
    const Case kCases[] = {
        {"no declaration", "<catalog><book/></catalog>", "catalog(book)"},
        {"declaration", "<?xml version=\"1.0\"?>\n<catalog/>", "catalog"},
        {"instruction before the element",
         "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><catalog/>", "catalog"},
        {"declaration alone", "<?xml version=\"1.0\"?>", "(null)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        kespxml_test::NodeRef top = parse(c.xml);
        ASSERT_TRUE(top);
        EXPECT_EQ(outline(documentElement(top.get())), c.element);
    }
}

TEST(ReadmeRecipes, FindAllReachesEveryDepthInDocumentOrder) {
    kespxml_test::NodeRef top = parse(kCatalog);
    EXPECT_EQ(outlines(findAll(top.get(), "title")),
              "title('Quiet Woods') title('Monthly Circuits') title('Jardin') title('Preface')");
    KespXMLNode* catalog = documentElement(top.get());
    // Compares pointers, not text: the search includes its start node, and must return that very
    // node.
    EXPECT_EQ(findAll(catalog, "catalog"), std::vector<KespXMLNode*>{catalog});
    EXPECT_TRUE(findAll(catalog, "missing").empty());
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
    // One object serves every case, so matches left over from the first run would show up in the
    // second, which expects none.
    TagPathSearch search;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // An empty path returns the start itself, so that case uses the small tree to keep the
        // expected outline short.
        KespXMLNode* start = c.tags.empty() ? small.get() : documentElement(top.get());
        EXPECT_EQ(outlines(search.run(start, c.tags)), c.found);
    }
}

TEST(ReadmeRecipes, FirstBookOutlivesItsCatalog) {
    // The caller passes only text and never holds the tree, so the returned book has to stay valid
    // by itself until the Release below.
    KespXMLNode* kept = firstBook(
        "<catalog><book lang=\"en\">Quiet Woods<title/></book><book lang=\"fr\"/></catalog>");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(outline(kept), "book[lang=\"en\"]('Quiet Woods' title)");
    // A null father shows the book no longer points up into the catalog it came from.
    EXPECT_EQ(kept->getFather(), nullptr);
    kept->Release();
    // Both a catalog without a book and text without any element give null, leaving nothing to
    // release.
    EXPECT_EQ(firstBook("<catalog><magazine/></catalog>"), nullptr);
    EXPECT_EQ(firstBook("no element here"), nullptr);
}

}  // namespace
