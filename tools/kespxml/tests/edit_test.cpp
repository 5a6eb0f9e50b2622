// The byte edits of kespxml set, delete, add and edit: exact output bytes for small documents,
// the markup map against the library's tree and one edit of each kind on every corpus file,
// and documents in other encodings edited and read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/WellFormed.h"
#include "document/Document.h"
#include "document/Editing.h"
#include "document/Markup.h"
#include "io/Input.h"
#include "io/System.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"
#include "text/Encoding.h"

namespace {

using namespace kespxml::tool;
namespace fs = std::filesystem;

// The braces fill kind, path, name and value in that order. name stays empty, because for set the
// last step of the path already says whether an attribute or a text changes.
EditRequest setting(const char* path, const char* value) {
    return {EditRequest::set, path, {}, value};
}
EditRequest removing(const char* path) {
    return {EditRequest::remove, path, {}, {}};
}
// The path names the parent here and name the new child. With value left empty the child comes out
// as an empty-element tag, as the `<c/>` rows of kCases expect.
EditRequest adding(const char* path, const char* name, const char* value = "") {
    return {EditRequest::add, path, name, value};
}

// Each edit takes the bytes that the one before it returned, so a later path can find what an
// earlier edit added. The notes are dropped here, and a Failure thrown by editBytes passes through
// to the caller, which RefusesWhatItCannotEdit relies on.
std::string edited(std::string text, const std::vector<EditRequest>& edits,
                   Encoding encoding = Encoding::utf8) {
    std::vector<std::string> notes;
    for (const EditRequest& edit : edits)
        text = editBytes(text, edit, encoding, "doc.xml", notes);
    return text;
}

// One row of the table: edits run in order on xml, and the whole result has to equal expected.
struct Case {
    const char* label;
    const char* xml;
    std::vector<EditRequest> edits;
    const char* expected;
};

// Whole documents are compared, so a single stray or lost blank fails a row. Deleting `<a/>` alone
// on its line takes the seven bytes "  <a/>\n", while deleting `<b>two</b>` inside a text takes
// the element only and leaves the blanks on both sides, hence the two spaces in "one  three.".
const Case kCases[] = {
    {"a value between double quotes",
     "<r><a x=\"1\" y=\"2\"/></r>",
     {setting("//a/@x", "v\"'&<")},
     "<r><a x=\"v&quot;'&amp;&lt;\" y=\"2\"/></r>"},
    {"a value between single quotes",
     "<r><a x='1'/></r>",
     {setting("//a/@x", "it's \"q\"")},
     "<r><a x='it&apos;s \"q\"'/></r>"},
    {"a value's blanks and line ends kept as references",
     "<r a=\"\"/>",
     {setting("/r/@a", "1\t2\n3")},
     "<r a=\"1&#9;2&#10;3\"/>"},
    {"an absent attribute after the last one, blanks before the end kept",
     "<r><a/><b  x=\"1\" ></b><c\n/></r>",
     {setting("//a/@n", "v"), setting("//b/@n", "v"), setting("//c/@n", "v")},
     "<r><a n=\"v\"/><b  x=\"1\" n=\"v\" ></b><c n=\"v\"\n/></r>"},
    {"an attribute value holding '>' and '/'",
     "<r><a x=\"a>/b\"/><b/></r>",
     {setting("//b/@y", "1")},
     "<r><a x=\"a>/b\"/><b y=\"1\"/></r>"},
    {"the text of a leaf, comments and references in it replaced",
     "<r>\n  <t>old &amp; <!--c--> text</t>\n</r>",
     {setting("//t", "a<b & ]]>")},
     "<r>\n  <t>a&lt;b &amp; ]]&gt;</t>\n</r>"},
    {"the text of empty-element tags",
     "<r><x/><y /><z/></r>",
     {setting("//x", "V"), setting("//y", "V"), setting("//z", "")},
     "<r><x>V</x><y >V</y><z/></r>"},
    {"delete alone on its line takes the line",
     "<r>\n  <a/>\n  <b>t</b>\n</r>\n",
     {removing("//a")},
     "<r>\n  <b>t</b>\n</r>\n"},
    {"delete alone on a CR LF line",
     "<r>\r\n  <a>\r\n  </a>\r\n  <b/>\r\n</r>\r\n",
     {removing("//a")},
     "<r>\r\n  <b/>\r\n</r>\r\n"},
    {"delete inline keeps the text around",
     "<r>one <b>two</b> three<b/>.</r>",
     {removing("//b")},
     "<r>one  three.</r>"},
    {"delete elements found inside found elements",
     "<r>\n <a><a/></a> <a/>\n</r>",
     {removing("//a")},
     "<r>\n  \n</r>"},
    {"delete an attribute and the blanks before it",
     "<r><a  x=\"1\"\n   y='2' z=\"3\"/><b y=\"\"/></r>",
     {removing("//*/@y")},
     "<r><a  x=\"1\" z=\"3\"/><b/></r>"},
    {"add in the indentation of the last child",
     "<r>\n  <a/>\n  <b/>\n</r>\n",
     {adding("/r", "c", "v & w")},
     "<r>\n  <a/>\n  <b/>\n  <c>v &amp; w</c>\n</r>\n"},
    {"add under an element with no child, one level deeper, in tabs",
     "<r>\n\t<a>\n\t</a>\n</r>",
     {adding("//a", "c")},
     "<r>\n\t<a>\n\t\t<c/>\n\t</a>\n</r>"},
    {"add under an element with no child, one step deeper as the file steps",
     "<r>\n    <a>\n    </a>\n</r>",
     {adding("//a", "c")},
     "<r>\n    <a>\n        <c/>\n    </a>\n</r>"},
    {"add inline where the end tag shares its line",
     "<r><a>t</a></r>",
     {adding("//a", "c", "x")},
     "<r><a>t<c>x</c></a></r>"},
    {"add under an empty-element tag",
     "<r>\n  <a/>\n</r>",
     {adding("//a", "c")},
     "<r>\n  <a><c/></a>\n</r>"},
    {"add with CR LF line ends",
     "<r>\r\n  <a/>\r\n</r>",
     {adding("/r", "b")},
     "<r>\r\n  <a/>\r\n  <b/>\r\n</r>"},
    {"CR LF line ends inside tags and texts",
     "<r\r\n  a=\"1\">\r\n  <t\r\n   x='2'\r\n   y='3'>one\r\ntwo</t>\r\n  <u/>\r\n</r>\r\n",
     {setting("/r/@a", "9"), setting("//t", "new"), removing("//t/@y"), setting("//u/@z", "1"),
      adding("/r", "v")},
     "<r\r\n  a=\"9\">\r\n  <t\r\n   x='2'>new</t>\r\n  <u z=\"1\"/>\r\n  <v/>\r\n</r>\r\n"},
    {"add under an element with no child, in CR LF lines",
     "<r>\r\n  <a>\r\n  </a>\r\n</r>",
     {adding("//a", "c")},
     "<r>\r\n  <a>\r\n    <c/>\r\n  </a>\r\n</r>"},
    {"several edits, each on the result of the one before",
     "<r>\n  <a x='1'/>\n  <b/>\n</r>",
     {setting("//a/@x", "2"), removing("//b"), adding("/r", "c"), setting("//c", "t"),
      setting("//c/@id", "c1")},
     "<r>\n  <a x='2'/>\n  <c id=\"c1\">t</c>\n</r>"},
    {"the declaration, DOCTYPE, comments, instructions, CDATA and references kept",
     "<?xml version='1.0'?>\n<!DOCTYPE r [\n<!ENTITY e 'E'>\n<!-- ] > <s> -->\n]>\n"
     "<!-- <s/> -->\n<r a=\"&e;&#65;\"><?pi <s/>?><![CDATA[<s>]]><s>&e;</s>\n</r>\n<!-- after "
     "-->\n",
     {setting("//s", "new")},
     "<?xml version='1.0'?>\n<!DOCTYPE r [\n<!ENTITY e 'E'>\n<!-- ] > <s> -->\n]>\n"
     "<!-- <s/> -->\n<r a=\"&e;&#65;\"><?pi <s/>?><![CDATA[<s>]]><s>new</s>\n</r>\n<!-- after "
     "-->\n"},
    {"positions and predicates as find reads them",
     "<r><b k='1'/><b k='2'/><b k='3'/></r>",
     {removing("/r/b[2]"), setting("//b[@k='3']/@k", "three")},
     "<r><b k='1'/><b k='three'/></r>"},
};

// EXPECT rather than ASSERT lets the remaining rows run after one fails, and the trace puts the
// row's label into the message.
TEST(Edit, ChangesOnlyTheBytesItNames) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(edited(c.xml, c.edits), c.expected);
    }
}

// An edit that has to be refused, with the exact status and message. The rows use kFailure where
// the document does not offer what the edit needs, and kUsageError where the request is wrong
// whatever the document holds.
struct Refusal {
    const char* label;
    const char* xml;
    EditRequest edit;
    int status;
    const char* message;
};

TEST(Edit, RefusesWhatItCannotEdit) {
    const Refusal kRefusals[] = {
        {"text of elements with children", "<r><a><b/></a></r>", setting("//a", "x"), kFailure,
         "//a finds only elements with children in doc.xml, and set replaces the text of "
         "elements without"},
        {"the document element", "<r><a/></r>", removing("/r"), kFailure,
         "/r finds the document element of doc.xml, which delete cannot remove"},
        {"an attribute no element has", "<r><a/></r>", removing("//a/@x"), kFailure,
         "//a/@x finds nothing in doc.xml"},
        {"a name that is no XML name", "<r/>", adding("/r", "1x"), kUsageError,
         "'1x' is not an XML name"},
        {"an attribute step to add", "<r/>", adding("/r/@a", "b"), kUsageError,
         "add adds elements, and /r/@a ends in an attribute step"},
        {"a character XML does not allow", "<r/>", setting("/r/@a", "\x01"), kUsageError,
         "the value '\\x01' is not UTF-8, or holds a character XML does not allow"},
    };
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.label);
        try {
            edited(r.xml, {r.edit});
            // Reached only when the edit went through without a Failure. An exception of another
            // type is not caught here and fails the test through GoogleTest.
            ADD_FAILURE() << "edited";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status, r.status);
            EXPECT_EQ(failure.message, r.message);
        }
    }
}

// The path finds one leaf and one element with a child. As long as there is a leaf to write, set
// succeeds and counts the others in a note; with no leaf at all the same path is refused, as the
// first row of kRefusals shows.
TEST(Edit, SaysWhatSetLeftAlone) {
    std::vector<std::string> notes;
    EXPECT_EQ(editBytes("<r><a/><a><b/></a></r>", setting("//a", "x"), Encoding::utf8, "d", notes),
              "<r><a>x</a><a><b/></a></r>");
    EXPECT_EQ(notes, std::vector<std::string>{"left 1 element with children as they were"});
}

// --- documents in other encodings ---------------------------------------------------------------

// text, ASCII with \uXXXX escapes of characters below U+10000, in UTF-16 with a mark.
std::string utf16(const std::string& text, bool littleEndian) {
    std::string out;
    // Appends one 16-bit unit as two bytes: 0x20AC becomes AC 20 in little-endian order and 20 AC
    // in big-endian order.
    const auto unit = [&out, littleEndian](unsigned code) {
        const char high = static_cast<char>(code >> 8), low = static_cast<char>(code & 0xFF);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    };
    // The byte order mark has to come first, since findEncoding knows UTF-16 by it alone: this
    // unit comes out as FF FE or FE FF.
    unit(0xFEFF);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\u") == 0) {
            unit(static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
            i += 5;
        } else {
            // The cast keeps a char from being sign-extended when it is widened to unsigned.
            unit(static_cast<unsigned char>(text[i]));
        }
    }
    return out;
}

// bytes written to a file and read back as the edits read their input, as they are, under
// the name doc.xml; the file is named after the running test, since the tests of this program
// may run at the same time.
Input inputOf(const std::string& bytes) {
    const fs::path path = fs::temp_directory_path() /
                          (std::string("kespxml-") +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml");
    {
        // The inner block closes the stream, and so flushes it, before readInput opens the file.
        // Binary mode keeps LF from becoming CR LF on Windows.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Input input = readInput(path.u8string(), WideText::keepWithMark, Reading::asBytes);
    // Callers read input.text after this, so the bytes have to be in memory by the time the file
    // goes.
    fs::remove(path);
    // Messages quote the input's name, and the expected ones say doc.xml rather than a path that
    // differs between machines.
    input.name = "doc.xml";
    return input;
}

// Built from pointer and length, so that a zero byte inside the text does not end the copy.
std::string textOf(const Input& input) {
    return std::string(input.text.data(), input.text.size());
}

// CR LF, a CR alone, a Ctrl-Z byte and a zero byte: a text stream on Windows would change or
// end at each but the last.
TEST(Input, ReadsTheBytesAsTheFileHoldsThem) {
    // The length is given because the literal holds a zero byte: without it the string would end
    // after `<a/>`, at 11 bytes instead of 20.
    const std::string bytes("<r>\r\n\x1A\r<a/>\0\r\n</r>\r\n", 20);
    Input input = inputOf(bytes);
    EXPECT_EQ(textOf(input), bytes);
    // What --lenient hands the library: LF alone where a text stream's writer adds the CR.
    input.text.joinLineEndsAsTextStreamsDo();
    // Where text streams change line ends, the three CR LF pairs each lose their CR, which takes
    // 20 bytes to 17. The CR after 0x1A has no LF behind it and stays.
    EXPECT_EQ(textOf(input), system::textStreamsChangeLineEnds()
                                 ? std::string("<r>\n\x1A\r<a/>\0\n</r>\n", 17)
                                 : bytes);
}

// before and after are the bytes of the file in its own encoding, not in UTF-8.
struct Encoded {
    const char* label;
    std::string before;
    std::string after;
};

// Each row sets a to U+00E9 followed by U+20AC, which sorts the encodings by what they can hold.
// Latin-1 writes the first as the byte E9 and the second as &#8364;, US-ASCII needs references for
// both, and UTF-16 writes both directly.
TEST(Edit, KeepsTheDocumentsEncodingAndReadsItBack) {
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    const std::string ascii = "<?xml version='1.0' encoding='us-ascii'?>\n";
    const std::string wide = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    const Encoded kEncoded[] = {
        {"Latin-1", latin1 + "<r a=\"x\" b=\"\xE9\">\xE9</r>",
         latin1 + "<r a=\"\xE9&#8364;\" b=\"\xE9\">\xE9</r>"},
        {"US-ASCII", ascii + "<r a=\"x\" b=\"&#233;\">t</r>",
         ascii + "<r a=\"&#233;&#8364;\" b=\"&#233;\">t</r>"},
        {"UTF-16 LE", utf16(wide + "<r a=\"x\" b=\"\\u00e9\">\\u00e9</r>", true),
         utf16(wide + "<r a=\"\\u00e9\\u20ac\" b=\"\\u00e9\">\\u00e9</r>", true)},
        {"UTF-16 BE", utf16(wide + "<r a=\"x\" b=\"\\u00e9\">\\u00e9</r>", false),
         utf16(wide + "<r a=\"\\u00e9\\u20ac\" b=\"\\u00e9\">\\u00e9</r>", false)},
        {"UTF-16 LE with CR LF and a 0x1A byte, the low byte of U+011A",
         utf16(wide + "<r a=\"x\" b=\"\\u00e9\">\r\n\\u011a\r\n</r>\r\n", true),
         utf16(wide + "<r a=\"\\u00e9\\u20ac\" b=\"\\u00e9\">\r\n\\u011a\r\n</r>\r\n", true)},
    };
    for (const Encoded& e : kEncoded) {
        SCOPED_TRACE(e.label);
        Encoding encoding = Encoding::utf8;
        const std::string text = textInUtf8(inputOf(e.before), encoding);
        // Converting there and back without an edit comes first, so that a difference found
        // further down belongs to the edit.
        EXPECT_EQ(fromUtf8(text, encoding), e.before);
        // The path is given in UTF-8 whatever the document's encoding, because the edit works on
        // the converted text. In the US-ASCII row b is written &#233;, so the predicate finds r
        // only when it compares decoded values.
        const std::string after = fromUtf8(
            edited(text, {setting("//r[@b='\xC3\xA9']/@a", "\xC3\xA9\xE2\x82\xAC")}, encoding),
            encoding);
        EXPECT_EQ(after, e.after);
        // The edited bytes go through a file and the reader again. Finding r by its new value
        // shows that the references and bytes written for it decode to the characters that were
        // set.
        Tree tree = readTreeInUtf8(inputOf(after));
        Path path = parsePath("//r[@a='\xC3\xA9\xE2\x82\xAC']");
        std::vector<KespXMLNode*> found = findElements(documentElement(tree.get()), path);
        // An ASSERT, since found[0] is used below and must exist.
        ASSERT_EQ(found.size(), 1u);
        std::string value;
        // The tree keeps values as they were written, so the US-ASCII row has to be decoded before
        // it can equal the UTF-8 bytes C3 A9.
        decodeAttributeValue(found[0]->getAttributeValue("b"), value);
        EXPECT_EQ(value, "\xC3\xA9");
    }
}

// The refusal comes while the text is converted, before any edit. The message repeats the
// encoding's name as the declaration spells it, and the document's name as inputOf set it.
TEST(Edit, RefusesAnEncodingItCannotRead) {
    Encoding encoding = Encoding::utf8;
    try {
        textInUtf8(inputOf("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>"), encoding);
        ADD_FAILURE() << "read";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message,
                  "doc.xml is declared Shift_JIS, which kespxml does not read. Convert it to "
                  "UTF-8 first: iconv -f Shift_JIS -t UTF-8 doc.xml > converted.xml");
    }
}

// --- the corpus
// -----------------------------------------------------------------------------------

struct CorpusFile {
    std::string name;
    std::string text;
};

// text with each LF that has no CR before it made CR LF, as an editor on Windows saves it.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\nb\r\n" becomes "a\r\nb\r\n": the second LF already has its CR. Text that has CR LF
        // throughout comes back unchanged, which corpus() uses to tell whether a second copy is
        // worth keeping. The test for i == 0 keeps the look back inside the string.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// True when the library's check finds text well-formed.
bool wellFormed(const std::string& text) {
    return checkWellFormed(text.data(), text.size()).wellFormed;
}

// The well-formed documents of the corpus, which lie in its folders (its own top holds what
// describes them), each also with CR LF line ends where it has LF ones; none when the corpus
// is absent.
const std::vector<CorpusFile>& corpus() {
    // Read once, on the first call, and then shared by the corpus tests, which only get a const
    // reference.
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> read;
        const fs::path folder = KESPXML_CORPUS_DIR;
        if (!fs::is_directory(folder)) return read;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // A file whose parent is the corpus folder itself is passed over; those in folders
            // below it are taken at any depth.
            if (!entry.is_regular_file() || entry.path().parent_path() == folder) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // The name is relative and uses '/' on every platform, so traces read the same
            // everywhere.
            CorpusFile file{entry.path().lexically_relative(folder).generic_string(), bytes.str()};
            if (!wellFormed(file.text)) continue;
            // Made before file is moved into the list below, since it copies the name and the
            // text. A file without a lone LF gives an equal text, and is then listed once only.
            CorpusFile crLf{file.name + " (CR LF)", withCrLf(file.text)};
            if (crLf.text != file.text) read.push_back(std::move(crLf));
            read.push_back(std::move(file));
        }
        return read;
    }();
    return files;
}

// Why a corpus test has nothing to read.
std::string noCorpus() {
    // Tells a missing folder from one that is there but gave corpus() nothing to keep, so that a
    // skipped test says which it was.
    if (!fs::is_directory(KESPXML_CORPUS_DIR))
        return std::string("no corpus at ") + KESPXML_CORPUS_DIR;
    return std::string("no document in ") + KESPXML_CORPUS_DIR +
           " that the check finds well-formed";
}

// Checks the byte offsets that mapMarkup works out against the tree the library builds from the
// same text. locate has to match the two, and then the offsets of each element with an end tag are
// held against the bytes themselves.
TEST(Markup, LinesUpWithTheTreeOnEveryCorpusFile) {
    if (corpus().empty()) GTEST_SKIP() << noCorpus();
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        Tree tree(KespXMLNode::CreateFromStream(file.text.c_str()));
        ASSERT_TRUE(tree);
        const Markup markup = mapMarkup(file.text.data(), file.text.size());
        std::unordered_map<const KespXMLNode*, std::size_t> where;
        ASSERT_TRUE(locate(tree.get(), file.text.data(), markup, where));
        for (const NodeBytes& node : markup.nodes) {
            // Instructions and empty-element tags have no end tag to compare.
            if (node.instruction || node.emptyTag) continue;
            // contentEnd has to be the offset of the "</" of the end tag. The '>' is left out of
            // the comparison because XML allows blanks before it, as in `</r >`; it is checked
            // below through end, which lies one byte past it.
            const std::string close = "</" + nameOf(file.text.data(), node);
            ASSERT_EQ(file.text.compare(node.contentEnd, close.size(), close), 0)
                << "at byte " << node.begin;
            ASSERT_EQ(file.text[node.end - 1], '>');
        }
    }
}

// True when text refers to an entity other than the five that need no declaration.
bool needsDeclaredEntities(const std::string& text) {
    // The scan looks at raw bytes, so an '&' inside a comment or a CDATA section counts too, and
    // may leave out a file that declares nothing. An '&' at the very end is fine to look past,
    // since text[text.size()] is a zero character.
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
        if (text[at + 1] == '#') continue;
        // The names are compared with their ';', so that a longer name which merely starts with
        // "amp" or "lt" is not taken for a predefined one.
        bool predefined = false;
        for (const char* name : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            predefined = predefined || text.compare(at + 1, std::strlen(name), name) == 0;
        if (!predefined) return true;
    }
    return false;
}

// A path that finds node alone: its name and its place among same-named siblings, each step.
std::string pathTo(KespXMLNode* node) {
    // Steps are gathered from node up to the document element and so have to be joined in reverse.
    std::vector<std::string> steps;
    for (KespXMLNode* at = node; at && isElement(at); at = at->getFather()) {
        // Positions count from 1 and only among siblings with the same tag. In
        // `<r><a/><b/><b/></r>` the second b passes one b before it is reached, which gives
        // /r/b[2].
        std::size_t place = 1;
        KespXMLNode* father = at->getFather();
        if (father && isElement(father)) {
            void* position = father->getFirstNodePosition();
            while (KespXMLNode* sibling = father->getNextNode(position)) {
                if (sibling == at) break;
                if (std::strcmp(sibling->getTag(), at->getTag()) == 0) ++place;
            }
            steps.push_back(std::string(at->getTag()) + "[" + std::to_string(place) + "]");
        } else {
            // The document element has no element above it and needs no position.
            steps.push_back(at->getTag());
        }
    }
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        path += "/" + *step;
    return path;
}

// The last element in document order that is not the document element and lies at most
// depth levels down, or null.
KespXMLNode* lastElement(KespXMLNode* top, std::size_t depth) {
    // A walk in document order with its own stack instead of recursion. last is overwritten by
    // each element visited, so the final one stays. In `<r><a><b/></a></r>` depth 1 gives a and
    // depth 2 gives b.
    KespXMLNode* last = nullptr;
    std::vector<std::pair<KespXMLNode*, std::size_t>> todo{{top, 0}};
    while (!todo.empty()) {
        // The pair is copied out, since pop_back and the later emplace_back would leave a
        // reference to it dangling.
        auto [node, level] = todo.back();
        todo.pop_back();
        if (level > 0 && isElement(node)) last = node;
        // A node at the limit is looked at but its children are not.
        if (level == depth) continue;
        std::vector<KespXMLNode*> children;
        void* position = node->getFirstNodePosition();
        while (KespXMLNode* child = node->getNextNode(position))
            children.push_back(child);
        // Pushed last child first, so that the first child is popped next and the walk keeps
        // document order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            todo.emplace_back(*child, level + 1);
    }
    return last;
}

// Parses text afresh on each call, so the count is that of the bytes given and not of a tree built
// earlier.
std::size_t countOf(const std::string& text, const std::string& path) {
    Tree tree(KespXMLNode::CreateFromStream(text.c_str()));
    return findElements(documentElement(tree.get()), parsePath(path)).size();
}

TEST(Edit, OnEveryCorpusFileChangesOnlyTheEditedBytes) {
    if (corpus().empty()) GTEST_SKIP() << noCorpus();
    // Holds the characters that need care between quote marks, '&', '<', '>' and '"', and one
    // character outside ASCII.
    const std::string value = "new & <value> \"\xC3\xA9\"";
    for (const CorpusFile& file : corpus()) {
        if (needsDeclaredEntities(file.text)) continue;
        SCOPED_TRACE(file.name);
        const std::string& in = file.text;
        Tree tree(KespXMLNode::CreateFromStream(in.c_str()));
        // Null when the document element has no element below it; such a file has nothing here to
        // edit or delete.
        KespXMLNode* element = lastElement(documentElement(tree.get()), 40);
        if (!element) continue;
        const std::string path = pathTo(element);
        // Both edits below go by this path. Were it to find more than one element, they would
        // change several places and the comparisons would mean nothing.
        ASSERT_EQ(countOf(in, path), 1u) << path;
        // With an attribute present, set replaces its value; without one, it has to write a new
        // attribute named probe. The corpus test takes either way, depending on the file.
        void* first = element->getFirstAttributePosition();
        KespXMLAttribute* attribute = element->getNextAttribute(first);
        const std::string name = attribute ? attribute->getName() : "probe";

        // set: every byte outside the element's start tag as it was, and the value read back
        const std::string set = edited(in, {setting((path + "/@" + name).c_str(), value.c_str())});
        // prefix ends at the first byte that differs: for `<a x="1"/>` changed to `<a x="2"/>` it
        // is 6.
        std::size_t prefix = 0;
        while (prefix < in.size() && prefix < set.size() && in[prefix] == set[prefix])
            ++prefix;
        std::size_t suffix = 0;
        while (suffix < in.size() - prefix && suffix < set.size() - prefix &&
               in[in.size() - 1 - suffix] == set[set.size() - 1 - suffix])
            ++suffix;
        // The nearest '<' at or before the first difference opens the tag that was changed, and
        // the name after it has to be the element's.
        const std::size_t tag = in.rfind('<', prefix);
        EXPECT_EQ(in.compare(tag + 1, std::strlen(element->getTag()), element->getTag()), 0);
        // Both searches end at the same '>' only when none lies between the start of the tag and
        // the first difference, so the change begins before that '>'.
        EXPECT_EQ(in.find('>', tag), in.find('>', prefix)) << "outside the start tag";
        EXPECT_TRUE(wellFormed(set));
        Tree reread(KespXMLNode::CreateFromStream(set.c_str()));
        std::vector<KespXMLNode*> found =
            findElements(documentElement(reread.get()), parsePath(path));
        ASSERT_EQ(found.size(), 1u);
        std::string decoded;
        // The value read from the tree still has its references, such as &amp;, and is decoded
        // before it is compared.
        decodeAttributeValue(found[0]->getAttributeValue(name.c_str(), ""), decoded);
        EXPECT_EQ(decoded, value);

        // delete: one run of bytes gone, the element's, and one element fewer
        const std::string removed = edited(in, {removing(path.c_str())});
        // An ASSERT, because the subtraction below is unsigned and would wrap if the text had not
        // become shorter.
        ASSERT_LT(removed.size(), in.size());
        const std::size_t gone = in.size() - removed.size();
        std::size_t at = 0;
        while (at < removed.size() && in[at] == removed[at])
            ++at;
        // What follows the first difference has to equal the original from gone bytes further on,
        // which shows that a single run was cut out and nothing else changed.
        EXPECT_EQ(removed.compare(at, std::string::npos, in, at + gone, std::string::npos), 0);
        // The same run may be told from further left where bytes repeat (the '<' of the end
        // tag after it): some telling of it holds the element's start tag.
        const std::string start = std::string("<") + element->getTag();
        bool holdsTheElement = false;
        // Deleting `<a/>` from `<r><a/></r>` gives `<r></r>`. The texts agree for four bytes, so
        // the run starts at 4 and reads `a/><`, without the element's '<'. Since in[3] equals
        // in[7], the run may start at 3 as well, where it reads `<a/>`. The loop steps left only
        // while such a pair of bytes is equal, and tests from for 0 before it reads in[from - 1].
        for (std::size_t from = at;; --from) {
            if (in.substr(from, gone).find(start) != std::string::npos) holdsTheElement = true;
            if (holdsTheElement || from == 0 || in[from - 1] != in[from - 1 + gone]) break;
        }
        EXPECT_TRUE(holdsTheElement) << path;
        EXPECT_TRUE(wellFormed(removed));
        const std::string any = std::string("//") + element->getTag();
        // The last element in document order has no element inside it, unless it lies at the limit
        // of 40 levels, so one element of this name goes and the others stay.
        EXPECT_EQ(countOf(removed, any) + 1, countOf(in, any));
    }
}

}  // namespace
