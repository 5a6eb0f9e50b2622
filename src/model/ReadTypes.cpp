#include "model/ReadTypes.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace kespxml {
namespace detail {

// The base destructor frees what is left: the node's own heap strings.
NodeAccess::Read::~Read() {
    leaveStored(this);
}

bool NodeAccess::Read::letGo(KespXMLNode* node, Text field) {
    if (!stores(node, field)) return false;
    DocumentStore::headerOf(node) &= ~std::uintptr_t{field};
    return true;
}

void NodeAccess::Read::leaveStored(KespXMLNode* node) {
    const unsigned stored = marks(node);
    if (!stored) return;
    for (Text field : {kTag, kContent, kFirstContent, kFatherNodeContent})
        if (stored & field) fieldOf(node, field) = nullptr;
    DocumentStore::headerOf(node) &= ~DocumentStore::kMarks;
}

bool NodeAccess::Read::ownsNoString(const KespXMLNode* node) {
    const unsigned stored = marks(node);
    if (!(stored & kTag)) return false;
    if ((node->content && !(stored & kContent)) ||
        (node->firstContent && !(stored & kFirstContent)) ||
        (node->fatherNodeContent && !(stored & kFatherNodeContent)))
        return false;
    return true;
}

bool NodeAccess::Read::releaseWhole(KespXMLNode* node) {
    if (!is(node)) return false;
    DocumentStore& store = DocumentStore::of(node);
    if (!store.mayReleaseWhole(node)) return false;
    leaveStored(node);
    for (Text field : {kTag, kContent, kFirstContent, kFatherNodeContent}) {
        std::free(fieldOf(node, field));
        fieldOf(node, field) = nullptr;
    }
    store.releaseAll();
    return true;
}

AttributeAccess::Read::~Read() {
    leaveStored(this);
}

bool AttributeAccess::Read::letGo(KespXMLAttribute* attribute, Text field) {
    if (!(marks(attribute) & field)) return false;
    DocumentStore::headerOf(attribute) &= ~std::uintptr_t{field};
    return true;
}

void AttributeAccess::Read::leaveStored(KespXMLAttribute* attribute) {
    const unsigned stored = marks(attribute);
    if (stored & kName) attribute->name = nullptr;
    if (stored & kValue) attribute->value = nullptr;
    if (stored) DocumentStore::headerOf(attribute) &= ~DocumentStore::kMarks;
}

}  // namespace detail
}  // namespace kespxml
