#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

#if defined(_WIN32)
#define KESPXML_DUPLICATE_STRING _strdup
#else
#define KESPXML_DUPLICATE_STRING strdup
#endif

namespace kespxml {
namespace platform {

#if defined(KESPXML_ALLOCATION_SEAM)
bool (*allocationFails)() = nullptr;
#endif

namespace {

// Whether the failure test makes the allocation at hand fail; in every other build there is
// nothing to ask, and the test compiles away.
bool failsUnderTest() {
#if defined(KESPXML_ALLOCATION_SEAM)
    return allocationFails && allocationFails();
#else
    return false;
#endif
}

}  // namespace

char* copyString(const char* text) {
    char* copy = failsUnderTest() ? nullptr : KESPXML_DUPLICATE_STRING(text);
    if (!copy) throw std::bad_alloc();
    return copy;
}

void* allocate(std::size_t size) {
    void* block = failsUnderTest() ? nullptr : std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

// A failed resize leaves the block as it was, still the caller's.
void* reallocate(void* block, std::size_t size) {
    void* moved = failsUnderTest() ? nullptr : std::realloc(block, size ? size : 1);
    if (!moved) throw std::bad_alloc();
    return moved;
}

void* allocateAligned(std::size_t alignment, std::size_t size) {
    void* block = nullptr;
    if (!failsUnderTest()) {
#if defined(_WIN32)
        block = _aligned_malloc(size ? size : 1, alignment);
#else
        if (posix_memalign(&block, alignment, size ? size : 1) != 0) block = nullptr;
#endif
    }
    if (!block) throw std::bad_alloc();
    return block;
}

void freeAligned(void* block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

void preferLargePages(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole pages inside the block are advised; a refusal changes nothing.
    constexpr std::uintptr_t kPage = 4096;
    std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace platform
}  // namespace kespxml
