#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "TestSupport.h"

using kespxml_test::addChild;
using kespxml_test::NodeRef;
using kespxml_test::written;

namespace {

// The NodeRef owns the root. The builders return it and use plain pointers for the nodes that they
// hang below.
NodeRef node(const char* tag) {
    return NodeRef(KespXMLNode::CreateNode(tag));
}

// A node with the attributes a="1" and b="2".
KespXMLNode* withTwoAttributes(KespXMLNode* n) {
    // Takes and returns a plain pointer so that it can be wrapped around node(...).release(); the
    // caller then puts the result back into a NodeRef.
    n->setAttributeValue("a", "1");
    n->setAttributeValue("b", "2");
    return n;
}

// Shows the three forms of a start tag: a single attribute stays on the line of the tag, two go on
// lines of their own, and none leaves the bare tag.
NodeRef exampleList() {
    NodeRef list = node("list");
    KespXMLNode* first = addChild(list.get(), "item");
    first->setAttributeValue("id", "1");
    first->setFirstContent("apple");
    KespXMLNode* second = addChild(list.get(), "item");
    second->setAttributeValue("id", "2");
    second->setAttributeValue("color", "red");
    addChild(list.get(), "empty");
    return list;
}

// setFatherNodeContent sets the text that follows a child inside its father. So mid and tail are
// content of p, although they are set on b and c.
NodeRef exampleTexts() {
    NodeRef p = node("p");
    p->setFirstContent("head");
    addChild(p.get(), "b")->setFatherNodeContent("mid");
    addChild(p.get(), "c")->setFatherNodeContent("tail");
    return p;
}

// The document element is a child of the declaration, so writing the declaration writes the whole
// document, with doc indented by one step of two blanks.
NodeRef exampleDeclaration() {
    NodeRef declaration = node("?xml");
    declaration->setAttributeValue("version", "1.0");
    addChild(declaration.get(), "doc")->setFirstContent("text");
    return declaration;
}

// A start tag with several attributes ends its own line, and the first child brings a line end
// too. That gives the empty line before x in the expected output.
NodeRef exampleSeveralAttributesAndAChild() {
    NodeRef cfg = node("cfg");
    withTwoAttributes(cfg.get());
    addChild(cfg.get(), "x");
    return cfg;
}

// The tag holds the whole declaration, blank included, and goes out as it stands. A leading '!'
// means no indentation and no end tag.
NodeRef exampleDoctype() {
    NodeRef root = node("root");
    addChild(root.get(), "!DOCTYPE root");
    addChild(root.get(), "leaf");
    return root;
}

// A chain of depth nodes tagged n, each the only child of the one before.
NodeRef chain(int depth) {
    // top counts as the first node, so the loop starts at 1: chain(26) adds 25 nodes below it.
    NodeRef top = node("n");
    KespXMLNode* bottom = top.get();
    for (int i = 1; i < depth; ++i)
        bottom = addChild(bottom, "n");
    return top;
}

// level is the number of blanks before the node written, and a child gets two more. A child of a
// node written at level 4 stands behind six blanks.
struct Case {
    const char* label;
    NodeRef (*build)();
    int level;
    const char* expected;
};

// Attribute lines carry the indentation of their node and then a tab. Texts go out without
// indentation, so in the second example the blanks that indent c follow "mid" on the same line.
const Case kCases[] = {
    {"example: children with one, two and no attributes", exampleList, 0,
     "<list>\n"
     "  <item id=\"1\">apple</item>\n"
     "  <item\n"
     "  \tid=\"2\"\n"
     "  \tcolor=\"red\">\n"
     "  </item>\n"
     "  <empty></empty>\n"
     "</list>\n"},
    {"example: text around children", exampleTexts, 0,
     "<p>head\n"
     "  <b></b>\n"
     "mid  <c></c>\n"
     "tail</p>\n"},
    {"example: declaration holding the document", exampleDeclaration, 0,
     "<?xml version=\"1.0\" ?>\n"
     "  <doc>text</doc>\n"
     "\n"},
    {"example: two attributes and a child, no text", exampleSeveralAttributesAndAChild, 0,
     "<cfg\n"
     "\ta=\"1\"\n"
     "\tb=\"2\">\n"
     "\n"
     "  <x></x>\n"
     "</cfg>\n"},
    {"example: doctype child in the first column", exampleDoctype, 0,
     "<root>\n"
     "<!DOCTYPE root>\n"
     "  <leaf></leaf>\n"
     "</root>\n"},
    {"bare node is never an empty-element tag", [] { return node("a"); }, 0, "<a></a>\n"},
    {"empty tag is an ordinary node", [] { return node(""); }, 0, "<></>\n"},
    {"one attribute and text at level 4",
     [] {
         NodeRef leaf = node("leaf");
         leaf->setAttributeValue("k", "v");
         leaf->setFirstContent("t");
         return leaf;
     },
     4, "    <leaf k=\"v\">t</leaf>\n"},
    {"two attributes, no children", [] { return NodeRef(withTwoAttributes(node("n").release())); },
     2, "  <n\n  \ta=\"1\"\n  \tb=\"2\">\n  </n>\n"},
    {"two attributes and text, no children",
     [] {
         // The two attributes end the line of the start tag, so the text begins a new one. The two
         // blanks behind it are the indentation of the end tag, written although that tag does not
         // begin the line.
         NodeRef n(withTwoAttributes(node("n").release()));
         n->setFirstContent("text");
         return n;
     },
     2, "  <n\n  \ta=\"1\"\n  \tb=\"2\">\ntext  </n>\n"},
    {"empty texts write nothing",
     [] {
         // Both texts are set but empty, and have to give the same bytes as texts that were not
         // set.
         NodeRef n = node("n");
         n->setFirstContent("");
         addChild(n.get(), "c")->setFatherNodeContent("");
         return n;
     },
     0, "<n>\n  <c></c>\n</n>\n"},
    {"markup bytes go out unchanged",
     [] {
         // The writer does no escaping: a bare '<' or '&' stays as it is, and an entity is not
         // escaped a second time. A caller who needs entities has to put them into the strings.
         NodeRef n = node("n");
         n->setAttributeValue("v", "<&>");
         n->setFirstContent("a<b>&amp;\"c'");
         return n;
     },
     0, "<n v=\"<&>\">a<b>&amp;\"c'</n>\n"},
    {"value with a double quote and no single one is single-quoted",
     [] {
         // The three values cover the choice of quote: a double quote alone gives single quotes,
         // while both kinds together or a single quote alone give double quotes.
         NodeRef n = node("n");
         n->setAttributeValue("say", "say \"hi\"");
         n->setAttributeValue("both", "it's \"x\"");
         n->setAttributeValue("single", "it's");
         return n;
     },
     0, "<n\n\tsay='say \"hi\"'\n\tboth=\"it's \"x\"\"\n\tsingle=\"it's\">\n</n>\n"},
    {"question-mark node at level 4: no indentation before the tag, no end tag",
     [] {
         // Level 4 shows in the attribute lines and, as six blanks, before the child, but not
         // before the tag. The line end that stands in place of an end tag leaves the empty line
         // at the end.
         NodeRef pi(withTwoAttributes(node("?pi").release()));
         addChild(pi.get(), "c");
         return pi;
     },
     4, "<?pi\n    \ta=\"1\"\n    \tb=\"2\" ?>\n      <c></c>\n\n"},
    {"question-mark node with text and no children",
     [] {
         NodeRef pi = node("?pi");
         pi->setFirstContent("t");
         return pi;
     },
     2, "<?pi ?>t\n"},
    {"exclamation-mark node with two attributes leaves an empty line",
     [] { return NodeRef(withTwoAttributes(node("!X").release())); }, 2,
     "<!X\n  \ta=\"1\"\n  \tb=\"2\">\n\n"},
    {"negative level: no indentation until the level reaches 0",
     [] {
         // The levels are -3 for n, -1 for c and 1 for g. A negative level writes no blanks but is
         // still counted up by two, so g is the first to be indented, by one blank.
         NodeRef n(withTwoAttributes(node("n").release()));
         addChild(addChild(n.get(), "c"), "g");
         return n;
     },
     -3, "<n\n\ta=\"1\"\n\tb=\"2\">\n\n<c>\n <g></g>\n</c>\n</n>\n"},
};

TEST(Writer, WritesEachTreeByteForByte) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        NodeRef tree = c.build();
        std::ostringstream out;
        EXPECT_EQ(tree->write(out, c.level), 0);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// The first child has both a text behind it and a sibling. Written by itself it gives neither,
// because they belong to the father's content; written through the father, both appear.
TEST(Writer, LeavesOutTheNodesOwnTextAfterAndNextSibling) {
    NodeRef father = node("f");
    KespXMLNode* first = addChild(father.get(), "first");
    first->setFatherNodeContent("after");
    addChild(father.get(), "second");
    EXPECT_EQ(written(first), "<first></first>\n");
    EXPECT_EQ(written(father.get()), "<f>\n  <first></first>\nafter  <second></second>\n</f>\n");
}

// A level indents by its own number of spaces up to 40 and by 40 above it, so no line of a
// deep tree is longer than a shallow one's; below 0 it indents nothing.
TEST(Writer, IndentsByTheLevelUpTo40Spaces) {
    struct Level {
        int level;
        std::size_t spaces;
    };
    const Level kLevels[] = {{-1, 0},  {0, 0},   {1, 1},   {39, 39},
                             {40, 40}, {41, 40}, {45, 40}, {INT_MAX, 40}};
    for (const Level& l : kLevels) {
        SCOPED_TRACE(l.level);
        EXPECT_EQ(written(node("a").get(), l.level), std::string(l.spaces, ' ') + "<a></a>\n");
    }
}

TEST(Writer, IndentsEveryLevelOfADeepTreeByItsLevelUpTo40) {
    constexpr int kDepth = 26;  // 25 levels below the node written, the last 5 past level 40
    NodeRef top = chain(kDepth);
    auto indent = [](int depth) {
        return std::string(std::min(2 * std::size_t(depth), std::size_t{40}), ' ');
    };
    std::string expected;
    for (int i = 0; i < kDepth - 1; ++i)
        expected += indent(i) + "<n>\n";
    expected += indent(kDepth - 1) + "<n></n>\n";
    for (int i = kDepth - 2; i >= 0; --i)
        expected += indent(i) + "</n>\n";
    EXPECT_EQ(written(top.get(), 0), expected);
}

// The quote that the writer puts around a value: single quotes only for a value that holds
// '"' and no '\''.
char quoteOf(const std::string& value) {
    const bool doubleQuote = value.find('"') != std::string::npos;
    return doubleQuote && value.find('\'') == std::string::npos ? '\'' : '"';
}

// Names, values and texts of every length from 0 to 48, with a quotation mark at each place,
// copied whole whatever their length and wherever they lie in memory: a read document keeps
// its strings packed one after the other, so they start at every alignment and some end near
// a page's end, and a quote in the string stored after a value is not the value's.
TEST(Writer, WritesNamesValuesAndTextsOfEveryLengthWhole) {
    std::string document = "<doc>";
    std::string expected = "<doc>\n";
    // The fixed seed gives the same document in every run. The standard fixes the numbers of
    // mt19937, and taking a remainder keeps them alike across libraries, which its distributions
    // would not promise.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        for (std::size_t length = 0; length <= 48; ++length) {
            // The leading n keeps the name usable at length 0. The letter changes with the length
            // and starts over after z: length 27 gives b.
            const std::string name =
                "n" + std::string(length, static_cast<char>('a' + length % 26));
            std::string value(length, 'v');
            std::string text(length, 't');
            if (length > 0) {
                // Kind 0 leaves the value without a quote, 1 puts in a double and 2 a single one.
                // No value gets both kinds, so one kind is left to enclose it in the document.
                const std::size_t at = random() % length;
                const int kind = static_cast<int>(random() % 3);
                if (kind == 1) value[at] = '"';
                if (kind == 2) value[at] = '\'';
                text[random() % length] = random() % 2 ? '"' : '\'';
            }
            // The reader takes a value between the quotes it does not hold.
            const char readQuote = value.find('"') != std::string::npos ? '\'' : '"';
            // The elements follow each other without a blank between them, so the line ends and
            // the indentation in expected come from the writer alone.
            document +=
                "<" + name + " k=" + readQuote + value + readQuote + ">" + text + "</" + name + ">";
            // Because no value holds both kinds, this is the same quote that the document uses.
            const char quote = quoteOf(value);
            expected +=
                "  <" + name + " k=" + quote + value + quote + ">" + text + "</" + name + ">\n";
        }
    }
    document += "</doc>";
    expected += "</doc>\n";
    EXPECT_EQ(written(kespxml_test::parse(document.c_str()).get()), expected);
}

// Names, values and texts of every length from 0 to 48 that each have a heap block of their
// own, as the setters make them, with a quotation mark at each place in the values: a byte
// read beyond a terminator lies outside its block, where the sanitizers and memcheck see it.
TEST(Writer, ReadsNoByteBeyondTheStringsItWrites) {
    NodeRef top = node("doc");
    std::string expected = "<doc>\n";
    for (std::size_t length = 0; length <= 48; ++length) {
        const std::string name = "n" + std::string(length, static_cast<char>('a' + length % 26));
        std::string value(length, 'v');
        // The quote sits in the middle, double for odd lengths and single for even ones: length 3
        // gives v"v and length 4 gives vv'v.
        if (length > 0) value[length / 2] = length % 2 ? '"' : '\'';
        const std::string text(length, 't');
        const std::string after(length, '-');
        KespXMLNode* child = addChild(top.get(), name.c_str());
        // The name serves for the attribute as well, so attribute names are also written at each
        // length.
        child->setAttributeValue(name.c_str(), value.c_str());
        child->setFirstContent(text.c_str());
        child->setFatherNodeContent(after.c_str());
        const char quote = quoteOf(value);
        // The text behind a child starts on a new line and gets no line end of its own, so the
        // next child's indentation follows it directly.
        expected += "  <" + name + " " + name + "=" + quote + value + quote + ">" + text + "</" +
                    name + ">\n" + after;
    }
    expected += "</doc>\n";
    EXPECT_EQ(written(top.get()), expected);
}

// Values and texts around the size of the writer's room for a line and beyond it, with the
// quote that decides the value's quoting at its very end.
TEST(Writer, WritesValuesAndTextsLongerThanALineWhole) {
    // Lengths just below, at and just above 8192, and one far beyond it. Value and text have the
    // same length, so each of them passes the boundary by itself.
    for (std::size_t length : {8180u, 8191u, 8192u, 8193u, 8210u, 20000u}) {
        SCOPED_TRACE(length);
        std::string value(length, 'v');
        // A search for the quote that looked at a first part of the value alone would miss it and
        // choose double quotes.
        value.back() = '"';
        const std::string text(length, 't');
        NodeRef n = node("n");
        n->setAttributeValue("k", value.c_str());
        n->setFirstContent(text.c_str());
        EXPECT_EQ(written(n.get()), "<n k='" + value + "'>" + text + "</n>\n");
    }
}

// Records how much had been written at each sync; fails once limit bytes are taken, and fails
// every sync when syncFails.
class RecordingBuffer : public std::streambuf {
public:
    // npos as the default limit means that bytes are accepted without end.
    explicit RecordingBuffer(size_t accepted = std::string::npos, bool failing = false)
        : limit(accepted), syncFails(failing) {}
    std::string bytes;
    std::vector<size_t> syncedAt;

protected:
    // No put area is set, so block writes also arrive here byte by byte, and the limit holds
    // exactly to the byte.
    int_type overflow(int_type byte) override {
        // eof as the argument means a call without a byte to store; not_eof turns it into a value
        // that reports success.
        if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
        if (bytes.size() >= limit) return traits_type::eof();
        bytes += traits_type::to_char_type(byte);
        return byte;
    }
    // Called when the stream is flushed. The position is noted before the result is chosen, so a
    // failing sync is recorded too.
    int sync() override {
        syncedAt.push_back(bytes.size());
        return syncFails ? -1 : 0;
    }

private:
    size_t limit;
    bool syncFails;
};

// A std::stringbuf of its own kind that records how much it held at each sync.
class StringRecordingBuffer : public std::stringbuf {
public:
    std::vector<size_t> syncedAt;

protected:
    int sync() override {
        syncedAt.push_back(static_cast<size_t>(pptr() - pbase()));
        return std::stringbuf::sync();
    }
};

// Lines longer than any buffer of the writer, in texts and in indentation.
NodeRef longLines() {
    // The 10000 bytes of text share a line with the start tag of the list, and the 9000 follow the
    // end tag of the new child. The strings passed are temporaries that end with their statement,
    // so the setters have to copy them.
    NodeRef top = exampleList();
    top->setFirstContent(std::string(10000, 'x').c_str());
    KespXMLNode* child = addChild(top.get(), "long");
    child->setAttributeValue("v", std::string(5000, 'v').c_str());
    child->setFatherNodeContent(std::string(9000, 'y').c_str());
    return top;
}

// Attributes on lines of their own that fill the writer's room many times over, one of them
// longer than the room.
NodeRef manyAttributes() {
    NodeRef top(KespXMLNode::CreateNode("many"));
    for (std::size_t i = 0; i < 700; ++i)
        top->setAttributeValue(("name" + std::to_string(i)).c_str(),
                               std::string(i % 40, 'v').c_str());
    top->setAttributeValue("long", std::string(9000, 'w').c_str());
    top->setAttributeValue("last", "it's \"quoted\"");
    return top;
}

TEST(Writer, FlushesTheStreamAtEachLineEndAndNowhereElse) {
    struct Tree {
        const char* label;
        NodeRef tree;
        int level;
    };
    Tree trees[] = {{"examples", exampleList(), 0},
                    {"long lines", longLines(), 0},
                    {"deep indentation", exampleSeveralAttributesAndAChild(), 9000},
                    {"many attributes", manyAttributes(), 30}};
    for (Tree& t : trees) {
        SCOPED_TRACE(t.label);
        RecordingBuffer buffer;
        std::ostream out(&buffer);
        EXPECT_EQ(t.tree->write(out, t.level), 0);
        EXPECT_EQ(buffer.bytes, written(t.tree.get(), t.level));
        std::vector<size_t> lineEnds;
        for (size_t i = 0; i < buffer.bytes.size(); ++i)
            if (buffer.bytes[i] == '\n') lineEnds.push_back(i + 1);
        EXPECT_EQ(buffer.syncedAt, lineEnds);

        // A buffer derived from std::stringbuf may give its sync a meaning: it is flushed at
        // each line end too, unlike a plain std::stringbuf.
        StringRecordingBuffer derived;
        std::ostream toDerived(&derived);
        EXPECT_EQ(t.tree->write(toDerived, t.level), 0);
        EXPECT_EQ(derived.str(), buffer.bytes);
        EXPECT_EQ(derived.syncedAt, lineEnds);
    }
}

TEST(Writer, FailedStreamReceivesNothingMoreAndResultStaysZero) {
    NodeRef tree = longLines();
    std::ostringstream failed;
    // The stream has failed before the first byte, so nothing may reach it. write still returns 0;
    // a caller learns of the failure from the state of the stream.
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(tree->write(failed, 0), 0);
    EXPECT_EQ(failed.str(), "");

    std::string whole = written(tree.get(), 0);
    // The first line holds 10000 bytes of text, so the limit of 100 falls in its middle. What
    // arrived has to be an exact beginning of the full output.
    RecordingBuffer shortWrite(100);
    std::ostream out(&shortWrite);
    EXPECT_EQ(tree->write(out, 0), 0);
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(shortWrite.bytes, whole.substr(0, 100));

    // This buffer takes all bytes but fails when flushed. The first line therefore gets out whole,
    // its flush sets the bad bit, and nothing follows.
    RecordingBuffer failedSync(std::string::npos, true);
    std::ostream flushed(&failedSync);
    EXPECT_EQ(tree->write(flushed, 0), 0);
    EXPECT_TRUE(flushed.bad());
    EXPECT_EQ(failedSync.bytes, whole.substr(0, whole.find('\n') + 1));
}

TEST(Writer, BufferThatThrowsLeavesTheStreamBadAsTheStreamsOwnWriteDoes) {
    struct ThrowingBuffer : std::streambuf {
        // Without a put area the first byte already leads here.
        int_type overflow(int_type) override { throw std::runtime_error("no room"); }
    };
    NodeRef tree = exampleList();
    ThrowingBuffer buffer;
    // By default a stream keeps an exception from its buffer to itself and sets the bad bit.
    std::ostream quiet(&buffer);
    EXPECT_EQ(tree->write(quiet, 0), 0);
    EXPECT_TRUE(quiet.bad());

    // With badbit in the mask the buffer's own exception reaches the caller, not
    // ios_base::failure. A new stream is needed, because setting the mask on one that is already
    // bad throws at once.
    std::ostream loud(&buffer);
    loud.exceptions(std::ios::badbit);
    EXPECT_THROW(tree->write(loud, 0), std::runtime_error);
    EXPECT_TRUE(loud.bad());
}

// Each test runs in a new folder under the temporary directory, named with two random numbers so
// that runs at the same time keep apart. TearDown removes it with everything in it.
class WriteInFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("kespxml_writer_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directory(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const char* name) const { return (folder / name).string(); }
    // Reads in binary mode, so line ends come back as they lie in the file; the test passes its
    // expected text through inTextFile to match. A file that cannot be opened gives an empty
    // string.
    static std::string contentOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
};

// Larger than the file buffer, so the file is written in several parts.
NodeRef largeTree() {
    // The entry texts alone come to 20000 times 49 bytes, 980000 in all. Starting from the doctype
    // example and adding instructions brings the nodes without end tags into the file as well.
    NodeRef top = exampleDoctype();
    for (int i = 0; i < 20000; ++i) {
        KespXMLNode* child = addChild(top.get(), "entry");
        child->setAttributeValue("index", i);
        child->setAttributeValue("kind", "plain");
        child->setFirstContent("some text to make the file larger than one buffer");
        addChild(child, "?pi")->setFatherNodeContent("after");
    }
    return top;
}

TEST_F(WriteInFile, ReplacesTheFileWithWhatWriteGivesAtLevelZero) {
    std::string file = path("out.xml");
    {
        // The block closes the old file before the first tree is written. Its 1048576 bytes are
        // far more than the example list needs, so a file that was not cut to length would still
        // show some z.
        std::ofstream old(file);
        old << std::string(1 << 20, 'z');
    }
    // The short declaration comes after the list and the large tree after the long lines, so the
    // same file has to shrink as well as grow.
    NodeRef trees[] = {exampleList(), exampleDeclaration(), longLines(), largeTree()};
    for (NodeRef& tree : trees) {
        EXPECT_EQ(tree->writeInFile(file.c_str()), 0);
        EXPECT_EQ(contentOf(file), kespxml_test::inTextFile(written(tree.get(), 0)));
    }
}

TEST_F(WriteInFile, ReturnsOneWhenTheFileCannotBeOpened) {
    NodeRef tree = exampleList();
    // The folder in this path does not exist, and writeInFile must not create it.
    std::string missing = path("missing/out.xml");
    EXPECT_EQ(tree->writeInFile(missing.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    // A folder cannot be opened for writing, and a null name gives the same result.
    EXPECT_EQ(tree->writeInFile(folder.string().c_str()), 1);
    EXPECT_EQ(tree->writeInFile(nullptr), 1);
}

TEST_F(WriteInFile, ReturnsOneWhenWritingFails) {
    // On Linux /dev/full opens normally but refuses written data as if the disk were full, so this
    // gets past the opening and fails later.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    NodeRef small = exampleList();
    NodeRef large = largeTree();
    // The small tree can fit into a file buffer whole, so its failure may show only when that
    // buffer is emptied at the end; the large one fails on the way. Unlike write, writeInFile
    // reports both in its result.
    EXPECT_EQ(small->writeInFile("/dev/full"), 1);
    EXPECT_EQ(large->writeInFile("/dev/full"), 1);
}

}  // namespace
