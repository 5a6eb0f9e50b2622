#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "KespXMLNode.h"
#include "platform/Platform.h"

namespace {

using kespxml::platform::Block;
using kespxml::platform::File;

constexpr std::size_t kFirstRead = 65000;

// Room for the first read: the file's size when the stream can tell it, with the terminator
// and one byte more, so that a file that keeps its size is read by one call that comes up short.
std::size_t firstCapacity(std::FILE* file) {
    std::size_t capacity = kFirstRead + 1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        std::rewind(file);
        if (size > 0 && static_cast<std::size_t>(size) + 2 > capacity)
            capacity = static_cast<std::size_t>(size) + 2;
    }
    return capacity;
}

// Reads the rest of file into one terminated block and closes it; length receives the number
// of bytes read. Null when a read fails, as opposed to reaching the end of the file.
Block readWhole(File file, std::size_t& length) {
    std::size_t capacity = firstCapacity(file.get());
    Block block(static_cast<char*>(kespxml::platform::allocate(capacity)));
    std::size_t total = 0;
    for (;;) {
        if (total + 1 == capacity) {
            // Doubling keeps the copies of a file that outgrows its size linear in total.
            capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
            char* grown = static_cast<char*>(kespxml::platform::reallocate(block.get(), capacity));
            block.release();
            block.reset(grown);
        }
        const std::size_t room = capacity - 1 - total;
        const std::size_t got = std::fread(block.get() + total, 1, room, file.get());
        total += got;
        if (got < room) break;
    }
    block.get()[total] = '\0';
    if (std::ferror(file.get())) return nullptr;
    length = total;
    return block;
}

}  // namespace

KespXMLNode* KespXMLNode::CreateFromFile(const char* path) {
    if (!path || !kespxml::platform::namesSomething(path)) return nullptr;
    File file(kespxml::platform::openForReading(path));
    if (!file) return nullptr;
    std::size_t length = 0;
    Block text = readWhole(std::move(file), length);
    if (!text || length == 0) return nullptr;
    // The text ends at the first zero byte the file holds.
    return CreateFromStream(text.get());
}
