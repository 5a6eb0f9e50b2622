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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

// A file is asked its type through a handle, which tells a disk file from a device (NUL, CON,
// a console, a pipe) where the attributes do not, and opens devices that have no attributes.
Kind kindOf(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Kind::other;
    HANDLE handle =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return attributes == INVALID_FILE_ATTRIBUTES ? Kind::missing : Kind::regular;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? Kind::regular : Kind::other;
}

namespace {

bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& information) {
    HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION other;
    return identify(first, one) && identify(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// _wmktemp_s picks a name that is free now; _O_EXCL makes sure it is still free when created.
std::FILE* createBeside(const std::string& path, std::string& created, bool lineEnds) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::wstring name = wide(folder + ".kespxml-XXXXXX");
        if (_wmktemp_s(name.data(), name.size() + 1) != 0) return nullptr;
        int descriptor = -1;
        const int translation = lineEnds ? _O_TEXT : _O_BINARY;
        if (_wsopen_s(&descriptor, name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | translation,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = _fdopen(descriptor, lineEnds ? "w" : "wb");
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

bool syncFile(std::FILE* file) {
    return _commit(_fileno(file)) == 0;
}

// rename fails on Windows when the target exists; MoveFileEx replaces it in one step, and
// returns only once the move is on the disk.
bool replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

void discard(const std::string& created) {
    _wremove(wide(created).c_str());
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

Kind kindOf(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return Kind::missing;
    return S_ISREG(status.st_mode) ? Kind::regular : Kind::other;
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat one;
    struct stat other;
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

namespace {

constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary file a signal removes: a fixed buffer, since the handler may only read it.
char pending[4096];
volatile std::sig_atomic_t havePending = 0;

extern "C" void removePending(int signalNumber) {
    if (havePending) unlink(pending);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void removeOnSignal(const std::string& path) {
    if (path.size() >= sizeof pending) return;
    std::memcpy(pending, path.c_str(), path.size() + 1);
    havePending = 1;
    for (int signalNumber : kRemovingSignals)
        std::signal(signalNumber, removePending);
}

void forgetOnSignal() {
    havePending = 0;
}

// The folder that holds path, for mkstemp's pattern and for the sync after a rename.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The owner, group and mode of the file replaced, each where the process may set it; chown
// comes first, since it may clear the set-user-ID bit that chmod then restores. Only root may
// give a file away: another process keeps the file as its own, with the group where it is a
// member of it.
void copyMetadata(int descriptor, const std::string& path) {
    struct stat original;
    if (stat(path.c_str(), &original) != 0) {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return;
    }
    if (fchown(descriptor, original.st_uid, original.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), original.st_gid) != 0)
        errno = 0;
    fchmod(descriptor, original.st_mode & 07777);
}

}  // namespace

std::FILE* createBeside(const std::string& path, std::string& created, bool) {
    std::string pattern = folderOf(path) + "/.kespxml-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The signals that remove the file wait until it is known, so none comes between.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (int signalNumber : kRemovingSignals)
        sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    int descriptor = mkstemp(name.data());
    if (descriptor >= 0) removeOnSignal(name.data());
    const int creationError = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = creationError;
    if (descriptor < 0) return nullptr;
    copyMetadata(descriptor, path);
    std::FILE* file = fdopen(descriptor, "w");
    if (!file) {
        int reason = errno;
        close(descriptor);
        discard(name.data());
        errno = reason;
        return nullptr;
    }
    created = name.data();
    return file;
}

bool syncFile(std::FILE* file) {
    return fsync(fileno(file)) == 0;
}

// The rename is durable once the folder that holds both names is synced; a folder that
// cannot be opened or synced (some file systems refuse) leaves the rename as done.
bool replace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    forgetOnSignal();
    const int folder = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void discard(const std::string& created) {
    forgetOnSignal();
    unlink(created.c_str());
}

#endif

}  // namespace kespxml::tool::system
