#ifndef KESPXML_MODEL_DOCUMENTSTORE_H
#define KESPXML_MODEL_DOCUMENTSTORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class KespXMLNode;

namespace kespxml {
namespace detail {

// The memory of one read document: its nodes, attributes and strings. Objects are carved from
// the bottom of chunks and strings from the top, and nothing is given back one by one. The
// store itself lives in its first chunk, and so does the copy of a small document's text that
// the reader reads; a larger text has a block of its own. The store counts the objects alive in it,
// plus the hold of the reader filling it, and frees every chunk when that count reaches 0: a
// subtree that outlives its tree keeps the whole store.
//
// Nodes of one document may end up in different trees, which different threads may use, so the
// count given back is atomic, and so is the state of the whole-tree release below. Objects are
// counted in a plain field while the reader fills the store, on its own thread, and that number is
// published once when it lets go.
//
// An object carries nothing of the store's: chunks are made of pages of kPageBytes, aligned to
// that size, and each page begins with a header that holds the address of the store and four
// bits for each object in the page, which mark the string fields that the object owns on the
// heap rather than leaves to the store. No object crosses the end of a page, so an object's
// address, rounded down, leads to its header. Reading writes none of those bits: every field of a
// new object is the store's until a gate hands it a heap string of its own.
//
// A whole tree can go in one step. The store knows the node handed to the caller, how many
// references callers hold beyond the tree's own, and whether anything was edited since the
// read. While the tree is intact and nobody holds more, the handed node's last release frees
// every chunk without visiting a node; the first edit, or a release that leaves nodes held,
// ends that for good, and the walk of the destructors takes over.
class DocumentStore {
public:
    static constexpr std::size_t kPageBytes = 4096;
    // Documents up to this size have their text in their first chunk, beside their objects.
    static constexpr std::size_t kSmallDocument = 64 * 1024;
    // The size of the smallest object the store holds, an attribute (its type checks it), so
    // that each object begins in a slot of its own.
    static constexpr std::size_t kSlotBytes = 5 * sizeof(void*);

    // An empty store for a text of textLength bytes, with one hold for the caller. It lives in
    // its first chunk, which is sized to the text, so a small text takes little memory.
    static DocumentStore* create(std::size_t textLength);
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

    // Room for an object of size bytes, at least kSlotBytes, counted as alive. unmake takes
    // back the count of the last one when its constructor fails.
    void* allocateObject(std::size_t size) {
        const std::size_t slot = (size + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(objectEnd - low) < slot) openPage(slot);
        char* at = low;
        low += slot;
        ++made;
        return at;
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
        return carveText(size);
    }
    // A copy of the whole text of length bytes, followed by a terminator: the reader
    // terminates names, values and texts in it where they stand. The text of a small document
    // goes into the first chunk, which create sized for it and its objects, so that the
    // document is one block to make and to free (which the release of the corpus of small
    // files pays for); a larger one gets a block of its own.
    char* copyWhole(const char* bytes, std::size_t length) {
        char* copy = length <= kSmallDocument ? carveText(length + 1) : allocateLarge(length + 1);
        std::memcpy(copy, bytes, length);
        copy[length] = '\0';
        return copy;
    }
    // The store's one empty string. The reader makes it before any node leaves it, so that a
    // later call, on whichever thread holds a tree of the store, only reads it.
    char* emptyText() {
        if (!empty) empty = copyText("", 0);
        return empty;
    }
    // Room for length bytes and a terminator, made after the reading and freed with the store.
    // While the whole-tree release is on, the store's nodes all lie in one tree, which one
    // thread uses at a time (see below), so the room comes from the chunks; otherwise trees of
    // the store may live on different threads, and it is a block of its own, linked to the
    // others with an atomic exchange.
    char* allocateLater(std::size_t length) {
        if (handed && intact.load(std::memory_order_relaxed)) return allocateText(length);
        return allocateShared(length);
    }

    // The store of an object made by allocateObject.
    static DocumentStore& of(const void* object) { return *pageOf(object).store; }
    // The marks of the fields that such an object owns, and adding to them. Each object has
    // bits of its own, so threads that use different objects never write the same bits; the
    // bytes are atomic since two objects share one.
    static unsigned ownedBy(const void* object) {
        const Slot slot = slotOf(object);
        const unsigned byte = slot.byte->load(std::memory_order_relaxed);
        return (byte >> slot.shift) & kOwnedMask;
    }
    static void addOwned(const void* object, unsigned fields) {
        const Slot slot = slotOf(object);
        slot.byte->fetch_or(static_cast<unsigned char>((fields & kOwnedMask) << slot.shift),
                            std::memory_order_relaxed);
    }
    static constexpr unsigned kOwnedMask = 15;

    // The whole-tree release. hand names the node given to the caller; noteTaken and
    // noteGiven follow the references callers take and give back on the store's nodes;
    // noteEdit says that the tree no longer is as read. Once the release is off, none of them
    // writes anything.
    //
    // Trees that share the store may live on different threads (two subtrees kept from one
    // document, or the children of a node that parse read into), so this state is atomic.
    // Relaxed order suffices: while the release is on, every node of the store lies in the
    // one tree of the handed node (a node leaves it only by an edit or by that node's last
    // release, and either ends the release), which one thread uses at a time, so the
    // decision below reads counts that its own thread, or the caller's hand-over of the
    // tree, already ordered before it. The atomics keep the reads of other trees' threads
    // free of races; the store's memory itself is ordered by live.
    void hand(const KespXMLNode* node) { handed = node; }
    void noteTaken() {
        if (handed && intact.load(std::memory_order_relaxed))
            taken.fetch_add(1, std::memory_order_relaxed);
    }
    void noteGiven() {
        if (!handed || !intact.load(std::memory_order_relaxed)) return;
        std::size_t held = taken.load(std::memory_order_relaxed);
        while (held > 0 &&
               !taken.compare_exchange_weak(held, held - 1, std::memory_order_relaxed)) {
        }
    }
    void noteEdit() {
        if (intact.load(std::memory_order_relaxed)) intact.store(false, std::memory_order_relaxed);
    }
    // Called when node's count has reached 0: true when node is the handed one of an intact
    // tree that nobody else holds, and the caller may free the store with releaseAll.
    // Otherwise the release is off once the handed node goes, and node is destroyed as usual.
    bool mayReleaseWhole(const KespXMLNode* node) {
        if (node != handed) return false;
        if (intact.load(std::memory_order_relaxed) && taken.load(std::memory_order_relaxed) == 0)
            return true;
        intact.store(false, std::memory_order_relaxed);
        return false;
    }
    void releaseAll() { destroy(); }

private:
    static constexpr std::size_t kSlots = kPageBytes / kSlotBytes + 1;
    struct PageHeader {
        DocumentStore* store;
        std::atomic<unsigned char> owned[(kSlots + 1) / 2];
    };
    struct Slot {
        std::atomic<unsigned char>* byte;
        unsigned shift;
    };
    // A chunk of objects and strings, which begins with the header of its first page, as the
    // store links them; and a block that holds one long string, or the copy of the text.
    struct Chunk {
        PageHeader page;
        Chunk* next;
        void* block;  // the plain block a huge chunk is aligned in; null for an aligned one
    };
    struct Block {
        Block* next;
    };
    // Where the objects of a page begin, past its header, and those of a chunk's first page.
    static constexpr std::size_t kPageStart = (sizeof(PageHeader) + 7) & ~std::size_t{7};
    static constexpr std::size_t kChunkStart = (sizeof(Chunk) + 7) & ~std::size_t{7};
    // Where the objects of the first chunk begin, past the store that lives there.
    static const std::size_t kStoreEnd;
    static PageHeader& pageOf(const void* object) {
        return *reinterpret_cast<PageHeader*>(reinterpret_cast<std::uintptr_t>(object) &
                                              ~std::uintptr_t{kPageBytes - 1});
    }
    static Slot slotOf(const void* object) {
        PageHeader& page = pageOf(object);
        const std::size_t index = static_cast<std::size_t>(static_cast<const char*>(object) -
                                                           reinterpret_cast<char*>(&page)) /
                                  kSlotBytes;
        return Slot{&page.owned[index / 2], static_cast<unsigned>(index % 2) * 4};
    }

    DocumentStore(Chunk* home, std::size_t homeBytes, std::size_t chunkBytes);
    ~DocumentStore() = default;
    void openPage(std::size_t objectSize);
    void startPage(char* page, std::size_t start);
    void addChunk(std::size_t atLeast);
    void useChunk(Chunk* chunk, std::size_t size, std::size_t start);
    static Chunk* makeChunk(std::size_t size);
    static void freeChunk(Chunk* chunk);
    char* allocateLarge(std::size_t size);
    // size bytes from the top of the current chunk, or of a new one where they do not fit.
    char* carveText(std::size_t size) {
        if (static_cast<std::size_t>(high - low) < size) addChunk(size);
        high -= size;
        if (objectEnd > high) objectEnd = high;
        return high;
    }
    char* allocateShared(std::size_t length);
    void destroy();

    char* low = nullptr;        // next object
    char* objectEnd = nullptr;  // end of the page of the next object, or the strings' start
    char* high = nullptr;       // end of the room left for strings
    Chunk* chunks = nullptr;    // the current chunk first
    Block* blocks = nullptr;    // long strings and the copy of the text
    std::atomic<std::size_t> live{1};
    std::size_t made = 0;  // objects not yet counted in live
    std::size_t chunkSize;
    std::size_t largeText;  // strings longer than this get a block of their own
    char* empty = nullptr;
    std::atomic<Block*> later{nullptr};
    const KespXMLNode* handed = nullptr;  // set once, before the tree is handed out
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> intact{true};
};

}  // namespace detail
}  // namespace kespxml

#endif
