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
#include "model/ReadTypes.h"
#include "model/TextFields.h"
#include "platform/Platform.h"
#include "reader/Scanning.h"

namespace {

using kespxml::detail::DocumentStore;
using kespxml::detail::EndTagMatcher;
using kespxml::detail::NameCache;
using kespxml::detail::ReadAttribute;
using kespxml::detail::ReadNode;

// True when text points into field, a text field of node, terminator included.
bool pointsInto(const KespXMLNode* node, const char* text, const char* field) {
    if (!field) return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(field);
    return at >= from && at - from <= kespxml::detail::fieldLength(node, field);
}

// The name and value of one attribute as they stand in the text.
struct AttributeSpan {
    const char* name;
    std::size_t nameLength;
    const char* value;
    std::size_t valueLength;
};

// The text fields of the node that parse is called on: they stay on the heap, keep what they
// held, and grow as text arrives. The field after the last child is that child's
// fatherNodeContent, or the node's firstContent while it has none.
class TargetTexts {
public:
    explicit TargetTexts(KespXMLNode* target) : node(target) {
        char*& content = ReadNode::own(node, ReadNode::kContent);
        if (content)
            contentLength = kespxml::detail::adoptField(node, content);
        else
            content = kespxml::detail::copyField("", 0);
        char*& last = lastField();
        lastLength = kespxml::detail::adoptField(lastFieldOwner(), last);
    }
    // Appends text read directly inside the node.
    void append(const char* bytes, std::size_t count) {
        kespxml::detail::appendToField(ReadNode::own(node, ReadNode::kContent), contentLength,
                                       bytes, count);
        kespxml::detail::appendToField(lastField(), lastLength, bytes, count);
    }
    // A child was appended: the field after it starts empty.
    void childAppended() { lastLength = 0; }

private:
    KespXMLNode* lastFieldOwner() {
        KespXMLNode* last = ReadNode::lastChildOf(node);
        return last ? last : node;
    }
    char*& lastField() {
        if (KespXMLNode* last = ReadNode::lastChildOf(node))
            return ReadNode::own(last, ReadNode::kFatherNodeContent);
        return ReadNode::own(node, ReadNode::kFirstContent);
    }

    KespXMLNode* node;
    std::size_t contentLength = 0;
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
// The elements read here are ReadNodes whose names, values and texts live in one store for the
// text. A text field is written once, when it is complete: the bytes of a run of text are kept
// as a view of the input, and only a field made of several runs is gathered in a buffer. An
// element's content is its texts joined; with one text or none it is that text itself, or the
// store's empty string. Every field thus has its final value when reading ends.
class DocumentReader {
public:
    DocumentReader(KespXMLNode* node, const char* bytes, std::size_t length);
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;
    // Gives back the reader's hold on its store, whether reading ended or threw.
    ~DocumentReader() {
        if (store) store->finishFilling();
    }

    // Reads to the end tag of the target or to the end of the text; returns the bytes read.
    std::size_t run();

private:
    struct Open {
        KespXMLNode* node;
        std::size_t tagLength;
        std::size_t pieces;  // texts committed so far
        char* lastPiece;
        std::size_t lastPieceLength;
        std::size_t joinStart;  // where the element's texts begin in joining
        bool matcher;           // its tag is long: matchers.back() finds its end tag
    };

    void step();
    void readText();
    void readEndTag();
    void readBang();
    void readComment();
    void readCharacterData();
    void readDoctype();
    void readStartTag();
    const char* readAttributes(const char* from);
    bool readPlainAttribute(const char*& p);
    bool readAttribute(const char*& p, const char* interior);
    bool endTagMatches(const char* name);

    ReadNode* appendChild(const char* name, std::size_t nameLength);
    void open(KespXMLNode* node, std::size_t tagLength);
    void closeCurrent();
    void finish();

    void addText(const char* from, std::size_t count);
    void commitText();
    void storeText(const char* bytes, std::size_t count);
    void endElement();
    DocumentStore& storeForText();

    KespXMLNode* const target;
    const char* const text;
    const char* const end;
    const char* at;
    bool done = false;

    Open current;
    std::vector<Open> waiting;  // the ancestors of current, up to the target
    std::vector<EndTagMatcher> matchers;
    TargetTexts targetTexts;
    DocumentStore* store = nullptr;
    NameCache names;
    std::vector<AttributeSpan> attributes;

    // The texts of open elements that have more than one, joined; each element's run lies
    // after its father's and is taken off when the element ends, so the end is always the run
    // of the element being read.
    std::string joining;
    // The text of the field being read: a view of the input while it is one run, the buffer
    // once a comment or a dropped byte has split it.
    const char* pending = nullptr;
    std::size_t pendingLength = 0;
    bool gathered = false;
    std::string gathering;
};

// Tags longer than this are matched at end tags by an EndTagMatcher; shorter ones are compared
// directly, which costs at most this many bytes per "</".
constexpr std::size_t kLongTag = 32;

DocumentReader::DocumentReader(KespXMLNode* node, const char* bytes, std::size_t length)
    : target(node), text(bytes), end(bytes + length), at(bytes), current{}, targetTexts(node) {
    const char* tag = target->getTag();
    open(target, tag ? std::strlen(tag) : 0);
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
    const void* lt = std::memchr(at, '<', static_cast<std::size_t>(end - at));
    const char* stop = lt ? static_cast<const char*>(lt) : end;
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
    const char* after = name + current.tagLength;
    const char* gt = after;
    while (kespxml::detail::isBlank(*gt))
        ++gt;
    if (*gt == '>')
        at = gt + 1;
    else
        at = after < end ? after + 1 : end;
    if (waiting.empty()) {
        commitText();
        done = true;
        return;
    }
    closeCurrent();
}

bool DocumentReader::endTagMatches(const char* name) {
    const std::size_t length = current.tagLength;
    if (current.matcher) return matchers.back().matchesAt(name, end);
    return static_cast<std::size_t>(end - name) >= length &&
           kespxml::detail::sameBytes(name, current.node->getTag(), length);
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
        const void* gt = std::memchr(at + 2, '>', static_cast<std::size_t>(end - at - 2));
        at = gt ? static_cast<const char*>(gt) + 1 : end;
    }
}

// A comment is skipped through "-->", or to the end of the text.
void DocumentReader::readComment() {
    const char* close = kespxml::detail::findMarker(at + 4, end, "-->");
    at = close ? close + 3 : end;
}

// A CDATA section is character data, kept with its markers, through "]]>".
void DocumentReader::readCharacterData() {
    const char* close = kespxml::detail::findMarker(at + 9, end, "]]>");
    const char* stop = close ? close + 3 : end;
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
    at = p < end ? p + 1 : end;
}

// A start tag. Its name runs to '>', a blank or the end; a '/' right before '>' ends an
// empty-element tag and is no part of the name, nor is a '?' right before '>' in a name that
// begins with '?' (an instruction without data). An instruction ending in "?>" holds nothing,
// except first in the target, where a declaration holds the document.
void DocumentReader::readStartTag() {
    const char* name = at + 1;
    const char* nameEnd = name;
    while (*nameEnd != '>' && static_cast<unsigned char>(*nameEnd) > 0x20u)
        ++nameEnd;
    std::size_t nameLength = static_cast<std::size_t>(nameEnd - name);
    if (*nameEnd == '>' && nameLength > 0 &&
        (nameEnd[-1] == '/' || (nameEnd[-1] == '?' && *name == '?' && nameLength > 1)))
        --nameLength;

    attributes.clear();
    const char* interior = readAttributes(nameEnd);
    commitText();
    const bool firstInTarget = waiting.empty() && !ReadNode::firstChildOf(target);
    ReadNode* child = appendChild(name, nameLength);
    if (*interior != '>') {
        // The text ends inside the start tag: an element with empty content.
        child->store(ReadNode::kContent, store->emptyText());
        at = end;
        done = true;
        return;
    }
    at = interior + 1;
    const char last = interior > name ? interior[-1] : '\0';
    if (last == '/' || (last == '?' && *name == '?' && !firstInTarget)) return;
    open(child, nameLength);
}

// The attributes of a start tag, from the end of its name; returns the end of its interior.
// One grammar: a name, anything up to a quote of either kind, and a value up to the same quote,
// inside the interior; a value not closed there makes no attribute and ends the list. Its fast
// case, name="value" or name='value' with no '<' in the value, needs no interior end: while
// every attribute has that form the interior ends at the first '>' after them, and once another
// form comes the interior's end is found from there (what lies before holds no '>' outside
// closed values). It saves the second scan of every start tag on the attribute-heavy rows.
const char* DocumentReader::readAttributes(const char* from) {
    const char* p = from;
    const char* interior = nullptr;
    for (;;) {
        while (kespxml::detail::isBlank(*p))
            ++p;
        if (!interior) {
            if (*p == '>' || p == end) return p;
            if (*p == '/' && p[1] == '>') return p + 1;
            if (readPlainAttribute(p)) continue;
            interior = kespxml::detail::interiorEnd(p);
        }
        if (p >= interior || !readAttribute(p, interior)) return interior;
    }
}

// The fast case of the grammar above; false, with at unchanged, for any other form.
bool DocumentReader::readPlainAttribute(const char*& p) {
    const char* name = p;
    const char* nameEnd = kespxml::detail::skipUntil(p, kespxml::detail::kEndsPlainName);
    if (nameEnd[0] != '=' || (nameEnd[1] != '"' && nameEnd[1] != '\'')) return false;
    const char* value = nameEnd + 2;
    const char* close = kespxml::detail::quotedEnd(value, end, nameEnd[1]);
    if (*close != nameEnd[1]) return false;
    attributes.push_back(AttributeSpan{name, static_cast<std::size_t>(nameEnd - name), value,
                                       static_cast<std::size_t>(close - value)});
    p = close + 1;
    return true;
}

// One attribute of any form inside the interior; false when no closed value follows.
bool DocumentReader::readAttribute(const char*& p, const char* interior) {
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
    attributes.push_back(AttributeSpan{name, static_cast<std::size_t>(nameEnd - name), value,
                                       static_cast<std::size_t>(p - value)});
    ++p;
    return true;
}

// The child is appended before its attributes are made, so the tree owns it from the start.
// Its one reference becomes the father's lastChild; the one that lastChild held passes to the
// child's previous link.
ReadNode* DocumentReader::appendChild(const char* name, std::size_t nameLength) {
    DocumentStore& memory = storeForText();
    KespXMLNode* father = current.node;
    ReadNode* child = ReadNode::create(memory, names.intern(memory, name, nameLength));
    ReadNode::appendChild(father, child);
    if (father == target) targetTexts.childAppended();
    for (const AttributeSpan& span : attributes)
        child->appendAttribute(
            ReadAttribute::create(memory, names.intern(memory, span.name, span.nameLength),
                                  memory.copyText(span.value, span.valueLength)));
    return child;
}

DocumentStore& DocumentReader::storeForText() {
    if (!store) store = DocumentStore::create(static_cast<std::size_t>(end - text));
    return *store;
}

// Makes node the element being read.
void DocumentReader::open(KespXMLNode* node, std::size_t tagLength) {
    if (node != target) waiting.push_back(current);
    const bool isLong = tagLength > kLongTag;
    if (isLong) matchers.emplace_back(node->getTag(), tagLength);
    current = Open{node, tagLength, 0, nullptr, 0, joining.size(), isLong};
}

// Ends the element being read and resumes its father.
void DocumentReader::closeCurrent() {
    endElement();
    if (current.matcher) matchers.pop_back();
    current = waiting.back();
    waiting.pop_back();
}

// Elements still open at the end of the text end with it.
void DocumentReader::finish() {
    if (waiting.empty()) commitText();
    while (!waiting.empty())
        closeCurrent();
}

// Text of the element being read. A run that continues the pending one (a CDATA section after
// text) extends its view; any other is gathered after it.
void DocumentReader::addText(const char* from, std::size_t count) {
    if (pendingLength == 0) {
        pending = from;
        pendingLength = count;
        return;
    }
    if (!gathered && from == pending + pendingLength) {
        pendingLength += count;
        return;
    }
    if (!gathered) {
        gathering.assign(pending, pendingLength);
        gathered = true;
    }
    gathering.append(from, count);
    pendingLength += count;
}

// Stores the pending text into the field it belongs to, which is complete: a child is about
// to be appended, or the element ends.
void DocumentReader::commitText() {
    if (pendingLength == 0) return;
    storeText(gathered ? gathering.data() : pending, pendingLength);
    pendingLength = 0;
    gathered = false;
}

void DocumentReader::storeText(const char* bytes, std::size_t count) {
    KespXMLNode* node = current.node;
    if (node == target) {
        targetTexts.append(bytes, count);
        return;
    }
    char* stored = store->copyText(bytes, count);
    auto* element = static_cast<ReadNode*>(node);
    if (auto* child = static_cast<ReadNode*>(ReadNode::lastChildOf(element)))
        child->store(ReadNode::kFatherNodeContent, stored);
    else
        element->store(ReadNode::kFirstContent, stored);
    if (current.pieces == 1) joining.append(current.lastPiece, current.lastPieceLength);
    if (current.pieces >= 1) joining.append(bytes, count);
    ++current.pieces;
    current.lastPiece = stored;
    current.lastPieceLength = count;
}

// Ends the element being read, one of those read here, and gives it its content. When its
// last text completes a content of several texts, that text is stored only as the end of the
// content.
void DocumentReader::endElement() {
    auto* element = static_cast<ReadNode*>(current.node);
    if (pendingLength == 0 || current.pieces == 0) {
        commitText();
        char* content = current.pieces == 0   ? store->emptyText()
                        : current.pieces == 1 ? current.lastPiece
                                              : store->copyText(joining.data() + current.joinStart,
                                                                joining.size() - current.joinStart);
        if (current.pieces > 1) joining.resize(current.joinStart);
        element->store(ReadNode::kContent, content);
        return;
    }
    const char* bytes = gathered ? gathering.data() : pending;
    if (current.pieces == 1) joining.append(current.lastPiece, current.lastPieceLength);
    joining.append(bytes, pendingLength);
    const std::size_t length = joining.size() - current.joinStart;
    char* joined = store->copyText(joining.data() + current.joinStart, length);
    joining.resize(current.joinStart);
    // A text follows a child here, so there is a last child.
    auto* child = static_cast<ReadNode*>(ReadNode::lastChildOf(element));
    child->store(ReadNode::kFatherNodeContent, joined + (length - pendingLength));
    element->store(ReadNode::kContent, joined);
    pendingLength = 0;
    gathered = false;
}

}  // namespace

int KespXMLNode::parse(const char* text) {
    if (!text) return 0;
    // Reading appends to content and to the text field after the last child, which may move
    // them; a text that is one of these (what getContent or a walk handed out) is read from a
    // copy.
    if (pointsInto(this, text, content) ||
        (lastChild ? pointsInto(lastChild, text, lastChild->fatherNodeContent)
                   : pointsInto(this, text, firstContent)))
        return parse(std::string(text).c_str());
    ReadNode::noteEdit(this);
    DocumentReader reader(this, text, std::strlen(text));
    const std::size_t count = reader.run();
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
    root->firstChild = nullptr;
    root->Release();
    if (!first) return nullptr;
    assert(first->refCount == 1 && !first->father && !first->next && !first->previous);
    if (ReadNode::is(first)) DocumentStore::of(first).hand(first);
    return first;
}
