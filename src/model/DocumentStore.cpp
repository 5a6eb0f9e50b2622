#include "model/DocumentStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace kespxml {
namespace detail {

namespace {

constexpr std::size_t kSmallestChunk = 4096;
// Below the size at which the C runtime maps fresh pages for each block (glibc's 128 KiB at
// first), the page of alignment included: chunks of a document read again and again reuse the
// same memory. As large as that allows, so that releasing a large tree frees few blocks: that
// pays on the release of the nested row of Reading.
constexpr std::size_t kLargestChunk = 120 * 1024;
// A document this large fills chunks of kHugeChunk bytes, backed by large pages where the
// system has them: first writes to its tree then cost far fewer page faults.
constexpr std::size_t kHugeDocument = std::size_t{16} << 20;
constexpr std::size_t kHugeChunk = std::size_t{8} << 20;
constexpr std::size_t kBlockHeader = 16;
// What the objects of a document usually take: about two bytes per byte of its text in the
// corpus's element-heavy files, less in text-heavy ones.
constexpr std::size_t kObjectsPerTextByte = 2;

// The C runtime keeps a header of two words before each block it hands out (glibc does). A
// chunk of whole pages less that header fills whole pages of the heap, so the chunk carved
// after it is aligned already: the aligned chunks of a document then leave no pieces between
// them, pieces that would keep the memory of a freed document from being used again for the
// next. size becomes the nearest such size that holds needed bytes; small chunks, a small
// document's only one, keep their size.
std::size_t inWholePages(std::size_t size, std::size_t needed) {
    constexpr std::size_t kRuntimeHeader = 2 * sizeof(void*);
    constexpr std::size_t kPage = DocumentStore::kPageBytes;
    if (size < kPage / 2) return size;
    const std::size_t pages = (size + kRuntimeHeader + kPage / 2) / kPage;
    const std::size_t rounded = pages * kPage - kRuntimeHeader;
    return rounded >= needed ? rounded : rounded + kPage;
}

}  // namespace

const std::size_t DocumentStore::kStoreEnd =
    kChunkStart + ((sizeof(DocumentStore) + 7) & ~std::size_t{7});

// Chunks of an eighth of the document, within bounds, leave at most that much unused after
// the last one while keeping the number of allocations small. A small document's first chunk
// holds its text and what its objects usually take, so that most small documents need no
// other, within the bound of every chunk; it is no larger than the text can fill: a node and
// its strings take at most about 32 bytes per byte of text.
DocumentStore* DocumentStore::create(std::size_t textLength) {
    std::size_t chunk = textLength / 8;
    if (chunk < kSmallestChunk) chunk = kSmallestChunk;
    if (chunk > kLargestChunk) chunk = kLargestChunk;
    if (textLength >= kHugeDocument) chunk = kHugeChunk;
    std::size_t first = chunk;
    if (textLength < chunk / 32)
        first = kStoreEnd + 32 * textLength + 64;
    else if (textLength <= kSmallDocument)
        first = std::min(kLargestChunk,
                         std::max(chunk, kStoreEnd + (kObjectsPerTextByte + 1) * textLength + 64));
    first = inWholePages(first, kStoreEnd + kSlotBytes);
    Chunk* const home = makeChunk(first);
    return new (reinterpret_cast<char*>(home) + kChunkStart) DocumentStore(home, first, chunk);
}

// The store lives in its first chunk, right after the chunk's header, and its objects follow
// it: a small document is then one block to make and to free, which the release of the corpus
// of small files pays for.
DocumentStore::DocumentStore(Chunk* home, std::size_t homeBytes, std::size_t chunkBytes)
    : chunkSize(chunkBytes), largeText(chunkBytes / 4) {
    useChunk(home, homeBytes, kStoreEnd);
}

// The next page of the chunk takes the objects, unless the strings, carved from the top, leave
// no room there for its header and an object of objectSize bytes: then a new chunk does.
void DocumentStore::openPage(std::size_t objectSize) {
    const std::size_t room = static_cast<std::size_t>(high - low);
    const std::size_t toNext =
        (kPageBytes - reinterpret_cast<std::uintptr_t>(low) % kPageBytes) % kPageBytes;
    if (room > toNext && room - toNext >= kPageStart + objectSize)
        startPage(low + toNext, kPageStart);
    else
        addChunk(objectSize);
}

// Objects go from start bytes into page, up to its end or to the strings, whichever comes
// first.
void DocumentStore::startPage(char* page, std::size_t start) {
    PageHeader* header = new (page) PageHeader();
    header->store = this;
    low = page + start;
    objectEnd = static_cast<std::size_t>(high - page) > kPageBytes ? page + kPageBytes : high;
}

void DocumentStore::addChunk(std::size_t atLeast) {
    std::size_t size = chunkSize;
    if (size < atLeast + kChunkStart) size = atLeast + kChunkStart;
    size = inWholePages(size, atLeast + kChunkStart);
    useChunk(makeChunk(size), size, kChunkStart);
}

// Links chunk of size bytes first in the list, and opens its first page with objects from
// start bytes on.
void DocumentStore::useChunk(Chunk* chunk, std::size_t size, std::size_t start) {
    chunk->next = chunks;
    chunks = chunk;
    char* memory = reinterpret_cast<char*>(chunk);
    high = memory + size;
    startPage(memory, start);
}

// A huge chunk is aligned inside a plain block one page larger, at the cost of one page in
// two thousand. Asked for aligned, a block that large finds no room in a heap that other
// blocks have broken up, where a plain one does: reading a 64 MiB document again after
// pugixml had read it took fresh pages for half the tree, and their faults, in each of the
// next rounds, which the 64 MiB rows of Reading paid for.
DocumentStore::Chunk* DocumentStore::makeChunk(std::size_t size) {
    if (size < kHugeChunk / 2) {
        Chunk* chunk = static_cast<Chunk*>(platform::allocateAligned(kPageBytes, size));
        chunk->block = nullptr;
        return chunk;
    }
    void* block = platform::allocate(size + kPageBytes);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    Chunk* chunk =
        reinterpret_cast<Chunk*>((at + kPageBytes - 1) & ~std::uintptr_t{kPageBytes - 1});
    platform::preferLargePages(chunk, size);
    chunk->block = block;
    return chunk;
}

void DocumentStore::freeChunk(Chunk* chunk) {
    if (chunk->block)
        std::free(chunk->block);
    else
        platform::freeAligned(chunk);
}

char* DocumentStore::allocateLarge(std::size_t size) {
    Block* block = static_cast<Block*>(platform::allocate(kBlockHeader + size));
    // The copy of a large text is written whole at once, as a large chunk is.
    if (kBlockHeader + size >= kHugeChunk) platform::preferLargePages(block, kBlockHeader + size);
    block->next = blocks;
    blocks = block;
    return reinterpret_cast<char*>(block) + kBlockHeader;
}

// Relaxed order suffices: the thread that frees the store has seen every object given back
// through live, and each block was linked before the node that holds it was given back.
char* DocumentStore::allocateShared(std::size_t length) {
    Block* block = static_cast<Block*>(platform::allocate(kBlockHeader + length + 1));
    block->next = later.load(std::memory_order_relaxed);
    while (!later.compare_exchange_weak(block->next, block, std::memory_order_relaxed)) {
    }
    return reinterpret_cast<char*>(block) + kBlockHeader;
}

namespace {

template <typename Link, typename Free>
void freeEach(Link* list, Free free) {
    while (list) {
        Link* next = list->next;
        free(list);
        list = next;
    }
}

}  // namespace

// The first chunk holds the store itself, so everything is read from it before any chunk
// goes; that chunk is the last of the list.
void DocumentStore::destroy() {
    Chunk* const allChunks = chunks;
    Block* const allBlocks = blocks;
    Block* const blocksMadeLater = later.load(std::memory_order_relaxed);
    this->~DocumentStore();
    freeEach(allBlocks, [](Block* block) { std::free(block); });
    freeEach(blocksMadeLater, [](Block* block) { std::free(block); });
    freeEach(allChunks, freeChunk);
}

}  // namespace detail
}  // namespace kespxml
