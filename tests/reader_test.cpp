/*
 * Feeds texts and files to the KespXMLNode reader and compares the trees it builds with expected
 * renderings. The grammar tests are tables whose rows go through readAtTop and expectReadings,
 * which check how far parse got, the shape of the tree and the content of its nodes. The file
 * tests write their input into a temporary folder and read it back with CreateFromFile, and the
 * corpus test sets the reader's element count against one taken from the raw bytes. The ReadTree
 * tests then edit, copy, move and release trees that came from the reader, some of them while
 * measuring the heap kept per run. Content is built on the first getContent call, so in those
 * tests the order of edits and content checks is part of what is tested.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// Guards the pipe test and the read-error test, which need mkfifo, fcntl or a /proc path.
#define KESPXML_TEST_POSIX 1
#endif

#include "TestSupport.h"

using kespxml_test::NodeProbe;
using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::quoted;

namespace fs = std::filesystem;

namespace {

// Every node's content in document order, as tag:'content' or tag:null.
std::string contents(KespXMLNode* root) {
    // Walks with a stack of its own instead of recursion. It calls getContent on each node it
    // visits, and for a read node the first such call builds the content, so a test that needs an
    // edit to come before that call must run this walk after the edit.
    std::string out;
    std::vector<KespXMLNode*> todo{root};
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        if (!out.empty()) out += ' ';
        out += node->getTag();
        out += ':';
        // Null and the empty string are told apart: "<a/>" gives a:null, while "<a></a>" gives
        // a:''.
        out += node->getContent() ? quoted(node->getContent()) : "null";
        std::vector<KespXMLNode*> children;
        void* position = node->getFirstNodePosition();
        while (KespXMLNode* child = node->getNextNode(position))
            children.push_back(child);
        // Children go in last first, so that the first child is on top and is visited next, with
        // its whole subtree, before its siblings. With children b and c the stack receives c, then
        // b, and b comes out first.
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    return out;
}

// What parse reads into a fresh node tagged "XML", the root CreateFromStream reads into.
struct Reading {
    NodeRef root;
    // What parse returned: the number of bytes it used up, which is less than the text's length
    // when an end tag of the root stops it early.
    int count;
};
// The root's tag matters to the result: "</XML" in the text closes this node and ends the parse,
// as the two cases with count 11 show. A fresh node is made for each call because parse appends to
// what a node already holds.
Reading readAtTop(const char* text) {
    NodeRef root(KespXMLNode::CreateNode("XML"));
    int count = root->parse(text);
    return {std::move(root), count};
}

constexpr int kWhole = -1;  // the count is the length of the text

struct Case {
    const char* label;
    const char* text;
    int count;
    const char* outline;   // of the root, so top-level text and every top-level element show
    const char* contents;  // every node's content
};

// Takes a pointer range so that tables of different lengths share it. The checks are EXPECT, not
// ASSERT, so one failing row does not hide the rows after it; the trace names the row.
void expectReadings(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->label);
        Reading reading = readAtTop(c->text);
        // kWhole is -1, which no length equals, so a row can still give a plain number, 0
        // included, when that says more.
        int count = c->count == kWhole ? static_cast<int>(std::strlen(c->text)) : c->count;
        EXPECT_EQ(reading.count, count);
        EXPECT_EQ(outline(reading.root.get()), c->outline);
        EXPECT_EQ(contents(reading.root.get()), c->contents);
    }
}

// A node's content is its own runs of text joined, without the text of its children: in "t<b
// />u<c>v</c>w" the node a gets 'tuw' and c gets 'v'. Text outside the elements belongs to the
// root. An empty element needs the slash right before '>'; in "<a/ >x" the slash becomes part of
// the name, so the element is tagged "a/", stays open and takes 'x'.
TEST(Reader, ReadsElementsAttributesAndTexts) {
    const Case kCases[] = {
        {"element around text", "<a>hello</a>", 12, "XML(a('hello'))", "XML:'' a:'hello'"},
        {"mixed content", "<a x=\"1\" y=\"2\">t<b />u<c>v</c>w</a>tail", kWhole,
         "XML(a[x=\"1\" y=\"2\"]('t' b 'u' c('v') 'w') 'tail')", "XML:'tail' a:'tuw' b:null c:'v'"},
        {"empty text", "", 0, "XML", "XML:''"},
        {"text without markup", "plain", kWhole, "XML('plain')", "XML:'plain'"},
        {"empty element without a blank", "<a/>", kWhole, "XML(a)", "XML:'' a:null"},
        {"empty element with a blank", "<a />", kWhole, "XML(a)", "XML:'' a:null"},
        {"empty element with an attribute", "<a b=\"1\"/>", kWhole, "XML(a[b=\"1\"])",
         "XML:'' a:null"},
        {"blank between slash and '>'", "<a/ >x", kWhole, "XML(a/('x'))", "XML:'' a/:'x'"},
        {"empty elements inside text", "<p>a<br/>b<hr/></p>", kWhole, "XML(p('a' br 'b' hr))",
         "XML:'' p:'ab' br:null hr:null"},
        {"start tag with no text inside", "<a></a>", kWhole, "XML(a)", "XML:'' a:''"},
        {"layout as text", "<a>\n  <b x=\"1\">hi</b>\n</a>\n", kWhole,
         "XML(a('\\n  ' b[x=\"1\"]('hi') '\\n') '\\n')", "XML:'\\n' a:'\\n  \\n' b:'hi'"},
        {"attributes over lines", "<a\n\tx=\"1\"\n\ty=\"2\">", kWhole, "XML(a[x=\"1\" y=\"2\"])",
         "XML:'' a:''"},
        {"declaration holds the document", "<?xml version=\"1.0\"?>\n<root></root>\n", kWhole,
         "XML(?xml[version=\"1.0\"]('\\n' root '\\n'))", "XML:'' ?xml:'\\n\\n' root:''"},
        {"several top-level elements", "<a /><b />text<c />", kWhole, "XML(a b 'text' c)",
         "XML:'text' a:null b:null c:null"},
        {"entities stay as written", "<a t=\"&lt;\">&amp;&#65;</a>", kWhole,
         "XML(a[t=\"&lt;\"]('&amp;&#65;'))", "XML:'' a:'&amp;&#65;'"},
        {"UTF-8 names are read whole", "<\xC3\xA9t\xC3\xA9 b\xC3\xA9=\"1\">x</\xC3\xA9t\xC3\xA9>y",
         kWhole, "XML(\xC3\xA9t\xC3\xA9[b\xC3\xA9=\"1\"]('x') 'y')",
         "XML:'y' \xC3\xA9t\xC3\xA9:'x'"},
        {"control bytes are blanks", "<a\x01x=\"1\"\x1F>", kWhole, "XML(a[x=\"1\"])",
         "XML:'' a:''"},
    };
    expectReadings(std::begin(kCases), std::end(kCases));
}

// An attribute is a name followed by the next quoted string, whatever stands between them. In "<a
// b=1 c=\"2\">" the name b is still waiting for a value, so 1 and c are passed over and b gets
// "2". A name that meets '>' first is dropped. The quote that opens a value must close it, so the
// other quote and '>' may stand inside. Duplicates are kept in order, and a value with no name
// before it gets the empty name.
TEST(Reader, ReadsAttributeValuesInEitherQuote) {
    const Case kCases[] = {
        {"single and double quotes", "<a b='1' c=\"2\">", kWhole, "XML(a[b=\"1\" c=\"2\"])",
         "XML:'' a:''"},
        {"the other quote inside a value", "<a b='say \"hi\"' c=\"it's\"/>", kWhole,
         "XML(a[b=\"say \"hi\"\" c=\"it's\"])", "XML:'' a:null"},
        {"'>' inside a value", "<a b=\"x>y\">z</a>", kWhole, "XML(a[b=\"x>y\"]('z'))",
         "XML:'' a:'z'"},
        {"'>' inside a single-quoted value", "<a b='x>y' c=\"/>\">z</a>", kWhole,
         "XML(a[b=\"x>y\" c=\"/>\"]('z'))", "XML:'' a:'z'"},
        {"empty value", "<a b=\"\" c=''/>", kWhole, "XML(a[b=\"\" c=\"\"])", "XML:'' a:null"},
        {"value without a name", "<a =\"v\">", kWhole, "XML(a[=\"v\"])", "XML:'' a:''"},
        {"same name twice", "<a b=\"1\" b=\"2\">", kWhole, "XML(a[b=\"1\" b=\"2\"])",
         "XML:'' a:''"},
        {"no equals sign", "<a b \"x\">", kWhole, "XML(a[b=\"x\"])", "XML:'' a:''"},
        {"name without a value", "<a b>", kWhole, "XML(a)", "XML:'' a:''"},
        {"unquoted value takes the next quoted one", "<a b=1 c=\"2\">", kWhole, "XML(a[b=\"2\"])",
         "XML:'' a:''"},
        {"unclosed value before '<' is dropped", "<a b=\"x>z</a>", kWhole, "XML(a('z'))",
         "XML:'' a:'z'"},
        {"unclosed value at the end is dropped", "<a c=\"1\" b=\"1>", kWhole, "XML(a[c=\"1\"])",
         "XML:'' a:''"},
        {"text ends after a closed value", "<a b=\"\"", kWhole, "XML(a[b=\"\"])", "XML:'' a:''"},
        {"plain attributes, then every other form", "<a b=\"1\" c 'x' d=\"2\" e = \"3\">", kWhole,
         "XML(a[b=\"1\" c=\"x\" d=\"2\" e=\"3\"])", "XML:'' a:''"},
        {"a value holding '<' after a plain one", "<a b=\"1\" c=\"x<y\" d=\"2\">", kWhole,
         "XML(a[b=\"1\" c=\"x<y\" d=\"2\"])", "XML:'' a:''"},
        {"no blank between attributes", "<a b=\"1\"c='2'/>", kWhole, "XML(a[b=\"1\" c=\"2\"])",
         "XML:'' a:null"},
        {"a lone '=' after a plain attribute", "<a b=\"1\" =>", kWhole, "XML(a[b=\"1\"])",
         "XML:'' a:''"},
        // Runs of blanks longer than a block of sixteen, ending inside it, at a UTF-8 name, at
        // '>', and at the end of the text.
        {"attributes on lines of their own",
         "<a\n                  b=\"1\"\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
         "c=\"2\"                                 />",
         kWhole, "XML(a[b=\"1\" c=\"2\"])", "XML:'' a:null"},
        {"a long run before a UTF-8 name",
         "<a                      \xC3\xA9=\"1\" x=\"2\" y=\"3\">", kWhole,
         "XML(a[\xC3\xA9=\"1\" x=\"2\" y=\"3\"])", "XML:'' a:''"},
        {"a long run up to the end", "<a b=\"1\"                                   ", kWhole,
         "XML(a[b=\"1\"])", "XML:'' a:''"},
    };
    expectReadings(std::begin(kCases), std::end(kCases));
}

// An end tag matches when its name begins with the open element's tag. After the matched bytes,
// blanks followed by '>' are skipped through the '>'; otherwise exactly one byte is skipped. So in
// "<ab></abc>" the c is skipped and '>' stays as text, and in "</a  y" one blank goes and ' y'
// stays. An end tag that does not match the innermost open element loses its '<' and the rest is
// text: "<a><b></a>" leaves '/a>' inside b.
TEST(Reader, EndTagsCloseByTheirFirstBytes) {
    // The two rows with count 11 stop at the root's end tag: "<a />" is 5 bytes, "</XML" is 5
    // more, and one byte after it is skipped, be it '>' or 'x'. "<b />" is not read. An empty tag
    // is a prefix of any name, so "</y>" closes it right after "</"; the y is the skipped byte and
    // '>z' remains.
    const Case kCases[] = {
        {"longer end tag name", "<ab></abc>", kWhole, "XML(ab '>')", "XML:'>' ab:''"},
        {"blanks before '>'", "<a>x</a >y", kWhole, "XML(a('x') 'y')", "XML:'y' a:'x'"},
        {"line end and tab before '>'", "<a>x</a\n\t>y", kWhole, "XML(a('x') 'y')",
         "XML:'y' a:'x'"},
        {"blanks and no '>'", "<a>x</a  y", kWhole, "XML(a('x') ' y')", "XML:' y' a:'x'"},
        {"blanks up to the end", "<a>x</a  ", kWhole, "XML(a('x') ' ')", "XML:' ' a:'x'"},
        {"end tag that closes nothing", "<a><b></a>", kWhole, "XML(a(b('/a>')))",
         "XML:'' a:'' b:'/a>'"},
        {"missing end tags run to the end", "<a><b>x", kWhole, "XML(a(b('x')))",
         "XML:'' a:'' b:'x'"},
        {"end tag of the root", "<a /></XML><b />", 11, "XML(a)", "XML:'' a:null"},
        {"longer end tag of the root", "<a /></XMLx><b />", 11, "XML(a)", "XML:'' a:null"},
        {"only end tags", "</a></b>t", kWhole, "XML('/a>/b>t')", "XML:'/a>/b>t'"},
        {"element with an empty name", "a < b > c", kWhole, "XML('a ' (' c'))", "XML:'a ' :' c'"},
        {"empty name closes at any end tag", "< >x</y>z", kWhole, "XML(('x') '>z')",
         "XML:'>z' :'x'"},
        {"text ends after '<'", "x<", kWhole, "XML('x' )", "XML:'x' :''"},
        {"text ends in a start tag", "x<a", 3, "XML('x' a)", "XML:'x' a:''"},
        {"text ends in a start tag after an attribute", "<a b=\"1\" c", kWhole, "XML(a[b=\"1\"])",
         "XML:'' a:''"},
        {"text ends in an end tag", "<a>x</a", 7, "XML(a('x'))", "XML:'' a:'x'"},
        {"text ends after an end tag name", "<a>x</", kWhole, "XML(a('x/'))", "XML:'' a:'x/'"},
    };
    expectReadings(std::begin(kCases), std::end(kCases));
}

// Tags too long to compare again at every "</" follow the same rule as short ones.
TEST(Reader, LongTagsCloseByTheirFirstBytes) {
    const std::string tag(40, 'n');
    // One byte short of the tag, so the comparison agrees up to its very last byte and must still
    // fail. The near miss then turns into text without its '<', as with short tags.
    const std::string shorter(39, 'n');
    struct LongCase {
        const char* label;
        std::string text;
        std::string outline;
    };
    // In the second row the 40 bytes of the tag match, the x after them is the one byte skipped,
    // and '>c' is left as text of the root. In the third, each end tag closes only the innermost
    // of two elements that share a name.
    const LongCase kCases[] = {
        {"a near miss is text", "<" + tag + ">a</" + shorter + ">b</" + tag + ">c",
         "XML(" + tag + "('a/" + shorter + ">b') 'c')"},
        {"a longer end tag closes it", "<" + tag + ">a</" + tag + "x>c",
         "XML(" + tag + "('a') '>c')"},
        {"nested in itself", "<" + tag + "><" + tag + ">a</" + tag + "></" + tag + ">b",
         "XML(" + tag + "(" + tag + "('a')) 'b')"},
    };
    for (const LongCase& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(outline(readAtTop(c.text.c_str()).root.get()), c.outline);
    }
}

// A comment vanishes and the texts on both sides of it join: "x<!-- y -->z" is 'xz'. It ends at
// the first "-->" found after its four opening bytes, so "<!-->x-->" is one comment and the '>'
// right after the opening does not end it. A CDATA section stays in the text, markers included,
// and markup in it makes no elements. Other "<!" constructs end at their first '>', even one in
// quotes: "<!x \">\">" leaves '\">'.
TEST(Reader, SkipsCommentsAndKeepsCharacterData) {
    const Case kCases[] = {
        {"comments everywhere", "<!-- c --><r>x<!-- y -->z</r>", kWhole, "XML(r('xz'))",
         "XML:'' r:'xz'"},
        {"markup inside a comment", "<r><!-- <b>old</b> -> --> -->x</r>", kWhole, "XML(r(' -->x'))",
         "XML:'' r:' -->x'"},
        {"comment markers do not overlap", "<!-->x-->y", kWhole, "XML('y')", "XML:'y'"},
        {"unclosed comment", "<a><!-- x", 9, "XML(a)", "XML:'' a:''"},
        {"CDATA is text with its markers", "<r>a<![CDATA[<b>&</b>]]>c</r>", kWhole,
         "XML(r('a<![CDATA[<b>&</b>]]>c'))", "XML:'' r:'a<![CDATA[<b>&</b>]]>c'"},
        {"CDATA after a child", "<r><b/><![CDATA[]]]]><![CDATA[>]]></r>", kWhole,
         "XML(r(b '<![CDATA[]]]]><![CDATA[>]]>'))",
         "XML:'' r:'<![CDATA[]]]]><![CDATA[>]]>' b:null"},
        {"unclosed CDATA", "<r><![CDATA[x</r>", kWhole, "XML(r('<![CDATA[x</r>'))",
         "XML:'' r:'<![CDATA[x</r>'"},
        {"other constructs end at their first '>'", "<!ELEMENT r ANY><!x \">\"><r/>", kWhole,
         "XML('\">' r)", "XML:'\">' r:null"},
        {"unclosed construct", "<r><!DOCTYPE", kWhole, "XML(r)", "XML:'' r:''"},
        {"no start tag", "</a><!x>t", kWhole, "XML('/a>t')", "XML:'/a>t'"},
    };
    expectReadings(std::begin(kCases), std::end(kCases));
}

// A document type declaration goes whole, its internal subset included, whatever its literals,
// comments and instructions hold; what is not closed runs to the end of the text.
TEST(Reader, SkipsTheWholeDocumentTypeDeclaration) {
    // The end is a '>' that stands outside quotes, comments, instructions and the bracketed
    // subset. In "[<!ENTITY e ']>'>]>" the first ']>' is inside a literal, so the later one
    // counts. After the closing ']' only blanks may come before '>': in "[]<r/>" the '<' breaks
    // that, the '>' of "<r/>" does not end the declaration, and the rest of the text is swallowed.
    // The unclosed rows therefore give a bare root although the count covers the whole text.
    const Case kCases[] = {
        {"markup in an entity value", "<!DOCTYPE d [<!ENTITY e \"<b/><c/>\">]><d>&e;</d>", kWhole,
         "XML(d('&e;'))", "XML:'' d:'&e;'"},
        {"subset without markup", "<!DOCTYPE r [\n<!ENTITY e \"v\">\n]>\n<r/>", kWhole,
         "XML('\\n' r)", "XML:'\\n' r:null"},
        {"'>' in an external identifier", "<!DOCTYPE r SYSTEM \"a>b.dtd\"><r/>", kWhole, "XML(r)",
         "XML:'' r:null"},
        {"']' and '>' in a single-quoted value", "<!DOCTYPE r [<!ENTITY e ']>'>]><r/>", kWhole,
         "XML(r)", "XML:'' r:null"},
        {"']' and '>' in a comment of the subset", "<!DOCTYPE r [<!-- ]> -->]><r/>", kWhole,
         "XML(r)", "XML:'' r:null"},
        {"']' and '>' in an instruction of the subset", "<!DOCTYPE r [<?pi ]>?>]><r/>", kWhole,
         "XML(r)", "XML:'' r:null"},
        {"blanks between ']' and '>'", "<!DOCTYPE r [ ] ><r/>", kWhole, "XML(r)", "XML:'' r:null"},
        {"inside an element", "<r>a<!DOCTYPE x [<y/>]>b</r>", kWhole, "XML(r('ab'))",
         "XML:'' r:'ab'"},
        {"unclosed literal", "<!DOCTYPE r \"a><r/>", kWhole, "XML", "XML:''"},
        {"unclosed subset", "<!DOCTYPE r [<!ENTITY e \"v\"><r/>", kWhole, "XML", "XML:''"},
        {"unclosed after the subset", "<!DOCTYPE r []<r/>", kWhole, "XML", "XML:''"},
        {"unclosed comment in the subset", "<!DOCTYPE r [<!-- ]><r/>", kWhole, "XML", "XML:''"},
    };
    expectReadings(std::begin(kCases), std::end(kCases));
}

// An instruction is a node whose tag starts with '?'. Closed by "?>" it is empty, except when it
// is the first thing with a tag at the top level: then it stays open and what follows becomes its
// children, which is how "<?xml ...?>" comes to hold the document. After "<r/>" a top-level
// instruction is empty like those inside elements.
TEST(Reader, ProcessingInstructionsHoldNothingInsideTheDocument) {
    // "<?pi x>" is not closed by "?>" and so opens an ordinary element. It takes b, and "</r>"
    // does not match "?pi", so '/r>' becomes its text. In the last row the literal is split
    // between the two question marks so that they do not form a trigraph with the '>'.
    const Case kCases[] = {
        {"instruction inside an element", "<chapter><?dbhtml x=\"1\"?><title>T</title></chapter>",
         kWhole, "XML(chapter(?dbhtml[x=\"1\"] title('T')))",
         "XML:'' chapter:'' ?dbhtml:null title:'T'"},
        {"instructions after the declaration",
         "<?xml version=\"1.0\"?><?style href=\"s\"?><r/><?end x?>", kWhole,
         "XML(?xml[version=\"1.0\"](?style[href=\"s\"] r ?end))",
         "XML:'' ?xml:'' ?style:null r:null ?end:null"},
        {"first top-level instruction holds the document", "<?style href=\"s\"?><r/>", kWhole,
         "XML(?style[href=\"s\"](r))", "XML:'' ?style:'' r:null"},
        {"later top-level instruction", "<r/><?pi x?>", kWhole, "XML(r ?pi)",
         "XML:'' r:null ?pi:null"},
        {"instruction not closed by '?>'", "<r><?pi x><b/></r>", kWhole, "XML(r(?pi(b '/r>')))",
         "XML:'' r:'' ?pi:'/r>' b:null"},
        {"instruction without data", "<r><?pi?><a/></r>", kWhole, "XML(r(?pi a))",
         "XML:'' r:'' ?pi:null a:null"},
        {"instruction without data after the declaration", "<?xml?><?pi?><r/>", kWhole,
         "XML(?xml(?pi r))", "XML:'' ?xml:'' ?pi:null r:null"},
        {"a lone question mark",
         "<r><?"
         "?><?></r>",
         kWhole, "XML(r(? ?))", "XML:'' r:'' ?:null ?:null"},
    };
    expectReadings(std::begin(kCases), std::end(kCases));
}

TEST(Reader, CreateFromStreamReturnsTheFirstTopLevelElement) {
    struct StreamCase {
        const char* label;
        const char* text;
        const char* outline;
        // Text that followed the returned element at the top level, or null when there was none.
        // It is kept with the element itself: for "<a ...>...</a>tail<c/>more" that is "tail",
        // while c and "more" are gone.
        const char* fatherNodeContent;
    };
    const StreamCase kCases[] = {
        {"element around text", "<a>hello</a>", "a('hello')", nullptr},
        {"text after it stays", "<a x=\"1\">t<b />u</a>tail<c/>more", "a[x=\"1\"]('t' b 'u')",
         "tail"},
        {"declaration", "<?xml version=\"1.0\"?>\n<root></root>\n",
         "?xml[version=\"1.0\"]('\\n' root '\\n')", nullptr},
        {"later elements are dropped", "<a /><b />text<c />", "a", nullptr},
        {"leading text and comments", " <!-- c --> <r/>\n", "r", "\n"},
    };
    for (const StreamCase& c : kCases) {
        SCOPED_TRACE(c.label);
        NodeRef node(KespXMLNode::CreateFromStream(c.text));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(outline(node.get()), c.outline);
        // The result must stand alone: one reference, which belongs to the caller and goes back
        // through NodeRef, and no father or siblings left over from the temporary root it was read
        // under.
        EXPECT_EQ(NodeProbe::countOf(node.get()), 1);
        EXPECT_EQ(node->getFather(), nullptr);
        EXPECT_EQ(NodeProbe::nextOf(node.get()), nullptr);
        EXPECT_EQ(NodeProbe::previousOf(node.get()), nullptr);
        const char* after = NodeProbe::fatherNodeContentOf(node.get());
        // Null is turned into the word "(null)" because a std::string cannot be built from a null
        // pointer; the std::string on the left also makes this a comparison of text, not of
        // addresses.
        EXPECT_EQ(after ? std::string(after) : "(null)",
                  c.fatherNodeContent ? c.fatherNodeContent : "(null)");
    }
    // Without a start tag outside comments and declarations there is no element to return, so the
    // result is null. The "<b/>" in the third text sits inside a comment and does not count.
    for (const char* text : {"", "plain text", "</a><!-- <b/> -->", "<!DOCTYPE r>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KespXMLNode::CreateFromStream(text), nullptr);
    }
}

// A null text must differ from an empty one: parse(nullptr) leaves the content null, whereas
// parse(\"\") makes it the empty string, as the empty text row of the first table shows.
TEST(Reader, NullTextReadsNothing) {
    EXPECT_EQ(KespXMLNode::CreateFromStream(nullptr), nullptr);
    EXPECT_EQ(KespXMLNode::CreateFromFile(nullptr), nullptr);
    NodeRef node(KespXMLNode::CreateNode("n"));
    EXPECT_EQ(node->parse(nullptr), 0);
    EXPECT_EQ(node->getContent(), nullptr);
    EXPECT_EQ(outline(node.get()), "n");
}

// New text joins the last text of the node: 'x' goes onto the first text 'pre', and after c is
// inserted 'z' goes onto the text after c. The content collects parsed text alone, so 'pre' and
// 'after', which came in through setters, are in the outline but not in "xyzv".
TEST(Reader, ParseAppendsToWhatTheNodeHolds) {
    NodeRef node(KespXMLNode::CreateNode("n"));
    node->setFirstContent("pre");
    EXPECT_EQ(node->parse("x<b/>y"), 6);
    EXPECT_EQ(outline(node.get()), "n('prex' b 'y')");

    KespXMLNode* c = KespXMLNode::CreateNode("c");
    node->insertNodeAtEnd(*c);
    c->setFatherNodeContent("after");
    // The insertion gave the node a reference of its own, so the one from CreateNode can go back
    // here while c stays in the tree.
    c->Release();
    const char* more = "z<d>w</d>v</n>ignored";
    // The text's own end tag "</n>" closes the node that parse was called on. It is counted, 14
    // bytes in all, and "ignored" is neither read nor counted.
    EXPECT_EQ(node->parse(more), static_cast<int>(std::strlen(more) - std::strlen("ignored")));
    EXPECT_EQ(outline(node.get()), "n('prex' b 'y' c 'afterz' d('w') 'v')");
    EXPECT_STREQ(node->getContent(), "xyzv");
}

// Reading appends to the very fields that getContent and the walk hand out, so such a text
// must be read as it stood when parse was called.
TEST(Reader, ParseReadsTheNodesOwnTexts) {
    NodeRef node = kespxml_test::parse("<a>x<b/>y</a>");
    // The content is "xy" at this point. Its bytes are appended to the text after b, turning 'y'
    // into 'yxy', and to the content itself, which becomes "xyxy". If parse followed the growing
    // field instead of the text as it was, it would read its own output.
    node->parse(node->getContent());
    EXPECT_EQ(outline(node.get()), "a('x' b 'yxy')");
    EXPECT_STREQ(node->getContent(), "xyxy");

    void* position = node->getFirstNodePosition();
    const char* after = nullptr;
    node->getNextNode(position, &after);
    // The text after b is "yxy" now, so after + 1 is "xy". A pointer into the middle of a field
    // must be protected just like one to its start.
    node->parse(after + 1);  // the middle of the text after the last child
    EXPECT_EQ(outline(node.get()), "a('x' b 'yxyxy')");

    NodeRef bare(KespXMLNode::CreateNode("n"));
    bare->setFirstContent("<c>t</c>u");
    const char* first = nullptr;
    bare->getFirstNodePosition(&first);
    // Here the parsed text is the node's first text, 9 bytes long. That field is not changed by
    // the call, since its markup was set by hand, but c and 'u' are added after it.
    EXPECT_EQ(bare->parse(first), 9);
    EXPECT_EQ(outline(bare.get()), "n('<c>t</c>u' c('t') 'u')");
    EXPECT_STREQ(bare->getContent(), "u");
}

// Names and values of any length, and text fields that grow across many runs of text.
TEST(Reader, ReadsNamesValuesAndTextsOfAnyLength) {
    const std::string tag(5000, 't');
    const std::string name(3000, 'n');
    const std::string value(10000, 'v');
    std::string text = "<" + tag + " " + name + "=\"" + value + "\" b='1'>";
    std::string expected;
    // Runs grow from 1 to 70 bytes and change their letter, so a lost, repeated or misplaced run
    // shows. A comment after an odd run splits the text in the input and leaves no trace; an empty
    // CDATA section after an even run stays in the expected text with its markers.
    for (std::size_t run = 1; run <= 70; ++run) {
        const std::string bytes(run, static_cast<char>('a' + run % 26));
        text += bytes + (run % 2 ? "<!-- -->" : "<![CDATA[]]>");
        expected += bytes + (run % 2 ? "" : "<![CDATA[]]>");
    }
    text += "</" + tag + ">";
    NodeRef node = kespxml_test::parse(text.c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTag(), tag);
    EXPECT_STREQ(node->getAttributeValue(name.c_str()), value.c_str());
    EXPECT_STREQ(node->getAttributeValue("b"), "1");
    // A copy made before the content is asked for joins the texts itself.
    const NodeRef copy(new KespXMLNode(*node));
    EXPECT_EQ(copy->getContent(), expected);
    EXPECT_EQ(node->getContent(), expected);
    // The element has no children, so the many runs must have ended up in one field, the first
    // text.
    EXPECT_EQ(NodeProbe::firstContentOf(node.get()), expected);
}

// Documents on either side of the size up to which the text shares its first block of memory
// with the tree, made of many small elements (whose objects outgrow that block) or of one long
// text: each reads whole.
TEST(Reader, ReadsDocumentsOfEverySizeWhole) {
    for (const std::size_t size : {std::size_t{60}, std::size_t{40000}, std::size_t{65535},
                                   std::size_t{65536}, std::size_t{65537}, std::size_t{200000}}) {
        SCOPED_TRACE(size);
        std::string elements = "<r>";
        std::size_t count = 0;
        // An element takes 13 bytes plus the digits of its number, at most 18 here. Stopping when
        // fewer than 30 bytes remain leaves room for "</r>" and keeps the subtraction below from
        // wrapping. For size 60 the loop adds two elements of 14 bytes and reaches 31.
        for (; elements.size() + 30 < size; ++count)
            elements += "<e a=\"" + std::to_string(count) + "\">x</e>";
        // Padding brings the document to exactly the wanted size; for size 60 it is 60 - 4 - 31 =
        // 25 bytes. It is text after the last child, so it does not change the number of children.
        elements += std::string(size - 4 - elements.size(), 'y') + "</r>";
        ASSERT_EQ(elements.size(), size);
        NodeRef many = kespxml_test::parse(elements.c_str());
        ASSERT_NE(many, nullptr);
        std::size_t read = 0;
        const char* last = nullptr;
        void* position = many->getFirstNodePosition();
        while (KespXMLNode* child = many->getNextNode(position)) {
            ++read;
            // Numbers run upwards, so the last value together with the number of children shows
            // that the end of the document was reached. The pointer belongs to the tree and is
            // used while the tree lives.
            last = child->getAttributeValue("a");
        }
        EXPECT_EQ(read, count);
        if (count > 0) {
            EXPECT_EQ(last, std::to_string(count - 1));
        }

        // "<r>" and "</r>" take 7 bytes, so this document also has exactly the given size.
        const std::string text(size - 7, 'z');
        NodeRef one = kespxml_test::parse(("<r>" + text + "</r>").c_str());
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->getContent(), text);
    }
}

// Reads and deletes the files it writes in a directory of its own.
class ReaderFiles : public ::testing::Test {
protected:
    std::string file(const char* name, const std::string& bytes) {
        return temporary.file(name, bytes);
    }

    // The name of the running test is part of the folder's name. It can be asked for here because
    // the fixture is built anew for each test while that test is the current one.
    const kespxml_test::TemporaryFolder temporary{
        "kespxml_reader_" +
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_"};
    // Must stay below temporary: members are initialised in the order of their declaration, and
    // this one reads the folder's path.
    const fs::path directory = temporary.path();
};

// A path that cannot be read and a file without any element give the same answer, null. The last
// file holds markup, but inside a comment.
TEST_F(ReaderFiles, GivesNullForWhatHoldsNoDocument) {
    EXPECT_EQ(KespXMLNode::CreateFromFile((directory / "missing.xml").string().c_str()), nullptr);
    EXPECT_EQ(KespXMLNode::CreateFromFile(directory.string().c_str()), nullptr);
    EXPECT_EQ(KespXMLNode::CreateFromFile(file("empty.xml", "").c_str()), nullptr);
    EXPECT_EQ(KespXMLNode::CreateFromFile(file("text.xml", "just text\n").c_str()), nullptr);
    EXPECT_EQ(KespXMLNode::CreateFromFile(file("comments.xml", "<!-- a --><!--<b/>-->").c_str()),
              nullptr);
}

TEST_F(ReaderFiles, ReadsTheSameTreeAsTheText) {
    const char* text = "<?xml version=\"1.0\"?>\n<a x='1'>hello<b/></a>\n";
    NodeRef fromText = kespxml_test::parse(text);
    NodeRef fromFile(KespXMLNode::CreateFromFile(file("a.xml", text).c_str()));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(outline(fromFile.get()), outline(fromText.get()));
    EXPECT_EQ(contents(fromFile.get()), contents(fromText.get()));
    EXPECT_EQ(NodeProbe::countOf(fromFile.get()), 1);
    EXPECT_EQ(fromFile->getFather(), nullptr);
}

// The last bytes decide the last child: a file cut short would end in "<b/" or "<b".
TEST_F(ReaderFiles, ReadsFilesAroundTheFirstReadWhole) {
    // "<a>" and "<b/>" take 7 bytes, so the filler makes the file exactly size bytes long. The a
    // is left open on purpose: with b as the very last bytes, nothing after it could mask a loss
    // at the end.
    for (std::size_t size : {65000u, 65001u, 200000u}) {
        SCOPED_TRACE(size);
        const std::string filler(size - 7, 'x');
        NodeRef node(KespXMLNode::CreateFromFile(file("big.xml", "<a>" + filler + "<b/>").c_str()));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(outline(node.get()), "a(" + quoted(filler.c_str()) + " b)");
    }
}

TEST_F(ReaderFiles, TextEndsAtAZeroByte) {
    // The length has to be given, since a string built from the literal alone would stop at the
    // zero byte. Of the 14 bytes the reader uses the 4 before the zero, "<a>x", and the missing
    // end tag does no harm.
    const std::string bytes("<a>x\0y</a><b/>", 14);
    NodeRef node(KespXMLNode::CreateFromFile(file("zero.xml", bytes).c_str()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(outline(node.get()), "a('x')");
    // With the zero byte in front the text is empty, although the file is not.
    EXPECT_EQ(KespXMLNode::CreateFromFile(file("lead.xml", std::string("\0<a/>", 5)).c_str()),
              nullptr);
}

#if defined(KESPXML_TEST_POSIX)
// A stream that cannot tell its size is read in growing steps until its writer closes it.
TEST_F(ReaderFiles, ReadsAPipeOfUnknownSize) {
    const std::string path = (directory / "pipe").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string text = "<a>" + std::string(300000, 'p') + "</a>";
    // Set by the writer thread and read here after join, which orders the two accesses; no lock is
    // needed.
    bool written = false;
    std::thread writer([&] {
        // Opening without blocking fails until the reader has opened its end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int fd = -1;
        // Opening a pipe for writing without blocking fails as long as nobody has it open for
        // reading. Retrying up to the deadline lets the writer give up instead of hanging when the
        // reader never comes.
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The descriptor blocks again from here on, so a full pipe makes write wait for the reader
        // instead of failing and cutting the text short. One write may take part of the bytes,
        // hence the running offset.
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // True only when the last byte went out, so a writer that failed is reported as such and
        // not as a fault of the reader.
        written = done == text.size();
    });
    NodeRef node(KespXMLNode::CreateFromFile(path.c_str()));
    // Must come before the first ASSERT: a failing ASSERT leaves the function, and destroying a
    // thread that was not joined ends the whole program.
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::strlen(node->getContent()), 300000u);
}

// Reading a process's own memory at address 0 fails with an I/O error.
TEST(ReaderFile, ReadErrorGivesNull) {
    const char* path = "/proc/self/mem";
    std::FILE* probe = std::fopen(path, "r");
    if (!probe) GTEST_SKIP() << path << " cannot be opened here";
    char byte;
    // A read of nothing also happens at the end of a file; ferror tells a real error from that.
    // Trying it here first keeps the test from judging the reader on a system where this read does
    // not fail or the path does not exist.
    const bool fails = std::fread(&byte, 1, 1, probe) == 0 && std::ferror(probe);
    std::fclose(probe);
    if (!fails) GTEST_SKIP() << "reading " << path << " does not fail here";
    EXPECT_EQ(KespXMLNode::CreateFromFile(path), nullptr);
}
#endif

// Elements of a well-formed document, counted without the reader: every '<' that opens a
// start or empty-element tag, outside comments, CDATA sections, instructions and DOCTYPE.
std::size_t countElements(const std::string& xml) {
    std::size_t count = 0;
    std::size_t at = 0;
    // Moves to just behind the next marker, or to the end of the text when there is none; the
    // search in the loop then finds nothing more and the count ends.
    auto skipPast = [&xml, &at](const char* marker) {
        std::size_t found = xml.find(marker, at);
        at = found == std::string::npos ? xml.size() : found + std::strlen(marker);
    };
    while ((at = xml.find('<', at)) != std::string::npos) {
        if (xml.compare(at, 4, "<!--") == 0) {
            // Steps over "<!--" first, so that its own dashes cannot serve as part of the closing
            // "-->". The comment and CDATA tests must come before the one for "<!", which would
            // match them as well.
            at += 4;
            skipPast("-->");
        } else if (xml.compare(at, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (xml.compare(at, 2, "<?") == 0) {
            skipPast("?>");
        } else if (xml.compare(at, 2, "<!") == 0) {
            // An internal subset runs to its ']'; its comments may hold anything.
            const std::size_t subset = xml.find('[', at);
            // A '[' belongs to this declaration only if it comes before the next '>'. When there
            // is no '[' at all, find gives npos, the largest value, and the comparison is false.
            if (subset < xml.find('>', at)) {
                at = subset;
                // Stops at the ']' that ends the subset, passing over declarations and their '>'.
                // Comments are skipped whole because a ']' in one would end the walk too soon.
                while (at < xml.size() && xml[at] != ']') {
                    if (xml.compare(at, 4, "<!--") == 0) {
                        at += 4;
                        skipPast("-->");
                    } else {
                        ++at;
                    }
                }
            }
            skipPast(">");
        } else {
            // What is left is a start tag, an empty-element tag or an end tag, since well-formed
            // XML has no bare '<' in text or attribute values. End tags are passed over, and the
            // step of one byte lets the next search move on.
            if (xml.compare(at, 2, "</") != 0) ++count;
            ++at;
        }
    }
    return count;
}

std::size_t countReadElements(KespXMLNode* root) {
    std::size_t count = 0;
    std::vector<KespXMLNode*> todo{root};
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        // Instructions are nodes in the tree but not elements, so they are left out, as
        // countElements leaves them out. Their children are still visited: a declaration holds the
        // whole document. The order of the visits does not matter for a count, so children are
        // pushed as they come.
        if (node->getTag()[0] != '?') ++count;
        void* position = node->getFirstNodePosition();
        while (KespXMLNode* child = node->getNextNode(position))
            todo.push_back(child);
    }
    return count;
}

TEST(ReaderCorpus, EveryDocumentReadsWithAllItsElements) {
    const auto documents = kespxml_test::corpusDocuments();
    if (!documents) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    for (const fs::path& path : *documents) {
        SCOPED_TRACE(path.string());
        const std::string xml = kespxml_test::bytesOf(path);
        NodeRef node(KespXMLNode::CreateFromFile(path.string().c_str()));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(countReadElements(node.get()), countElements(xml));
    }
    // A corpus folder that exists but is empty would run no checks at all; this makes it fail
    // instead of passing.
    EXPECT_GT(documents->size(), 0u);
}

// A tree that the reader built answers every operation of the model like one built by hand:
// its strings can be replaced, its nodes kept past the tree, moved, copied, assigned and read
// into again, and whatever order the references go back in, nothing is freed twice or leaked.
constexpr const char* kReadSample = "<a x=\"1\" y=\"2\">t<b z=\"3\">u</b>v<c>w<d/>q</c>r</a>";
// The letters place each text: 't' is the first text of a, 'v' follows b, 'r' follows c, and 'q'
// follows d inside c. Nothing follows d's siblings' level beyond that, and d itself has neither
// text nor content.
constexpr const char* kReadSampleOutline =
    "a[x=\"1\" y=\"2\"]('t' b[z=\"3\"]('u') 'v' c('w' d 'q') 'r')";

TEST(ReadTree, SettersReplaceWhatTheReaderStored) {
    NodeRef a = kespxml_test::parse(kReadSample);
    ASSERT_NE(a, nullptr);
    void* position = a->getFirstNodePosition();
    KespXMLNode* b = a->getNextNode(position);
    KespXMLNode* c = a->getNextNode(position);
    const char* text = nullptr;
    // Each setter is given the field's own text once, then a new one.
    for (KespXMLNode* node : {a.get(), b, c}) {
        // The text passed back in is the very field being replaced, so a setter that dropped the
        // old text before taking the new one would read freed memory.
        node->getFirstNodePosition(&text);
        node->setFirstContent(text);
        node->setFirstContent("F");
        node->setFatherNodeContent(NodeProbe::fatherNodeContentOf(node));
        node->setFatherNodeContent("N");
    }
    a->setAttributeValue("x", a->getAttributeValue("x"));
    a->setAttributeValue("y", 7);
    KespXMLAttribute* z = b->getAttribute("z");
    z->setName(z->getName());
    z->setName("zz");
    z->setValue(z->getValue());
    z->setValue(nullptr);
    // The node takes over the attribute made with new; nothing in the test deletes it.
    a->addAttribute(new KespXMLAttribute("added", "by hand"));
    // d was not in the loop, so its following text 'q' is still as read. The 'N' set on a itself
    // does not show, because an outline starts at the node and leaves out the text after it. A
    // null value reads as an empty one.
    EXPECT_EQ(outline(a.get()),
              "a[x=\"1\" y=\"7\" added=\"by hand\"]('F' b[zz=\"\"]('F') 'N' c('F' d 'q') 'N')");
    // Content keeps what was read.
    EXPECT_STREQ(a->getContent(), "tvr");
    EXPECT_STREQ(b->getContent(), "u");
    EXPECT_STREQ(c->getContent(), "wq");
}

// Each edit alone, on a child of an otherwise untouched read tree: what it adds is given back
// with the tree, so reading, editing and releasing again and again keeps the heap as it was.
TEST(ReadTree, ASingleEditOfAChildIsReleasedWithTheTree) {
    using Edit = void (*)(KespXMLNode*);
    const Edit edits[] = {
        [](KespXMLNode* b) { b->addAttribute(new KespXMLAttribute("n", "v")); },
        [](KespXMLNode* b) { b->setAttributeValue("n", "v"); },
        [](KespXMLNode* b) { b->setAttributeValue("z", "v"); },
        [](KespXMLNode* b) { b->getAttribute("z")->setName("n"); },
        [](KespXMLNode* b) { *b->getAttribute("z") = KespXMLAttribute("n", "v"); },
        [](KespXMLNode* b) { b->setFirstContent("v"); },
        [](KespXMLNode* b) { b->setFatherNodeContent("changed"); },
        [](KespXMLNode* b) {
            // The source of the assignment is released at the end of this edit, before the tree
            // is, so b has to hold copies of its own.
            NodeRef other(KespXMLNode::CreateNode("o"));
            other->setAttributeValue("k", "v");
            *b = *other;
        },
    };
    for (Edit edit : edits) {
        bool edited = true;
        const double kept = kespxml_test::heapKeptPerRun([&] {
            NodeRef a = kespxml_test::parse(kReadSample);
            edit(NodeProbe::firstChildOf(a.get()));
            // An edit that changed nothing would keep the heap level for the wrong reason. The
            // flag is carried through the repeated runs, so one run without a visible change fails
            // the test.
            edited = edited && outline(a.get()) != kReadSampleOutline;
        });
        EXPECT_TRUE(edited);
        EXPECT_LT(kept, 16.0);
    }
}

TEST(ReadTree, NodesOutliveTheirTreeInAnyOrder) {
    // Which of b, c and d are kept, and the order in which the four references go back.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
    for (const std::vector<int>& order : orders) {
        KespXMLNode* a = KespXMLNode::CreateFromStream(kReadSample);
        ASSERT_NE(a, nullptr);
        void* position = a->getFirstNodePosition();
        KespXMLNode* b = a->getNextNode(position);
        KespXMLNode* c = a->getNextNode(position);
        KespXMLNode* d = NodeProbe::firstChildOf(c);
        // The order lists index this array: 0 is a, 1 is b, 2 is c and 3 is d. The walk hands out
        // b, c and d without a reference for the caller, hence the AddRef calls below.
        KespXMLNode* held[] = {a, b, c, d};
        for (KespXMLNode* node : {b, c, d})
            node->AddRef();
        // A node whose own reference is still held reads whole whatever went before it.
        const char* expected[] = {kReadSampleOutline, "b[z=\"3\"]('u')", "c('w' d 'q')", "d"};
        for (int i : order) {
            // In the order 2, 0, 3, 1 the reference to c goes back first, while the tree still
            // holds c. Releasing a then lets go of c, but d and b have references of their own and
            // must still read whole, which the inner loop checks after each step.
            held[i]->Release();
            held[i] = nullptr;
            for (int j = 0; j < 4; ++j) {
                if (held[j]) {
                    EXPECT_EQ(outline(held[j]), expected[j]);
                }
            }
        }
    }
    // A kept node reads as it was read and can join another tree.
    KespXMLNode* a = KespXMLNode::CreateFromStream(kReadSample);
    ASSERT_NE(a, nullptr);
    KespXMLNode* c = NodeProbe::lastChildOf(a);
    c->AddRef();
    a->Release();
    EXPECT_EQ(outline(c), "c('w' d 'q')");
    // The text after c travels with c and not with its father, so it survives a and shows up again
    // as 'r' in the tree that c joins.
    EXPECT_STREQ(NodeProbe::fatherNodeContentOf(c), "r");
    EXPECT_STREQ(c->getContent(), "wq");
    NodeRef other(KespXMLNode::CreateNode("other"));
    other->insertNodeAtEnd(*c);
    c->Release();
    EXPECT_EQ(outline(other.get()), "other(c('w' d 'q') 'r')");
}

TEST(ReadTree, MovesCopiesAndAssignmentsTakeWhatTheyNeed) {
    NodeRef first = kespxml_test::parse(kReadSample);
    NodeRef second = kespxml_test::parse("<s><m k=\"v\">text</m></s>");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Moved from one read tree into the other.
    KespXMLNode* b = NodeProbe::firstChildOf(first.get());
    // Taken before the removal, because the tree gives up its reference there and b must live
    // until the other tree holds it.
    b->AddRef();
    first->removeNode(*b);
    second->insertNodeAtBegin(*b);
    b->Release();
    // A clone that lives on when its source is gone.
    NodeRef clone(new KespXMLNode(*second));
    // The clone must not lean on the tree it was copied from, nor on the document that b came
    // from.
    second.reset();
    EXPECT_EQ(outline(clone.get()), "s(b[z=\"3\"]('u') 'v' m[k=\"v\"]('text'))");
    EXPECT_STREQ(NodeProbe::firstChildOf(clone.get())->getContent(), "u");
    // Assigned onto a read node (its following text goes too), and a read node assigned onto
    // a built one.
    KespXMLNode* c = NodeProbe::lastChildOf(first.get());
    *c = *clone;
    EXPECT_EQ(outline(first.get()),
              "a[x=\"1\" y=\"2\"]('t' s(b[z=\"3\"]('u') 'v' m[k=\"v\"]('text')))");
    // Assignment replaces the tag too, so the node made as "built" turns into an s.
    NodeRef built(KespXMLNode::CreateNode("built"));
    *built = *NodeProbe::firstChildOf(first.get());
    EXPECT_EQ(outline(built.get()), "s(b[z=\"3\"]('u') 'v' m[k=\"v\"]('text'))");
    KespXMLAttribute copied(*NodeProbe::firstAttributeOf(first.get()));
    EXPECT_STREQ(copied.getValue(), "1");
    *NodeProbe::firstAttributeOf(first.get()) = KespXMLAttribute("x2", "9");
    EXPECT_STREQ(first->getAttributeValue("x2"), "9");
}

TEST(ReadTree, ParseAppendsToANodeItRead) {
    NodeRef a = kespxml_test::parse(kReadSample);
    ASSERT_NE(a, nullptr);
    KespXMLNode* b = NodeProbe::firstChildOf(a.get());
    // The text is 10 bytes: '+', "<e>i</e>" and 'j'. The '+' joins the 'u' that was read, and 'j'
    // becomes the text after e. Parsing into b leaves the 'v' that follows it alone.
    EXPECT_EQ(b->parse("+<e>i</e>j"), 10);
    EXPECT_EQ(outline(b), "b[z=\"3\"]('u+' e('i') 'j')");
    EXPECT_STREQ(b->getContent(), "u+j");
    EXPECT_EQ(a->parse("s"), 1);
    EXPECT_EQ(outline(a.get()),
              "a[x=\"1\" y=\"2\"]('t' b[z=\"3\"]('u+' e('i') 'j') 'v' c('w' d 'q') 'rs')");
    EXPECT_STREQ(a->getContent(), "tvrs");
}

// A read node's content is built from its texts and children as read when it is first asked
// for: an edit before that first call leaves it as read all the same, a copy gets it without
// it being built, and every later call gives the same string.
TEST(ReadTree, ContentIsAsReadWhateverComesBeforeTheFirstCall) {
    struct Edit {
        const char* label;
        void (*edit)(KespXMLNode* a);
        const char* contents;
    };
    // d stays null and not empty, because "<d/>" was written as an empty element.
    const char* const asRead = "a:'tvr' b:'u' c:'wq' d:null";
    const Edit kEdits[] = {
        {"nothing", [](KespXMLNode*) {}, asRead},
        {"first text", [](KespXMLNode* a) { a->setFirstContent("T"); }, asRead},
        {"text after a child",
         [](KespXMLNode* a) { NodeProbe::firstChildOf(a)->setFatherNodeContent("V"); }, asRead},
        {"text after a grandchild",
         [](KespXMLNode* a) {
             NodeProbe::firstChildOf(NodeProbe::lastChildOf(a))->setFatherNodeContent("Q");
         },
         asRead},
        {"attribute added", [](KespXMLNode* a) { a->addAttribute(new KespXMLAttribute("n", "v")); },
         asRead},
        {"child removed", [](KespXMLNode* a) { a->removeNode(*NodeProbe::firstChildOf(a)); },
         "a:'tvr' c:'wq' d:null"},
        {"child inserted first",
         [](KespXMLNode* a) { a->insertNodeAtBegin(*NodeRef(KespXMLNode::CreateNode("n"))); },
         "a:'tvr' n:null b:'u' c:'wq' d:null"},
        {"grandchild inserted last",
         [](KespXMLNode* a) {
             NodeProbe::lastChildOf(a)->insertNodeAtEnd(*NodeRef(KespXMLNode::CreateNode("n")));
         },
         "a:'tvr' b:'u' c:'wq' d:null n:null"},
        {"child inserted into an empty-element tag",
         [](KespXMLNode* a) {
             NodeProbe::lastChildOf(NodeProbe::lastChildOf(a))
                 ->insertNodeAtEnd(*NodeRef(KespXMLNode::CreateNode("n")));
         },
         "a:'tvr' b:'u' c:'wq' d:null n:null"},
        {"first text of an empty-element tag",
         [](KespXMLNode* a) {
             // Setting a first text is not reading: d shows 'F' in an outline, yet its content
             // stays null.
             NodeProbe::lastChildOf(NodeProbe::lastChildOf(a))->setFirstContent("F");
         },
         asRead},
        {"child assigned its sibling",
         [](KespXMLNode* a) { *NodeProbe::lastChildOf(a) = *NodeProbe::firstChildOf(a); },
         "a:'tvr' b:'u' b:'u'"},
        {"parse into the node", [](KespXMLNode* a) { a->parse("s<e>i</e>j"); },
         "a:'tvrsj' b:'u' c:'wq' d:null e:'i'"},
        {"parse into a child", [](KespXMLNode* a) { NodeProbe::lastChildOf(a)->parse("x"); },
         "a:'tvr' b:'u' c:'wqx' d:null"},
        {"parse into an empty-element tag",
         [](KespXMLNode* a) { NodeProbe::lastChildOf(NodeProbe::lastChildOf(a))->parse("x"); },
         "a:'tvr' b:'u' c:'wq' d:'x'"},
        {"parse after a child with no text after it",
         [](KespXMLNode* a) {
             // The first parse leaves e as the last child with no text behind it, so the second
             // one has to start that text. The content of b, 'u' as read, still gets the 'y' at
             // its end.
             KespXMLNode* b = NodeProbe::firstChildOf(a);
             b->parse("<e/>");
             b->parse("y");
         },
         "a:'tvr' b:'uy' e:null c:'wq' d:null"},
    };
    for (const Edit& e : kEdits) {
        SCOPED_TRACE(e.label);
        NodeRef a = kespxml_test::parse(kReadSample);
        ASSERT_NE(a, nullptr);
        e.edit(a.get());
        // The edit has run and no content has been asked for yet, so the calls made inside this
        // walk are the first ones.
        EXPECT_EQ(contents(a.get()), e.contents);
        const char* first = a->getContent();
        a->setFirstContent("later");
        // Compares the two pointers, not their text: a later edit must neither rebuild the string
        // nor move it.
        EXPECT_EQ(a->getContent(), first);
        // The same for the first child, mostly a leaf, whose content is its one text.
        KespXMLNode* child = NodeProbe::firstChildOf(a.get());
        const char* childFirst = child->getContent();
        child->setFirstContent("later");
        EXPECT_EQ(child->getContent(), childFirst);
    }
    NodeRef source = kespxml_test::parse(kReadSample);
    // Copied before the content of the source is asked for. The copy is checked first, so it
    // cannot profit from a string that the source has already built.
    NodeRef copy(new KespXMLNode(*source));
    EXPECT_EQ(contents(copy.get()), asRead);
    EXPECT_EQ(contents(source.get()), asRead);
}

// Nodes of one document moved into two trees are released by two threads at once: each tree
// is used by one thread, as trees must be, though both hold memory of the same document. Each
// tree holds its half, and the two releases give back the whole document.
TEST(ReadTree, TreesSharingADocumentAreReleasedOnTwoThreads) {
    constexpr int kElements = 2000;
    std::string text = "<r>";
    for (int i = 0; i < kElements; ++i)
        text += "<e k=\"v\">t<f/>u</e>";
    text += "</r>";
    std::string half;  // the outline of either tree's children
    for (int i = 0; i < kElements / 2; ++i)
        half += std::string(i ? " " : "") + "e[k=\"v\"]('t' f 'u')";
    bool halves = true;
    const double kept = kespxml_test::heapKeptPerRun([&] {
        KespXMLNode* read = KespXMLNode::CreateFromStream(text.c_str());
        KespXMLNode* trees[] = {KespXMLNode::CreateNode("one"), KespXMLNode::CreateNode("two")};
        // Children go to the two trees in turn, so neighbours in the document end up with
        // different owners and each tree gets 1000 of the 2000 elements.
        int next = 0;
        while (KespXMLNode* child = NodeProbe::firstChildOf(read)) {
            // Keeps the child alive between its removal from one tree and its insertion into the
            // next.
            child->AddRef();
            read->removeNode(*child);
            trees[next]->insertNodeAtEnd(*child);
            child->Release();
            next = 1 - next;
        }
        // The node that was read goes first; what the two trees hold must not depend on it.
        read->Release();
        // Checked before the threads start, since after the releases there is nothing left to look
        // at.
        halves = halves && outline(trees[0]) == "one(" + half + ")" &&
                 outline(trees[1]) == "two(" + half + ")";
        std::thread other([&trees] { trees[1]->Release(); });
        trees[0]->Release();
        // Needed before the lambda returns: the thread uses the local array, and the heap may only
        // be measured when both releases are done.
        other.join();
    });
    EXPECT_TRUE(halves);
    EXPECT_LT(kept, 16.0);
}

}  // namespace
