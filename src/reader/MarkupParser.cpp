#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/DocumentStore.h"
#include "model/NodeAccess.h"
#include "model/ReadTypes.h"
#include "model/TextFields.h"
#include "platform/Platform.h"
#include "reader/Scanning.h"

namespace {

using kespxml::detail::DocumentStore;
using kespxml::detail::EndTagMatcher;
using kespxml::detail::NodeAccess;
using kespxml::detail::ReadAttribute;
using kespxml::detail::ReadNode;

// True when text points into the heap string of a text field of node, terminator included:
// appending may move that string. A string of a store stays where it is.
bool pointsInto(KespXMLNode* node, NodeAccess::Text field, const char* text) {
    const char* string = ReadNode::heapField(node, field);
    if (!string) return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(string);
    return at >= from && at - from <= kespxml::detail::fieldLength(node, string);
}

// The text fields of the node that parse is called on: they pass the gate of reading, stay
// on the heap, keep what they held, and grow as text arrives. The field after the last child
// is that child's fatherNodeContent, or the node's firstContent while it has none; a child
// that this reading made starts it afresh, which is building rather than an edit.
class TargetTexts {
public:
    explicit TargetTexts(KespXMLNode* target) {
        content = &NodeAccess::growText(target, NodeAccess::kContent, contentLength);
        if (!*content) *content = kespxml::detail::copyTextField("", 0);
        KespXMLNode* last = NodeAccess::lastChild(target);
        lastField = last ? &NodeAccess::growText(last, NodeAccess::kFatherNodeContent, lastLength)
                         : &NodeAccess::growText(target, NodeAccess::kFirstContent, lastLength);
    }
    // Appends text read directly inside the node.
    void append(const char* bytes, std::size_t count) {
        kespxml::detail::appendToField(*content, contentLength, bytes, count);
        kespxml::detail::appendToField(*lastField, lastLength, bytes, count);
    }
    // child, just made, is the node's last child now: the field after it starts empty.
    void childAppended(ReadNode* child) {
        lastField = &child->ownField(NodeAccess::kFatherNodeContent);
        lastLength = 0;
    }

private:
    char** content;
    std::size_t contentLength = 0;
    char** lastField;
    std::size_t lastLength = 0;
};

// One pass over a text, from left to right, into the children of a target node. The loop's
// state is the object's: the position, the element being read with its open ancestors, and the
// text being gathered. step() looks at one construct and hands it to the method that reads it.
//
// One stack of open elements stands in for a call per nesting level: an end tag that closes
// the element on top resumes its father where its start tag ended. Each element gets the text
// fields, counts and order of children that a call of its own would give it.
//
// The reader reads a copy of the text in the store of the elements it makes (ReadNodes), and
// their names, values and texts are terminated in that copy where they stand: a start tag's
// bytes are overwritten only once the tag is read, a text's end only once it is complete, and
// a text split by a comment or a dropped '<' is joined by moving its later runs back over what
// was skipped, so nothing is overwritten that is read again. Every field but content thus has
// its final value when reading ends; an element's content, its texts joined, is built from
// them on first use (see ReadNode::joinsLater), so reading joins nothing.
class DocumentReader {
public:
    // Reads length bytes of text into node, from a copy in a new store.
    DocumentReader(KespXMLNode* node, const char* bytes, std::size_t length);
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    // Reads to the end tag of the target or to the end of the text; returns the bytes read.
    std::size_t run();

private:
    struct Open {
        KespXMLNode* node;
        const char* tag;
        std::size_t tagLength;
        bool matcher;  // its tag is long: matchers.back() finds its end tag
    };

    void step();
    void readText();
    void readEndTag();
    void readBang();
    void readComment();
    void readCharacterData();
    void readDoctype();
    void readStartTag();
    const char* readAttributes(ReadNode* element, const char* from);
    bool readPlainAttribute(ReadNode* element, const char*& p);
    bool readAttribute(ReadNode* element, const char*& p, const char* interior);
    void addAttribute(ReadNode* element, const char* name, const char* nameEnd, const char* value,
                      const char* valueEnd);
    bool endTagMatches(const char* name);

    ReadNode* appendChild(char* name);
    void open(KespXMLNode* node, std::size_t tagLength);
    Open* pushedOpen();
    bool inTarget() const { return current == opened.data(); }
    void closeCurrent();
    void finish();

    void addText(char* from, std::size_t count);
    void commitText();
    void storeText(char* bytes, std::size_t count);
    void endElement();
    char* writable(const char* p) { return text + (p - text); }

    // The reader's hold on its store, given back whether reading ends or throws.
    struct StoreHold {
        explicit StoreHold(std::size_t length) : store(DocumentStore::create(length)) {}
        StoreHold(const StoreHold&) = delete;
        StoreHold& operator=(const StoreHold&) = delete;
        ~StoreHold() { store->finishFilling(); }
        DocumentStore* const store;
    };

    KespXMLNode* const target;
    StoreHold hold;
    DocumentStore* const store;
    char* const text;  // the copy in the store
    char* const end;
    char* at;
    bool done = false;

    // The open elements, the target first: current is the element being read, and below it
    // are its ancestors. An element is written in place when it opens and left behind when it
    // ends, so opening and closing copy nothing.
    std::vector<Open> opened;
    Open* current;
    Open* lastOpen;  // the last place of opened
    std::vector<EndTagMatcher> matchers;
    TargetTexts targetTexts;

    // The text of the field being read, in the copy.
    char* pending = nullptr;
    std::size_t pendingLength = 0;
};

// Tags longer than this are matched at end tags by an EndTagMatcher; shorter ones are compared
// directly, which costs at most this many bytes per "</".
constexpr std::size_t kLongTag = 32;

// Room for this many open elements at first; the array doubles when they are more.
constexpr std::size_t kFirstOpened = 64;

DocumentReader::DocumentReader(KespXMLNode* node, const char* bytes, std::size_t length)
    : target(node),
      hold(length),
      store(hold.store),
      text(store->copyWhole(bytes, length)),
      end(text + length),
      at(text),
      opened(kFirstOpened),
      current(opened.data()),
      lastOpen(opened.data() + opened.size() - 1),
      targetTexts(node) {
    store->emptyText();  // made now, so that a content built later only reads it
    const char* tag = NodeAccess::tag(target);
    if (!tag) tag = "";
    const std::size_t tagLength = std::strlen(tag);
    const bool isLong = tagLength > kLongTag;
    if (isLong) matchers.emplace_back(tag, tagLength);
    *current = Open{target, tag, tagLength, isLong};
}

std::size_t DocumentReader::run() {
    while (at < end && !done)
        step();
    finish();
    return static_cast<std::size_t>(at - text);
}

void DocumentReader::step() {
    if (*at != '<')
        readText();
    else if (at[1] == '/')
        readEndTag();
    else if (at[1] == '!')
        readBang();
    else
        readStartTag();
}

// Character data runs to the next '<'.
void DocumentReader::readText() {
    void* lt = std::memchr(at, '<', static_cast<std::size_t>(end - at));
    char* stop = lt ? static_cast<char*>(lt) : end;
    addText(at, static_cast<std::size_t>(stop - at));
    at = stop;
}

// "</" followed by the open tag's bytes closes it; end tags match on those bytes alone. Blanks
// between the name and '>' belong to the end tag; otherwise only the one byte after the name is
// taken. The '<' of an end tag that closes nothing is dropped, and the rest is text.
void DocumentReader::readEndTag() {
    const char* name = at + 2;
    if (!endTagMatches(name)) {
        ++at;
        return;
    }
    char* after = at + 2 + current->tagLength;
    char* gt = after;
    while (kespxml::detail::isBlank(*gt))
        ++gt;
    if (*gt == '>')
        at = gt + 1;
    else
        at = after < end ? after + 1 : end;
    if (inTarget()) {
        commitText();
        done = true;
        return;
    }
    closeCurrent();
}

bool DocumentReader::endTagMatches(const char* name) {
    const std::size_t length = current->tagLength;
    if (current->matcher) return matchers.back().matchesAt(name, end);
    return static_cast<std::size_t>(end - name) >= length &&
           kespxml::detail::sameBytes(name, current->tag, length);
}

void DocumentReader::readBang() {
    if (kespxml::detail::startsWith(at, end, "<!--", 4)) {
        readComment();
    } else if (kespxml::detail::startsWith(at, end, "<![CDATA[", 9)) {
        readCharacterData();
    } else if (kespxml::detail::startsWith(at, end, "<!DOCTYPE", 9)) {
        readDoctype();
    } else {
        // Any other "<!" construct ends at its first '>'.
        void* gt = std::memchr(at + 2, '>', static_cast<std::size_t>(end - at - 2));
        at = gt ? static_cast<char*>(gt) + 1 : end;
    }
}

// A comment is skipped through "-->", or to the end of the text.
void DocumentReader::readComment() {
    const char* close = kespxml::detail::findMarker(at + 4, end, "-->");
    at = close ? writable(close) + 3 : end;
}

// A CDATA section is character data, kept with its markers, through "]]>".
void DocumentReader::readCharacterData() {
    const char* close = kespxml::detail::findMarker(at + 9, end, "]]>");
    char* stop = close ? writable(close) + 3 : end;
    addText(at, static_cast<std::size_t>(stop - at));
    at = stop;
}

namespace scan {

// Past the first marker at or after from, or end when there is none.
const char* past(const char* from, const char* end, const char* marker, std::size_t length) {
    for (const char* p = from; p < end; ++p)
        if (*p == marker[0] && kespxml::detail::startsWith(p, end, marker, length))
            return p + length;
    return end;
}

// Past a quoted literal that begins at from, or the end of the text when it is not closed.
const char* pastLiteral(const char* from, const char* end) {
    const void* close = std::memchr(from + 1, *from, static_cast<std::size_t>(end - from - 1));
    return close ? static_cast<const char*>(close) + 1 : end;
}

// Past the internal subset whose '[' is at from: quoted literals, comments and processing
// instructions are skipped whole, and the first ']' outside them closes it.
const char* pastSubset(const char* from, const char* end) {
    const char* p = from + 1;
    while (p < end) {
        if (*p == ']') return p + 1;
        if (*p == '"' || *p == '\'')
            p = pastLiteral(p, end);
        else if (kespxml::detail::startsWith(p, end, "<!--", 4))
            p = past(p + 4, end, "-->", 3);
        else if (kespxml::detail::startsWith(p, end, "<?", 2))
            p = past(p + 2, end, "?>", 2);
        else
            ++p;
    }
    return end;
}

}  // namespace scan

// A document type declaration is skipped whole: quoted literals are skipped, a '>' outside them
// ends it, and a '[' opens the internal subset, after whose ']' the first '>' ends it. Whatever
// is not closed runs to the end of the text.
void DocumentReader::readDoctype() {
    const char* p = at + 9;
    while (p < end && *p != '>') {
        if (*p == '"' || *p == '\'') {
            p = scan::pastLiteral(p, end);
        } else if (*p == '[') {
            p = scan::pastSubset(p, end);
            const void* gt = std::memchr(p, '>', static_cast<std::size_t>(end - p));
            p = gt ? static_cast<const char*>(gt) : end;
        } else {
            ++p;
        }
    }
    at = p < end ? writable(p) + 1 : end;
}

// A start tag. Its name runs to '>', a blank or the end; a '/' right before '>' ends an
// empty-element tag and is no part of the name, nor is a '?' right before '>' in a name that
// begins with '?' (an instruction without data). An instruction ending in "?>" holds nothing,
// except first in the target, where a declaration holds the document.
void DocumentReader::readStartTag() {
    char* name = at + 1;
    const char* nameEnd = kespxml::detail::skipUntil(name, kespxml::detail::kEndsTagName);
    std::size_t nameLength = static_cast<std::size_t>(nameEnd - name);
    if (*nameEnd == '>' && nameLength > 0 &&
        (nameEnd[-1] == '/' || (nameEnd[-1] == '?' && *name == '?' && nameLength > 1)))
        --nameLength;

    commitText();
    const bool firstInTarget = inTarget() && !NodeAccess::firstChild(target);
    ReadNode* child = appendChild(name);
    char* interior = writable(readAttributes(child, nameEnd));
    const bool closed = *interior == '>';
    const char last = interior > name ? interior[-1] : '\0';
    // The tag is read: its name ends where it stands.
    name[nameLength] = '\0';
    if (!closed) {
        // The text ends inside the start tag: an element with empty content.
        child->store(NodeAccess::kContent, store->emptyText());
        at = end;
        done = true;
        return;
    }
    at = interior + 1;
    if (last == '/' || (last == '?' && *name == '?' && !firstInTarget)) return;
    open(child, nameLength);
}

// The attributes of a start tag, from the end of its name, appended to element as they are
// read; returns the end of the tag's interior. One grammar: a name, anything up to a quote of
// either kind, and a value up to the same quote, inside the interior; a value not closed there
// makes no attribute and ends the list. Its fast case, name="value" or name='value' with no '<'
// in the value, needs no interior end: while every attribute has that form the interior ends
// at the first '>' after them, and once another form comes the interior's end is found from
// there (what lies before holds no '>' outside closed values). It saves the second scan of
// every start tag on the attribute-heavy rows.
const char* DocumentReader::readAttributes(ReadNode* element, const char* from) {
    const char* p = from;
    const char* interior = nullptr;
    for (;;) {
        p = kespxml::detail::skipBlanks(p, end);
        if (!interior) {
            if (*p == '>' || p == end) return p;
            if (*p == '/' && p[1] == '>') return p + 1;
            if (readPlainAttribute(element, p)) continue;
            interior = kespxml::detail::interiorEnd(p);
        }
        if (p >= interior || !readAttribute(element, p, interior)) return interior;
    }
}

// The fast case of the grammar above; false, with p unchanged, for any other form.
bool DocumentReader::readPlainAttribute(ReadNode* element, const char*& p) {
    const char* nameEnd = kespxml::detail::skipUntil(p, kespxml::detail::kEndsPlainName);
    if (nameEnd[0] != '=' || (nameEnd[1] != '"' && nameEnd[1] != '\'')) return false;
    const char* value = nameEnd + 2;
    const char* close = kespxml::detail::quotedEnd(value, end, nameEnd[1]);
    if (*close != nameEnd[1]) return false;
    addAttribute(element, p, nameEnd, value, close);
    p = close + 1;
    return true;
}

// One attribute of any form inside the interior; false when no closed value follows.
bool DocumentReader::readAttribute(ReadNode* element, const char*& p, const char* interior) {
    const char* name = p;
    while (p < interior && !kespxml::detail::isBlank(*p) && *p != '=')
        ++p;
    const char* nameEnd = p;
    while (p < interior && *p != '"' && *p != '\'')
        ++p;
    if (p == interior) return false;
    const char quote = *p++;
    const char* value = p;
    const void* close = std::memchr(p, quote, static_cast<std::size_t>(interior - p));
    if (!close) return false;
    p = static_cast<const char*>(close);
    addAttribute(element, name, nameEnd, value, p);
    ++p;
    return true;
}

// The name and the value end at the bytes after them (a blank or '=', and the closing quote),
// which no later scan of the tag reads again; only the byte before the interior's end is
// looked at once more, and a quote and a terminator mean the same there.
void DocumentReader::addAttribute(ReadNode* element, const char* name, const char* nameEnd,
                                  const char* value, const char* valueEnd) {
    *writable(nameEnd) = '\0';
    *writable(valueEnd) = '\0';
    NodeAccess::appendAttribute(element,
                                ReadAttribute::create(*store, writable(name), writable(value)));
}

// The child is appended before its attributes are made, so the tree owns it from the start.
// Its one reference becomes the father's lastChild; the one that lastChild held passes to the
// child's previous link.
ReadNode* DocumentReader::appendChild(char* name) {
    KespXMLNode* father = current->node;
    ReadNode* child = ReadNode::create(*store, name);
    NodeAccess::appendChild(father, child);
    if (father == target) targetTexts.childAppended(child);
    return child;
}

// Makes node, a child of the element being read, the element being read.
void DocumentReader::open(KespXMLNode* node, std::size_t tagLength) {
    const char* tag = NodeAccess::tag(node);
    const bool isLong = tagLength > kLongTag;
    if (isLong) matchers.emplace_back(tag, tagLength);
    *pushedOpen() = Open{node, tag, tagLength, isLong};
}

// The place above current, which becomes current; the array doubles when it is full.
DocumentReader::Open* DocumentReader::pushedOpen() {
    if (current == lastOpen) {
        const std::size_t depth = opened.size();
        opened.resize(2 * depth);
        current = opened.data() + depth - 1;
        lastOpen = opened.data() + opened.size() - 1;
    }
    ++current;
    return current;
}

// Ends the element being read and resumes its father.
void DocumentReader::closeCurrent() {
    endElement();
    if (current->matcher) matchers.pop_back();
    --current;
}

// Elements still open at the end of the text end with it.
void DocumentReader::finish() {
    if (inTarget()) commitText();
    while (!inTarget())
        closeCurrent();
}

// Text of the element being read. A run that continues the pending one (a CDATA section after
// text) extends it; any other is moved back to follow it, over what was skipped between them.
void DocumentReader::addText(char* from, std::size_t count) {
    if (pendingLength == 0) {
        pending = from;
    } else if (from != pending + pendingLength) {
        std::memmove(pending + pendingLength, from, count);
    }
    pendingLength += count;
}

// Stores the pending text into the field it belongs to, which is complete: a child is about
// to be appended, or the element ends.
void DocumentReader::commitText() {
    if (pendingLength == 0) return;
    storeText(pending, pendingLength);
    pendingLength = 0;
}

// Inline in commitText: it runs for every text of every element, and the call alone cost
// about 5% of the reader's instructions on the flat, mixed and corpus rows of Reading.
inline void DocumentReader::storeText(char* bytes, std::size_t count) {
    KespXMLNode* node = current->node;
    if (node == target) {
        targetTexts.append(bytes, count);
        return;
    }
    bytes[count] = '\0';
    auto* element = static_cast<ReadNode*>(node);
    if (auto* child = static_cast<ReadNode*>(NodeAccess::lastChild(element)))
        child->store(NodeAccess::kFatherNodeContent, bytes);
    else
        element->store(NodeAccess::kFirstContent, bytes);
}

// Ends the element being read, one of those read here. Its content is built on first use
// (ReadNode::join), so reading copies no text twice and keeps no list of texts: that pays on
// the mixed, flat and corpus rows of Reading. A walk that asks every element for its content
// pays the join then, from texts no longer in the cache. An element with nothing to join gets
// its empty content now, which tells it from an empty-element tag, whose content stays null.
void DocumentReader::endElement() {
    commitText();
    auto* element = static_cast<ReadNode*>(current->node);
    if (!NodeAccess::firstContent(element) && !NodeAccess::firstChild(element))
        element->store(NodeAccess::kContent, store->emptyText());
}

}  // namespace

int KespXMLNode::parse(const char* text) {
    if (!text) return 0;
    // Reading appends to content and to the text field after the last child, which may move
    // them; a text that is one of these (what getContent or a walk handed out) is read from a
    // copy.
    if (pointsInto(this, NodeAccess::kContent, text) ||
        (lastChild ? pointsInto(lastChild, NodeAccess::kFatherNodeContent, text)
                   : pointsInto(this, NodeAccess::kFirstContent, text)))
        return parse(std::string(text).c_str());
    // The reading's gate, in TargetTexts, notes the edit of this node.
    const std::size_t length = std::strlen(text);
    std::size_t count = length;
    if (std::memchr(text, '<', length))
        count = DocumentReader(this, text, length).run();
    else
        TargetTexts(this).append(text, length);
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// The temporary root reads the whole text; its first child goes to the caller. The reference
// taken here keeps that element alive when the root is destroyed with everything else, and
// the root's destructor leaves it with no father and no siblings.
KespXMLNode* KespXMLNode::CreateFromStream(const char* text) {
    if (!text) return nullptr;
    KespXMLNode* root = new KespXMLNode("XML");
    try {
        root->parse(text);
    } catch (...) {
        root->Release();
        throw;
    }
    KespXMLNode* first = root->firstChild;
    // Not AddRef: this reference is the one the caller gets, not one a caller takes.
    if (first) ++first->refCount;
    root->Release();
    if (!first) return nullptr;
    assert(first->refCount == 1 && !first->father && !first->next && !first->previous);
    if (ReadNode::is(first)) DocumentStore::of(first).hand(first);
    return first;
}
