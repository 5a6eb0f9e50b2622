#include "model/DocumentStore.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/Platform.h"

namespace kespxml {
namespace detail {

// A chunk of objects and strings, or one that holds a single long string, as the store links
// them.
struct DocumentStore::Chunk {
    Chunk* next;
    std::size_t size;
};

namespace {

constexpr std::size_t kSmallestChunk = 4096;
// Below the size at which the C runtime maps fresh pages for each block: chunks of a
// document read again and again reuse the same memory.
constexpr std::size_t kLargestChunk = 60 * 1024;
// A document this large fills chunks of kHugeChunk bytes, backed by large pages where the
// system has them: first writes to its tree then cost far fewer page faults.
constexpr std::size_t kHugeDocument = std::size_t{16} << 20;
constexpr std::size_t kHugeChunk = std::size_t{8} << 20;
constexpr std::size_t kChunkHeader = (sizeof(void*) * 2 + 15) & ~std::size_t{15};

}  // namespace

// Chunks of an eighth of the document, within bounds, leave at most that much unused after
// the last one while keeping the number of allocations small. The first chunk is no larger
// than the text can fill: a node and its strings take at most about 32 bytes per byte of text.
DocumentStore* DocumentStore::create(std::size_t textLength) {
    std::size_t chunk = textLength / 8;
    if (chunk < kSmallestChunk) chunk = kSmallestChunk;
    if (chunk > kLargestChunk) chunk = kLargestChunk;
    if (textLength >= kHugeDocument) chunk = kHugeChunk;
    std::size_t first = chunk;
    if (textLength < chunk / 32) first = kChunkHeader + 32 * textLength + 64;
    return new DocumentStore(first, chunk);
}

DocumentStore::DocumentStore(std::size_t firstChunkBytes, std::size_t chunkBytes)
    : nextChunk(firstChunkBytes), chunkSize(chunkBytes), largeText(chunkBytes / 4) {}

void DocumentStore::addChunk(std::size_t atLeast) {
    std::size_t size = nextChunk;
    nextChunk = chunkSize;
    if (size < atLeast + kChunkHeader) size = atLeast + kChunkHeader;
    Chunk* chunk = static_cast<Chunk*>(platform::allocate(size));
    if (size >= kHugeChunk) platform::preferLargePages(chunk, size);
    chunk->next = chunks;
    chunk->size = size;
    chunks = chunk;
    low = reinterpret_cast<char*>(chunk) + kChunkHeader;
    high = reinterpret_cast<char*>(chunk) + size;
}

char* DocumentStore::allocateLarge(std::size_t size) {
    Chunk* chunk = static_cast<Chunk*>(platform::allocate(kChunkHeader + size));
    chunk->size = kChunkHeader + size;
    // The copy of a large text is written whole at once, as a large chunk is.
    if (chunk->size >= kHugeChunk) platform::preferLargePages(chunk, chunk->size);
    // Behind the current chunk, whose room stays in use.
    if (chunks) {
        chunk->next = chunks->next;
        chunks->next = chunk;
    } else {
        chunk->next = nullptr;
        chunks = chunk;
    }
    return reinterpret_cast<char*>(chunk) + kChunkHeader;
}

// Relaxed order suffices: the thread that frees the store has seen every object given back
// through live, and each block was linked before the node that holds it was given back.
char* DocumentStore::allocateShared(std::size_t length) {
    Chunk* chunk = static_cast<Chunk*>(platform::allocate(kChunkHeader + length + 1));
    chunk->size = kChunkHeader + length + 1;
    chunk->next = later.load(std::memory_order_relaxed);
    while (!later.compare_exchange_weak(chunk->next, chunk, std::memory_order_relaxed)) {
    }
    return reinterpret_cast<char*>(chunk) + kChunkHeader;
}

void DocumentStore::destroy() {
    for (Chunk* list : {chunks, later.load(std::memory_order_relaxed)}) {
        for (Chunk* chunk = list; chunk;) {
            Chunk* next = chunk->next;
            std::free(chunk);
            chunk = next;
        }
    }
    delete this;
}

}  // namespace detail
}  // namespace kespxml
