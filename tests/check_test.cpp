/*
 * Runs KespXMLCheck over tables of small XML texts and compares the verdict, the place of the
 * first problem and a part of its message with what each row states. The table tests hand their
 * Case rows to expectCases, which makes one checkText call per row; texts in UTF-16 with a byte
 * order mark are built by utf16 first. The last four tests use no table: they cover null arguments
 * and paths that cannot be read, a file of more than 100,000 bytes, four threads checking at once,
 * and a corpus of documents. No test relies on what another one leaves, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KespXMLParser.h"
#include "TestSupport.h"

// Where the check parts from expat and libxml2, on purpose:
// - Names follow XML 1.0's fifth edition, as libxml2 does: "<a\u203F/>" and "<\u0660/>" are
//   well-formed here and not to expat, which keeps the older edition's name classes.
// - The version must be "1." and digits: expat accepts version="2.0".
// - Only UTF-8, UTF-16 with a byte order mark, US-ASCII and ISO-8859-1 are read; another
//   declared encoding is unsupportedEncoding, where libxml2 converts many more. UTF-16 with no
//   byte order mark, which expat reads, is unsupportedEncoding too.
// - A reference to an undeclared entity is an error only where the entity must be declared:
//   with no DTD, with an internal subset alone that references no parameter entity, or in a
//   standalone document. libxml2 also refuses it when the internal subset references a
//   parameter entity that is not read.
// - A parameter entity's replacement text must hold whole declarations, and a parameter entity
//   that refers to itself is recursion: expat accepts both.
// - A standalone document that references an undeclared parameter entity is refused: expat
//   accepts it. Without standalone="yes" an undeclared parameter entity is no error: libxml2
//   refuses it when there is no external subset.
// - Internal parameter entities of the internal subset are read, as libxml2 reads them; expat
//   reads none, so it misses the problems of their replacement texts. libxml2 2.9 refuses an
//   internal parameter entity referenced twice, which is well-formed.
// - libxml2 accepts "<!DOCTYPEa>" with no space, and an internal subset after the '>' of a
//   DOCTYPE; it also reads a NUL byte after the document element as the end of the text.
// - Namespaces are not checked: "<a:b:c/>" is well-formed XML 1.0, and libxml2 refuses it.
// - Entity and attribute-list declarations after a reference to a parameter entity that is not
//   read are checked but not kept, unless the document is standalone: expat does the same,
//   libxml2 keeps them and checks what references them.
// - A problem inside an entity's replacement text is placed at the document's reference to the
//   outermost entity; expat places some of them at the start tag that holds the reference.

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One row of a table: a text and what the check must say of it. The rows are written as plain
// lists of values, so the order of the fields matters: a new field belongs at the end, or every
// table changes.
struct Case {
    // Shown with each failure of the row through SCOPED_TRACE; it plays no part in the check.
    const char* label;
    // A std::string and not a char pointer, because some texts hold NUL bytes. Such a row needs
    // the s suffix on its literal, or the text would end at the first NUL.
    std::string xml;
    int verdict;         // KespXMLCheck::Verdict
    unsigned long line;  // of the first problem, unless well-formed
    // Counted from 1 and in characters, while offset is counted from 0 and in bytes of the source.
    // In "<a/>text" the first character after the element has offset 4 and column 5.
    unsigned long column;
    unsigned long long offset;
    // Kept short on purpose: a message can be reworded around it without touching the row. An
    // empty word is found in any message, so a row with a problem needs a real one.
    const char* word;  // a part of the message
};

// Short names for the verdicts, as int like Case::verdict, so that the rows stay readable. The
// verdict unreadable has none, since no row of a table can give it: a row's text is never null.
constexpr int ok = KespXMLCheck::wellFormed;
constexpr int bad = KespXMLCheck::notWellFormed;
constexpr int unsupported = KespXMLCheck::unsupportedEncoding;

// Checks each row by itself with EXPECT macros, which go on after a failure, so one wrong row does
// not hide those behind it.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each row, so that no position or message of the row before can be taken
        // for this one's.
        KespXMLCheckResult result;
        // The size is passed with the data, so a NUL inside the text is checked like any other
        // byte instead of ending it.
        const int verdict = KespXMLCheck::checkText(c.xml.data(), c.xml.size(), &result);
        EXPECT_EQ(verdict, c.verdict) << result.message;
        // The verdict comes back twice, as the return value and in the result, and the two must
        // agree.
        EXPECT_EQ(result.verdict, verdict);
        // For a well-formed text the message must be empty. The position is not compared, so the
        // zeros in such rows are fillers and promise nothing about what the result holds.
        if (c.verdict == ok) {
            EXPECT_STREQ(result.message, "");
            continue;
        }
        // Reached for unsupported encodings as well as for texts that are not well-formed: both
        // need a true position in their row.
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(result.column, c.column);
        EXPECT_EQ(result.offset, c.offset);
        EXPECT_NE(std::string(result.message).find(c.word), std::string::npos)
            << "message: " << result.message;
    }
}

// Positions point at the part that is wrong, not at the declaration's start. In version="2.0" the
// quote is at offset 14, so the digit 2 is at offset 15, column 16. A declaration that is not at
// the very start of the text is reported at its "<?", even after a single blank, whereas a target
// such as XML in another case is reported at the target, two bytes further on.
TEST(Check, XmlDeclaration) {
    expectCases({
        {"plain", R"(<?xml version="1.0"?><a/>)", ok, 0, 0, 0, ""},
        {"all three parts", R"(<?xml version='1.0' encoding='utf-8' standalone='no'?><a/>)", ok, 0,
         0, 0, ""},
        {"a later minor version", R"(<?xml version="1.1" ?><a/>)", ok, 0, 0, 0, ""},
        {"major version 2", R"(<?xml version="2.0"?><a/>)", bad, 1, 16, 15, "version"},
        {"no version", R"(<?xml encoding="UTF-8"?><a/>)", bad, 1, 7, 6, "version"},
        {"no space before encoding", R"(<?xml version="1.0"encoding="UTF-8"?><a/>)", bad, 1, 20, 19,
         "'?>' expected"},
        {"parts out of order", R"(<?xml version="1.0" standalone="yes" encoding="UTF-8"?><a/>)",
         bad, 1, 38, 37, "'?>' expected"},
        {"standalone maybe", R"(<?xml version="1.0" standalone="maybe"?><a/>)", bad, 1, 33, 32,
         "'yes' or 'no'"},
        {"encoding name of no letters", R"(<?xml version="1.0" encoding="1x"?><a/>)", bad, 1, 31,
         30, "encoding name"},
        {"empty declaration", "<?xml?><a/>", bad, 1, 6, 5, "version"},
        {"after a blank", R"( <?xml version="1.0"?><a/>)", bad, 1, 2, 1, "start"},
        {"after the element", "<a/>\n<?xml version=\"1.0\"?>", bad, 2, 1, 5, "start"},
        {"upper case target", R"(<?XML version="1.0"?><a/>)", bad, 1, 3, 2, "reserved"},
    });
}

// Where sequences of several bytes come before the problem, offset and column drift apart. In the
// row for U+FFFF, three bytes of "<a>" and sequences of 2, 3 and 4 bytes give offset 12, but only
// six characters have passed, so the column is 7. In ISO-8859-1 each byte is one character: the
// declaration and its line feed take 44 bytes, ten more lead to the end tag's name, hence offset
// 54 and column 11. A bad sequence is placed at its first byte.
TEST(Check, EncodingsAndUtf8) {
    expectCases({
        {"byte order mark", "\xEF\xBB\xBF<a/>", ok, 0, 0, 0, ""},
        {"two-byte character", "<a>\xC3\xA9</a>", ok, 0, 0, 0, ""},
        {"C1 control, a character of XML 1.0", "<a>\xC2\x80</a>", ok, 0, 0, 0, ""},
        {"US-ASCII", R"(<?xml version="1.0" encoding="US-ASCII"?><a>e</a>)", ok, 0, 0, 0, ""},
        {"ISO-8859-1 byte", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", ok, 0, 0,
         0, ""},
        {"ISO-8859-1 name", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<\xE9>\xFF</\xE9>", ok, 0,
         0, 0, ""},
        {"cut-off sequence", "<a>\xC3</a>", bad, 1, 4, 3, "UTF-8"},
        {"overlong NUL", "<a>\xC0\x80</a>", bad, 1, 4, 3, "UTF-8"},
        {"surrogate", "<a>\xED\xA0\x80</a>", bad, 1, 4, 3, "UTF-8"},
        {"beyond U+10FFFF", "<a>\xF4\x90\x80\x80</a>", bad, 1, 4, 3, "UTF-8"},
        {"U+FFFE", "<a>\xEF\xBF\xBE</a>", bad, 1, 4, 3, "U+FFFE"},
        // Runs of characters beyond ASCII are passed whole: a bad sequence after good ones is
        // found where it starts.
        {"U+FFFF after others", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF</a>", bad, 1,
         7, 12, "U+FFFF"},
        {"overlong three bytes after others", "<a>\xC3\xA9\xE0\x9F\x80</a>", bad, 1, 5, 5, "UTF-8"},
        {"surrogate after others", "<a>\xE4\xB8\x80\xED\xA0\x80</a>", bad, 1, 5, 6, "UTF-8"},
        {"overlong four bytes after others", "<a>\xE4\xB8\x80\xF0\x8F\xBF\xBF</a>", bad, 1, 5, 6,
         "UTF-8"},
        {"cut short by the end", "<a>\xE4\xB8\x80\xE4\xB8", bad, 1, 5, 6, "UTF-8"},
        {"continuation byte alone", "<a>\xE4\xB8\x80\x80</a>", bad, 1, 5, 6, "UTF-8"},
        {"control character", "<a>\x01</a>", bad, 1, 4, 3, "U+0001"},
        {"NUL inside the length", "<a>\0</a>"s, bad, 1, 4, 3, "NUL"},
        {"non-ASCII in US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xC3\xA9</a>",
         bad, 1, 45, 44, "US-ASCII"},
        {"ISO-8859-1 position counts its bytes",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9\xE9<b></a>", bad, 2, 11, 54,
         "end tag 'b'"},
        {"unknown encoding", R"(<?xml version="1.0" encoding="KOI8-R"?><a/>)", unsupported, 1, 31,
         30, "encoding KOI8-R is not supported"},
        {"UTF-16 declared in UTF-8", R"(<?xml version="1.0" encoding="UTF-16"?><a/>)", bad, 1, 31,
         30, "UTF-16"},
        {"UTF-16 without a mark", "<\0?\0x\0m\0l\0"s, unsupported, 1, 1, 0, "UTF-16"},
    });
}

// Returns text as UTF-16 bytes after a byte order mark. A character beyond U+FFFF needs no care
// here, as the u"" literal already holds it as two units. The result has an even number of bytes;
// rows that want an unpaired surrogate or an odd count append raw bytes to it.
std::string utf16(const std::u16string& text, bool bigEndian) {
    // The mark is U+FEFF in the chosen byte order. Neither of its bytes is NUL, so a plain literal
    // without a length is enough.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        // Each unit is split by arithmetic and not by copying its memory, so the result does not
        // depend on the byte order of the machine that runs the test.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // For U+00E9 this appends 00 E9 in big endian and E9 00 in little endian.
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

TEST(Check, Utf16WithByteOrderMark) {
    expectCases({
        {"little endian", utf16(u"<a>\u00E9\U0001F600</a>", false), ok, 0, 0, 0, ""},
        {"declared UTF-16", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a/>", true), ok,
         0, 0, 0, ""},
        // The offset counts the source's bytes, the column its characters (the mark is one).
        {"positions of a little-endian text",
         utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\u00E9\U0001F600<b></a>", false),
         bad, 2, 11, 104, "end tag 'b' expected, found 'a'"},
        {"positions of a big-endian text", utf16(u"<a>\t\u00E9<b></a>", true), bad, 1, 12, 22,
         "end tag 'b'"},
        {"UTF-8 declared", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", false), bad, 1,
         32, 62, "UTF-8"},
        {"unpaired surrogate", utf16(u"<a>x", false) + "\x00\xD8"s + "<\0/\0a\0>\0"s, bad, 1, 6, 10,
         "surrogate"},
        {"odd byte count", utf16(u"<a/>", false) + " ", bad, 1, 6, 10, "odd"},
    });
}

// Several characters appear twice, once at the start of a name and once after it, because XML
// allows more characters inside a name than at its start: the undertie is fine in second place and
// refused in first. The literal for the undertie in first place is split in two, since a
// hexadecimal escape takes all the hex digits that follow and would swallow the letter a.
TEST(Check, Names) {
    expectCases({
        {"punctuation of names", "<a.b-c_d:e/>", ok, 0, 0, 0, ""},
        {"colon first", "<:a/>", ok, 0, 0, 0, ""},
        {"letter beyond ASCII", "<\xC3\xA9/>", ok, 0, 0, 0, ""},
        {"combining mark after the first", "<a\xCC\x80/>", ok, 0, 0, 0, ""},
        {"middle dot after the first", "<a\xC2\xB7/>", ok, 0, 0, 0, ""},
        {"undertie after the first", "<a\xE2\x80\xBF/>", ok, 0, 0, 0, ""},
        {"Arabic-Indic digit first", "<\xD9\xA0/>", ok, 0, 0, 0, ""},
        {"supplementary plane", "<a\xF0\x90\x80\x80/>", ok, 0, 0, 0, ""},
        {"digit first", "<1a/>", bad, 1, 2, 1, "element name"},
        {"hyphen first", "<-a/>", bad, 1, 2, 1, "element name"},
        {"combining mark first", "<\xCC\x80/>", bad, 1, 2, 1, "U+0300"},
        {"undertie first",
         "<\xE2\x80\xBF"
         "a/>",
         bad, 1, 2, 1, "U+203F"},
        {"Greek question mark", "<a\xCD\xBE/>", bad, 1, 3, 2, "U+037E"},
    });
}

// A repeated attribute is placed at its second name: in <a b="1" b="2"/> that is offset 9, not the
// first b at offset 3. A value that is never closed is placed at its opening quote, because the
// end of the text would say little about where the quote is missing. The last row but nine, with a
// tab before "/>", shows that blanks may also surround the equals sign.
TEST(Check, Attributes) {
    expectCases({
        {"both quotes", R"(<a b="1" c='2' d="'" e='"'/>)", ok, 0, 0, 0, ""},
        {"blanks around '='", "<a b = \"x\"\t/>", ok, 0, 0, 0, ""},
        {"references", R"(<a b="&lt;&#60;&#x3c;"/>)", ok, 0, 0, 0, ""},
        {"given twice", R"(<a b="1" b="2"/>)", bad, 1, 10, 9, "'b' given twice"},
        {"given twice on a later line", "<a>\n  <b x=\"1\"\n x=\"2\"/></a>", bad, 3, 2, 16,
         "twice"},
        {"no space between", R"(<a b="1"c="2"/>)", bad, 1, 9, 8, "space"},
        {"'<' in the value", R"(<a b="<"/>)", bad, 1, 7, 6, "'<'"},
        {"no quotes", "<a b=1/>", bad, 1, 6, 5, "quote"},
        {"no value", "<a b/>", bad, 1, 5, 4, "'='"},
        {"bare '&'", R"(<a b="&"/>)", bad, 1, 7, 6, "'&' not followed by a name"},
        {"value not closed", R"(<a b="x/>)", bad, 1, 6, 5, "not closed"},
    });
}

// Two kinds of problem, placed differently. A reference that is complete but names a forbidden
// character or an undeclared entity is placed at its '&', offset 3 in these texts. One that breaks
// off is placed where the expected character should be: "<a>&#12" lacks its ';' at offset 7. The
// huge number guards the reading of digits: its value must not wrap round into an allowed code
// point.
TEST(Check, References) {
    expectCases({
        {"predefined entities", "<a>&amp;&lt;&gt;&apos;&quot;</a>", ok, 0, 0, 0, ""},
        {"character references at the limits", "<a>&#9;&#xA;&#13;&#x20;&#xD7FF;&#x10FFFF;</a>", ok,
         0, 0, 0, ""},
        {"undeclared entity", "<a>&x;</a>", bad, 1, 4, 3, "entity 'x' is not declared"},
        {"in an attribute", R"(<a b="&undefined;"/>)", bad, 1, 7, 6, "not declared"},
        {"beyond U+10FFFF", "<a>&#x110000;</a>", bad, 1, 4, 3, "no allowed character"},
        {"surrogate", "<a>&#xD800;</a>", bad, 1, 4, 3, "no allowed character"},
        {"NUL", "<a>&#0;</a>", bad, 1, 4, 3, "no allowed character"},
        {"huge number", "<a>&#99999999999999999999;</a>", bad, 1, 4, 3, "no allowed character"},
        {"no digits", "<a>&#;</a>", bad, 1, 6, 5, "digit"},
        {"upper case X", "<a>&#X41;</a>", bad, 1, 6, 5, "digit"},
        {"no ';'", "<a>&#12</a>", bad, 1, 8, 7, "';'"},
        {"bare '&'", "<a>& </a>", bad, 1, 4, 3, "'&' not followed by a name"},
        {"name with no ';'", "<a>&a b;</a>", bad, 1, 6, 5, "';' expected after '&a'"},
    });
}

// The number of escapes decides what a reference yields. Declared as "&#60;", the entity's
// replacement text is a bare '<', which starts markup when the entity is referenced. Declared as
// "&#38;#60;", the replacement text is "&#60;", which the reference then turns into a '<' that is
// mere text. Replacement text is examined when it is referenced, so an entity that refers to
// itself passes while nothing uses it, and a second declaration of the same name is ignored
// whatever it holds.
TEST(Check, EntitiesAndTheirReplacementText) {
    expectCases({
        {"text entity", R"(<!DOCTYPE a [<!ENTITY e "x">]><a>&e;&e;</a>)", ok, 0, 0, 0, ""},
        {"element in an entity", R"(<!DOCTYPE a [<!ENTITY e "<b/>">]><a>&e;</a>)", ok, 0, 0, 0, ""},
        {"markup from a character reference", R"(<!DOCTYPE a [<!ENTITY e "&#60;b/>">]><a>&e;</a>)",
         ok, 0, 0, 0, ""},
        {"escaped character reference",
         R"(<!DOCTYPE a [<!ENTITY e "&#38;#60;">]><a b="&e;">&e;</a>)", ok, 0, 0, 0, ""},
        {"element split over entities",
         R"(<!DOCTYPE a [<!ENTITY e "<b>"><!ENTITY f "</b>">]><a>&e;&f;</a>)", bad, 1, 54, 53,
         "not closed inside the entity"},
        {"start tag only", R"(<!DOCTYPE a [<!ENTITY e "<b>">]><a>&e;</b></a>)", bad, 1, 36, 35,
         "'b' is not closed"},
        {"end tag of an outer element", R"(<!DOCTYPE a [<!ENTITY e "</a>">]><a>&e;)", bad, 1, 37,
         36, "did not open"},
        {"'<' alone", R"(<!DOCTYPE a [<!ENTITY e "&#60;">]><a>&e;</a>)", bad, 1, 38, 37,
         "in entity 'e'"},
        {"'<' reaching an attribute", R"(<!DOCTYPE a [<!ENTITY e "&#60;">]><a b="&e;"/>)", bad, 1,
         41, 40, "'<'"},
        {"itself", R"(<!DOCTYPE a [<!ENTITY e "&e;">]><a>&e;</a>)", bad, 1, 36, 35,
         "refers to itself"},
        {"through another", R"(<!DOCTYPE a [<!ENTITY e "&f;"><!ENTITY f "&e;">]><a>&e;</a>)", bad,
         1, 53, 52, "'e' refers to itself"},
        {"through another in a value",
         R"(<!DOCTYPE a [<!ENTITY e "&f;"><!ENTITY f "&e;">]><a b="&e;"/>)", bad, 1, 56, 55,
         "refers to itself"},
        {"recursion never referenced", R"(<!DOCTYPE a [<!ENTITY e "&e;">]><a/>)", ok, 0, 0, 0, ""},
        {"undeclared inside", R"(<!DOCTYPE a [<!ENTITY e "&f;">]><a>&e;</a>)", bad, 1, 36, 35,
         "'f' is not declared"},
        {"declared before use", R"(<!DOCTYPE a [<!ENTITY e "&f;"><!ENTITY f "x">]><a>&e;</a>)", ok,
         0, 0, 0, ""},
        {"external in content", R"(<!DOCTYPE a [<!ENTITY e SYSTEM "e.xml">]><a>&e;</a>)", ok, 0, 0,
         0, ""},
        {"external in a value", R"(<!DOCTYPE a [<!ENTITY e SYSTEM "e.xml">]><a b="&e;"/>)", bad, 1,
         48, 47, "external entity 'e'"},
        {"unparsed",
         R"(<!DOCTYPE a [<!NOTATION n SYSTEM "n"><!ENTITY e SYSTEM "e.gif" NDATA n>]><a>&e;</a>)",
         bad, 1, 77, 76, "unparsed entity 'e'"},
        {"XML declaration inside",
         R"(<!DOCTYPE a [<!ENTITY e "<?xml version='1.0'?>x">]><a>&e;</a>)", bad, 1, 55, 54,
         "start"},
        {"']]>' inside", R"(<!DOCTYPE a [<!ENTITY e "]]>">]><a>&e;</a>)", bad, 1, 36, 35, "']]>'"},
        {"first declaration binds", R"(<!DOCTYPE a [<!ENTITY e "x"><!ENTITY e "<">]><a>&e;</a>)",
         ok, 0, 0, 0, ""},
        {"external subset may declare it", R"(<!DOCTYPE a SYSTEM "a.dtd"><a b="&e;">&e;</a>)", ok,
         0, 0, 0, ""},
        {"unread parameter entity may declare it",
         R"(<!DOCTYPE a [<!ENTITY % p SYSTEM "p.ent"> %p;]><a>&e;</a>)", ok, 0, 0, 0, ""},
        {"standalone must declare it",
         R"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a SYSTEM "a.dtd"><a>&e;</a>)", bad, 1,
         69, 68, "'e' is not declared"},
        {"declared by an internal parameter entity",
         R"(<!DOCTYPE a [<!ENTITY % p "<!ENTITY e 'x'>"> %p;]><a>&e;</a>)", ok, 0, 0, 0, ""},
        {"parameter entity never referenced",
         R"(<!DOCTYPE a [<!ENTITY % p "<!ENTITY e 'x'>">]><a>&e;</a>)", bad, 1, 50, 49,
         "not declared"},
    });
}

// A construct that is never closed is placed at its opening, here offset 3, and not at the end of
// the text. The row with "]]]>" checks that the search for "]]>" can start at any bracket: the
// first one is text, and the match starts at the second, at offset 4. A comment ending in "--->"
// is refused at the first of the three hyphens, since "--" may come only right before the '>'.
TEST(Check, CommentsInstructionsAndCData) {
    expectCases({
        {"comment with single hyphens", "<a><!-- a - b --><!----></a>", ok, 0, 0, 0, ""},
        {"'--' inside", "<a><!-- a -- b --></a>", bad, 1, 11, 10, "'--'"},
        {"'--->' at the end", "<a><!-- a ---></a>", bad, 1, 11, 10, "'--'"},
        {"comment not closed", "<a><!-- a", bad, 1, 4, 3, "comment not closed"},
        {"instructions around the element", "<?pi?><a><?pi data?></a><?pi?>", ok, 0, 0, 0, ""},
        {"target starting with xml", R"(<a><?xml-stylesheet href="x"?></a>)", ok, 0, 0, 0, ""},
        {"target xml", "<a><?xml data?></a>", bad, 1, 4, 3, "start"},
        {"target XmL", "<a><?XmL data?></a>", bad, 1, 6, 5, "reserved"},
        {"no target", "<a><? pi?></a>", bad, 1, 6, 5, "target"},
        {"control character after the target", "<a><?pi\x01?></a>", bad, 1, 8, 7, "space"},
        {"instruction not closed", "<a><?pi x", bad, 1, 4, 3, "not closed"},
        {"CDATA with markup", "<a><![CDATA[ <&> ]] ]> ]]></a>", ok, 0, 0, 0, ""},
        {"CDATA not closed", "<a><![CDATA[ x </a>", bad, 1, 4, 3, "CDATA section not closed"},
        {"CDATA outside the element", "<![CDATA[x]]><a/>", bad, 1, 1, 0, "document element"},
        {"lower case cdata", "<a><![cdata[x]]></a>", bad, 1, 4, 3, "'<!'"},
        {"']]>' in text", "<a>]]]></a>", bad, 1, 5, 4, "']]>'"},
        {"']]' and '>' apart", "<a>]] > ]</a>", ok, 0, 0, 0, ""},
    });
}

TEST(Check, TagsAndStructure) {
    expectCases({
        {"blanks in the end tag", "<a><b/></a >", ok, 0, 0, 0, ""},
        {"blanks after the element", "<a/>  \n\r\n", ok, 0, 0, 0, ""},
        {"crossed", "<a><b></a></b>", bad, 1, 9, 8, "end tag 'b' expected, found 'a'"},
        {"longer end tag", "<a></ab>", bad, 1, 6, 5, "end tag 'a' expected, found 'ab'"},
        {"shorter end tag", "<ab></a>", bad, 1, 7, 6, "found 'a'"},
        {"column after a multibyte character", "<a>\xC3\xA9\xC3\xA9<b></a>", bad, 1, 11, 12,
         "end tag 'b'"},
        {"column after a tab", "<a>\t\t<b></a>", bad, 1, 11, 10, "end tag 'b'"},
        {"CR LF ends one line", "<a>\r\n<b></a>", bad, 2, 6, 10, "end tag 'b'"},
        {"CR alone ends a line", "<a>\r<b></a>", bad, 2, 6, 9, "end tag 'b'"},
        {"truncated", "<a>", bad, 1, 4, 3, "end tag 'a' expected, found the end of the text"},
        {"two elements", "<a/><b/>", bad, 1, 5, 4, "follow the document element"},
        {"text after", "<a/>text", bad, 1, 5, 4, "follow the document element"},
        {"text before", "text<a/>", bad, 1, 1, 0, "document element"},
        {"end tag alone", "</a>", bad, 1, 2, 1, "element name"},
        {"blank inside '/>'", "<a/ >", bad, 1, 4, 3, "'>' expected after '/'"},
        {"end tag with an attribute", "<a></a b>", bad, 1, 8, 7, "'>' expected"},
        {"empty text", "", bad, 1, 1, 0, "no document element"},
        {"blanks only", "  \n", bad, 2, 1, 3, "no document element"},
        {"comment only", "<!-- c -->", bad, 1, 11, 10, "no document element"},
        {"DOCTYPE after the element", "<a/><!DOCTYPE a>", bad, 1, 5, 4, "'<!'"},
        {"two DOCTYPEs", "<!DOCTYPE a><!DOCTYPE a><a/>", bad, 1, 13, 12, "second"},
        {"DOCTYPE inside", "<a><!DOCTYPE a></a>", bad, 1, 4, 3, "'<!'"},
    });
}

// A default value that uses an entity needs it declared earlier, whereas an entity's own text may
// name one declared later. "&#37;" stands for the percent sign: written directly, "%p;" inside a
// declaration of the internal subset is refused, but as a character reference it enters the
// replacement text and takes effect when the parameter entity is read. The two rows about an
// unread parameter entity use the same declaration of e, whose text is a bare '<': dropped, it
// does no harm; kept by a standalone document, it makes the reference to e fail.
TEST(Check, DocumentTypeDeclaration) {
    expectCases({
        {"name only", "<!DOCTYPE a><a/>", ok, 0, 0, 0, ""},
        {"public and system", R"(<!DOCTYPE a PUBLIC "-//A//DTD A//EN" 'a.dtd'><a/>)", ok, 0, 0, 0,
         ""},
        {"apostrophe in a public id", R"(<!DOCTYPE a PUBLIC "a'b" "a.dtd"><a/>)", ok, 0, 0, 0, ""},
        {"every declaration",
         "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA|b|c)*>\n<!ELEMENT b (c,d?,(e|f)*,g+)>\n"
         "<!ELEMENT c EMPTY><!ELEMENT d ANY><!ELEMENT e ( #PCDATA ) >\n"
         "<!ATTLIST a b CDATA #IMPLIED c ID #REQUIRED d (x|y|1) \"x\" e NOTATION (n) #IMPLIED\n"
         "   f CDATA #FIXED 'v' g NMTOKENS #IMPLIED>\n<!NOTATION n PUBLIC \"n\">\n"
         "<!NOTATION m PUBLIC \"m\" \"m.exe\"><!NOTATION o SYSTEM \"o\">\n"
         "<!ENTITY e PUBLIC \"p\" \"s\"><!ENTITY u SYSTEM \"u.gif\" NDATA n>\n"
         "<!ENTITY % p \"<!-- in p -->\"> %p; <!-- c --><?pi x?>\n] ><a c=\"1\"/>",
         ok, 0, 0, 0, ""},
        {"public id without system literal", R"(<!DOCTYPE a PUBLIC "-//A//EN"><a/>)", bad, 1, 30,
         29, "system literal"},
        {"brace in a public id", R"(<!DOCTYPE a PUBLIC "a{b" "a.dtd"><a/>)", bad, 1, 22, 21,
         "public identifier"},
        {"no space before the literal", R"(<!DOCTYPE a SYSTEM"a.dtd"><a/>)", bad, 1, 19, 18,
         "space"},
        {"mixed content with names and no '*'", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>", bad,
         1, 37, 36, "'*'"},
        {"mixed separators", "<!DOCTYPE a [<!ELEMENT a (b|c,d)>]><a/>", bad, 1, 30, 29,
         "'|' and ','"},
        {"#PCDATA not first", "<!DOCTYPE a [<!ELEMENT a (b,#PCDATA)>]><a/>", bad, 1, 29, 28,
         "#PCDATA"},
        {"empty group", "<!DOCTYPE a [<!ELEMENT a ()>]><a/>", bad, 1, 27, 26, "element name"},
        {"lower case keyword", "<!DOCTYPE a [<!ELEMENT a empty>]><a/>", bad, 1, 26, 25, "'EMPTY'"},
        {"group closed twice", "<!DOCTYPE a [<!ELEMENT a (b)) >]><a/>", bad, 1, 29, 28, "'>'"},
        {"attribute with no default", "<!DOCTYPE a [<!ATTLIST a b CDATA>]><a/>", bad, 1, 33, 32,
         "default"},
        {"unknown type", "<!DOCTYPE a [<!ATTLIST a b FOO #IMPLIED>]><a/>", bad, 1, 28, 27,
         "attribute type"},
        {"'<' in a default", R"(<!DOCTYPE a [<!ATTLIST a b CDATA "<">]><a/>)", bad, 1, 35, 34,
         "'<'"},
        {"entity after the default that uses it",
         R"(<!DOCTYPE a [<!ATTLIST a b CDATA "&e;"><!ENTITY e "x">]><a/>)", bad, 1, 35, 34,
         "not declared"},
        {"#FIXED with no value", "<!DOCTYPE a [<!ATTLIST a b CDATA #FIXED>]><a/>", bad, 1, 40, 39,
         "space"},
        {"parameter reference inside a declaration",
         R"(<!DOCTYPE a [<!ENTITY % p "x"><!ENTITY e "%p;">]><a/>)", bad, 1, 43, 42,
         "parameter entity reference inside a declaration"},
        {"parameter entity of part of a declaration",
         R"(<!DOCTYPE a [<!ENTITY % p "<!ELEMENT a ANY"> %p;]><a/>)", bad, 1, 46, 45,
         "in entity 'p'"},
        {"parameter entity that refers to itself",
         R"(<!DOCTYPE a [<!ENTITY % p "&#37;p;"> %p;]><a/>)", bad, 1, 38, 37, "refers to itself"},
        {"standalone with an undeclared parameter entity",
         R"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a [%q;]><a/>)", bad, 1, 52, 51,
         "'q' is not declared"},
        {"parameter entity through a character reference",
         R"(<!DOCTYPE a [<!ENTITY % q "<!ENTITY e 'x'>"><!ENTITY % p "&#37;q;"> %p;]><a>&e;</a>)",
         ok, 0, 0, 0, ""},
        {"parameter entity referenced twice",
         R"(<!DOCTYPE a [<!ENTITY % p "<!ENTITY e 'x'>"> %p; %p;]><a>&e;</a>)", ok, 0, 0, 0, ""},
        {"']' from a parameter entity", R"(<!DOCTYPE a [<!ENTITY % p "]"> %p;]><a/>)", bad, 1, 32,
         31, "']' inside a parameter entity"},
        {"default from a parameter entity reaching '<'",
         R"(<!DOCTYPE a [<!ENTITY % p "<!ATTLIST a b CDATA '&e;'>"><!ENTITY e "&#60;"> %p;]><a/>)",
         bad, 1, 76, 75, "'<'"},
        {"undeclared parameter entity", "<!DOCTYPE a [ %p; ]><a/>", ok, 0, 0, 0, ""},
        {"declarations after an unread parameter entity are not kept",
         R"(<!DOCTYPE a [<!ENTITY % p SYSTEM "p"> %p;<!ENTITY e "&#60;">]><a>&e;</a>)", ok, 0, 0, 0,
         ""},
        {"but a standalone document keeps them",
         R"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a [<!ENTITY % p SYSTEM "p"> %p;)"
         R"(<!ENTITY e "&#60;">]><a>&e;</a>)",
         bad, 1, 104, 103, "in entity 'e'"},
        {"conditional section", "<!DOCTYPE a [<![INCLUDE[<!ELEMENT a ANY>]]>]><a/>", bad, 1, 14, 13,
         "conditional section"},
        {"unparsed parameter entity", R"(<!DOCTYPE a [<!ENTITY % p SYSTEM "p" NDATA n>]><a/>)", bad,
         1, 38, 37, "unparsed"},
        {"unknown declaration", "<!DOCTYPE a [<!FOO a>]><a/>", bad, 1, 14, 13,
         "markup declaration"},
        {"entity value not closed", "<!DOCTYPE a [<!ENTITY e 'x>]><a/>", bad, 1, 25, 24,
         "not closed"},
        {"bad reference in a value", R"(<!DOCTYPE a [<!ENTITY e "a&b">]><a/>)", bad, 1, 29, 28,
         "';'"},
        {"notation without an id", "<!DOCTYPE a [<!NOTATION n>]><a/>", bad, 1, 26, 25, "space"},
        {"subset not closed", "<!DOCTYPE a [<!ELEMENT a ANY>]", bad, 1, 31, 30, "'>'"},
        {"no space after DOCTYPE", "<!DOCTYPEa><a/>", bad, 1, 10, 9, "space"},
    });
}

// A null text is unreadable whatever its length, which sets it apart from an empty text: that one
// is read and found to have no document element. The result is optional in checkText, and the
// verdict must be the same without it.
TEST(Check, NullArgumentsAndMissingFiles) {
    KespXMLCheckResult result;
    EXPECT_EQ(KespXMLCheck::checkText(nullptr, 10, &result), KespXMLCheck::unreadable);
    EXPECT_EQ(result.verdict, KespXMLCheck::unreadable);
    EXPECT_EQ(KespXMLCheck::checkText(nullptr, 0, nullptr), KespXMLCheck::unreadable);
    EXPECT_EQ(KespXMLCheck::checkText("<a>", 3, nullptr), KespXMLCheck::notWellFormed);
    // The length, not a terminator, ends the text.
    EXPECT_EQ(KespXMLCheck::checkText("<a/>trailing", 4, nullptr), KespXMLCheck::wellFormed);
    // No path at all, a path that names nothing and a directory must all end in the same verdict,
    // with no exception.
    EXPECT_EQ(KespXMLCheck::checkFile(nullptr, &result), KespXMLCheck::unreadable);
    EXPECT_EQ(KespXMLCheck::checkFile("no/such/file.xml", &result), KespXMLCheck::unreadable);
    EXPECT_EQ(result.verdict, KespXMLCheck::unreadable);
    // The current directory exists and on some platforms can even be opened as a file, so this
    // differs from a path that names nothing.
    EXPECT_EQ(KespXMLCheck::checkFile(".", &result), KespXMLCheck::unreadable);
}

// Puts the problem after more than 100,000 bytes, so a check that looked at the first part of the
// file alone would miss it.
TEST(Check, FilesAreReadWhole) {
    const fs::path path = fs::temp_directory_path() / "kespxml_check_test.xml";
    {
        // Binary mode keeps each line feed a single byte on every platform, which the expected
        // offset needs. The inner block closes the stream, so all the bytes are in the file before
        // checkFile opens it.
        std::ofstream out(path, std::ios::binary);
        out << "<a>\n" << std::string(100000, 'x') << "\n<b></a>";
    }
    KespXMLCheckResult result;
    EXPECT_EQ(KespXMLCheck::checkFile(path.string().c_str(), &result), KespXMLCheck::notWellFormed);
    EXPECT_EQ(result.line, 3u);
    EXPECT_EQ(result.column, 6u);
    // "<a>" and its line feed are 4 bytes, the run of x 100000, the second line feed 1, then "<b>"
    // 3 and "</" 2: the sum is 100010, where the wrong name starts.
    EXPECT_EQ(result.offset, 100010u);
    fs::remove(path);
}

// Each thread's results equal those of a check run alone.
TEST(Check, ThreadsCheckTheirOwnTexts) {
    // One text per thread, with different outcomes: a wrong end tag, no problem, a problem inside
    // an entity and an undeclared entity. State shared between checks would tend to mix them up
    // visibly.
    const std::string texts[] = {"<a><b></a>", "<a/>",
                                 "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>", "<a>&x;</a>"};
    // Filled before any thread starts, then read by the threads without a lock, as nothing changes
    // it any more.
    std::string alone[4];
    for (std::size_t t = 0; t < 4; ++t) {
        KespXMLCheckResult result;
        KespXMLCheck::checkText(texts[t].data(), texts[t].size(), &result);
        alone[t] = std::to_string(result.offset) + result.message;
    }
    // Has its full size from the start, and each thread writes to its own element, so no lock is
    // needed. With a vector<bool> neighbouring elements could share a byte and the threads would
    // race.
    std::vector<int> differences(4, 0);
    std::vector<std::thread> threads;
    // The lambda takes t by copy, because the loop goes on changing its own; the rest is captured
    // by reference and outlives the threads, which are joined below.
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Many rounds make it likely that the checks really overlap, since a single short one
            // could end before the next thread has started.
            for (int round = 0; round < 200; ++round) {
                KespXMLCheckResult result;
                KespXMLCheck::checkText(texts[t].data(), texts[t].size(), &result);
                // Counts instead of using an EXPECT here, so a lasting difference gives one
                // failure at the end and not hundreds of messages from several threads.
                if (std::to_string(result.offset) + result.message != alone[t]) ++differences[t];
            }
        });
    // Joining comes before differences is read, which makes the threads' writes visible here;
    // destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differences, std::vector<int>(4, 0));
}

TEST(CheckCorpus, EveryDocumentIsWellFormed) {
    const auto documents = kespxml_test::corpusDocuments();
    // A machine without the corpus skips the test instead of failing it; the macro also returns,
    // so documents is not dereferenced below.
    if (!documents) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    for (const fs::path& path : *documents) {
        SCOPED_TRACE(path.string());
        KespXMLCheckResult result;
        // The position and message are printed on failure, enough to find the spot in the document
        // named by the trace.
        EXPECT_EQ(KespXMLCheck::checkFile(path.string().c_str(), &result), KespXMLCheck::wellFormed)
            << result.line << ":" << result.column << ": " << result.message;
    }
    // A corpus that is there but holds no documents would pass the loop without checking anything,
    // so it has to fail here.
    EXPECT_GT(documents->size(), 0u);
}

}  // namespace
