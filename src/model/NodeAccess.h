#ifndef KESPXML_MODEL_NODEACCESS_H
#define KESPXML_MODEL_NODEACCESS_H

#include <cstddef>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/AttributeAccess.h"

namespace kespxml {
namespace detail {

// The library's one way into the fields of a node: links and fields for the code that reads
// trees (the writer, the teardown), the links that build a tree (the reader, the copy), and
// the gates through which a field of a node that exists changes.
//
// Each gate makes what replaces the field first (the argument may be the field itself, or a
// node of the same tree), then notes the edit (an edited read tree is no longer released
// whole), then replaces the field, giving back the old string unless a document's store holds
// it. No other code replaces a field; code that gains or loses children or attributes notes
// that with noteRelink before it relinks. A read node's content is built on first use, from
// its texts and children as read, so each gate, and noteRelink, builds the contents that its
// change would alter before anything else (building changes nothing that a caller sees).
class NodeAccess {
public:
    enum Text : unsigned { kTag = 1, kContent = 2, kFirstContent = 4, kFatherNodeContent = 8 };
    class Read;      // the reader's node (model/ReadTypes.h)
    class Teardown;  // the walk that destroys children (model/Node.cpp)

    static const char* tag(const KespXMLNode* node) { return node->tag; }
    static const char* firstContent(const KespXMLNode* node) { return node->firstContent; }
    static const char* fatherNodeContent(const KespXMLNode* node) {
        return node->fatherNodeContent;
    }
    static KespXMLNode* father(const KespXMLNode* node) { return node->father; }
    static KespXMLNode* next(const KespXMLNode* node) { return node->next; }
    static KespXMLNode* firstChild(const KespXMLNode* node) { return node->firstChild; }
    static KespXMLNode* lastChild(const KespXMLNode* node) { return node->lastChild; }
    static const KespXMLAttribute* firstAttribute(const KespXMLNode* node) {
        return node->firstAttribute;
    }
    static const KespXMLAttribute* lastAttribute(const KespXMLNode* node) {
        return node->lastAttribute;
    }

    // Appends child, just made, as father's last child: its one reference becomes father's
    // lastChild, and the one that lastChild held passes to the child's previous link. Building
    // a tree (the reader's, a copy's) is no edit.
    static void appendChild(KespXMLNode* father, KespXMLNode* child) {
        child->father = father;
        child->previous = father->lastChild;
        if (father->lastChild)
            father->lastChild->next = child;
        else
            father->firstChild = child;
        father->lastChild = child;
    }
    // Appends attribute, in no list, at the end of node's list, counting no edit: the
    // reader's attributes and a copy's; addAttribute notes its edit first.
    static void appendAttribute(KespXMLNode* node, KespXMLAttribute* attribute) {
        AttributeAccess::linkAfter(node->lastAttribute, attribute);
        if (!node->firstAttribute) node->firstAttribute = attribute;
        node->lastAttribute = attribute;
    }

    // The gate of a text field (not the tag): field becomes a sized copy of text, or null
    // when text is null.
    static void setText(KespXMLNode* node, Text field, const char* text);
    // The gate of assignment, the one change of a tag: tag, attributes, texts and children
    // become deep copies of the source's; node keeps its count and its place.
    static void assign(KespXMLNode* node, const KespXMLNode& source);
    // The gate of reading into node: a text field (not the tag) that reading appends to,
    // returned as node's own sized field (null stays null), with its length in length.
    static char*& growText(KespXMLNode* node, Text field, std::size_t& length);
    // Notes that node gains or loses a child or an attribute.
    static void noteRelink(KespXMLNode* node);

private:
    static char*& fieldOf(KespXMLNode* node, Text field) {
        switch (field) {
            case kTag:
                return node->tag;
            case kContent:
                return node->content;
            case kFirstContent:
                return node->firstContent;
            case kFatherNodeContent:
                break;
        }
        return node->fatherNodeContent;
    }
    static void replace(KespXMLNode* node, Text field, char* copy);
    // Builds the content that a change of field of node alters, where it is still to be
    // built: node's own for its first text or its content, its father's for the text after it.
    static void joinBefore(KespXMLNode* node, Text field);
};

}  // namespace detail
}  // namespace kespxml

#endif
