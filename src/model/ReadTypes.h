#ifndef KESPXML_MODEL_READTYPES_H
#define KESPXML_MODEL_READTYPES_H

#include <cstddef>
#include <new>
#include <typeinfo>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/AttributeAccess.h"
#include "model/DocumentStore.h"
#include "model/NodeAccess.h"

namespace kespxml {
namespace detail {

// The reader's node and attribute: objects of the public types whose memory, and whose marked
// string fields, belong to a DocumentStore. The static members of the two classes are the one
// place that decides whether a string field belongs to the store (left to it) or to the heap
// (freed with the object): the gates, the destructors and the reader all ask here. Every field
// of a read object is a store string until a gate replaces it: the gate marks the field as
// owned in the object's page (see DocumentStore), so the new string is the object's own heap
// copy as usual. A read node's null content that is not owned, with texts or children to join,
// is one still to be built.

class NodeAccess::Read final : public KespXMLNode {
public:
    // A node tagged with storedTag, a string of the store; one reference, for the caller.
    static Read* create(DocumentStore& store, char* storedTag) {
        return new (store) Read(storedTag);
    }
    static void* operator new(std::size_t size, DocumentStore& store) {
        return store.allocateObject(size);
    }
    static void operator delete(void*, DocumentStore& store) noexcept { store.unmake(); }
    static void operator delete(void* object) noexcept { DocumentStore::of(object).drop(); }

    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    ~Read() override;

    // Whether node is one of the reader's: the exact type, which only this library makes, so
    // that comparing the address of its one type_info is exact and costs no string compare.
    static bool is(const KespXMLNode* node) { return &typeid(*node) == &typeid(Read); }

    // Sets field, empty until now, to a string of the node's store: the reader building.
    void store(Text field, char* text) { fieldOf(this, field) = text; }
    // A text field, still null, of a node that the reader made, marked as the node's own for
    // the heap string that the reader builds in it: building, no edit.
    char*& ownField(Text which) {
        DocumentStore::addOwned(this, which);
        return fieldOf(this, which);
    }
    // Whether node is a read node whose content is still to be built: its texts joined, on
    // first use. Until then the node's texts and children are as read, since every gate that
    // would change them settles the content first. An element read with neither texts nor
    // children has its empty content from the reader, and one written as an empty-element tag
    // keeps its null content: it has nothing to join.
    static bool joinsLater(const KespXMLNode* node) {
        return !node->content && (node->firstContent || node->firstChild) && stores(node, kContent);
    }
    // Builds node's content where it is still to be built, and marks a null content as
    // node's own, so that the change about to be made to its texts or children leaves
    // getContent as it was.
    static void settleContent(KespXMLNode* node);
    // Builds the content of node, for which joinsLater holds, in its store: the store's empty
    // string or the one text itself where there are fewer than two, else a string the store
    // frees. Throws std::bad_alloc, leaving node as it was, when that string cannot be made.
    static void join(KespXMLNode* node);
    // A text field holding what node's getContent returns, made without building it.
    static char* copyContent(const KespXMLNode* node);

    // Whether node's store holds the string of field.
    static bool stores(const KespXMLNode* node, Text field) {
        return is(node) && !(DocumentStore::ownedBy(node) & field);
    }
    // Marks field as node's own; true when the store held its string, which is then left to
    // the store rather than freed.
    static bool letGo(KespXMLNode* node, Text field);
    // The field's string when it is node's own heap string; null when it is null or a store's.
    static const char* heapField(KespXMLNode* node, Text field) {
        return stores(node, field) ? nullptr : fieldOf(node, field);
    }
    // Nulls every field of node that a store holds, so the node owns exactly what is left.
    static void leaveStored(KespXMLNode* node);
    // Whether node is a read node whose strings all live in its store: then, once its
    // attributes are gone, it has nothing of its own to free.
    static bool ownsNoString(const KespXMLNode* node);

    // The whole-tree release of the node's store (see DocumentStore); nothing for other nodes.
    static void noteEdit(const KespXMLNode* node) {
        if (is(node)) DocumentStore::of(node).noteEdit();
    }
    static void noteTaken(const KespXMLNode* node) {
        if (is(node)) DocumentStore::of(node).noteTaken();
    }
    static void noteGiven(const KespXMLNode* node) {
        if (is(node)) DocumentStore::of(node).noteGiven();
    }
    // Frees node's store, with every node and attribute in it, when node is the handed node
    // of an intact tree that nobody else holds; false, changing nothing, otherwise. The handed
    // node's own strings (the text after it, which the reader kept on the heap) go first.
    static bool releaseWhole(KespXMLNode* node);

private:
    static constexpr unsigned kAll = kTag | kContent | kFirstContent | kFatherNodeContent;
    explicit Read(char* storedTag) { store(kTag, storedTag); }
};
using ReadNode = NodeAccess::Read;

class AttributeAccess::Read final : public KespXMLAttribute {
public:
    static Read* create(DocumentStore& store, char* storedName, char* storedValue) {
        return new (store) Read(storedName, storedValue);
    }
    static void* operator new(std::size_t size, DocumentStore& store) {
        return store.allocateObject(size);
    }
    static void operator delete(void*, DocumentStore& store) noexcept { store.unmake(); }
    static void operator delete(void* object) noexcept { DocumentStore::of(object).drop(); }

    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    ~Read() override;

    static bool is(const KespXMLAttribute* attribute) {
        return &typeid(*attribute) == &typeid(Read);
    }

    // As for nodes: marks field as the attribute's own; true when the store held its string.
    static bool letGo(KespXMLAttribute* attribute, Text field);
    // Nulls the fields a store holds.
    static void leaveStored(KespXMLAttribute* attribute);
    // Whether both strings live in the attribute's store.
    static bool ownsNoString(const KespXMLAttribute* attribute) {
        return is(attribute) && !(DocumentStore::ownedBy(attribute) & (kName | kValue));
    }
    static void noteEdit(const KespXMLAttribute* attribute) {
        if (is(attribute)) DocumentStore::of(attribute).noteEdit();
    }

private:
    Read(char* storedName, char* storedValue) {
        name = storedName;
        value = storedValue;
    }
};
using ReadAttribute = AttributeAccess::Read;

// A whole tree is freed with its store's chunks, without running a destructor, and a read
// node's marked strings are never freed: a member added to either type would leak, so none may
// be added.
static_assert(sizeof(ReadNode) == sizeof(KespXMLNode), "read nodes add no member");
static_assert(sizeof(ReadAttribute) == sizeof(KespXMLAttribute), "read attributes add no member");
static_assert((NodeAccess::kTag | NodeAccess::kContent | NodeAccess::kFirstContent |
               NodeAccess::kFatherNodeContent) <= DocumentStore::kOwnedMask,
              "a node's marks fit in its bits of the page");
static_assert((AttributeAccess::kName | AttributeAccess::kValue) <= DocumentStore::kOwnedMask,
              "an attribute's marks fit in its bits of the page");
// Each object begins in a slot of its own in its page.
static_assert(sizeof(ReadNode) >= DocumentStore::kSlotBytes &&
                  sizeof(ReadAttribute) >= DocumentStore::kSlotBytes,
              "no object is smaller than a slot");

}  // namespace detail
}  // namespace kespxml

#endif
