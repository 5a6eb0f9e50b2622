#ifndef KESPXML_MODEL_DOCUMENTSTORE_H
#define KESPXML_MODEL_DOCUMENTSTORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"

namespace kespxml {
namespace detail {

// The memory of one read document: its nodes, attributes and strings. Objects are carved from
// the bottom of large chunks and strings from the top, and nothing is given back one by one.
// The store counts the objects alive in it, plus the hold of the reader filling it, and frees
// every chunk when that count reaches 0: a subtree that outlives its tree keeps the whole store.
//
// Nodes of one document may end up in different trees, which different threads may use, so the
// count given back is atomic. Objects are counted in a plain field while the reader fills the
// store, on its own thread, and that number is published once when it lets go.
//
// Each object is preceded by one header word: the address of its store, whose alignment leaves
// the four low bits free for the object to mark which of its string fields live in the store.
class alignas(16) DocumentStore {
public:
    static constexpr std::uintptr_t kMarks = 15;

    // An empty store sized for a document of about documentLength bytes, with one hold for the
    // caller.
    static DocumentStore* create(std::size_t documentLength);
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // Gives back count holds or objects; the last one frees the store.
    void drop(std::size_t count = 1) {
        if (live.fetch_sub(count, std::memory_order_acq_rel) == count) destroy();
    }
    // Gives back the filler's hold, after publishing the objects made since it was created.
    void finishFilling() {
        if (made) live.fetch_add(made, std::memory_order_relaxed);
        made = 0;
        drop();
    }

    // Room for an object of size bytes, counted as alive, with its header word set. unmake
    // takes back the count of the last one when its constructor fails.
    void* allocateObject(std::size_t size) {
        const std::size_t slot = sizeof(std::uintptr_t) + ((size + 7) & ~std::size_t{7});
        if (static_cast<std::size_t>(high - low) < slot) addChunk(slot);
        char* at = low;
        low += slot;
        *reinterpret_cast<std::uintptr_t*>(at) = reinterpret_cast<std::uintptr_t>(this);
        ++made;
        return at + sizeof(std::uintptr_t);
    }

    void unmake() { --made; }

    // A copy of length bytes followed by a terminator.
    char* copyText(const char* bytes, std::size_t length) {
        char* text = allocateText(length);
        std::memcpy(text, bytes, length);
        text[length] = '\0';
        return text;
    }
    // Room for length bytes and a terminator, which the caller writes.
    char* allocateText(std::size_t length) {
        const std::size_t size = length + 1;
        if (size > largeText) return allocateLarge(size);
        if (static_cast<std::size_t>(high - low) < size) addChunk(size);
        high -= size;
        return high;
    }
    // The store's one empty string.
    char* emptyText() {
        if (!empty) empty = copyText("", 0);
        return empty;
    }

    // The header word of an object made by allocateObject.
    static std::uintptr_t& headerOf(const void* object) {
        return *reinterpret_cast<std::uintptr_t*>(static_cast<char*>(const_cast<void*>(object)) -
                                                  sizeof(std::uintptr_t));
    }
    static DocumentStore& of(const void* object) {
        return *reinterpret_cast<DocumentStore*>(headerOf(object) & ~kMarks);
    }

private:
    struct Block;
    explicit DocumentStore(std::size_t chunkBytes);
    ~DocumentStore() = default;
    void addChunk(std::size_t atLeast);
    char* allocateLarge(std::size_t size);
    void destroy();

    char* low = nullptr;   // next object
    char* high = nullptr;  // end of the room left for strings
    Block* chunks = nullptr;
    std::atomic<std::size_t> live{1};
    std::size_t made = 0;  // objects not yet counted in live
    std::size_t chunkSize;
    std::size_t largeText;  // strings longer than this get a block of their own
    char* empty = nullptr;
};

// The reader's node: a KespXMLNode whose memory and whose marked string fields belong to a
// DocumentStore. Setters and the destructor never free a marked field; a setter that replaces
// one clears its mark, so the new string is the node's own heap copy as usual.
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

    // Marks a field as a string of the node's store.
    void markStored(Text field) { DocumentStore::headerOf(this) |= field; }

    // The stored fields of node, as a mask of Text; 0 for a node of any other type.
    static unsigned storedTexts(const KespXMLNode* node) {
        if (typeid(*node) != typeid(ReadNode)) return 0;
        return static_cast<unsigned>(DocumentStore::headerOf(node) & DocumentStore::kMarks);
    }
    // Clears the mark of field, returning whether it was set: a marked string is not freed.
    static bool unmark(KespXMLNode* node, Text field);
    // Nulls every marked field and clears the marks, so the node owns exactly what is left.
    static void forgetStored(KespXMLNode* node);
    // Gives field a heap copy of its text when it is a string of node's store, so that it can
    // be grown and freed as the node's own.
    static void takeToHeap(KespXMLNode* node, char*& field, Text mark);

private:
    explicit ReadNode(char* storedTag) {
        tag = storedTag;
        markStored(kTag);
    }
};

// The reader's attribute: name and value are strings of the attribute's store while marked.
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

    // The stored fields of attribute, as a mask of Text; 0 for an attribute of any other type.
    static unsigned storedTexts(const KespXMLAttribute* attribute) {
        if (typeid(*attribute) != typeid(ReadAttribute)) return 0;
        return static_cast<unsigned>(DocumentStore::headerOf(attribute) & DocumentStore::kMarks);
    }
    // Clears the mark of field, returning whether it was set; false for any other type.
    static bool unmark(KespXMLAttribute* attribute, Text field);

private:
    ReadAttribute(char* storedName, char* storedValue) {
        name = storedName;
        value = storedValue;
        DocumentStore::headerOf(this) |= kName | kValue;
    }
};

}  // namespace detail
}  // namespace kespxml

#endif
