#include <cstdlib>
#include <utility>

#include "model/AttributeAccess.h"
#include "model/NodeAccess.h"
#include "model/ReadTypes.h"
#include "model/TextFields.h"
#include "platform/Platform.h"

// The gates: every change of a field of a node or an attribute that exists passes here, in
// the same three steps: the new string first, then the edit noted, then the field replaced.

namespace kespxml {
namespace detail {

void NodeAccess::replace(KespXMLNode* node, Text field, char* copy) {
    char*& at = fieldOf(node, field);
    if (!Read::letGo(node, field)) std::free(at);
    at = copy;
}

void NodeAccess::joinBefore(KespXMLNode* node, Text field) {
    KespXMLNode* owner = field == kFatherNodeContent ? node->father : node;
    if (owner) Read::settleContent(owner);
}

void NodeAccess::setText(KespXMLNode* node, Text field, const char* text) {
    joinBefore(node, field);
    char* copy = copyTextField(text);
    Read::noteEdit(node);
    replace(node, field, copy);
}

// The copy is complete before anything of node changes, so the source may lie anywhere in
// node's own tree. The old parts leave with the holder. The text after node is one of its
// father's; node's own content is replaced whether it was built or not.
void NodeAccess::assign(KespXMLNode* node, const KespXMLNode& source) {
    joinBefore(node, kFatherNodeContent);
    KespXMLNode* holder = new KespXMLNode(source);
    Read::noteEdit(node);
    // Strings of a read document's store are not node's to hand to the holder.
    Read::leaveStored(node);
    std::swap(node->tag, holder->tag);
    std::swap(node->firstAttribute, holder->firstAttribute);
    std::swap(node->lastAttribute, holder->lastAttribute);
    std::swap(node->firstContent, holder->firstContent);
    std::swap(node->fatherNodeContent, holder->fatherNodeContent);
    std::swap(node->content, holder->content);
    std::swap(node->firstChild, holder->firstChild);
    std::swap(node->lastChild, holder->lastChild);
    for (KespXMLNode* c = node->firstChild; c; c = c->next)
        c->father = node;
    for (KespXMLNode* c = holder->firstChild; c; c = c->next)
        c->father = holder;
    holder->Release();
}

// A store's string becomes a heap copy, which the node owns and may grow; a derived type's
// string is given a sized capacity where it stands.
char*& NodeAccess::growText(KespXMLNode* node, Text field, std::size_t& length) {
    joinBefore(node, field);
    char*& at = fieldOf(node, field);
    const bool stored = Read::stores(node, field);
    char* copy = stored ? copyTextField(at) : nullptr;
    Read::noteEdit(node);
    // A null field of a read node becomes the node's own too, for the heap string it grows.
    if (stored) replace(node, field, copy);
    length = adoptField(node, at);
    return at;
}

void NodeAccess::noteRelink(KespXMLNode* node) {
    joinBefore(node, kContent);
    Read::noteEdit(node);
}

void AttributeAccess::replace(KespXMLAttribute* attribute, Text field, char* copy) {
    char*& at = fieldOf(attribute, field);
    if (!Read::letGo(attribute, field)) std::free(at);
    at = copy;
}

void AttributeAccess::setText(KespXMLAttribute* attribute, Text field, const char* text) {
    char* copy = platform::copyString(text);
    Read::noteEdit(attribute);
    replace(attribute, field, copy);
}

void AttributeAccess::assign(KespXMLAttribute* attribute, const KespXMLAttribute& source) {
    char* name = platform::copyString(source.name);
    char* value;
    try {
        value = platform::copyString(source.value);
    } catch (...) {
        std::free(name);
        throw;
    }
    Read::noteEdit(attribute);
    replace(attribute, kName, name);
    replace(attribute, kValue, value);
}

}  // namespace detail
}  // namespace kespxml
