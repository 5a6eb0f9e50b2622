#include "io/Input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/Failure.h"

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

// Everything left in file. The room grows by doubling, so a pipe of any size costs a few
// copies at most; a file that tells its size is read into room for it and one byte more.
// False when a read fails, as opposed to reaching the end.
bool readWhole(std::FILE* file, std::string& text) {
    std::size_t total = 0;
    const std::size_t size = sizeOf(file);
    text.resize(size + 1 > kBlock ? size + 1 : kBlock);
    for (;;) {
        if (total == text.size()) text.resize(2 * text.size());
        std::size_t room = text.size() - total;
        std::size_t got = std::fread(&text[total], 1, room, file);
        total += got;
        if (got < room) break;
    }
    text.resize(total);
    return !std::ferror(file);
}

// The encoding, by its iconv name, of a text that begins as UTF-16 or UTF-32 does (with a
// byte-order mark, or with the zero bytes that ASCII characters have in them), or null.
// withMark tells whether a mark names the byte order, so iconv needs no more than the name.
const char* wideEncoding(const std::string& text, bool& withMark) {
    const auto byte = [&text](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100u;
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

void refuseWideText(const Input& input) {
    bool withMark = false;
    const char* encoding = wideEncoding(input.text, withMark);
    if (!encoding) return;
    std::string family(encoding, 6);
    std::string source = input.name == "-" ? "" : " " + input.name;
    throw Failure{kFailure,
                  input.label() + " is " + family + " text" +
                      (withMark ? "" : " without a byte-order mark") +
                      ", which kespxml does not read. Convert it to UTF-8 first: iconv -f " +
                      encoding + " -t UTF-8" + source + " > converted.xml"};
}

}  // namespace

std::string Input::label() const {
    return name == "-" ? "standard input" : name;
}

Input readInput(const std::string& name) {
    Input input{name, {}};
    if (name == "-") {
        if (!readWhole(stdin, input.text))
            throw Failure{kFailure,
                          std::string("cannot read standard input: ") + std::strerror(errno)};
    } else {
        errno = 0;
        std::unique_ptr<std::FILE, CloseFile> file(std::fopen(name.c_str(), "r"));
        if (!file || !readWhole(file.get(), input.text))
            throw Failure{kFailure, "cannot read " + name + ": " +
                                        (errno ? std::strerror(errno) : "read failed")};
    }
    refuseWideText(input);
    return input;
}

}  // namespace kespxml::tool
