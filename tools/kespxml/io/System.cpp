/*
 * Implements one set of system operations twice, for Windows and for POSIX systems, and the build
 * picks one. On Windows names pass through wide on the way in and utf8 on the way out; elsewhere
 * their bytes go to the system unchanged. Replacing a file takes three calls in order: resolved
 * finds the real file, createBeside makes a new one next to it, and replace renames that over the
 * first once it is written and closed.
 */
#include "io/System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kespxml::tool::system {

#ifdef _WIN32

namespace {

// The first conversion only measures, the second fills. As the length is given, the count includes
// no zero character; an empty text gives a count of 0 and an empty result.
std::wstring wide(const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), count);
    return result;
}

// A length of -1 makes the count include the terminating zero: "abc" counts 4 and yields a string
// of 3. A count of 1 is an empty text and 0 a failed conversion, and both give an empty string.
std::string utf8(const wchar_t* text) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1) return std::string();
    std::string result(static_cast<std::size_t>(count - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), count, nullptr, nullptr);
    return result;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the wide command line cannot be split, the narrow arguments serve as they came.
    if (!wideArguments) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(utf8(wideArguments[i]));
    LocalFree(wideArguments);
    return result;
}

std::FILE* open(const std::string& path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

void remove(const std::string& path) {
    _wremove(wide(path).c_str());
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // The invalid value has every bit set, the directory bit too, so it must be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isTerminal(std::FILE* file) {
    return _isatty(_fileno(file)) != 0;
}

std::string resolved(const std::string& path) {
    return path;
}

// _wmktemp_s picks a name that is free now; _O_EXCL makes sure it is still free when created.
std::FILE* createBeside(const std::string& path, std::string& created) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The pattern is built anew for each attempt because _wmktemp_s overwrites its X's. Only a
        // name taken in the meantime leads to another attempt.
        std::wstring name = wide(path + ".kespxml-XXXXXX");
        if (_wmktemp_s(name.data(), name.size() + 1) != 0) return nullptr;
        int descriptor = -1;
        if (_wsopen_s(&descriptor, name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_TEXT,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = _fdopen(descriptor, "w");
        if (!file) {
            _close(descriptor);
            _wremove(name.c_str());
            return nullptr;
        }
        created = utf8(name.c_str());
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

// rename fails on Windows when the target exists; MoveFileEx replaces it in one step.
bool replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExW reports through GetLastError, while callers read errno, so the reason is carried
    // over.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

#else

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::FILE* open(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

void remove(const std::string& path) {
    std::remove(path.c_str());
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isTerminal(std::FILE* file) {
    return isatty(fileno(file)) != 0;
}

std::string resolved(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which has to be freed here.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result = real;
    std::free(real);
    return result;
}

std::FILE* createBeside(const std::string& path, std::string& created) {
    std::string pattern = path + ".kespxml-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable copy that ends in a zero
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return nullptr;
    // mkstemp gives the owner alone access; the file that is replaced says who else had it.
    struct stat original;
    // The mask drops the file type and keeps the permission bits: a mode of 0100644 becomes 0644.
    if (stat(path.c_str(), &original) == 0) fchmod(descriptor, original.st_mode & 07777);
    std::FILE* file = fdopen(descriptor, "w");
    if (!file) {
        // close and unlink may change errno, so the reason fdopen failed is saved across them.
        int reason = errno;
        close(descriptor);
        unlink(name.data());
        errno = reason;
        return nullptr;
    }
    created = name.data();
    return file;
}

// rename works only within one file system, which is why the new file is created in the folder of
// the old.
bool replace(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

#endif

}  // namespace kespxml::tool::system
