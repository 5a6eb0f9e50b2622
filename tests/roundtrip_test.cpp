#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"

using kespxml_test::addChild;
using kespxml_test::NodeRef;
using kespxml_test::quoted;
using kespxml_test::written;

namespace {

// Trees whose names, values and texts avoid what the reader takes for markup: no '<' anywhere,
// no blank, '=', '>', '/' or quote in a name, and no value with both kinds of quote.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random(seed) {}

    NodeRef make() {
        NodeRef root(KespXMLNode::CreateNode(pick(4) == 0 ? "?xml" : name().c_str()));
        fill(root.get(), 0);
        return root;
    }

private:
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    }
    std::string from(const std::vector<std::string>& pieces, std::size_t least, std::size_t most) {
        std::string out;
        for (std::size_t n = least + pick(most - least + 1); n > 0; --n)
            out += pieces[pick(pieces.size())];
        return out;
    }
    std::string name() {
        static const std::vector<std::string> kFirst = {"a", "b", "item", "x", "\xC3\xA9", "_"};
        static const std::vector<std::string> kRest = {"a", "b", "1",        "-",
                                                       ".", ":", "\xC3\xA9", "name"};
        return from(kFirst, 1, 1) + from(kRest, 0, 3);
    }
    std::string value() {
        static const std::vector<std::string> kPieces = {
            "v", "1", " ", ">", "/", "=", "&amp;", "?", "\xE2\x82\xAC", "\t"};
        std::string out = from(kPieces, 0, 6);
        const std::size_t quotes = pick(3);  // none, double or single
        if (quotes > 0) out.insert(pick(out.size() + 1), 1, quotes == 1 ? '"' : '\'');
        return out;
    }
    std::string text() {
        static const std::vector<std::string> kPieces = {
            "word", " ", "\n", "\t", ">", "\"", "'", "&lt;", "/", "!", "?", "\xC3\xA9"};
        return from(kPieces, 1, 5);
    }

    void fill(KespXMLNode* node, int depth) {
        for (std::size_t n = pick(4); n > 0; --n)
            node->addAttribute(new KespXMLAttribute(name().c_str(), value().c_str()));
        if (pick(2)) node->setFirstContent(text().c_str());
        if (depth == 5) return;
        for (std::size_t n = pick(depth == 0 ? 5 : 4); n > 0; --n) {
            KespXMLNode* child = addChild(node, name().c_str());
            if (pick(2)) child->setFatherNodeContent(text().c_str());
            fill(child, depth + 1);
        }
    }

    std::mt19937 random;
};

std::string withoutBlanks(const char* text) {
    std::string out;
    for (; text && *text; ++text)
        if (static_cast<unsigned char>(*text) > 0x20u) out += *text;
    return out;
}

// Elements, attributes and nesting, with each text stripped of blank bytes, where the writer's
// layout goes (so a missing text and one of blanks only look the same).
std::string shape(KespXMLNode* node) {
    std::string out = quoted(node->getTag());
    void* at = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(at))
        out += " " + quoted(attribute->getName()) + "=" + quoted(attribute->getValue());
    const char* first = nullptr;
    void* position = node->getFirstNodePosition(&first);
    out += " (" + quoted(withoutBlanks(first).c_str());
    const char* after = nullptr;
    while (KespXMLNode* child = node->getNextNode(position, &after))
        out += " " + shape(child) + " " + quoted(withoutBlanks(after).c_str());
    return out + ")";
}

TEST(RoundTrip, WrittenTreesReadBackWithTheSameShape) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NodeRef tree = TreeMaker(seed).make();
        const std::string text = written(tree.get());
        NodeRef back(KespXMLNode::CreateFromStream(text.c_str()));
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(shape(back.get()), shape(tree.get())) << text;
    }
}

// An instruction without data reads as an empty element named by its target, which the writer
// gives back in a form that reads the same again.
TEST(RoundTrip, InstructionsWithoutDataWriteBackAsInstructions) {
    NodeRef read(KespXMLNode::CreateFromStream("<r><?pi?><a/></r>"));
    ASSERT_NE(read, nullptr);
    const std::string text = written(read.get());
    EXPECT_NE(text.find("<?pi ?>"), std::string::npos) << text;
    NodeRef back(KespXMLNode::CreateFromStream(text.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(shape(back.get()), shape(read.get()));
}

}  // namespace
