#include "model/DocumentStore.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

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
// the last one while keeping the number of allocations small.
DocumentStore* DocumentStore::create(std::size_t documentLength) {
    std::size_t chunk = documentLength / 8;
    if (chunk < kSmallestChunk) chunk = kSmallestChunk;
    if (chunk > kLargestChunk) chunk = kLargestChunk;
    if (documentLength >= kHugeDocument) chunk = kHugeChunk;
    return new DocumentStore(chunk);
}

DocumentStore::DocumentStore(std::size_t chunkBytes)
    : chunkSize(chunkBytes), largeText(chunkBytes / 4) {}

void DocumentStore::addChunk(std::size_t atLeast) {
    std::size_t size = chunkSize;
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

// The base destructor frees what is left: the node's own heap strings.
ReadNode::~ReadNode() {
    forgetStored(this);
}

bool ReadNode::unmark(KespXMLNode* node, Text field) {
    if (!(storedTexts(node) & field)) return false;
    DocumentStore::headerOf(node) &= ~std::uintptr_t{field};
    return true;
}

void ReadNode::forgetStored(KespXMLNode* node) {
    const unsigned marks = storedTexts(node);
    if (!marks) return;
    ReadNode* read = static_cast<ReadNode*>(node);
    if (marks & kTag) read->tag = nullptr;
    if (marks & kContent) read->content = nullptr;
    if (marks & kFirstContent) read->firstContent = nullptr;
    if (marks & kFatherNodeContent) read->fatherNodeContent = nullptr;
    DocumentStore::headerOf(node) &= ~DocumentStore::kMarks;
}

void ReadNode::takeToHeap(KespXMLNode* node, char*& field, Text mark) {
    if (!(storedTexts(node) & mark)) return;
    field = platform::copyString(field);
    DocumentStore::headerOf(node) &= ~std::uintptr_t{mark};
}

ReadAttribute::~ReadAttribute() {
    const unsigned marks = storedTexts(this);
    if (marks & kName) name = nullptr;
    if (marks & kValue) value = nullptr;
}

bool ReadAttribute::unmark(KespXMLAttribute* attribute, Text field) {
    if (!(storedTexts(attribute) & field)) return false;
    DocumentStore::headerOf(attribute) &= ~std::uintptr_t{field};
    return true;
}

}  // namespace detail
}  // namespace kespxml
