#include "model/TextFields.h"

#include <cassert>
#include <cstring>
#include <typeinfo>

#include "KespXMLNode.h"
#include "model/ReadTypes.h"
#include "platform/Platform.h"

namespace kespxml {
namespace detail {

namespace {

// Whether node's text fields are the library's own: a node of the public type itself or of
// the reader's, whose fields only the library writes.
bool fieldsAreSized(const KespXMLNode* node) {
    return ReadNode::is(node) || typeid(*node) == typeid(KespXMLNode);
}

// Whether the bytes from length to the end of its capacity are zero, as in every field the
// library made. A tail longer than a few words is checked at its two ends only, so that the
// check costs the same for every length: a string from a plain copy fails it at its first
// bytes past the terminator or at its capacity's end.
[[maybe_unused]] bool hasZeroTail(const char* field, std::size_t length) {
    const std::size_t capacity = fieldCapacity(length);
    constexpr std::size_t kEnds = 32;
    for (std::size_t i = length; i < capacity; ++i) {
        if (field[i] != '\0') return false;
        if (i == length + kEnds && capacity - i > kEnds) i = capacity - kEnds - 1;
    }
    return true;
}

}  // namespace

std::size_t fieldCapacity(std::size_t length) {
    if (length < 8) return 8;
    unsigned shift = 0;
    while ((length >> shift) >= 16)
        ++shift;
    return ((length >> shift) + 1) << shift;
}

char* copyTextField(const char* bytes, std::size_t length) {
    const std::size_t capacity = fieldCapacity(length);
    char* field = static_cast<char*>(platform::allocate(capacity));
    std::memcpy(field, bytes, length);
    std::memset(field + length, 0, capacity - length);
    return field;
}

char* copyTextField(const char* text) {
    return text ? copyTextField(text, std::strlen(text)) : nullptr;
}

// The capacities are probed from the smallest up: each probe reads the last byte of a
// capacity no larger than the field's own, which is zero exactly when that capacity exceeds
// the length. The terminator then lies between the last two probes, where a halving search
// finds it, since bytes before it are never zero and bytes after it always are.
std::size_t fieldLength(const KespXMLNode* node, const char* field) {
    if (!field) return 0;
    if (!fieldsAreSized(node)) return std::strlen(field);
    std::size_t low = 0;
    std::size_t capacity = 8;
    std::size_t step = 1;
    while (field[capacity - 1] != '\0') {
        low = capacity;
        capacity += step;
        if (capacity == 16 * step) step *= 2;
    }
    std::size_t high = capacity - 1;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (field[middle] != '\0')
            low = middle + 1;
        else
            high = middle;
    }
    assert(hasZeroTail(field, low) && "a text field made by a plain copy, not copyTextField");
    return low;
}

std::size_t adoptField(const KespXMLNode* node, char*& field) {
    if (!field) return 0;
    if (fieldsAreSized(node)) return fieldLength(node, field);
    const std::size_t length = std::strlen(field);
    const std::size_t capacity = fieldCapacity(length);
    field = static_cast<char*>(platform::reallocate(field, capacity));
    std::memset(field + length, 0, capacity - length);
    return length;
}

void appendToField(char*& field, std::size_t& length, const char* bytes, std::size_t count) {
    if (count == 0) return;
    const std::size_t capacity = fieldCapacity(length + count);
    if (!field) {
        field = static_cast<char*>(platform::allocate(capacity));
        std::memset(field, 0, capacity);
    } else {
        const std::size_t held = fieldCapacity(length);
        if (capacity > held) {
            field = static_cast<char*>(platform::reallocate(field, capacity));
            std::memset(field + held, 0, capacity - held);
        }
    }
    std::memcpy(field + length, bytes, count);
    length += count;
}

}  // namespace detail
}  // namespace kespxml
