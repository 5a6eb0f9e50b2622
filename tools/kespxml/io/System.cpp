#include "io/System.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kespxml::tool::system {

#ifdef _WIN32

bool isTerminal(std::FILE* file) {
    return _isatty(_fileno(file)) != 0;
}

std::string resolved(const std::string& path) {
    return path;
}

// _mktemp_s picks a name that is free now; _O_EXCL makes sure it is still free when created.
std::FILE* createBeside(const std::string& path, std::string& created) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::vector<char> name(path.begin(), path.end());
        for (char c : std::string(".kespxml-XXXXXX"))
            name.push_back(c);
        name.push_back('\0');
        if (_mktemp_s(name.data(), name.size()) != 0) return nullptr;
        int descriptor = -1;
        if (_sopen_s(&descriptor, name.data(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_TEXT, _SH_DENYNO,
                     _S_IREAD | _S_IWRITE) != 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = _fdopen(descriptor, "w");
        if (!file) {
            _close(descriptor);
            std::remove(name.data());
            return nullptr;
        }
        created = name.data();
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

// rename fails on Windows when the target exists; MoveFileEx replaces it in one step.
bool replace(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

#else

bool isTerminal(std::FILE* file) {
    return isatty(fileno(file)) != 0;
}

std::string resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string result = real;
    std::free(real);
    return result;
}

std::FILE* createBeside(const std::string& path, std::string& created) {
    std::string pattern = path + ".kespxml-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return nullptr;
    // mkstemp gives the owner alone access; the file that is replaced says who else had it.
    struct stat original;
    if (stat(path.c_str(), &original) == 0) fchmod(descriptor, original.st_mode & 07777);
    std::FILE* file = fdopen(descriptor, "w");
    if (!file) {
        int reason = errno;
        close(descriptor);
        unlink(name.data());
        errno = reason;
        return nullptr;
    }
    created = name.data();
    return file;
}

bool replace(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

#endif

}  // namespace kespxml::tool::system
