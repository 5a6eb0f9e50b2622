#include <gtest/gtest.h>

#include <string>

#include "KespXMLParser.h"

// Shapes built against a checker's weak spots: each must be judged in time and memory linear
// in its size, with no call per level of nesting or of entities. Their scaling is measured by
// the benchmark; here they must come back with the right verdict at all.
namespace {

struct Outcome {
    int verdict;
    unsigned long long offset;
    std::string message;
};

Outcome check(const std::string& text) {
    KespXMLCheckResult result;
    const int verdict = KespXMLCheck::checkText(text.data(), text.size(), &result);
    return {verdict, result.offset, result.message};
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

constexpr std::size_t kMillion = 1000000;

TEST(DeepCheck, MillionNestedElements) {
    const std::string open = repeated("<a>", kMillion);
    EXPECT_EQ(check(open + repeated("</a>", kMillion)).verdict, KespXMLCheck::wellFormed);
    // The innermost end tag names the wrong element.
    const Outcome crossed = check(open + "</b>" + repeated("</a>", kMillion - 1));
    EXPECT_EQ(crossed.verdict, KespXMLCheck::notWellFormed);
    EXPECT_EQ(crossed.offset, 3 * kMillion + 2);
    const Outcome truncated = check(open + repeated("</a>", kMillion - 1));
    EXPECT_EQ(truncated.verdict, KespXMLCheck::notWellFormed);
    EXPECT_NE(truncated.message.find("end of the text"), std::string::npos);
}

// Ten levels of entities of ten references each: 10^10 characters if expanded.
TEST(DeepCheck, BillionLaughsIsCheckedWithoutExpansion) {
    std::string dtd = "<!DOCTYPE a [<!ENTITY l0 \"<b>ha</b>\">";
    for (int level = 1; level <= 10; ++level)
        dtd += "<!ENTITY l" + std::to_string(level) + " \"" +
               repeated("&l" + std::to_string(level - 1) + ";", 10) + "\">";
    dtd += "]>";
    EXPECT_EQ(check(dtd + "<a x=\"&l10;\">&l10;</a>").verdict, KespXMLCheck::notWellFormed)
        << "the bottom entity holds '<', which no attribute value may get";
    EXPECT_EQ(check(dtd + "<a>&l10;&l10;</a>").verdict, KespXMLCheck::wellFormed);
    std::string text = "<!DOCTYPE a [<!ENTITY l0 \"ha\">";
    for (int level = 1; level <= 10; ++level)
        text += "<!ENTITY l" + std::to_string(level) + " \"" +
                repeated("&l" + std::to_string(level - 1) + ";", 10) + "\">";
    EXPECT_EQ(check(text + "]><a x=\"&l10;\" y=\"&l10;\">&l10;</a>").verdict,
              KespXMLCheck::wellFormed);
    // The same laughs with a loop at the bottom: found, however deep the chain above it.
    std::string looped = "<!DOCTYPE a [<!ENTITY l0 \"&l10;\">";
    for (int level = 1; level <= 10; ++level)
        looped += "<!ENTITY l" + std::to_string(level) + " \"" +
                  repeated("&l" + std::to_string(level - 1) + ";", 10) + "\">";
    const Outcome loop = check(looped + "]><a>&l10;</a>");
    EXPECT_EQ(loop.verdict, KespXMLCheck::notWellFormed);
    EXPECT_NE(loop.message.find("refers to itself"), std::string::npos) << loop.message;
}

TEST(DeepCheck, LargeEntityReferencedAMillionTimes) {
    const std::string entity = repeated("<b c='d'>text &amp; more</b>", 40000);
    const std::string head = "<!DOCTYPE a [<!ENTITY e \"" + entity + "\">]><a>";
    const std::string body = repeated("&e;", kMillion);
    EXPECT_EQ(check(head + body + "</a>").verdict, KespXMLCheck::wellFormed);
    const std::string values = repeated("<c d='&e;'/>", kMillion / 10);
    EXPECT_EQ(check(head + values + "</a>").verdict, KespXMLCheck::notWellFormed);
}

TEST(DeepCheck, HundredThousandAttributes) {
    std::string tag = "<a";
    for (std::size_t i = 0; i < 100000; ++i)
        tag += " n" + std::to_string(i) + "='v'";
    EXPECT_EQ(check(tag + "/>").verdict, KespXMLCheck::wellFormed);
    const Outcome twice = check(tag + " n99999='w'/>");
    EXPECT_EQ(twice.verdict, KespXMLCheck::notWellFormed);
    EXPECT_EQ(twice.offset, tag.size() + 1);
    // One name repeated throughout: the first repeat is reported, found in one sort.
    const Outcome same = check("<a" + repeated(" n='v'", 100000) + "/>");
    EXPECT_EQ(same.offset, 9u);
    // Names that share a long prefix make each comparison long, not more of them.
    std::string prefixed = "<a";
    const std::string prefix(1000, 'p');
    for (std::size_t i = 0; i < 10000; ++i)
        prefixed += " " + prefix + std::to_string(i) + "=''";
    EXPECT_EQ(check(prefixed + "/>").verdict, KespXMLCheck::wellFormed);
}

TEST(DeepCheck, LongNamesCommentsAndSections) {
    const std::size_t length = 20 * kMillion;
    const std::string name(length, 'n');
    EXPECT_EQ(check("<" + name + " " + name + "='v'></" + name + ">").verdict,
              KespXMLCheck::wellFormed);
    EXPECT_EQ(check("<a><!--" + std::string(length, '-').replace(0, 1, "x") + "x--></a>").verdict,
              KespXMLCheck::notWellFormed);
    EXPECT_EQ(check("<a><!--" + repeated("- ", length / 2) + "--></a>").verdict,
              KespXMLCheck::wellFormed);
    EXPECT_EQ(check("<a><![CDATA[" + repeated("]] >", length / 4) + "]]></a>").verdict,
              KespXMLCheck::wellFormed);
    EXPECT_EQ(check("<a b='" + std::string(length, 'v') + "'>" + repeated("\xC3\xA9", length / 2) +
                    "</a>")
                  .verdict,
              KespXMLCheck::wellFormed);
    EXPECT_EQ(check("<a><?pi " + repeated("? >", length / 3) + "?></a>").verdict,
              KespXMLCheck::wellFormed);
}

}  // namespace
