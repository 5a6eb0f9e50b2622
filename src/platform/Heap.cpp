#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(_WIN32)
#define KESPXML_DUPLICATE_STRING _strdup
#else
#define KESPXML_DUPLICATE_STRING strdup
#endif

namespace kespxml {
namespace platform {

char* copyString(const char* text) {
    char* copy = KESPXML_DUPLICATE_STRING(text);
    if (!copy) throw std::bad_alloc();
    return copy;
}

void* allocate(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void* reallocate(void* block, std::size_t size) {
    void* moved = std::realloc(block, size ? size : 1);
    if (!moved) throw std::bad_alloc();
    return moved;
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
