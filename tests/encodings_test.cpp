#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(KESPXML_TEST_LIBXML2)
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include "TestSupport.h"
#include "WideText.h"

using kespxml_test::bytesOf;
using kespxml_test::encoded;
using kespxml_test::kReplacementUtf8;
using kespxml_test::kUtf16Be;
using kespxml_test::kUtf16Le;
using kespxml_test::kUtf32Be;
using kespxml_test::kUtf32Le;
using kespxml_test::kWideForms;
using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::WideForm;
using kespxml_test::written;

namespace fs = std::filesystem;

// Files in UTF-16 and UTF-32 are read as the UTF-8 they spell; every other file as its bytes.
namespace {

class EncodedFiles : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) const {
        return temporary.file(name, bytes);
    }
    NodeRef read(const std::string& bytes) const {
        return NodeRef(KespXMLNode::CreateFromFile(file("in.xml", bytes).c_str()));
    }
    // The content of what a file of these bytes reads into.
    std::string contentOf(const std::string& bytes) const {
        NodeRef node = read(bytes);
        if (!node) return "(null)";
        return node->getContent() ? node->getContent() : "(no content)";
    }

    const kespxml_test::TemporaryFolder temporary{"kespxml_encodings_"};
    const fs::path directory = temporary.path();
};

// Characters of one, two, three and four bytes of UTF-8 (a surrogate pair in UTF-16), in
// names, values and texts, and CR LF line ends, which text mode translates on Windows.
std::string sampleDocument(const char* encoding) {
    std::string declaration;
    if (encoding)
        declaration = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\r\n";
    return declaration +
           "<r a=\"é1\" b='中'>text é 中 😀\r\n<c d=\"😀\"/>tail&amp;<é-中 x='y'>ß</é-中></r>\r\n";
}

TEST_F(EncodedFiles, EachFormReadsIntoTheTreeOfItsUtf8Twin) {
    const std::string twinWithDeclaration = outline(read(sampleDocument("UTF-8")).get());
    const std::string twinAlone = outline(read(sampleDocument(nullptr)).get());
    ASSERT_NE(twinWithDeclaration.find("?xml[version=\"1.0\" encoding=\"UTF-8\"](r["), 0u)
        << twinWithDeclaration;
    ASSERT_EQ(twinAlone.find("r[a=\"é1\" b=\"中\"]"), 0u) << twinAlone;
    for (const WideForm& form : kWideForms) {
        for (bool mark : {true, false}) {
            SCOPED_TRACE(std::string(form.name) + (mark ? " with its mark" : " without a mark"));
            EXPECT_EQ(outline(read(encoded(sampleDocument(form.name), form, mark)).get()),
                      twinWithDeclaration);
            // Without a mark or a declaration UTF-32 still begins with "<" as a unit of its own;
            // UTF-16 without both is no file that announces itself (below).
            if (mark || form.unitBytes == 4) {
                EXPECT_EQ(outline(read(encoded(sampleDocument(nullptr), form, mark)).get()),
                          twinAlone);
            }
        }
    }
}

// A UTF-8 file, with or without its mark, and every file whose first bytes announce no wide
// form, reads into exactly the tree of its bytes.
TEST_F(EncodedFiles, FilesThatAnnounceNoWideFormReadAsTheirBytes) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case kCases[] = {
        {"UTF-8", "<?xml version='1.0' encoding='UTF-8'?><r a='é'>中😀</r>"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-16'?><r>é</r>"},
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE9'>\xE9</r>"},
        {"UTF-16 LE without mark or declaration", encoded("<r>x</r>", kUtf16Le, false)},
        {"UTF-16 BE without mark or declaration", encoded("<r>x</r>", kUtf16Be, false)},
        {"UCS-4 in the order 2143", std::string("\0\0<\0\0\0r\0\0\0>\0", 12)},
        {"UCS-4 in the order 3412", std::string("\0<\0\0\0r\0\0\0>\0\0", 12)},
        {"EBCDIC", "\x4C\x6F\xA7\x94\x93"},
        {"a mark cut short", "\xFF<r/>"},
        {"a UTF-16 mark after a byte", std::string("x\xFF\xFE<\0r\0/\0>\0", 11)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        NodeRef fromBytes(KespXMLNode::CreateFromStream(c.bytes.c_str()));
        EXPECT_EQ(outline(read(c.bytes).get()), outline(fromBytes.get()));
    }
}

// A unit that does not decode becomes U+FFFD, one for each; the units around it read as they
// are. Each row runs in both byte orders of its width, inside an element never closed.
TEST_F(EncodedFiles, UndecodableUnitsBecomeReplacementCharacters) {
    const std::string R = kReplacementUtf8;
    struct Case {
        const char* label;
        std::size_t unitBytes;
        std::vector<std::uint32_t> units;
        std::string cut;  // bytes after the units, fewer than one unit
        std::string content;
    };
    const Case kCases[] = {
        {"a first surrogate before a letter", 2, {0xD800, 'y'}, "", "x" + R + "y"},
        {"a second surrogate alone", 2, {0xDC00, 'y'}, "", "x" + R + "y"},
        {"two first surrogates, then a second", 2, {0xD83D, 0xD83D, 0xDE00}, "", "x" + R + "😀"},
        {"a pair in the wrong order", 2, {0xDE00, 0xD83D, 'y'}, "", "x" + R + R + "y"},
        {"a first surrogate at the end", 2, {0xD83D}, "", "x" + R},
        {"a unit cut short", 2, {'y'}, "\x7A", "xy" + R},
        {"a first surrogate, then a unit cut short", 2, {0xD83D}, "\xDE", "x" + R + R},
        {"U+0000, which ends the text", 2, {'y', 0, 'z'}, "", "xy"},
        {"noncharacters, which decode", 2, {0xFFFE, 0xFFFF}, "", "x\xEF\xBF\xBE\xEF\xBF\xBF"},
        {"a value beyond U+10FFFF", 4, {0x110000, 'y'}, "", "x" + R + "y"},
        {"a surrogate", 4, {0xD800, 0xDFFF}, "", "x" + R + R},
        {"all bits set", 4, {0xFFFFFFFF}, "", "x" + R},
        {"U+10FFFF, the last", 4, {0x10FFFF}, "", "x\xF4\x8F\xBF\xBF"},
        {"one byte of a unit", 4, {}, "\x41", "x" + R},
        {"three bytes of a unit", 4, {}, std::string("\0\0\0", 3), "x" + R},
    };
    for (const Case& c : kCases) {
        for (const WideForm& form : kWideForms) {
            if (form.unitBytes != c.unitBytes) continue;
            SCOPED_TRACE(std::string(c.label) + " in " + form.name);
            std::string bytes = encoded("<r>x", form, true);
            for (std::uint32_t unit : c.units)
                kespxml_test::appendUnit(bytes, form, unit);
            EXPECT_EQ(contentOf(bytes + c.cut), c.content);
        }
    }
}

// Odd sizes, a mark alone or with a few stray bytes, files of nothing but unpaired surrogates
// or zero units: each gives a whole tree or null.
TEST_F(EncodedFiles, HostileFilesGiveAWholeTreeOrNull) {
    const std::string R = kReplacementUtf8;
    for (const WideForm& form : kWideForms) {
        SCOPED_TRACE(form.name);
        const std::string mark = encoded(std::u32string(), form, true);
        for (std::size_t stray = 0; stray < 4; ++stray)
            EXPECT_EQ(read(mark + std::string("x\0\0", stray)), nullptr) << stray << " stray bytes";
        EXPECT_EQ(read(mark + std::string(4000, '\0')), nullptr);
        EXPECT_EQ(outline(read(encoded("<r>abc</r>", form, true) + "\x01").get()), "r('abc')");

        std::string loneFirsts = encoded("<r>", form, true);
        std::string loneSeconds = loneFirsts;
        std::string onlySurrogates = encoded(std::u32string(), form, true);
        std::string replacements;
        for (int i = 0; i < 100000; ++i) {
            kespxml_test::appendUnit(loneFirsts, form, 0xD800);
            kespxml_test::appendUnit(loneSeconds, form, 0xDC00);
            kespxml_test::appendUnit(onlySurrogates, form, 0xDBFF);
            replacements += R;
        }
        EXPECT_EQ(contentOf(loneFirsts + encoded("</r>", form, false)), replacements);
        EXPECT_EQ(contentOf(loneSeconds), replacements);
        EXPECT_EQ(read(onlySurrogates), nullptr);
    }
}

// The file is converted a piece at a time: a surrogate pair, a CR LF and a unit cut in two
// fall on every side of the seams between pieces, and nothing is lost or doubled there.
TEST_F(EncodedFiles, TextsLongerThanAPieceReadWhole) {
    for (std::size_t shift = 0; shift < 8; ++shift) {
        std::string utf8 = "<?xml version=\"1.0\"?><r>" + std::string(shift, 'a');
        while (utf8.size() < 300000)
            utf8 += "😀\r\né中<b/>";
        utf8 += "</r>";
        const std::string twin = outline(read(utf8).get());
        for (const WideForm& form : kWideForms) {
            SCOPED_TRACE(std::string(form.name) + ", shifted by " + std::to_string(shift));
            EXPECT_TRUE(outline(read(encoded(utf8, form, shift % 2 == 0)).get()) == twin);
        }
    }
}

// Only a declaration at the top is rewritten, and only the encoding it names: the tree is
// UTF-8 and says so, and says nothing where the file said nothing.
TEST_F(EncodedFiles, TheDeclarationOfAConvertedFileSaysUtf8) {
    struct Case {
        const char* text;
        const char* outline;
    };
    const Case kCases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
         "?xml[version=\"1.0\" encoding=\"UTF-8\"](r)"},
        {"<?xml version='1.0' encoding='utf-16' standalone='yes'?><r/>",
         "?xml[version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"](r)"},
        {"<?xml version=\"1.0\"?><r/>", "?xml[version=\"1.0\"](r)"},
        {"<?xml encoding=\"a\" encoding=\"b\"?><r/>",
         "?xml[encoding=\"UTF-8\" encoding=\"UTF-8\"](r)"},
        {"<r encoding=\"UTF-16\"/>", "r[encoding=\"UTF-16\"]"},
        {"<?xml-stylesheet encoding=\"UTF-16\"?><r/>", "?xml-stylesheet[encoding=\"UTF-16\"](r)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        for (const WideForm& form : kWideForms)
            EXPECT_EQ(outline(read(encoded(c.text, form, true)).get()), c.outline) << form.name;
        // A file of bytes keeps what it says.
        NodeRef fromBytes(KespXMLNode::CreateFromStream(c.text));
        EXPECT_EQ(outline(read(c.text).get()), outline(fromBytes.get()));
    }
}

#if defined(_WIN32)
constexpr bool kTextModeTranslates = true;
#else
constexpr bool kTextModeTranslates = false;
#endif

bool fileHolds(const std::string& text, const char* bytes) {
    return text.find_first_of(bytes) != std::string::npos;
}

// Every real-world document reads from its file as from its bytes, and, spelled in a wide
// form (each document in another), into the same tree, declaration aside.
TEST_F(EncodedFiles, CorpusDocumentsReadTheSameInEveryForm) {
    const auto documents = kespxml_test::corpusDocuments();
    if (!documents) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    std::size_t converted = 0;
    std::size_t index = 0;
    for (const fs::path& path : *documents) {
        SCOPED_TRACE(path.string());
        const std::string bytes = bytesOf(path);
        NodeRef asBytes(KespXMLNode::CreateFromFile(path.string().c_str()));
        ASSERT_NE(asBytes, nullptr);
        // Text mode on Windows changes the bytes that hold CR LF or a Ctrl-Z; elsewhere every
        // file of bytes reads into the tree of exactly its bytes.
        if (!kTextModeTranslates || !fileHolds(bytes, "\r\x1A")) {
            NodeRef fromText(KespXMLNode::CreateFromStream(bytes.c_str()));
            EXPECT_TRUE(outline(asBytes.get()) == outline(fromText.get()));
            EXPECT_TRUE(written(asBytes.get()) == written(fromText.get()));
        }
        std::u32string points;
        if (!kespxml_test::decodeUtf8(bytes, points)) continue;  // not UTF-8: no twin
        if (std::strcmp(asBytes->getTag(), "?xml") == 0 && asBytes->getAttribute("encoding"))
            asBytes->setAttributeValue("encoding", "UTF-8");
        const WideForm& form = kWideForms[index++ % 4];
        NodeRef wide(
            KespXMLNode::CreateFromFile(file("wide.xml", encoded(points, form, true)).c_str()));
        EXPECT_TRUE(outline(wide.get()) == outline(asBytes.get())) << form.name;
        ++converted;
    }
    EXPECT_GT(converted, 0u);
}

#if defined(KESPXML_TEST_LIBXML2)
// A picture of a libxml2 element in the form of outline(): elements with their attributes,
// and the texts around child elements (adjacent text nodes joined). The documents here hold
// no comments, instructions, references or CDATA sections.
std::string libxmlOutline(xmlNode* element) {
    std::string out = reinterpret_cast<const char*>(element->name);
    if (element->properties) {
        out += '[';
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
            if (attribute != element->properties) out += ' ';
            out += std::string(reinterpret_cast<const char*>(attribute->name)) + "=\"" +
                   reinterpret_cast<const char*>(value) + "\"";
            xmlFree(value);
        }
        out += ']';
    }
    if (!element->children) return out;
    out += '(';
    bool inText = false;
    std::string text;
    auto endText = [&] {
        if (!inText) return;
        if (out.back() != '(') out += ' ';
        out += kespxml_test::quoted(text.c_str());
        inText = false;
        text.clear();
    };
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            inText = true;
            text += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            endText();
            if (out.back() != '(') out += ' ';
            out += libxmlOutline(child);
        }
    }
    endText();
    return out + ')';
}

// libxml2's reading of the file at path: its document element's picture and the encoding
// its declaration names; an empty picture where libxml2 finds an error.
struct OracleReading {
    std::string outline;
    std::string encoding;
};
OracleReading readWithLibxml2(const std::string& path) {
    OracleReading reading;
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) return reading;
    reading.outline = libxmlOutline(xmlDocGetRootElement(document));
    if (document->encoding) reading.encoding = reinterpret_cast<const char*>(document->encoding);
    xmlFreeDoc(document);
    return reading;
}

// The document element below a declaration.
KespXMLNode* documentElement(KespXMLNode* top) {
    void* position = top->getFirstNodePosition();
    return top->getNextNode(position);
}

// Read from UTF-16 and written back, a document is a UTF-8 file that says so: libxml2 reads
// the written file as UTF-8 into the tree that the library reads back from it, and reads the
// first file into the tree that the library read from it.
TEST_F(EncodedFiles, AWrittenConvertedFileReadsBackInAnotherReader) {
    const std::string utf8 =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<list lang=\"fr\" note=\"é😀中\">\n"
        "<item n=\"1\">Café au lait</item>\n<item n=\"2\">日本語 😀<b>gras</b> fin</item>\n"
        "<empty/>\n</list>\n";
    for (const WideForm& form : {kUtf16Le, kUtf16Be}) {
        SCOPED_TRACE(form.name);
        const std::string original = file("original.xml", encoded(utf8, form, true));
        NodeRef tree(KespXMLNode::CreateFromFile(original.c_str()));
        ASSERT_NE(tree, nullptr);
        const OracleReading first = readWithLibxml2(original);
        EXPECT_EQ(first.outline, outline(documentElement(tree.get())));

        const std::string writtenPath = (directory / "written.xml").string();
        ASSERT_EQ(tree->writeInFile(writtenPath.c_str()), 0);
        const std::string bytes = bytesOf(writtenPath);
        std::u32string points;
        EXPECT_TRUE(kespxml_test::decodeUtf8(bytes, points)) << "the written file is UTF-8";
        const std::string declaration =
            kespxml_test::inTextFile("<?xml\n\tversion=\"1.0\"\n\tencoding=\"UTF-8\" ?>");
        EXPECT_EQ(bytes.rfind(declaration, 0), 0u) << bytes;

        const OracleReading back = readWithLibxml2(writtenPath);
        EXPECT_EQ(back.encoding, "UTF-8");
        NodeRef readBack(KespXMLNode::CreateFromFile(writtenPath.c_str()));
        ASSERT_NE(readBack, nullptr);
        EXPECT_EQ(back.outline, outline(documentElement(readBack.get())));
    }
}
#else
TEST_F(EncodedFiles, AWrittenConvertedFileReadsBackInAnotherReader) {
    GTEST_SKIP() << "built without libxml2, the reader that reads the written files back";
}
#endif

}  // namespace
