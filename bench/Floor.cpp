// The physical floor of reading on this machine, a baseline that the report's table "Against
// the physical floor" puts each reader against: one pass that copies the text into a buffer of
// its own and marks every '<' and '>' in a bitmap, then the allocation of as many node and
// attribute objects as KespXMLParser's tree of the text holds. No reader can do less and still
// own its text and its tree.
#include <immintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "Documents.h"
#include "KespXMLParser.h"
#include "Libraries.h"

namespace kespxml::bench {
namespace {

// Both passes take 32 bytes a step and write one 32-bit word of marks for them.
constexpr size_t kStep = 32;

void markTail(const char* text, size_t at, size_t size, char* copy, uint32_t* marks) {
    uint32_t bits = 0;
    for (size_t i = at; i < size; ++i) {
        copy[i] = text[i];
        if (text[i] == '<' || text[i] == '>') bits |= uint32_t{1} << (i - at);
    }
    marks[at / kStep] = bits;
    copy[size] = '\0';
}

__attribute__((target("avx2"))) void copyAndMarkAvx2(const char* text, size_t size, char* copy,
                                                     uint32_t* marks) {
    const __m256i open = _mm256_set1_epi8('<');
    const __m256i close = _mm256_set1_epi8('>');
    size_t at = 0;
    for (; at + kStep <= size; at += kStep) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + at), bytes);
        const __m256i hits =
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, open), _mm256_cmpeq_epi8(bytes, close));
        marks[at / kStep] = static_cast<uint32_t>(_mm256_movemask_epi8(hits));
    }
    markTail(text, at, size, copy, marks);
}

void copyAndMarkSse2(const char* text, size_t size, char* copy, uint32_t* marks) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i close = _mm_set1_epi8('>');
    auto half = [&](size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), bytes);
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close));
        return static_cast<uint32_t>(_mm_movemask_epi8(hits));
    };
    size_t at = 0;
    for (; at + kStep <= size; at += kStep)
        marks[at / kStep] = half(at) | half(at + 16) << 16;
    markTail(text, at, size, copy, marks);
}

bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Allocated, like every reader's copy, in the timed part; the caller frees both blocks.
struct Marked {
    char* copy;
    uint32_t* marks;
};

// The floor table's pass: the text copied into a new buffer (zero-tailed), with a bit set in a
// new bitmap for each '<' and '>'.
Marked copyAndMark(const char* text, size_t size) {
    char* copy = static_cast<char*>(std::malloc(size + 1));
    uint32_t* marks = static_cast<uint32_t*>(std::malloc((size / kStep + 1) * sizeof(uint32_t)));
    if (!copy || !marks) throw std::bad_alloc();
    if (hasAvx2()) {
        copyAndMarkAvx2(text, size, copy, marks);
    } else {
        copyAndMarkSse2(text, size, copy, marks);
    }
    return {copy, marks};
}

constexpr size_t kChunk = 60 * 1024;

size_t chunksFor(size_t count, size_t objectSize) {
    const size_t perChunk = kChunk / objectSize;
    return (count + perChunk - 1) / perChunk;
}

// The floor table's allocations: count objects of objectSize bytes laid out in chunks of
// 60 KiB taken from malloc, the first word of each written as a constructor would. The chunks
// go to chunks, which has room for them already, for the caller to free.
void allocateObjects(size_t count, size_t objectSize, std::vector<void*>& chunks) {
    const size_t perChunk = kChunk / objectSize;
    for (size_t left = count; left > 0;) {
        char* chunk = static_cast<char*>(std::malloc(kChunk));
        if (!chunk) throw std::bad_alloc();
        chunks.push_back(chunk);
        const size_t here = left < perChunk ? left : perChunk;
        for (size_t i = 0; i < here; ++i)
            std::memcpy(chunk + i * objectSize, &left, sizeof left);
        left -= here;
    }
}

struct Counts {
    size_t nodes = 0;
    size_t attributes = 0;
};

// The nodes and attributes of KespXMLParser's tree of text, with a stack instead of one call
// per level.
Counts countTree(const char* text) {
    Counts counts;
    KespXMLNode* root = KespXMLNode::CreateFromStream(text);
    if (!root) return counts;
    std::vector<KespXMLNode*> todo{root};
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        ++counts.nodes;
        for (void* at = node->getFirstAttributePosition(); at; node->getNextAttribute(at))
            ++counts.attributes;
        for (void* at = node->getFirstNodePosition(); at;)
            todo.push_back(node->getNextNode(at));
    }
    root->Release();
    return counts;
}

class Floor : public Library {
public:
    const char* name() const override { return "floor"; }
    bool keepsTree() const override { return false; }
    bool measuresAdversarial() const override { return false; }

    void prepareCase(const std::vector<const Document*>& documents) override {
        counts.clear();
        for (const Document* document : documents) {
            if (!document->inPieces)
                counts[document->text.c_str()] = countTree(document->text.c_str());
        }
    }

    void prepare(const char* text, size_t) override {
        const auto found = counts.find(text);
        current = found == counts.end() ? Counts() : found->second;
        chunks.reserve(chunksFor(current.nodes, sizeof(KespXMLNode)) +
                       chunksFor(current.attributes, sizeof(KespXMLAttribute)));
    }

    bool parse(const char* text, size_t size) override {
        marked = copyAndMark(text, size);
        allocateObjects(current.nodes, sizeof(KespXMLNode), chunks);
        allocateObjects(current.attributes, sizeof(KespXMLAttribute), chunks);
        return true;
    }

    void release() override {
        std::free(marked.copy);
        std::free(marked.marks);
        marked = {nullptr, nullptr};
        for (void* chunk : chunks)
            std::free(chunk);
        chunks.clear();
    }

private:
    std::unordered_map<const char*, Counts> counts;  // by the text of each document of the case
    Counts current;
    Marked marked{nullptr, nullptr};
    std::vector<void*> chunks;
};

}  // namespace

std::unique_ptr<Library> makeFloor() {
    return std::unique_ptr<Library>(new Floor);
}

const char* floorPass() {
    return hasAvx2() ? "AVX2" : "SSE2";
}

}  // namespace kespxml::bench
