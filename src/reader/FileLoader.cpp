#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "platform/Platform.h"
#include "reader/FileEncoding.h"

namespace {

using kespxml::detail::Signature;
using kespxml::detail::Utf8Converter;
using kespxml::detail::WideForm;
using kespxml::platform::Block;
using kespxml::platform::File;

constexpr std::size_t kFirstRead = 65000;
constexpr std::size_t kWidePiece = 65536;

// The first bytes of a file, read to learn its encoding.
struct Opening {
    unsigned char bytes[kespxml::detail::kSignatureBytes];
    std::size_t length;
};

// Makes block hold at least needed bytes, doubling its capacity so that the copies of a
// block that keeps outgrowing it stay linear in its size.
void makeRoom(Block& block, std::size_t& capacity, std::size_t needed) {
    if (needed <= capacity) return;
    std::size_t grown = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
    if (grown < needed) grown = needed;
    char* moved = static_cast<char*>(kespxml::platform::reallocate(block.get(), grown));
    block.release();
    block.reset(moved);
    capacity = grown;
}

// The opening bytes and the rest of file in one terminated block; length receives the number
// of bytes. The first read has room for the file's size with the terminator and one byte more,
// so that a file that keeps its size is read by one call that comes up short. Null when a
// read fails, as opposed to reaching the end of the file.
Block readBytes(std::FILE* file, std::size_t size, const Opening& opening, std::size_t& length) {
    std::size_t capacity = size + 2 > kFirstRead + 1 ? size + 2 : kFirstRead + 1;
    Block block(static_cast<char*>(kespxml::platform::allocate(capacity)));
    std::memcpy(block.get(), opening.bytes, opening.length);
    std::size_t total = opening.length;
    if (total == sizeof opening.bytes) {
        for (;;) {
            makeRoom(block, capacity, total + 2);
            const std::size_t room = capacity - 1 - total;
            const std::size_t got = std::fread(block.get() + total, 1, room, file);
            total += got;
            if (got < room) break;
        }
    }
    block.get()[total] = '\0';
    if (std::ferror(file)) return nullptr;
    length = total;
    return block;
}

// The text of a file in a wide form as one terminated block of UTF-8, converted while it is
// read, a piece at a time: the file's own bytes are never held whole. kept holds the bytes
// after the mark that were read already; length receives the number of bytes of UTF-8. The
// block has room for the most that the file's size can give, but only what the text fills is
// ever touched, and the room left over is given back. Null when a read fails.
Block readWide(std::FILE* file, const Utf8Converter& converter, std::size_t size,
               const unsigned char* kept, std::size_t keptLength, std::size_t& length) {
    constexpr std::size_t kPieceRoom = kWidePiece + Utf8Converter::kCarry;
    Block piece(static_cast<char*>(kespxml::platform::allocate(kPieceRoom)));
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(piece.get());
    std::memcpy(bytes, kept, keptLength);
    std::size_t pending = keptLength;
    std::size_t capacity = converter.mostBytesFor(size > kWidePiece ? size : kWidePiece) + 1;
    Block text(static_cast<char*>(kespxml::platform::allocate(capacity)));
    std::size_t total = 0;
    for (;;) {
        const std::size_t got = std::fread(bytes + pending, 1, kPieceRoom - pending, file);
        const bool last = got < kPieceRoom - pending;
        const std::size_t available = pending + got;
        makeRoom(text, capacity, total + converter.mostBytesFor(available) + 1);
        const Utf8Converter::Step step =
            converter.convert(bytes, available, last, text.get() + total);
        total += step.written;
        if (last || step.ended) break;
        pending = available - step.read;
        std::memmove(bytes, bytes + step.read, pending);
    }
    text.get()[total] = '\0';
    if (std::ferror(file)) return nullptr;
    if (capacity / 2 > total + 1) {
        char* fitted = static_cast<char*>(kespxml::platform::reallocate(text.get(), total + 1));
        text.release();
        text.reset(fitted);
    }
    length = total;
    return text;
}

// A converted text is UTF-8, and its tree says so: every encoding that a declaration at its
// top names becomes UTF-8. The setter's copy may throw; the tree goes with it.
KespXMLNode* declaredUtf8(KespXMLNode* top) {
    if (!top || std::strcmp(top->getTag(), "?xml") != 0) return top;
    try {
        void* position = top->getFirstAttributePosition();
        while (KespXMLAttribute* attribute = top->getNextAttribute(position)) {
            if (std::strcmp(attribute->getName(), "encoding") == 0) attribute->setValue("UTF-8");
        }
    } catch (...) {
        top->Release();
        throw;
    }
    return top;
}

}  // namespace

KespXMLNode* KespXMLNode::CreateFromFile(const char* path) {
    if (!path || !kespxml::platform::namesSomething(path)) return nullptr;
    File file(kespxml::platform::openForReading(path));
    if (!file) return nullptr;
    const std::size_t size = kespxml::platform::sizeOfFile(file.get());
    Opening opening;
    opening.length = std::fread(opening.bytes, 1, sizeof opening.bytes, file.get());
    const Signature signature = kespxml::detail::signatureOf(opening.bytes, opening.length);
    std::size_t length = 0;
    Block text;
    if (signature.form == WideForm::kNone) {
        text = readBytes(file.get(), size, opening, length);
    } else {
        // The opening bytes, which hold no byte that text mode changes, decide the form; the
        // rest of a wide text is read as stored, and translated once it is characters.
        const unsigned char* kept = opening.bytes + signature.markLength;
        std::size_t keptLength = opening.length - signature.markLength;
        if (kespxml::platform::kTextModeTranslates) {
            std::FILE* reopened =
                kespxml::platform::reopenUntranslated(path, file.release(), signature.markLength);
            if (!reopened) return nullptr;
            file.reset(reopened);
            keptLength = 0;
        }
        const Utf8Converter converter(signature.form, kespxml::platform::kTextModeTranslates);
        text = readWide(file.get(), converter, size, kept, keptLength, length);
    }
    file.reset();
    if (!text || length == 0) return nullptr;
    // The text ends at the first zero byte the file holds.
    KespXMLNode* top = CreateFromStream(text.get());
    return signature.form == WideForm::kNone ? top : declaredUtf8(top);
}
