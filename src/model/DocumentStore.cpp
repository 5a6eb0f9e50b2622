#include "model/DocumentStore.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace kespxml {
namespace detail {

// A chunk, or a block that holds one long string, as the store links them.
struct DocumentStore::Block {
    Block* next;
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
constexpr std::size_t kBlockHeader = (sizeof(void*) * 2 + 15) & ~std::size_t{15};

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
    if (textLength < chunk / 32) first = kBlockHeader + 32 * textLength + 64;
    return new DocumentStore(first, chunk);
}

DocumentStore::DocumentStore(std::size_t firstChunkBytes, std::size_t chunkBytes)
    : nextChunk(firstChunkBytes), chunkSize(chunkBytes), largeText(chunkBytes / 4) {}

void DocumentStore::addChunk(std::size_t atLeast) {
    std::size_t size = nextChunk;
    nextChunk = chunkSize;
    if (size < atLeast + kBlockHeader) size = atLeast + kBlockHeader;
    Block* block = static_cast<Block*>(platform::allocate(size));
    if (size >= kHugeChunk) platform::preferLargePages(block, size);
    block->next = chunks;
    block->size = size;
    chunks = block;
    low = reinterpret_cast<char*>(block) + kBlockHeader;
    high = reinterpret_cast<char*>(block) + size;
}

char* DocumentStore::allocateLarge(std::size_t size) {
    Block* block = static_cast<Block*>(platform::allocate(kBlockHeader + size));
    block->size = kBlockHeader + size;
    // The copy of a large text is written whole at once, as a large chunk is.
    if (block->size >= kHugeChunk) platform::preferLargePages(block, block->size);
    // Behind the current chunk, whose room stays in use.
    if (chunks) {
        block->next = chunks->next;
        chunks->next = block;
    } else {
        block->next = nullptr;
        chunks = block;
    }
    return reinterpret_cast<char*>(block) + kBlockHeader;
}

void DocumentStore::destroy() {
    for (Block* block = chunks; block;) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    delete this;
}

}  // namespace detail
}  // namespace kespxml
