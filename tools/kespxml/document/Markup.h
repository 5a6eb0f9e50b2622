#ifndef KESPXML_TOOL_MARKUP_H
#define KESPXML_TOOL_MARKUP_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class KespXMLNode;

namespace kespxml::tool {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Where an attribute stands in a text, as byte offsets from its start.
struct AttributeBytes {
    std::size_t begin;  // the first of the blanks before its name
    std::size_t name;
    std::size_t nameEnd;
    std::size_t value;     // just past the opening quote
    std::size_t valueEnd;  // the closing quote
    char quote;
};

// Where an element or a processing instruction stands in a text.
struct NodeBytes {
    std::size_t begin;           // its '<'
    std::size_t nameEnd;         // past its name (for an instruction, past its target)
    std::size_t close;           // the start tag's '>', the '/' of "/>", or an instruction's '?'
    std::size_t startEnd;        // past the start tag, or past the whole instruction
    std::size_t contentEnd;      // the "</" of its end tag; startEnd when it has none
    std::size_t end;             // past its end tag; startEnd when it has none
    std::size_t father;          // the element it lies in, as an index of Markup::nodes, or kNone
    std::size_t lastChild;       // its last element or instruction, or kNone
    std::size_t attributes;      // its first attribute in Markup::attributes
    std::size_t attributeCount;  // none for an instruction, whose data is not read
    bool instruction;
    bool emptyTag;  // written as <name/>
};

// The elements and processing instructions of a well-formed text in the order in which they
// begin, as XML reads them: comments, CDATA sections and the DOCTYPE, its internal subset
// included, are passed over. The library's reader gives its elements and its '?' nodes in the
// same order, so the n-th node of a tree's walk in document order is the n-th here; a tree
// keeps no node after its first top-level element when that is the document element.
struct Markup {
    std::vector<NodeBytes> nodes;
    std::vector<AttributeBytes> attributes;
};

// The markup of the size bytes at text, which are well-formed XML in UTF-8 or in an 8-bit
// encoding. For other text the offsets follow XML's rules as far as the text lets them and
// always lie within it.
Markup mapMarkup(const char* text, std::size_t size);

// The name of a node as the text writes it; an instruction's is its target after a '?', as
// the library names the node it reads.
std::string nameOf(const char* text, const NodeBytes& node);

// For each node of the tree whose top is top, read from text, its index in markup.nodes.
// False when the tree and the text do not line up: a tag read differently, or a node more.
bool locate(KespXMLNode* top, const char* text, const Markup& markup,
            std::unordered_map<const KespXMLNode*, std::size_t>& where);

}  // namespace kespxml::tool

#endif
