#ifndef KESPXML_MODEL_READTYPES_H
#define KESPXML_MODEL_READTYPES_H

#include <cstddef>
#include <new>
#include <typeinfo>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/DocumentStore.h"

namespace kespxml {
namespace detail {

// The reader's node and attribute: objects of the public types whose memory, and whose marked
// string fields, belong to a DocumentStore. The static members of the two classes are the one
// place that decides whether a string field belongs to the store (left to it) or to the heap
// (freed with the object): setters, assignment, the destructors and the reader all ask here.
// A field is a store string while its mark is set in the object's header word; a setter that
// replaces it clears the mark, so the new string is the object's own heap copy as usual.

class ReadNode final : public KespXMLNode {
public:
    enum Text : unsigned { kTag = 1, kContent = 2, kFirstContent = 4, kFatherNodeContent = 8 };

    // A node tagged with storedTag, a string of the store; one reference, for the caller.
    static ReadNode* create(DocumentStore& store, char* storedTag) {
        return new (store) ReadNode(storedTag);
    }
    static void* operator new(std::size_t size, DocumentStore& store) {
        return store.allocateObject(size);
    }
    static void operator delete(void*, DocumentStore& store) noexcept { store.unmake(); }
    static void operator delete(void* object) noexcept { DocumentStore::of(object).drop(); }

    ReadNode(const ReadNode&) = delete;
    ReadNode& operator=(const ReadNode&) = delete;
    ~ReadNode() override;

    // Whether node is one of the reader's: the exact type, which only this library makes, so
    // that comparing the address of its one type_info is exact and costs no string compare.
    static bool is(const KespXMLNode* node) { return &typeid(*node) == &typeid(ReadNode); }

    // Sets field, empty until now, to a string of the node's store.
    void store(Text field, char* text) {
        fieldOf(field) = text;
        DocumentStore::headerOf(this) |= field;
    }

    // The reader's links, and a copy's. Appends child, just created, as father's last child:
    // its one reference becomes father's lastChild, and the one that lastChild held passes to
    // the child's previous link.
    static void appendChild(KespXMLNode* father, KespXMLNode* child) {
        child->father = father;
        child->previous = father->lastChild;
        if (father->lastChild)
            father->lastChild->next = child;
        else
            father->firstChild = child;
        father->lastChild = child;
    }
    static KespXMLNode* firstChildOf(const KespXMLNode* node) { return node->firstChild; }
    static KespXMLNode* lastChildOf(const KespXMLNode* node) { return node->lastChild; }
    // Appends attribute, in no list, at the end of node's list, as addAttribute does, without
    // counting an edit: the reader's attributes, and those of a copy, which is no read node.
    static void appendAttribute(KespXMLNode* node, KespXMLAttribute* attribute);

    // Stores copy (a heap string, or null) into the field of node named by field, freeing the
    // old string unless a store holds it.
    static void replace(KespXMLNode* node, Text field, char* copy);
    // Gives the field a heap copy of its string when the store holds it, so that it can be
    // grown and freed as the node's own; returns the field.
    static char*& own(KespXMLNode* node, Text field);
    // The field's string when it is node's own heap string; null when it is null or a store's.
    static const char* heapField(KespXMLNode* node, Text field) {
        return (marks(node) & field) ? nullptr : fieldOf(node, field);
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
    explicit ReadNode(char* storedTag) { store(kTag, storedTag); }
    static unsigned marks(const KespXMLNode* node) {
        return is(node)
                   ? static_cast<unsigned>(DocumentStore::headerOf(node) & DocumentStore::kMarks)
                   : 0;
    }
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
    char*& fieldOf(Text field) { return fieldOf(this, field); }
};

class ReadAttribute final : public KespXMLAttribute {
public:
    enum Text : unsigned { kName = 1, kValue = 2 };

    static ReadAttribute* create(DocumentStore& store, char* storedName, char* storedValue) {
        return new (store) ReadAttribute(storedName, storedValue);
    }
    static void* operator new(std::size_t size, DocumentStore& store) {
        return store.allocateObject(size);
    }
    static void operator delete(void*, DocumentStore& store) noexcept { store.unmake(); }
    static void operator delete(void* object) noexcept { DocumentStore::of(object).drop(); }

    ReadAttribute(const ReadAttribute&) = delete;
    ReadAttribute& operator=(const ReadAttribute&) = delete;
    ~ReadAttribute() override;

    static bool is(const KespXMLAttribute* attribute) {
        return &typeid(*attribute) == &typeid(ReadAttribute);
    }

    // As for nodes: copy replaces the field, whose old string is freed unless a store holds it.
    static void replace(KespXMLAttribute* attribute, Text field, char* copy);
    // Nulls the fields a store holds.
    static void leaveStored(KespXMLAttribute* attribute);
    // Whether both strings live in the attribute's store.
    static bool ownsNoString(const KespXMLAttribute* attribute) {
        return marks(attribute) == (kName | kValue);
    }
    // Links attribute, in no list, after previous (null for the first) as the last one;
    // linkAfter sets the next link of the attribute before it.
    static void link(KespXMLAttribute* attribute, KespXMLAttribute* previous) {
        attribute->previous = previous;
        attribute->next = nullptr;
    }
    static void linkAfter(KespXMLAttribute* previous, KespXMLAttribute* attribute) {
        previous->next = attribute;
    }
    static void noteEdit(const KespXMLAttribute* attribute) {
        if (is(attribute)) DocumentStore::of(attribute).noteEdit();
    }

private:
    ReadAttribute(char* storedName, char* storedValue) {
        name = storedName;
        value = storedValue;
        DocumentStore::headerOf(this) |= kName | kValue;
    }
    static unsigned marks(const KespXMLAttribute* attribute) {
        return is(attribute) ? static_cast<unsigned>(DocumentStore::headerOf(attribute) &
                                                     DocumentStore::kMarks)
                             : 0;
    }
};

inline void ReadNode::appendAttribute(KespXMLNode* node, KespXMLAttribute* attribute) {
    KespXMLAttribute* last = node->lastAttribute;
    ReadAttribute::link(attribute, last);
    if (last)
        ReadAttribute::linkAfter(last, attribute);
    else
        node->firstAttribute = attribute;
    node->lastAttribute = attribute;
}

// A whole tree is freed with its store's chunks, without running a destructor, and a read
// node's marked strings are never freed: a member added to either type would leak, so none may
// be added.
static_assert(sizeof(ReadNode) == sizeof(KespXMLNode), "read nodes add no member");
static_assert(sizeof(ReadAttribute) == sizeof(KespXMLAttribute), "read attributes add no member");
static_assert((ReadNode::kTag | ReadNode::kContent | ReadNode::kFirstContent |
               ReadNode::kFatherNodeContent) <= DocumentStore::kMarks,
              "a node's marks fit in the header word");
static_assert((ReadAttribute::kName | ReadAttribute::kValue) <= DocumentStore::kMarks,
              "an attribute's marks fit in the header word");

}  // namespace detail
}  // namespace kespxml

#endif
