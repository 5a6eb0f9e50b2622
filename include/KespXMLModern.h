#ifndef KESPXML_KESPXMLMODERN_H
#define KESPXML_KESPXMLMODERN_H

/// \file
/// The companion of the classes for C++17: references that give themselves back, ranges for
/// range-for and the standard algorithms over children, attributes, search matches and path
/// matches, string_view accessors that map null to empty, and text decoded from the
/// document's references or escaped for the setters. It is inline and header-only by design,
/// so it adds nothing to the library's binary interface; the classes' own headers stay C++11.
///
///     kespxml::Ref<KespXMLNode> top = kespxml::readFile("catalog.xml");
///     for (KespXMLNode* book : kespxml::select(top.get(), "//book[@lang='en']"))
///         std::cout << kespxml::decoded(kespxml::content(book)) << '\n';
///
/// Everything here follows the classes' rules: one thread at a time per tree, and nodes found
/// by a walk, a search or a path are the tree's own (a Ref keeps one alive).

#if (!defined(_MSVC_LANG) && defined(__cplusplus) && __cplusplus < 201703L) || \
    (defined(_MSVC_LANG) && _MSVC_LANG < 201703L)
#error \
    "KespXMLModern.h needs C++17 (-std=c++17, or /std:c++17); the classes' headers need only C++11"
#else

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "KespXMLPath.h"
#include "KespXMLSearch.h"

namespace kespxml {

// --- references ---------------------------------------------------------------------------------

/// One reference on a node, given back when the Ref goes: a copy takes a reference of its own,
/// a move passes the reference on, and the last Release destroys the node with whatever of its
/// tree nobody else holds. T is KespXMLNode or a class derived from it. A KespXMLSearch has no
/// reference count: it is a value, declared as a variable or a member, and one made with new
/// is owned by a std::unique_ptr<KespXMLSearch>, since delete is how a search is freed.
template <class T>
class Ref {
    static_assert(std::is_base_of<KespXMLNode, T>::value,
                  "kespxml::Ref holds reference-counted nodes (KespXMLNode and classes derived "
                  "from it); a KespXMLSearch is a value: declare it as a variable or a member");

public:
    /// An empty reference.
    Ref() noexcept = default;
    /// An empty reference.
    Ref(std::nullptr_t) noexcept {}
    /// A Ref that takes over the reference node already carries for the caller (what
    /// CreateNode, CreateFromStream, CreateFromFile and `new KespXMLNode(*n)` hand out). Empty
    /// for null.
    static Ref adopt(T* node) noexcept {
        Ref taken;
        taken.node = node;
        return taken;
    }
    /// A Ref that takes a reference of its own on node (AddRef), such as a node found in a
    /// tree, which then outlives its tree. Empty for null.
    static Ref share(T* node) noexcept {
        if (node) node->AddRef();
        return adopt(node);
    }
    /// Takes a reference of its own on the other's node.
    Ref(const Ref& other) noexcept : Ref(share(other.node)) {}
    /// Takes over the other's reference; the other is left empty.
    Ref(Ref&& other) noexcept : node(other.release()) {}
    /// Takes a reference of its own on the other's node, a class derived from T.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value> >
    Ref(const Ref<U>& other) noexcept : Ref(share(other.get())) {}
    /// Takes over the other's reference on a node of a class derived from T.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value> >
    Ref(Ref<U>&& other) noexcept : node(other.release()) {}
    /// Holds what other holds (a copy takes a reference, a move takes it over) and gives back
    /// the reference held before, after the new one is taken.
    Ref& operator=(Ref other) noexcept {
        swap(other);
        return *this;
    }
    /// Gives back the reference, if any.
    ~Ref() {
        if (node) node->Release();
    }

    /// The node, or null; the Ref keeps its reference.
    T* get() const noexcept { return node; }
    /// The node; the Ref must not be empty.
    T* operator->() const noexcept { return node; }
    /// The node; the Ref must not be empty.
    T& operator*() const noexcept { return *node; }
    /// True when the Ref holds a node.
    explicit operator bool() const noexcept { return node != nullptr; }

    /// Hands the reference back to the caller, who gives it back with Release; the Ref is left
    /// empty. Null for an empty Ref.
    T* release() noexcept {
        T* held = node;
        node = nullptr;
        return held;
    }
    /// Gives back the reference, if any; the Ref is left empty.
    void reset() noexcept { Ref().swap(*this); }
    /// Exchanges the two nodes; no count changes.
    void swap(Ref& other) noexcept { std::swap(node, other.node); }

private:
    T* node = nullptr;
};

/// A Ref that takes over the reference a factory handed out: `adopt(KespXMLNode::CreateNode("a"))`.
template <class T>
Ref<T> adopt(T* node) noexcept {
    return Ref<T>::adopt(node);
}

/// A Ref that takes a reference of its own on node (AddRef).
template <class T>
Ref<T> share(T* node) noexcept {
    return Ref<T>::share(node);
}

/// True when both hold the same node, or both are empty.
template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
    return a.get() == b.get();
}
/// True when they hold different nodes.
template <class T, class U>
bool operator!=(const Ref<T>& a, const Ref<U>& b) noexcept {
    return a.get() != b.get();
}
/// True when the Ref is empty.
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) noexcept {
    return !a;
}
/// True when the Ref holds a node.
template <class T>
bool operator!=(const Ref<T>& a, std::nullptr_t) noexcept {
    return static_cast<bool>(a);
}

// --- reading and making nodes -----------------------------------------------------------------

/// The first top-level element of a zero-terminated XML text (the declaration's node when the
/// text begins with one), as CreateFromStream reads it; empty when the text holds no start
/// tag or is null.
inline Ref<KespXMLNode> read(const char* text) {
    return adopt(KespXMLNode::CreateFromStream(text));
}
/// The same for the text of a string; a zero byte in it ends the text.
inline Ref<KespXMLNode> read(const std::string& text) {
    return read(text.c_str());
}
/// What read gives for the whole file at path, as CreateFromFile reads it; empty when the file
/// cannot be read or holds no start tag.
inline Ref<KespXMLNode> readFile(const char* path) {
    return adopt(KespXMLNode::CreateFromFile(path));
}
/// The same for a path held in a string.
inline Ref<KespXMLNode> readFile(const std::string& path) {
    return readFile(path.c_str());
}
/// A new node tagged tag, in no tree (a tag with a zero byte ends there).
inline Ref<KespXMLNode> create(std::string_view tag) {
    return adopt(KespXMLNode::CreateNode(std::string(tag).c_str()));
}
/// A deep copy of node and its subtree, in no tree, holding only what the node holds; empty
/// for null.
inline Ref<KespXMLNode> copy(KespXMLNode* node) {
    return adopt(node ? new KespXMLNode(*node) : nullptr);
}

// --- accessors --------------------------------------------------------------------------------

/// What a getter returned, as a view; empty for null.
inline std::string_view view(const char* text) noexcept {
    return text ? std::string_view(text) : std::string_view();
}
/// The node's tag; empty for a null node. Valid while the node lives.
inline std::string_view tag(KespXMLNode* node) {
    return node ? view(node->getTag()) : std::string_view();
}
/// All text directly inside the node as the reader collected it, raw; empty for a null node
/// and for one not read with text. The text setters leave it as it is: see firstContent.
inline std::string_view content(KespXMLNode* node) {
    return node ? view(node->getContent()) : std::string_view();
}
/// The text between the node's start tag and its first child (all the text of a node without
/// children), raw, as the reader read it or a setter set it; empty when there is none.
inline std::string_view firstContent(KespXMLNode* node) {
    const char* text = nullptr;
    if (node) node->getFirstNodePosition(&text);
    return view(text);
}
/// The attribute's name; empty for a null attribute.
inline std::string_view name(KespXMLAttribute* attribute) {
    return attribute ? view(attribute->getName()) : std::string_view();
}
/// The attribute's value, raw; empty for a null attribute.
inline std::string_view value(KespXMLAttribute* attribute) {
    return attribute ? view(attribute->getValue()) : std::string_view();
}
/// The node's first attribute called name, or null (also for a null node). The node owns it.
inline KespXMLAttribute* attribute(KespXMLNode* node, std::string_view name) {
    return node ? node->getAttribute(std::string(name).c_str()) : nullptr;
}
/// The raw value of the node's first attribute called name; empty when there is none.
inline std::string_view attributeValue(KespXMLNode* node, std::string_view name) {
    return value(attribute(node, name));
}

/// True for an element: a node whose tag begins with neither '?' (the declaration and the
/// processing instructions) nor '!'. False for null.
inline bool isElement(KespXMLNode* node) {
    if (!node) return false;
    const char first = node->getTag()[0];
    return first != '?' && first != '!';
}
/// The document element of what read or readFile returned: top itself when it is an element,
/// else (a declaration's node) its first child that is an element; null when there is none.
inline KespXMLNode* documentElement(KespXMLNode* top) {
    if (!top || isElement(top)) return top;
    void* position = top->getFirstNodePosition();
    while (KespXMLNode* child = top->getNextNode(position))
        if (isElement(child)) return child;
    return nullptr;
}

// --- decoded and escaped text -------------------------------------------------------------------

namespace text {

/// True for the code points that XML 1.0 allows in a document.
inline bool allowedInXml(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

/// Appends code, at most U+10FFFF, to out as UTF-8.
inline void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    const std::size_t tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(kLead[tail] | (code >> (6 * tail)));
    for (std::size_t i = tail; i-- > 0;)
        out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
}

/// The value of the hexadecimal or decimal digit c, or -1.
inline int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The character reference at the start of raw ("&#65;" or "&#x41;") appended to out as
/// UTF-8; the bytes it takes, or 0 when it is none, or names a character XML does not allow.
inline std::size_t characterReference(std::string_view raw, std::string& out) {
    const bool hex = raw.size() > 2 && raw[2] == 'x';
    std::size_t at = hex ? 3 : 2;
    const std::size_t digits = at;
    std::uint32_t code = 0;
    for (int digit; at < raw.size() && (digit = digitValue(raw[at], hex)) >= 0; ++at) {
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (code > 0x10FFFF) return 0;
    }
    if (at == digits || at == raw.size() || raw[at] != ';' || !allowedInXml(code)) return 0;
    appendUtf8(out, code);
    return at + 1;
}

/// The reference at the start of raw, which begins with '&', appended to out decoded; the
/// bytes it takes, or 0 when it is none of the five predefined entities and no character
/// reference.
inline std::size_t reference(std::string_view raw, std::string& out) {
    if (raw.size() > 1 && raw[1] == '#') return characterReference(raw, out);
    static const struct {
        std::string_view name;
        char character;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : kEntities) {
        if (raw.substr(0, entity.name.size()) == entity.name) {
            out += entity.character;
            return entity.name.size();
        }
    }
    return 0;
}

/// raw decoded: references resolved, CDATA sections unwrapped and kept as they stand; with
/// blanksAsSpaces, each literal tab, line feed, carriage return and CR LF pair is one space,
/// as in an attribute value.
inline std::string decode(std::string_view raw, bool blanksAsSpaces) {
    static constexpr std::string_view kOpen = "<![CDATA[", kClose = "]]>";
    std::string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const char c = raw[at];
        if (c == '&') {
            if (std::size_t taken = reference(raw.substr(at), out)) {
                at += taken;
                continue;
            }
        } else if (c == '<' && raw.substr(at, kOpen.size()) == kOpen) {
            const std::size_t close = raw.find(kClose, at + kOpen.size());
            const std::size_t end = close == std::string_view::npos ? raw.size() : close;
            out.append(raw.substr(at + kOpen.size(), end - at - kOpen.size()));
            at = close == std::string_view::npos ? end : end + kClose.size();
            continue;
        } else if (blanksAsSpaces && (c == '\t' || c == '\n' || c == '\r')) {
            out += ' ';
            at += c == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n' ? std::size_t{2}
                                                                          : std::size_t{1};
            continue;
        }
        out += c;
        ++at;
    }
    return out;
}

}  // namespace text

/// Text as the library keeps it (raw, as written in the document) as an XML parser gives it:
/// the five predefined entities (`&amp; &lt; &gt; &quot; &apos;`) and the character references
/// (`&#233; &#xE9;`) resolved to UTF-8, and CDATA sections unwrapped. A reference that cannot be
/// resolved stays as written: an entity declared elsewhere, a malformed one (`&#xZZ;`, no ';'),
/// and one to a character XML does not allow (`&#0;`, a surrogate, beyond U+10FFFF).
inline std::string decoded(std::string_view raw) {
    return text::decode(raw, false);
}
/// An attribute's raw value as an XML parser gives it: as decoded, and each literal tab, line
/// end or CR LF pair one space (a character reference such as &#10; stays its character).
inline std::string decodedValue(std::string_view raw) {
    return text::decode(raw, true);
}

/// The text to pass to a setter so that the document holds plain as its characters: '&', '<'
/// and '>' as references; with quote ('"', the quote the writer puts around values, or '\'')
/// that quote too, and tab, line feed and carriage return as character references, which keep
/// them where an attribute value would turn them into spaces. With quote 0, for text between
/// tags, a carriage return is a reference, which keeps it from line-end folding.
/// decoded(escaped(plain)) and decodedValue(escaped(plain, '"')) give plain back.
inline std::string escaped(std::string_view plain, char quote = 0) {
    std::string out;
    out.reserve(plain.size());
    for (const char c : plain) {
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '\r':
                out += "&#13;";
                continue;
            default:
                break;
        }
        if (quote && c == quote)
            out += quote == '"' ? "&quot;" : "&apos;";
        else if (quote && (c == '\t' || c == '\n'))
            out += c == '\t' ? "&#9;" : "&#10;";
        else
            out += c;
    }
    return out;
}

/// Sets the value of the node's first attribute called name, or appends one, to plain escaped
/// for a value between '"'. Nothing happens for a null node.
inline void setAttributeValue(KespXMLNode* node, std::string_view name, std::string_view plain) {
    if (node) node->setAttributeValue(std::string(name).c_str(), escaped(plain, '"').c_str());
}
/// Sets the text before the node's first child to plain escaped; content() keeps what was
/// read. Nothing happens for a null node.
inline void setFirstContent(KespXMLNode* node, std::string_view plain) {
    if (node) node->setFirstContent(escaped(plain).c_str());
}
/// Sets the text that follows the node inside its father to plain escaped. Nothing happens for
/// a null node.
inline void setFatherNodeContent(KespXMLNode* node, std::string_view plain) {
    if (node) node->setFatherNodeContent(escaped(plain).c_str());
}

// --- ranges -----------------------------------------------------------------------------------

/// An iterator over what a walk by positions hands out, one item after the other: Walk names
/// the owner (Walk::Owner), the item (Walk::Item) and how to take the item at a position and
/// move on (Walk::next). The position is moved past an item as soon as the item is reached, so
/// the item in hand may leave its list (removeNode of the child in hand) without ending the
/// walk. A forward iterator: copies walk on their own.
template <class Walk>
class PositionIterator {
public:
    /// The standard iterator's types.
    using iterator_category = std::forward_iterator_tag;
    /// An item: a pointer to a node or an attribute.
    using value_type = typename Walk::Item*;
    /// The distance between two iterators.
    using difference_type = std::ptrdiff_t;
    /// Points to an item.
    using pointer = const value_type*;
    /// Refers to an item.
    using reference = const value_type&;

    /// The end of every walk.
    PositionIterator() noexcept = default;
    /// The walk from position, the position of the first item, over what owner hands out.
    PositionIterator(typename Walk::Owner* walked, void* at) : owner(walked), position(at) {
        step();
    }

    /// The item in hand.
    reference operator*() const noexcept { return item; }
    /// The item in hand.
    pointer operator->() const noexcept { return &item; }
    /// Moves on to the next item.
    PositionIterator& operator++() {
        step();
        return *this;
    }
    /// Moves on to the next item; returns the iterator as it was.
    PositionIterator operator++(int) {
        PositionIterator before = *this;
        step();
        return before;
    }
    /// True when both are at the end, or at the same item of the same walk.
    friend bool operator==(const PositionIterator& a, const PositionIterator& b) noexcept {
        return a.atEnd == b.atEnd && (a.atEnd || (a.position == b.position && a.item == b.item));
    }
    /// True unless a == b.
    friend bool operator!=(const PositionIterator& a, const PositionIterator& b) noexcept {
        return !(a == b);
    }

private:
    void step() {
        atEnd = position == nullptr;
        item = atEnd ? nullptr : Walk::next(owner, position);
    }

    typename Walk::Owner* owner = nullptr;
    void* position = nullptr;
    value_type item = nullptr;
    bool atEnd = true;
};

/// A range over a walk by positions, from the position that Walk::first gives for the owner
/// when begin is called.
template <class Walk>
class PositionRange {
public:
    /// The range's iterator.
    using iterator = PositionIterator<Walk>;
    /// The same: the range hands out no way to change the walk.
    using const_iterator = iterator;

    /// The walk over owner; empty for null.
    explicit PositionRange(typename Walk::Owner* walked, void* at = nullptr) noexcept
        : owner(walked), first(at) {}
    /// The first item, or the end.
    iterator begin() const { return owner ? iterator(owner, Walk::first(owner, first)) : end(); }
    /// The end.
    iterator end() const noexcept { return iterator(); }
    /// True when there is no item.
    bool empty() const { return begin() == end(); }

private:
    typename Walk::Owner* owner;
    void* first;
};

/// The walk over a node's children.
struct ChildWalk {
    /// The father.
    using Owner = KespXMLNode;
    /// A child.
    using Item = KespXMLNode;
    /// The position of the father's first child.
    static void* first(KespXMLNode* father, void*) { return father->getFirstNodePosition(); }
    /// The child at position; moves position on.
    static KespXMLNode* next(KespXMLNode* father, void*& position) {
        return father->getNextNode(position);
    }
};

/// The walk over a node's attributes.
struct AttributeWalk {
    /// The node.
    using Owner = KespXMLNode;
    /// An attribute.
    using Item = KespXMLAttribute;
    /// The position of the node's first attribute.
    static void* first(KespXMLNode* node, void*) { return node->getFirstAttributePosition(); }
    /// The attribute at position; moves position on.
    static KespXMLAttribute* next(KespXMLNode* node, void*& position) {
        return node->getNextAttribute(position);
    }
};

/// The walk over the matches of a search's last run.
struct MatchWalk {
    /// The search.
    using Owner = KespXMLSearch;
    /// A match.
    using Item = KespXMLNode;
    /// The position on the first match, as the run handed it out.
    static void* first(KespXMLSearch*, void* position) { return position; }
    /// The match at position; moves position on.
    static KespXMLNode* next(KespXMLSearch* search, void*& position) {
        return search->searchNext(position);
    }
};

/// The children of node in document order, no references taken; empty for null. The range
/// reads the node's first child when begin is called. Removing the child in hand is safe;
/// any other change to the node's children (inserting, or removing the next child) ends what
/// an iterator into it may be used for.
inline PositionRange<ChildWalk> children(KespXMLNode* node) noexcept {
    return PositionRange<ChildWalk>(node);
}
/// The attributes of node in their order, which the node keeps owning; empty for null. An
/// attribute appended during a walk is reached unless the walk is already at the last one.
/// The iterators last while the node does.
inline PositionRange<AttributeWalk> attributes(KespXMLNode* node) noexcept {
    return PositionRange<AttributeWalk>(node);
}
/// Runs search from start at once (searchStart) and gives its matches in document order. The
/// range reads search's result list, so it ends with the search's next run, setSearch, an
/// assignment to the search or its destruction, and with any change to the tree.
inline PositionRange<MatchWalk> matches(KespXMLSearch& search, KespXMLNode* start) {
    return PositionRange<MatchWalk>(&search, search.searchStart(start));
}
/// A range over a temporary search would outlive it: declare the search as a variable.
PositionRange<MatchWalk> matches(KespXMLSearch&& search, KespXMLNode* start) = delete;

// --- paths ------------------------------------------------------------------------------------

/// What is wrong with a path: the character where the fault stands, counted from 1, and what
/// it is. position is 0, and message empty, for a valid path.
struct PathError {
    /// The character at fault, from 1 (characters of UTF-8, so for ASCII the byte's index plus
    /// one); 0 for a valid path.
    std::size_t position = 0;
    /// What is wrong, such as "expected ']'"; empty for a valid path.
    std::string message;
    /// True when the path is invalid.
    explicit operator bool() const noexcept { return position != 0; }
};

/// A compiled path (KespXMLPath.h gives the language), owned: compile once, run on many
/// trees. An invalid path gives an empty Path whose error() says where and why; running it
/// finds nothing. Movable, not copyable.
class Path {
public:
    /// The compiled form of text; empty, with error() set, when text is no valid path.
    explicit Path(std::string_view text) {
        const std::string source(text);
        std::string message(source.size() + 96, '\0');
        compiled.reset(
            KespXMLPath::Compile(source.c_str(), &fault.position, &message[0], message.size()));
        if (!compiled) fault.message = message.c_str();
    }
    /// True when the path compiled.
    explicit operator bool() const noexcept { return compiled != nullptr; }
    /// Why the path did not compile; false (position 0) for a valid path.
    const PathError& error() const noexcept { return fault; }
    /// The compiled path, or null; the Path keeps owning it.
    KespXMLPath* get() const noexcept { return compiled.get(); }

private:
    std::unique_ptr<KespXMLPath> compiled;
    PathError fault;
};

/// The matches of a path in document order, each once, with the path's fault when it is
/// invalid (and then no match). A range of T*: the tree's own elements (T = KespXMLNode) or
/// attributes (T = KespXMLAttribute); no references are taken. The selection is made at once
/// and holds plain pointers: any change to the tree that removes a match, or edits the
/// attribute list of a match, leaves those pointers dangling.
template <class T>
class Selection {
public:
    /// The range's iterator.
    using const_iterator = typename std::vector<T*>::const_iterator;
    /// The same: a selection is not changed after it is made.
    using iterator = const_iterator;

    /// The matches found, in document order, and the path's fault (none for a valid path).
    explicit Selection(std::vector<T*> matches = {}, PathError error = {})
        : found(std::move(matches)), fault(std::move(error)) {}

    /// The first match, or the end.
    const_iterator begin() const noexcept { return found.begin(); }
    /// The end.
    const_iterator end() const noexcept { return found.end(); }
    /// The number of matches.
    std::size_t size() const noexcept { return found.size(); }
    /// True when there is no match.
    bool empty() const noexcept { return found.empty(); }
    /// The match at index, which is below size().
    T* operator[](std::size_t index) const noexcept { return found[index]; }
    /// The path's fault; false (position 0) for a valid path.
    const PathError& error() const noexcept { return fault; }

private:
    std::vector<T*> found;
    PathError fault;
};

namespace paths {

/// A path's visitor that appends each match, as an element (T = KespXMLNode) or as the
/// attribute of a last step `@name` (T = KespXMLAttribute), to the std::vector<T*> at context.
template <class T>
int collect(void* context, KespXMLNode* element, KespXMLAttribute* attribute) {
    auto* found = static_cast<std::vector<T*>*>(context);
    if constexpr (std::is_same<T, KespXMLNode>::value)
        found->push_back(element);
    else if (attribute)
        found->push_back(attribute);
    return 0;
}

/// The matches of path from top as a Selection<T>, or the path's fault.
template <class T>
Selection<T> select(KespXMLNode* top, const Path& path) {
    if (!path) return Selection<T>({}, path.error());
    std::vector<T*> found;
    path.get()->forEachMatch(top, &collect<T>, &found);
    return Selection<T>(std::move(found));
}

}  // namespace paths

/// The elements that path finds from top, in document order (for a path whose last step is
/// `@name`, the elements that hold that attribute). top is what read returned (a declaration's
/// node stands for its document element) or any element, which then stands as the document
/// element of its subtree: "catalog/book" tests top against catalog, "//book" finds every book
/// at top or below it. Empty, with error() set, for an invalid path; empty for a null top.
///
///     for (KespXMLNode* book : kespxml::select(top.get(), "//book[@lang='en']")) ...
inline Selection<KespXMLNode> select(KespXMLNode* top, const Path& path) {
    return paths::select<KespXMLNode>(top, path);
}
/// The same for a path compiled for this one call.
inline Selection<KespXMLNode> select(KespXMLNode* top, std::string_view path) {
    return select(top, Path(path));
}
/// The attributes that a path whose last step is `@name` finds from top, in document order
/// ("//book/@lang": the lang attribute of every book that has one); none for a path of
/// elements. Otherwise as select.
inline Selection<KespXMLAttribute> selectAttributes(KespXMLNode* top, const Path& path) {
    return paths::select<KespXMLAttribute>(top, path);
}
/// The same for a path compiled for this one call.
inline Selection<KespXMLAttribute> selectAttributes(KespXMLNode* top, std::string_view path) {
    return selectAttributes(top, Path(path));
}
/// The first element that select gives, or null (also for an invalid path); the walk stops
/// at it.
inline KespXMLNode* selectFirst(KespXMLNode* top, std::string_view path) {
    const Path compiled(path);
    return compiled ? compiled.get()->findFirst(top) : nullptr;
}
/// The decoded value (decodedValue) of the first attribute that a path whose last step is
/// `@name` finds from top; none when it finds none, or the path is invalid or ends in an
/// element step.
inline std::optional<std::string> selectValue(KespXMLNode* top, std::string_view path) {
    const Path compiled(path);
    const char* raw = compiled ? compiled.get()->getFirstValue(top, nullptr) : nullptr;
    if (!raw) return std::nullopt;
    return decodedValue(raw);
}

}  // namespace kespxml

#endif  // C++17

#endif
