// Read, write, read again. Whatever the input, writing the tree it gives and reading that back
// must neither crash nor leak. For the exact property the tree is first copied with every
// byte that the reader treats as markup replaced by '_' (see clean below); for such a tree T:
//
//   read(write(T)) has T's elements, attribute lists and nesting, and each of its texts is
//   T's text with the writer's layout around it (layoutOf below gives it byte for byte, an
//   empty text reading back as none).
//
// The tree read back is clean as well, so the property is checked once more on it: a second
// cycle adds the layout again, on top of the first.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"

using kespxml_fuzz::NodeFields;
using kespxml_fuzz::require;

namespace {

bool isBlank(char byte) {
    return static_cast<unsigned char>(byte) - 1u < 0x20u;
}

// The markup bytes of each kind of string, replaced by '_':
// - tags: blanks, '<' and '>'; a leading '!', a leading '?' (except on the top node, the shape
//   of a declaration, and on a node with no children and no text, which reads back as a
//   processing instruction), and a last '/', which would make an empty-element tag;
// - attribute names: blanks, '=', quotes, '<' and '>';
// - attribute values: '<', and single quotes when the value holds both kinds of quote;
// - texts: '<'.
enum class Kind { topTag, instructionTag, tag, name, value, text };

std::string clean(const char* from, Kind kind) {
    std::string s = from;
    const bool bothQuotes = s.find('"') != std::string::npos && s.find('\'') != std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char& c = s[i];
        switch (kind) {
            case Kind::topTag:
            case Kind::instructionTag:
            case Kind::tag:
                if (isBlank(c) || c == '<' || c == '>') c = '_';
                if (i == 0 && (c == '!' || (c == '?' && kind == Kind::tag))) c = '_';
                if (i + 1 == s.size() && c == '/') c = '_';
                break;
            case Kind::name:
                if (isBlank(c) || c == '=' || c == '"' || c == '\'' || c == '<' || c == '>')
                    c = '_';
                break;
            case Kind::value:
                if (c == '<' || (bothQuotes && c == '\'')) c = '_';
                break;
            case Kind::text:
                if (c == '<') c = '_';
                break;
        }
    }
    return s;
}

// A clean copy of one node: its tag, attributes and first text, no children.
KespXMLNode* cleanNode(KespXMLNode* from, bool top) {
    const char* first = NodeFields::firstContentOf(from);
    const bool leaf = !NodeFields::firstChildOf(from) && (!first || !*first);
    const Kind kind = top ? Kind::topTag : leaf ? Kind::instructionTag : Kind::tag;
    KespXMLNode* to = KespXMLNode::CreateNode(clean(from->getTag(), kind).c_str());
    void* a = from->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = from->getNextAttribute(a))
        to->addAttribute(new KespXMLAttribute(clean(attribute->getName(), Kind::name).c_str(),
                                              clean(attribute->getValue(), Kind::value).c_str()));
    if (const char* text = NodeFields::firstContentOf(from))
        to->setFirstContent(clean(text, Kind::text).c_str());
    return to;
}

// A clean copy of the whole subtree, built with the public editing operations.
KespXMLNode* cleanTree(KespXMLNode* top) {
    KespXMLNode* copy = cleanNode(top, true);
    struct Pair {
        KespXMLNode* from;
        KespXMLNode* to;
    };
    std::vector<Pair> todo{{top, copy}};
    while (!todo.empty()) {
        Pair pair = todo.back();
        todo.pop_back();
        void* position = pair.from->getFirstNodePosition();
        const char* after = nullptr;
        while (KespXMLNode* child = pair.from->getNextNode(position, &after)) {
            KespXMLNode* to = cleanNode(child, false);
            if (after) to->setFatherNodeContent(clean(after, Kind::text).c_str());
            pair.to->insertNodeAtEnd(*to);
            to->Release();
            todo.push_back({child, to});
        }
    }
    return copy;
}

// What the reader gives back for one node: tag, attributes, its first text, the text after
// it and the number of its children. A text that is absent or empty is "none".
struct Shape {
    std::string tag;
    std::vector<std::string> attributes;  // name, value, name, value, ...
    std::string firstText;
    bool hasFirstText;
    std::string afterText;
    bool hasAfterText;
    std::size_t children;

    bool operator==(const Shape& o) const {
        return tag == o.tag && attributes == o.attributes && hasFirstText == o.hasFirstText &&
               firstText == o.firstText && hasAfterText == o.hasAfterText &&
               afterText == o.afterText && children == o.children;
    }
};

std::size_t childCount(KespXMLNode* node) {
    std::size_t count = 0;
    void* position = node->getFirstNodePosition();
    while (node->getNextNode(position))
        ++count;
    return count;
}

Shape shapeOf(KespXMLNode* node, const char* first, const char* after) {
    Shape s{node->getTag(),     {},
            first ? first : "", first != nullptr,
            after ? after : "", after != nullptr,
            childCount(node)};
    void* a = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(a)) {
        s.attributes.push_back(attribute->getName());
        s.attributes.push_back(attribute->getValue());
    }
    return s;
}

// The shapes of a tree that was read, in document order.
std::vector<Shape> shapesRead(KespXMLNode* top) {
    std::vector<Shape> out;
    for (KespXMLNode* node : kespxml_fuzz::nodesOf(top))
        out.push_back(
            shapeOf(node, NodeFields::firstContentOf(node), NodeFields::fatherNodeContentOf(node)));
    return out;
}

// The indentation of a level: its number of spaces, at most 40.
std::string spaces(long level) {
    return std::string(static_cast<std::size_t>(level < 40 ? level : 40), ' ');
}

// A present but empty text reads back as no text at all.
void setText(std::string& text, bool& present, std::string value) {
    present = !value.empty();
    text = present ? std::move(value) : std::string();
}

// The shapes that reading back what the writer gives for top must produce, in document order.
// The writer puts a line end after each end tag and before the first child, indents a child
// at level l + 2, and spreads a start tag with two or more attributes over lines of its own;
// every such byte between two pieces of markup comes back as text; a node whose tag begins with
// '?' has no end tag and no indentation before it. At the top such a node holds everything that
// follows it, and no text after it; further down it reads back as an empty instruction.
std::vector<Shape> layoutOf(KespXMLNode* top) {
    std::vector<Shape> out;
    struct Item {
        KespXMLNode* node;
        long level;
        const char* after;    // the text after the node, as the tree holds it
        bool last;            // no sibling follows it
        bool nextOrdinary;    // the sibling after it is indented
        bool fatherOrdinary;  // the father closes with an end tag
    };
    auto isOrdinary = [](KespXMLNode* n) { return n->getTag()[0] != '?' && n->getTag()[0] != '!'; };
    std::vector<Item> todo{{top, 0, nullptr, true, true, true}};
    while (!todo.empty()) {
        Item item = todo.back();
        todo.pop_back();
        KespXMLNode* node = item.node;
        const bool ordinary = isOrdinary(node);
        const char* first = NodeFields::firstContentOf(node);
        Shape s = shapeOf(node, nullptr, nullptr);
        const bool several = s.attributes.size() >= 4;
        const std::string ownText = first ? first : "";

        std::string firstText;
        if (ordinary && several) firstText += '\n';
        firstText += ownText;
        if (s.children > 0)
            firstText += '\n' + (isOrdinary(NodeFields::firstChildOf(node)) ? spaces(item.level + 2)
                                                                            : std::string());
        else if (!ordinary)
            firstText += node == top ? "\n" : "";
        else if (several)
            firstText += spaces(item.level);
        setText(s.firstText, s.hasFirstText, firstText);

        if (node == top) {
            setText(s.afterText, s.hasAfterText, ordinary ? "\n" : "");
        } else {
            std::string afterText = '\n' + std::string(item.after ? item.after : "");
            if (!item.last)
                afterText += item.nextOrdinary ? spaces(item.level) : std::string();
            else if (item.fatherOrdinary)
                afterText += spaces(item.level - 2);
            else
                afterText += '\n';
            setText(s.afterText, s.hasAfterText, afterText);
        }
        out.push_back(s);

        std::vector<Item> children;
        const char* after = nullptr;
        void* position = node->getFirstNodePosition();
        while (KespXMLNode* child = node->getNextNode(position, &after))
            children.push_back({child, item.level + 2, after, false, true, ordinary});
        for (std::size_t i = 0; i + 1 < children.size(); ++i)
            children[i].nextOrdinary = isOrdinary(children[i + 1].node);
        if (!children.empty()) children.back().last = true;
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            todo.push_back(*c);
    }
    return out;
}

std::string writtenText(KespXMLNode* node) {
    std::ostringstream out;
    require(node->write(out, 0) == 0, "write returns 0");
    return out.str();
}

// Writes a clean tree, reads it back and checks the result against the layout model; returns
// the tree read back, which the caller releases.
KespXMLNode* roundTrip(KespXMLNode* tree) {
    const std::string text = writtenText(tree);
    KespXMLNode* back = KespXMLNode::CreateFromStream(text.c_str());
    require(back != nullptr, "a written tree reads back");
    require(shapesRead(back) == layoutOf(tree),
            "the tree read back is the tree written with its layout added");
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = kespxml_fuzz::textOf(data, size);
    KespXMLNode* read = KespXMLNode::CreateFromStream(input.c_str());
    if (!read) return 0;

    // Any tree at all: written, read back and written again.
    {
        const std::string text = writtenText(read);
        if (KespXMLNode* again = KespXMLNode::CreateFromStream(text.c_str())) {
            (void)writtenText(again);
            again->Release();
        }
    }

    KespXMLNode* tree = cleanTree(read);
    read->Release();
    KespXMLNode* once = roundTrip(tree);
    KespXMLNode* twice = roundTrip(once);
    twice->Release();
    once->Release();
    tree->Release();
    return 0;
}
