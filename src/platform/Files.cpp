/*
 * Checks paths and opens, measures and reopens C streams, with a Windows and a POSIX branch where
 * the two differ. CreateFromFile tests the path, opens it, takes the size before reading, and
 * reopens in binary only when the first bytes announce a wide encoding. The stream handed from
 * call to call carries the state between them.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "Platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace kespxml {
namespace platform {

namespace {
#if defined(_WIN32)
// "t" keeps files in text mode even where the host has made binary the default (_fmode).
constexpr char kRead[] = "rt";
constexpr char kWrite[] = "wt";
#else
constexpr char kRead[] = "r";
constexpr char kWrite[] = "w";
#endif
}  // namespace

bool namesSomething(const char* path) {
#if defined(_WIN32)
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat facts;
    return ::stat(path, &facts) == 0;
#endif
}

std::FILE* openForReading(const char* path) {
#if defined(_WIN32)
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    return std::fopen(path, kRead);
#else
    // On POSIX, fopen can open a directory for reading and only the reads fail, so the check
    // follows the opening and asks the descriptor itself.
    std::FILE* file = std::fopen(path, kRead);
    struct stat facts;
    if (file && ::fstat(fileno(file), &facts) == 0 && S_ISDIR(facts.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
#endif
}

std::FILE* openForWriting(const char* path) {
    return std::fopen(path, kWrite);
}

std::size_t sizeOfFile(std::FILE* file) {
#if defined(_WIN32)
    const bool ended = _fseeki64(file, 0, SEEK_END) == 0;
    const long long end = ended ? _ftelli64(file) : -1;
#else
    const bool ended = fseeko(file, 0, SEEK_END) == 0;
    const off_t end = ended ? ftello(file) : -1;
#endif
    // Runs even when the seek failed, and clears the stream's error flag, which readers later test
    // with ferror.
    std::rewind(file);
    // A failed seek or tell arrives here as -1; the upper bound matters where size_t has 32 bits,
    // as a 5 GiB file would otherwise be cut to 1 GiB.
    if (end <= 0 || static_cast<unsigned long long>(end) > SIZE_MAX) return 0;
    return static_cast<std::size_t>(end);
}

std::FILE* reopenUntranslated(const char* path, std::FILE* file, std::size_t offset) {
#if defined(_WIN32)
    std::FILE* reopened = std::freopen(path, "rb", file);
    // freopen has closed the old stream even when it fails, so only a failed seek leaves something
    // to close.
    if (reopened && std::fseek(reopened, static_cast<long>(offset), SEEK_SET) != 0) {
        std::fclose(reopened);
        return nullptr;
    }
    return reopened;
#else
    (void)path;
    (void)offset;
    return file;
#endif
}

}  // namespace platform
}  // namespace kespxml
