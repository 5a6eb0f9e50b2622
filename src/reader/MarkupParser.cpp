#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define KESPXML_READER_SSE2 1
#else
#define KESPXML_READER_SSE2 0
#endif

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/DocumentStore.h"
#include "platform/Platform.h"

namespace {

using kespxml::detail::DocumentStore;
using kespxml::detail::ReadAttribute;
using kespxml::detail::ReadNode;

// Blank bytes separate names and attributes: 0x01 to 0x20. Bytes with the high bit set are
// ordinary, so UTF-8 names are read whole.
inline bool isBlank(char byte) {
    return static_cast<unsigned char>(byte) - 1u < 0x20u;
}

// A text field holds its bytes and a terminator in the smallest of 8, 16, 32, ... bytes that
// is larger than its length, so its capacity never has to be stored.
inline std::size_t capacityFor(std::size_t length) {
    std::size_t capacity = 8;
    while (capacity <= length)
        capacity *= 2;
    return capacity;
}

// An empty text field with room for seven bytes.
char* newText() {
    char* text = static_cast<char*>(kespxml::platform::allocate(8));
    text[0] = '\0';
    return text;
}

// Appends count bytes to field, which holds length bytes; a null field is made here. The
// field grows at most once per call and stays terminated, so a failed growth leaves it whole.
void appendText(char*& field, std::size_t& length, const char* bytes, std::size_t count) {
    std::size_t needed = capacityFor(length + count);
    if (!field)
        field = static_cast<char*>(kespxml::platform::allocate(needed));
    else if (needed > capacityFor(length))
        field = static_cast<char*>(kespxml::platform::reallocate(field, needed));
    std::memcpy(field + length, bytes, count);
    length += count;
    field[length] = '\0';
}

// Gives a field that this reader did not build (a copy made by a setter holds only its bytes
// and terminator) the capacity that its length implies; returns that length.
std::size_t adoptText(char*& field) {
    if (!field) return 0;
    std::size_t length = std::strlen(field);
    field = static_cast<char*>(kespxml::platform::reallocate(field, capacityFor(length)));
    return length;
}

// True when text points into field's string, terminator included.
bool pointsInto(const char* text, const char* field) {
    if (!field) return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(field);
    return at >= from && at - from <= std::strlen(field);
}

// The position of the first marker at or after from whose last byte is '>', or null. Both
// markers searched for ("-->" and "]]>") end in '>', which is rarer than their first byte.
const char* findMarker(const char* from, const char* end, const char* marker) {
    if (end - from < 3) return nullptr;
    for (const char* close = from + 2; close < end; ++close) {
        close = static_cast<const char*>(
            std::memchr(close, '>', static_cast<std::size_t>(end - close)));
        if (!close) return nullptr;
        if (close[-2] == marker[0] && close[-1] == marker[1]) return close - 2;
    }
    return nullptr;
}

inline bool startsWith(const char* at, const char* end, const char* prefix, std::size_t length) {
    return static_cast<std::size_t>(end - at) >= length && std::memcmp(at, prefix, length) == 0;
}

// Byte classes for the scans of a start tag: what ends a run outside quotes, and what ends a
// value in double or in single quotes. The terminator ends every run.
enum : unsigned char {
    kEndsTagRun = 1,
    kEndsDoubleQuoted = 2,
    kEndsSingleQuoted = 4,
    kEndsPlainName = 8
};
struct ByteClasses {
    unsigned char of[256];
};
constexpr ByteClasses makeByteClasses() {
    ByteClasses classes{};
    classes.of[0] = kEndsTagRun | kEndsDoubleQuoted | kEndsSingleQuoted;
    classes.of[static_cast<unsigned char>('>')] = kEndsTagRun;
    classes.of[static_cast<unsigned char>('"')] = kEndsTagRun | kEndsDoubleQuoted;
    classes.of[static_cast<unsigned char>('\'')] = kEndsTagRun | kEndsSingleQuoted;
    classes.of[static_cast<unsigned char>('<')] = kEndsDoubleQuoted | kEndsSingleQuoted;
    for (unsigned byte = 0; byte <= 0x20; ++byte)
        classes.of[byte] |= kEndsPlainName;
    for (char byte : {'=', '"', '\'', '>', '<', '/'})
        classes.of[static_cast<unsigned char>(byte)] |= kEndsPlainName;
    return classes;
}
constexpr ByteClasses kByteClasses = makeByteClasses();

inline const char* skipUntil(const char* at, unsigned char classes) {
    while (!(kByteClasses.of[static_cast<unsigned char>(*at)] & classes))
        ++at;
    return at;
}

// The end of a start tag's interior: the first '>' after the name that stands outside a closed
// quoted value, or the terminator. A quote closes only when its partner comes before any '<'
// and before the end; an unclosed quote is an ordinary byte.
const char* interiorEnd(const char* from) {
    const char* at = from;
    for (;;) {
        at = skipUntil(at, kEndsTagRun);
        if (*at != '"' && *at != '\'') return at;
        const char* close = skipUntil(at + 1, *at == '"' ? kEndsDoubleQuoted : kEndsSingleQuoted);
        at = *close == *at ? close + 1 : at + 1;
    }
}

// The name and value of one attribute as they stand in the text.
struct AttributeSpan {
    const char* name;
    std::size_t nameLength;
    const char* value;
    std::size_t valueLength;
};

// The first quote or '<' at or after at, or end: where a quoted value ends, closed or not.
// Blocks of sixteen bytes are compared at once while they lie wholly before end.
inline const char* quotedEnd(const char* at, const char* end, char quote) {
#if KESPXML_READER_SSE2
    const __m128i quotes = _mm_set1_epi8(quote);
    const __m128i opens = _mm_set1_epi8('<');
    for (; end - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, quotes), _mm_cmpeq_epi8(block, opens)));
        if (found) return at + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    while (at < end && *at != quote && *at != '<')
        ++at;
    return at;
}

// Reads the attributes of a plain start tag in one pass and returns the end of its interior:
// blanks, then attributes written name="value" or name='value' with no blank around the
// '=', and a value without '<', then '>' or "/>". Null for any other start tag, which the
// general rules read instead; on a plain tag both give the same interior and attributes.
const char* readPlainAttributes(const char* at, const char* end,
                                std::vector<AttributeSpan>& spans) {
    for (;;) {
        while (isBlank(*at))
            ++at;
        if (*at == '>') return at;
        if (*at == '/' && at[1] == '>') return at + 1;
        const char* name = at;
        while (!(kByteClasses.of[static_cast<unsigned char>(*at)] & kEndsPlainName))
            ++at;
        if (at[0] != '=' || (at[1] != '"' && at[1] != '\'')) return nullptr;
        const char quote = at[1];
        const char* value = at + 2;
        at = quotedEnd(value, end, quote);
        if (*at != quote) return nullptr;
        AttributeSpan& span = spans.emplace_back();
        span.name = name;
        span.nameLength = static_cast<std::size_t>(value - 2 - name);
        span.value = value;
        span.valueLength = static_cast<std::size_t>(at - value);
        ++at;
    }
}

// Loads of four and eight bytes, which may overlap: names are read whole words at a time
// without a byte beyond their end.
inline std::uint64_t load8(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
inline std::uint32_t load4(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// Whether two names of length bytes are the same: short names are compared as two words
// that together cover them.
inline bool sameBytes(const char* a, const char* b, std::size_t length) {
    if (length >= 8) {
        if (length > 16) return std::memcmp(a, b, length) == 0;
        return load8(a) == load8(b) && load8(a + length - 8) == load8(b + length - 8);
    }
    if (length >= 4) return load4(a) == load4(b) && load4(a + length - 4) == load4(b + length - 4);
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Tag and attribute names of one document, each kept once in its store: documents repeat a
// few names many times. Open addressing over a table at most half full.
class NameTable {
public:
    char* intern(DocumentStore& store, const char* bytes, std::size_t length) {
        const std::uint32_t hash = hashOf(bytes, length);
        if (2 * (used + 1) > slots.size() && slots.size() < kMostSlots) grow();
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (!slot.text) {
                // A document of ever new names gains nothing from the table: once it is full
                // enough, further new names are copied without being kept in it.
                if (2 * (used + 1) > slots.size()) return store.copyText(bytes, length);
                slot = Slot{store.copyText(bytes, length), length, hash};
                ++used;
                return slot.text;
            }
            if (slot.hash == hash && slot.length == length && sameBytes(slot.text, bytes, length))
                return slot.text;
        }
    }

private:
    static constexpr std::size_t kMostSlots = 16384;

    // Words of the name, the last one ending with it; names shorter than a word by their
    // first, middle and last bytes or by two overlapping halves.
    static std::uint32_t hashOf(const char* bytes, std::size_t length) {
        constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
        std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
        if (length >= 8) {
            for (std::size_t i = 0; i + 8 < length; i += 8)
                hash = (hash ^ load8(bytes + i)) * kMultiplier;
            hash = (hash ^ load8(bytes + length - 8)) * kMultiplier;
        } else if (length >= 4) {
            const std::uint64_t word =
                std::uint64_t{load4(bytes)} << 32 | load4(bytes + length - 4);
            hash = (hash ^ word) * kMultiplier;
        } else if (length > 0) {
            const std::uint64_t word = std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16 |
                                       std::uint64_t{static_cast<unsigned char>(bytes[length / 2])}
                                           << 8 |
                                       static_cast<unsigned char>(bytes[length - 1]);
            hash = (hash ^ word) * kMultiplier;
        }
        hash ^= hash >> 29;
        hash *= 0xC4CEB9FE1A85EC53ull;
        return static_cast<std::uint32_t>(hash >> 32);
    }

    struct Slot {
        char* text;
        std::size_t length;
        std::uint32_t hash;
    };
    void grow() {
        std::vector<Slot> old(slots.empty() ? 64 : 2 * slots.size(), Slot{nullptr, 0, 0});
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.text) continue;
            std::size_t i = slot.hash & mask;
            while (slots[i].text)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
    }

    std::vector<Slot> slots;
    std::size_t used = 0;
};

// Gives back the reader's hold on its store once reading ends, normally or not.
struct StoreHold {
    DocumentStore* store = nullptr;
    StoreHold() = default;
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;
    ~StoreHold() {
        if (store) store->finishFilling();
    }
};

}  // namespace

// One loop and one stack of open elements stand in for a call per nesting level: the element
// on top is the one being read, and an end tag that closes it resumes its father where its
// start tag ended. Each element keeps the text fields, counts and order of children that a
// call of its own would give it.
//
// The elements read here are ReadNodes whose names, values and texts live in one store for the
// document. A text field is written once, when it is complete: the bytes of a run of text are
// kept as a view of the input, and only a field made of several runs is gathered in a buffer.
// An element's content is its texts joined; with one text or none it is that text itself, or
// the store's empty string. The node on which parse is called keeps its own fields on the heap
// and grows them as text arrives.
int KespXMLNode::parse(const char* text) {
    if (!text) return 0;
    // Reading appends to content and to the text field after the last child, which may move
    // them; a text that is one of these (what getContent or a walk handed out) is read from a
    // copy.
    if (pointsInto(text, content) ||
        pointsInto(text, lastChild ? lastChild->fatherNodeContent : firstContent))
        return parse(std::string(text).c_str());
    const std::size_t textLength = std::strlen(text);
    const char* const end = text + textLength;

    StoreHold hold;
    auto storeFor = [&hold, textLength]() -> DocumentStore& {
        if (!hold.store) hold.store = DocumentStore::create(textLength);
        return *hold.store;
    };
    NameTable names;
    std::vector<AttributeSpan> attributes;

    // Text and children already here stay: new text is appended to the fields it goes to.
    ReadNode::takeToHeap(this, content, ReadNode::kContent);
    std::size_t ownContentLength = 0;
    if (content)
        ownContentLength = adoptText(content);
    else
        content = newText();
    // Text before this node's first child is its firstContent, text after a child is that
    // child's fatherNodeContent.
    auto ownField = [this]() -> char*& {
        return lastChild ? lastChild->fatherNodeContent : firstContent;
    };
    if (lastChild)
        ReadNode::takeToHeap(lastChild, lastChild->fatherNodeContent, ReadNode::kFatherNodeContent);
    else
        ReadNode::takeToHeap(this, firstContent, ReadNode::kFirstContent);
    // Length of ownField(). It starts at 0 whenever a child is appended to this node, since
    // that child's fatherNodeContent is new.
    std::size_t ownFieldLength = adoptText(ownField());

    struct Open {
        KespXMLNode* node;
        std::size_t tagLength;
        std::size_t pieces;  // texts so far
        char* lastPiece;
        std::size_t lastPieceLength;
        std::size_t joinStart;  // where the element's texts begin in joining
    };
    // The element being read; its ancestors, up to this node, wait on the stack.
    Open current{this, tag ? std::strlen(tag) : 0, 0, nullptr, 0, 0};
    std::vector<Open> waiting;
    // The texts of open elements that have more than one, joined; each element's run lies
    // after its father's and is taken off when the element ends, so the end is always the
    // run of the element being read.
    std::string joining;

    // The text of the field being read: a view of the input while it is one run, the buffer
    // once a comment or a dropped byte has split it.
    const char* pending = nullptr;
    std::size_t pendingLength = 0;
    bool gathered = false;
    std::string gathering;
    auto addText = [&](const char* from, std::size_t count) {
        if (pendingLength == 0) {
            pending = from;
            pendingLength = count;
            return;
        }
        if (!gathered) {
            gathering.assign(pending, pendingLength);
            gathered = true;
        }
        gathering.append(from, count);
        pendingLength += count;
    };
    // Stores the pending text into the field it belongs to, which is complete: a child is
    // about to be appended, or the element ends.
    auto commitText = [&]() {
        if (pendingLength == 0) return;
        const char* bytes = gathered ? gathering.data() : pending;
        KespXMLNode* node = current.node;
        if (node == this) {
            appendText(content, ownContentLength, bytes, pendingLength);
            appendText(ownField(), ownFieldLength, bytes, pendingLength);
        } else {
            char* stored = hold.store->copyText(bytes, pendingLength);
            if (KespXMLNode* child = node->lastChild) {
                child->fatherNodeContent = stored;
                static_cast<ReadNode*>(child)->markStored(ReadNode::kFatherNodeContent);
            } else {
                node->firstContent = stored;
                static_cast<ReadNode*>(node)->markStored(ReadNode::kFirstContent);
            }
            if (current.pieces == 1) joining.append(current.lastPiece, current.lastPieceLength);
            if (current.pieces >= 1) joining.append(bytes, pendingLength);
            ++current.pieces;
            current.lastPiece = stored;
            current.lastPieceLength = pendingLength;
        }
        pendingLength = 0;
        gathered = false;
    };
    // Gives an element read here its content, once its texts are complete.
    auto finishContent = [&hold, &joining](const Open& element) {
        KespXMLNode* node = element.node;
        DocumentStore& store = *hold.store;
        char* joined;
        if (element.pieces == 0) {
            joined = store.emptyText();
        } else if (element.pieces == 1) {
            joined = element.lastPiece;
        } else {
            joined = store.copyText(joining.data() + element.joinStart,
                                    joining.size() - element.joinStart);
            joining.resize(element.joinStart);
        }
        node->content = joined;
        static_cast<ReadNode*>(node)->markStored(ReadNode::kContent);
    };

    // Ends the element being read, one of those read here. When its last text completes a
    // content of several texts, that text is stored only as the end of the content.
    auto endElement = [&]() {
        if (pendingLength == 0 || current.pieces == 0) {
            commitText();
            finishContent(current);
            return;
        }
        const char* bytes = gathered ? gathering.data() : pending;
        if (current.pieces == 1) joining.append(current.lastPiece, current.lastPieceLength);
        joining.append(bytes, pendingLength);
        const std::size_t length = joining.size() - current.joinStart;
        char* joined = hold.store->copyText(joining.data() + current.joinStart, length);
        joining.resize(current.joinStart);
        // A text follows a child here, so there is a last child.
        auto* child = static_cast<ReadNode*>(current.node->lastChild);
        child->fatherNodeContent = joined + (length - pendingLength);
        child->markStored(ReadNode::kFatherNodeContent);
        current.node->content = joined;
        static_cast<ReadNode*>(current.node)->markStored(ReadNode::kContent);
        pendingLength = 0;
        gathered = false;
    };

    const char* at = text;
    while (at < end) {
        if (*at != '<') {
            const void* lt = std::memchr(at, '<', static_cast<std::size_t>(end - at));
            const char* stop = lt ? static_cast<const char*>(lt) : end;
            addText(at, static_cast<std::size_t>(stop - at));
            at = stop;
            continue;
        }

        if (at[1] == '/') {
            const char* name = at + 2;
            const std::size_t length = current.tagLength;
            if (static_cast<std::size_t>(end - name) < length ||
                !sameBytes(name, current.node->tag, length)) {
                // The '<' of an end tag that closes nothing is dropped; the rest is text.
                ++at;
                continue;
            }
            // End tags match on the tag's bytes alone. Blanks between the name and '>' belong
            // to the end tag; otherwise only the one byte after the name is taken.
            const char* after = name + length;
            const char* gt = after;
            while (isBlank(*gt))
                ++gt;
            if (*gt == '>')
                at = gt + 1;
            else
                at = after < end ? after + 1 : end;
            if (waiting.empty()) {
                commitText();
                break;
            }
            endElement();
            current = waiting.back();
            waiting.pop_back();
            continue;
        }

        if (at[1] == '!') {
            if (startsWith(at, end, "<!--", 4)) {
                const char* close = findMarker(at + 4, end, "-->");
                at = close ? close + 3 : end;
            } else if (startsWith(at, end, "<![CDATA[", 9)) {
                // Character data, kept with its markers.
                const char* close = findMarker(at + 9, end, "]]>");
                const char* stop = close ? close + 3 : end;
                addText(at, static_cast<std::size_t>(stop - at));
                at = stop;
            } else {
                const void* gt = std::memchr(at + 2, '>', static_cast<std::size_t>(end - at - 2));
                at = gt ? static_cast<const char*>(gt) + 1 : end;
            }
            continue;
        }

        // A start tag. Its name runs to '>', a blank or the end; a '/' right before '>' ends an
        // empty-element tag and is no part of the name.
        const char* name = at + 1;
        const char* nameEnd = name;
        while (*nameEnd != '>' && static_cast<unsigned char>(*nameEnd) > 0x20u)
            ++nameEnd;
        std::size_t nameLength = static_cast<std::size_t>(nameEnd - name);
        if (*nameEnd == '>' && nameLength > 0 && nameEnd[-1] == '/') --nameLength;
        // Attributes: a name, anything up to a quote of either kind, and a value up to the
        // same quote. A value not closed inside the interior makes no attribute.
        attributes.clear();
        const char* interior = readPlainAttributes(nameEnd, end, attributes);
        if (!interior) {
            attributes.clear();
            interior = interiorEnd(nameEnd);
            const char* k = nameEnd;
            while (k < interior) {
                while (k < interior && isBlank(*k))
                    ++k;
                const char* attributeName = k;
                while (k < interior && !isBlank(*k) && *k != '=')
                    ++k;
                const char* attributeNameEnd = k;
                while (k < interior && *k != '"' && *k != '\'')
                    ++k;
                if (k == interior) break;
                const char quote = *k++;
                const char* value = k;
                const void* close = std::memchr(k, quote, static_cast<std::size_t>(interior - k));
                if (!close) break;
                k = static_cast<const char*>(close);
                attributes.push_back(AttributeSpan{
                    attributeName, static_cast<std::size_t>(attributeNameEnd - attributeName),
                    value, static_cast<std::size_t>(k - value)});
                ++k;
            }
        }

        // The text before the child is complete. The child is appended before its attributes
        // are made, so the tree owns it from the start. Its one reference becomes the father's
        // lastChild; the one that lastChild held passes to the child's previous link.
        commitText();
        DocumentStore& store = storeFor();
        KespXMLNode* parent = current.node;
        const bool firstAtTop = waiting.empty() && !parent->firstChild;
        ReadNode* child = ReadNode::create(store, names.intern(store, name, nameLength));
        child->father = parent;
        child->previous = parent->lastChild;
        if (parent->lastChild)
            parent->lastChild->next = child;
        else
            parent->firstChild = child;
        parent->lastChild = child;
        if (parent == this) ownFieldLength = 0;

        for (const AttributeSpan& span : attributes)
            child->addAttribute(
                ReadAttribute::create(store, names.intern(store, span.name, span.nameLength),
                                      store.copyText(span.value, span.valueLength)));

        if (*interior != '>') {
            // The text ends inside the start tag: an element with empty content.
            child->content = store.emptyText();
            child->markStored(ReadNode::kContent);
            at = end;
            break;
        }
        at = interior + 1;
        // An empty-element tag ends in "/>". A processing instruction ends in "?>" and holds
        // nothing, except first in the node being read, where a declaration holds the document.
        const char last = interior > name ? interior[-1] : '\0';
        if (last == '/' || (last == '?' && *name == '?' && !firstAtTop)) continue;

        waiting.push_back(current);
        current = Open{child, nameLength, 0, nullptr, 0, joining.size()};
    }

    // Elements still open at the end of the text end with it.
    if (waiting.empty()) commitText();
    while (!waiting.empty()) {
        endElement();
        current = waiting.back();
        waiting.pop_back();
    }

    const std::size_t count = static_cast<std::size_t>(at - text);
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

KespXMLNode* KespXMLNode::CreateFromStream(const char* text) {
    if (!text) return nullptr;
    KespXMLNode* root = new KespXMLNode("XML");
    try {
        root->parse(text);
    } catch (...) {
        root->Release();
        throw;
    }
    // The reference taken here, which goes to the caller, keeps the first top-level element
    // alive when the root is destroyed with everything else; the root's destructor leaves it
    // with no father and no siblings.
    KespXMLNode* first = root->firstChild;
    if (first) first->AddRef();
    root->firstChild = nullptr;
    root->Release();
    return first;
}
