#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#endif

#include "TestSupport.h"

using kespxml_test::bytesOf;
using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::quoted;
using kespxml_test::written;

namespace fs = std::filesystem;

// Files as the system gives them: in text mode Windows turns CR LF into LF on the way in and
// LF into CR LF on the way out, and reads a Ctrl-Z as the end of the file; elsewhere text mode
// keeps every byte. Paths take the system's own forms.
namespace {

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

class PlatformFiles : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) const {
        return temporary.file(name, bytes);
    }

    const kespxml_test::TemporaryFolder temporary{"kespxml_platform_"};
    const fs::path directory = temporary.path();
};

TEST_F(PlatformFiles, CreateFromFileReadsInTextMode) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* onWindows;
        const char* elsewhere;
    };
    const Case kCases[] = {
        {"CR LF", "<a>x\r\ny\r\n</a>", "a('x\\ny\\n')", "a('x\\r\\ny\\r\\n')"},
        {"LF", "<a>x\ny</a>", "a('x\\ny')", "a('x\\ny')"},
        {"a lone CR", "<a>x\ry</a>", "a('x\\ry')", "a('x\\ry')"},
        {"CR CR LF", "<a>x\r\r\ny</a>", "a('x\\r\\ny')", "a('x\\r\\r\\ny')"},
        {"CR LF inside a tag", "<a\r\nb='1'\r\n/>", "a[b=\"1\"]", "a[b=\"1\"]"},
        {"a Ctrl-Z", "<a>x\x1Ay</a><b/>", "a('x')", "a('x\\x1Ay')"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        NodeRef node(KespXMLNode::CreateFromFile(file("in.xml", c.bytes).c_str()));
        EXPECT_EQ(outline(node.get()), kWindows ? c.onWindows : c.elsewhere);
    }
}

// Larger than the first read. On Windows text mode delivers a sixth fewer bytes than the file's
// size: the short read is the end of the file, not a failure.
TEST_F(PlatformFiles, CreateFromFileReadsALargeCrLfFileWhole) {
    std::string lines;
    std::string translated;
    for (int i = 0; i < 50000; ++i) {
        lines += "line\r\n";
        translated += "line\n";
    }
    NodeRef node(KespXMLNode::CreateFromFile(file("large.xml", "<a>" + lines + "</a>").c_str()));
    ASSERT_NE(node, nullptr);
    const std::string content = node->getContent();
    EXPECT_EQ(content.size(), (kWindows ? translated : lines).size());
    EXPECT_TRUE(content == (kWindows ? translated : lines));
}

TEST_F(PlatformFiles, WriteInFileWritesInTextMode) {
    NodeRef tree = kespxml_test::parse("<a x='1' y='2'>t<b/></a>");
    tree->setFirstContent("two\r\nlines");
    const std::string path = (directory / "out.xml").string();
    ASSERT_EQ(tree->writeInFile(path.c_str()), 0);
    EXPECT_EQ(
        quoted(bytesOf(path).c_str()),
        kWindows
            ? quoted("<a\r\n\tx=\"1\"\r\n\ty=\"2\">\r\ntwo\r\r\nlines\r\n  <b></b>\r\n</a>\r\n")
            : quoted("<a\n\tx=\"1\"\n\ty=\"2\">\ntwo\r\nlines\n  <b></b>\n</a>\n"));
}

// What writeInFile wrote comes back through the same translation: the parser meets the line
// ends that write produced in memory, and a text's own CR LF comes back as it was.
TEST_F(PlatformFiles, WrittenFileReadsBackAsTheWrittenText) {
    NodeRef tree = kespxml_test::parse("<?xml version='1.0'?><list a='1' b='2'><item/>x</list>");
    tree->setFirstContent("keep\r\nthis");
    const std::string path = (directory / "round.xml").string();
    ASSERT_EQ(tree->writeInFile(path.c_str()), 0);
    NodeRef fromFile(KespXMLNode::CreateFromFile(path.c_str()));
    NodeRef fromText = kespxml_test::parse(written(tree.get()).c_str());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(outline(fromFile.get()), outline(fromText.get()));
}

#if defined(_WIN32)
// A host may make binary the default mode of the files it opens; the library's files keep to
// text mode all the same.
TEST_F(PlatformFiles, TextModeHoldsWhenTheHostDefaultsToBinary) {
    struct BinaryByDefault {
        BinaryByDefault() : before(_fmode) { _fmode = _O_BINARY; }
        ~BinaryByDefault() { _fmode = before; }
        int before;
    };
    const std::string in = file("in.xml", "<a>x\r\ny<b/></a>");
    const std::string out = (directory / "out.xml").string();
    NodeRef node;
    {
        BinaryByDefault binary;
        node.reset(KespXMLNode::CreateFromFile(in.c_str()));
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->writeInFile(out.c_str()), 0);
    }
    EXPECT_EQ(outline(node.get()), "a('x\\ny' b)");
    EXPECT_EQ(quoted(bytesOf(out).c_str()), quoted("<a>x\r\ny\r\n  <b></b>\r\n</a>\r\n"));
}
#endif

TEST_F(PlatformFiles, PathsTakeTheSystemsForms) {
    const std::string readable = file("a.xml", "<a/>");
    file("empty.xml", "");
    struct Case {
        const char* label;
        std::string path;
        bool reads;
    };
#if defined(_WIN32)
    const std::string folder = directory.string();
    ASSERT_EQ(folder[1], ':') << folder;
    const std::vector<Case> kCases = {
        {"a drive letter and backslashes", readable, true},
        {"a drive letter and slashes", fs::path(readable).generic_string(), true},
        {"backslashes and slashes mixed", directory.generic_string() + "\\a.xml", true},
        {"a missing file", folder + "\\missing.xml", false},
        {"a missing folder", folder + "\\missing\\a.xml", false},
        {"a folder", folder, false},
        {"a folder with a trailing backslash", folder + "\\", false},
        {"an empty file", folder + "\\empty.xml", false},
    };
#else
    const std::string folder = directory.string();
    const std::vector<Case> kCases = {
        {"slashes", readable, true},
        {"a name that holds a backslash", file("b\\c.xml", "<a/>"), true},
        {"a backslash, which separates nothing", folder + "\\a.xml", false},
        {"a drive letter, which is part of a relative name", "C:\\a.xml", false},
        {"a missing file", folder + "/missing.xml", false},
        {"a folder", folder, false},
        {"a folder with a trailing slash", folder + "/", false},
        {"an empty file", folder + "/empty.xml", false},
    };
#endif
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label + (": " + c.path));
        NodeRef node(KespXMLNode::CreateFromFile(c.path.c_str()));
        EXPECT_EQ(outline(node.get()), c.reads ? "a" : "(null)");
        if (c.reads) {
            EXPECT_EQ(node->writeInFile(c.path.c_str()), 0);
            EXPECT_EQ(bytesOf(c.path), kespxml_test::inTextFile("<a></a>\n"));
        }
    }
}

}  // namespace
