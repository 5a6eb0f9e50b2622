#include "io/Input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cli/Failure.h"
#include "io/System.h"

namespace kespxml::tool {

namespace {

constexpr std::size_t kBlock = 1 << 20;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The size of a file that can tell it, or 0 (a pipe, a terminal).
std::size_t sizeOf(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    long size = std::ftell(file);
    std::rewind(file);
    // A folder may tell a size that no file has; its read fails anyway.
    return size > 0 && static_cast<unsigned long>(size) < SIZE_MAX / 4
               ? static_cast<std::size_t>(size)
               : 0;
}

// The encoding, by its iconv name, of a text that begins as UTF-16 or UTF-32 does (with a
// byte-order mark, or with the zero bytes that ASCII characters have in them), or null.
// withMark tells whether a mark names the byte order, so iconv needs no more than the name.
const char* wideEncoding(const InputText& text, bool& withMark) {
    const auto byte = [&text](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text.data()[i]) : 0x100u;
    };
    withMark = true;
    if (byte(0) == 0x00 && byte(1) == 0x00 && byte(2) == 0xFE && byte(3) == 0xFF) return "UTF-32";
    if (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0x00 && byte(3) == 0x00) return "UTF-32";
    if (byte(0) == 0xFE && byte(1) == 0xFF) return "UTF-16";
    if (byte(0) == 0xFF && byte(1) == 0xFE) return "UTF-16";
    withMark = false;
    if (text.size() < 2) return nullptr;
    if (byte(0) == 0x00 && byte(1) == 0x00 && byte(2) == 0x00 && byte(3) != 0x00) return "UTF-32BE";
    if (byte(0) != 0x00 && byte(1) == 0x00 && byte(2) == 0x00 && byte(3) == 0x00) return "UTF-32LE";
    if (byte(0) == 0x00 && byte(1) != 0x00) return "UTF-16BE";
    if (byte(0) != 0x00 && byte(1) == 0x00) return "UTF-16LE";
    return nullptr;
}

void refuseWideText(const Input& input, WideText wide) {
    bool withMark = false;
    const char* encoding = wideEncoding(input.text, withMark);
    if (!encoding) return;
    if (wide == WideText::keepWithMark && std::strcmp(encoding, "UTF-16") == 0) return;
    std::string family(encoding, 6);
    std::string source = input.name == "-" ? "" : " " + input.name;
    throw Failure{kFailure,
                  input.label() + " is " + family + " text" +
                      (withMark ? "" : " without a byte-order mark") +
                      ", which kespxml does not read. Convert it to UTF-8 first: iconv -f " +
                      encoding + " -t UTF-8" + source + " > converted.xml"};
}

}  // namespace

void InputText::reserve(std::size_t capacity) {
    char* grown = static_cast<char*>(std::realloc(bytes.get(), capacity));
    if (!grown) throw std::bad_alloc();
    bytes.release();
    bytes.reset(grown);
    room = capacity;
}

// A file that tells its size is read into room for it and one byte more, so that one read
// that comes up short ends it; otherwise the room doubles as it fills.
bool InputText::readFrom(std::FILE* file) {
    const std::size_t size = sizeOf(file);
    reserve(size + 2 > kBlock ? size + 2 : kBlock);
    for (;;) {
        if (length + 1 == room) reserve(2 * room);
        const std::size_t free = room - 1 - length;
        const std::size_t got = std::fread(bytes.get() + length, 1, free, file);
        length += got;
        if (got < free) break;
    }
    bytes.get()[length] = '\0';
    return !std::ferror(file);
}

void InputText::clear() {
    bytes.reset();
    length = 0;
    room = 0;
}

std::string Input::label() const {
    return name == "-" ? "standard input" : name;
}

Input readInput(const std::string& name, WideText wide) {
    Input input{name, {}};
    if (name == "-") {
        if (!input.text.readFrom(stdin))
            throw Failure{kFailure,
                          std::string("cannot read standard input: ") + std::strerror(errno)};
    } else {
        // Opening a directory fails on Windows with "Permission denied": the reason is told here.
        if (system::isDirectory(name))
            throw Failure{kFailure, "cannot read " + name + ": " + std::strerror(EISDIR)};
        errno = 0;
        std::unique_ptr<std::FILE, CloseFile> file(system::open(name, "r"));
        if (!file || !input.text.readFrom(file.get()))
            throw Failure{kFailure, "cannot read " + name + ": " +
                                        (errno ? std::strerror(errno) : "read failed")};
    }
    refuseWideText(input, wide);
    return input;
}

}  // namespace kespxml::tool
