/*
 * Tracks, field by field, which strings of a read node or attribute lie in its document store and
 * which are heap copies. A mark bit in the object's header word means stored: such a string is
 * dropped without free, and an unmarked one is freed.
 */
#include "model/ReadTypes.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "model/TextFields.h"

namespace kespxml {
namespace detail {

// The base destructor frees what is left: the node's own heap strings.
ReadNode::~ReadNode() {
    leaveStored(this);
}

// Takes over copy, which must be a heap string or null, since the field is unmarked afterwards and
// will be freed.
void ReadNode::replace(KespXMLNode* node, Text field, char* copy) {
    char*& at = fieldOf(node, field);
    if (marks(node) & field)
        DocumentStore::headerOf(node) &= ~std::uintptr_t{field};
    else
        std::free(at);
    at = copy;
}

char*& ReadNode::own(KespXMLNode* node, Text field) {
    char*& at = fieldOf(node, field);
    if (marks(node) & field) {
        // The mark is cleared only after the copy succeeds, so field and mark agree even if
        // copying throws.
        at = copyField(at);
        DocumentStore::headerOf(node) &= ~std::uintptr_t{field};
    }
    return at;
}

void ReadNode::leaveStored(KespXMLNode* node) {
    const unsigned stored = marks(node);
    if (!stored) return;
    for (Text field : {kTag, kContent, kFirstContent, kFatherNodeContent})
        if (stored & field) fieldOf(node, field) = nullptr;
    DocumentStore::headerOf(node) &= ~DocumentStore::kMarks;
}

// True lets ChildTeardown skip the destructor, so a single unmarked, non-null string gives false.
bool ReadNode::ownsNoString(const KespXMLNode* node) {
    const unsigned stored = marks(node);
    if (!(stored & kTag)) return false;
    if ((node->content && !(stored & kContent)) ||
        (node->firstContent && !(stored & kFirstContent)) ||
        (node->fatherNodeContent && !(stored & kFatherNodeContent)))
        return false;
    return true;
}

bool ReadNode::releaseWhole(KespXMLNode* node) {
    if (!is(node)) return false;
    DocumentStore& store = DocumentStore::of(node);
    if (!store.mayReleaseWhole(node)) return false;
    // Heap strings must go before releaseAll, which frees the chunks holding the node itself.
    // After true, the caller must not touch the node.
    leaveStored(node);
    for (Text field : {kTag, kContent, kFirstContent, kFatherNodeContent}) {
        std::free(fieldOf(node, field));
        fieldOf(node, field) = nullptr;
    }
    store.releaseAll();
    return true;
}

ReadAttribute::~ReadAttribute() {
    leaveStored(this);
}

void ReadAttribute::replace(KespXMLAttribute* attribute, Text field, char* copy) {
    char*& at = field == kName ? attribute->name : attribute->value;
    if (marks(attribute) & field)
        DocumentStore::headerOf(attribute) &= ~std::uintptr_t{field};
    else
        std::free(at);
    at = copy;
}

void ReadAttribute::leaveStored(KespXMLAttribute* attribute) {
    const unsigned stored = marks(attribute);
    if (stored & kName) attribute->name = nullptr;
    if (stored & kValue) attribute->value = nullptr;
    // Clears the mark bits alone; DocumentStore::of still needs the address above them.
    if (stored) DocumentStore::headerOf(attribute) &= ~DocumentStore::kMarks;
}

}  // namespace detail
}  // namespace kespxml
