#ifndef KESPXML_PLATFORM_H
#define KESPXML_PLATFORM_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The library's only contact with the operating system and the C runtime's heap. Every string
// and buffer the library keeps comes from here; each throws std::bad_alloc when memory runs
// out, so no caller ever writes through a null pointer. Everything is given back with free,
// but for aligned blocks, which go back through freeAligned.
namespace kespxml {
namespace platform {

// A heap copy of a zero-terminated text.
char* copyString(const char* text);
// size bytes from the heap (at least one).
void* allocate(std::size_t size);
// The block resized to size bytes, its contents kept; block may be null.
void* reallocate(void* block, std::size_t size);

// size bytes from the heap at an address that is a multiple of alignment, a power of two
// that is a multiple of sizeof(void*); given back with freeAligned.
void* allocateAligned(std::size_t alignment, std::size_t size);
void freeAligned(void* block);

#if defined(KESPXML_ALLOCATION_SEAM)
// Only in the build that the failure test makes of the sources: when set, asked before each
// of the four allocations above; true makes that one fail as if memory had run out.
extern bool (*allocationFails)();
#endif

// Asks the system to back the block with large pages where it can: fewer page faults when a
// large block is first written. Nothing else changes.
void preferLargePages(void* block, std::size_t size);

// True when path names something on the file system that can be queried.
bool namesSomething(const char* path);

// Opens path in text mode for reading or for writing (created or truncated). Null on
// failure, with errno set; a directory is never opened for reading.
std::FILE* openForReading(const char* path);
std::FILE* openForWriting(const char* path);

// The size in bytes of file, open for reading, with the file left at its start; 0 where the
// stream cannot tell (a pipe, say). Counted in 64 bits, so a file beyond 2 GiB is measured
// where long has 32 bits as well.
std::size_t sizeOfFile(std::FILE* file);

// Whether text mode changes bytes on the way in: on Windows CR LF becomes LF and a Ctrl-Z
// ends the file; elsewhere text mode reads every byte as it is stored.
#if defined(_WIN32)
constexpr bool kTextModeTranslates = true;
#else
constexpr bool kTextModeTranslates = false;
#endif

// The file at path, which file has open for reading, opened again in binary mode in file's
// place and moved to byte offset, so that what follows comes as stored. Where text mode
// translates nothing, file itself, unmoved. Null when the opening or the move fails; file is
// closed then.
std::FILE* reopenUntranslated(const char* path, std::FILE* file, std::size_t offset);

// Owners of what the functions above hand out: a heap block, given back with free, and an
// open file, closed without looking at the result (a caller that cares closes it itself).
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, FreeBlock>;
struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

}  // namespace platform
}  // namespace kespxml

#endif
