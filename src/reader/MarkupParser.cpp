#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "platform/Platform.h"

namespace {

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

// The end of a start tag's interior: the first '>' after the name that stands outside a closed
// quoted value, or the terminator. A quote closes only when its partner comes before any '<'
// and before the end; an unclosed quote is an ordinary byte.
const char* interiorEnd(const char* from) {
    const char* at = from;
    for (;;) {
        at += std::strcspn(at, "\"'>");
        if (*at != '"' && *at != '\'') return at;
        const char* close = at + 1 + std::strcspn(at + 1, *at == '"' ? "\"<" : "'<");
        at = *close == *at ? close + 1 : at + 1;
    }
}

}  // namespace

// One loop and one stack of open elements stand in for a call per nesting level: the element
// on top is the one being read, and an end tag that closes it resumes its father where its
// start tag ended. Each element keeps the text fields, counts and order of children that a
// call of its own would give it.
int KespXMLNode::parse(const char* text) {
    if (!text) return 0;
    // Reading appends to content and to the text field after the last child, which may move
    // them; a text that is one of these (what getContent or a walk handed out) is read from a
    // copy.
    if (pointsInto(text, content) ||
        pointsInto(text, lastChild ? lastChild->fatherNodeContent : firstContent))
        return parse(std::string(text).c_str());
    const char* const end = text + std::strlen(text);

    // Names and values are copied here to be terminated before the node or attribute copies
    // them; the area grows to the longest name or value and is reused.
    std::string scratch;
    auto makeNode = [&scratch](const char* name, std::size_t length) {
        scratch.assign(name, length);
        return new KespXMLNode(scratch.c_str());
    };
    auto makeAttribute = [&scratch](const char* name, std::size_t nameLength, const char* value,
                                    std::size_t valueLength) {
        scratch.assign(name, nameLength);
        scratch.push_back('\0');
        scratch.append(value, valueLength);
        return new KespXMLAttribute(scratch.data(), scratch.data() + nameLength + 1);
    };
    // Text before an element's first child is its firstContent, text after a child is that
    // child's fatherNodeContent.
    auto textField = [](KespXMLNode* node) -> char*& {
        return node->lastChild ? node->lastChild->fatherNodeContent : node->firstContent;
    };

    struct Open {
        KespXMLNode* node;
        std::size_t tagLength;
        std::size_t contentLength;
    };
    // The element being read; its ancestors, up to this node, wait on the stack.
    Open current{this, tag ? std::strlen(tag) : 0, 0};
    std::vector<Open> waiting;
    // Length of textField(current.node). It starts at 0 whenever a child is appended, since
    // that child's fatherNodeContent is new, and so also when a child's element is closed.
    std::size_t textLength = 0;

    // Text and children already here stay: new text is appended to the fields it goes to.
    if (content)
        current.contentLength = adoptText(content);
    else
        content = newText();
    textLength = adoptText(textField(this));

    auto appendRun = [&](const char* from, std::size_t count) {
        appendText(current.node->content, current.contentLength, from, count);
        appendText(textField(current.node), textLength, from, count);
    };

    const char* at = text;
    while (at < end) {
        if (*at != '<') {
            const void* lt = std::memchr(at, '<', static_cast<std::size_t>(end - at));
            const char* stop = lt ? static_cast<const char*>(lt) : end;
            appendRun(at, static_cast<std::size_t>(stop - at));
            at = stop;
            continue;
        }

        if (at[1] == '/') {
            const char* name = at + 2;
            const std::size_t length = current.tagLength;
            if (static_cast<std::size_t>(end - name) < length ||
                std::memcmp(name, current.node->tag, length) != 0) {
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
            if (waiting.empty()) break;
            current = waiting.back();
            waiting.pop_back();
            textLength = 0;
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
                appendRun(at, static_cast<std::size_t>(stop - at));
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
        const char* const interior = interiorEnd(nameEnd);

        // Appended before its attributes are read, so the tree owns it from the start. Its
        // one reference becomes the father's lastChild; the one that lastChild held passes to
        // the child's previous link.
        KespXMLNode* parent = current.node;
        const bool firstAtTop = waiting.empty() && !parent->firstChild;
        KespXMLNode* child = makeNode(name, nameLength);
        child->father = parent;
        child->previous = parent->lastChild;
        if (parent->lastChild)
            parent->lastChild->next = child;
        else
            parent->firstChild = child;
        parent->lastChild = child;
        textLength = 0;

        // Attributes: a name, anything up to a quote of either kind, and a value up to the
        // same quote. A value not closed inside the interior makes no attribute.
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
            child->addAttribute(makeAttribute(
                attributeName, static_cast<std::size_t>(attributeNameEnd - attributeName), value,
                static_cast<std::size_t>(k - value)));
            ++k;
        }

        if (*interior != '>') {
            // The text ends inside the start tag: an element with empty content.
            child->content = newText();
            at = end;
            break;
        }
        at = interior + 1;
        // An empty-element tag ends in "/>". A processing instruction ends in "?>" and holds
        // nothing, except first in the node being read, where a declaration holds the document.
        const char last = interior > name ? interior[-1] : '\0';
        if (last == '/' || (last == '?' && *name == '?' && !firstAtTop)) continue;

        waiting.push_back(current);
        current = Open{child, nameLength, 0};
        child->content = newText();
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
