#include "model/ReadTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "model/TextFields.h"
#include "platform/Platform.h"

namespace kespxml {
namespace detail {

namespace {

// Calls visit on each text of node, in order, while it returns true: the one before its first
// child, then the one after each child. The texts of a read node whose content is not built
// yet are all strings of its store, none of them empty.
template <typename Visit>
void eachText(const KespXMLNode* node, Visit visit) {
    if (const char* text = NodeAccess::firstContent(node))
        if (!visit(text)) return;
    for (const KespXMLNode* c = NodeAccess::firstChild(node); c; c = NodeAccess::next(c))
        if (const char* text = NodeAccess::fatherNodeContent(c))
            if (!visit(text)) return;
}

// The texts of node joined, gathered in one pass over its children: made, it copies them into
// room of its own, on the stack while they are short; write then copies them out. Each child is
// read once, where measuring the texts and then copying them read a tree too large for the
// cache twice over: the document element of a large document has a child for each record, and
// the walk of the 64 MiB rows of Reading and walking pays for reading them once.
class JoinedTexts {
public:
    explicit JoinedTexts(const KespXMLNode* of) {
        eachText(of, [this](const char* text) {
            append(text, std::strlen(text));
            return true;
        });
    }
    JoinedTexts(const JoinedTexts&) = delete;
    JoinedTexts& operator=(const JoinedTexts&) = delete;
    std::size_t length() const { return total; }
    // Writes them at to, followed by a terminator.
    void write(char* to) const {
        std::memcpy(to, bytes, total);
        to[total] = '\0';
    }

private:
    void append(const char* text, std::size_t length) {
        if (length > capacity - total) grow(length);
        std::memcpy(bytes + total, text, length);
        total += length;
    }
    // Room for more bytes beyond the total, at least twice the room there was. Throws
    // std::bad_alloc, keeping what is gathered, when there is none.
    void grow(std::size_t more) {
        const std::size_t wanted = std::max(2 * capacity, total + more);
        if (!heap.block) {
            heap.block = static_cast<char*>(platform::allocate(wanted));
            std::memcpy(heap.block, onStack, total);
        } else {
            heap.block = static_cast<char*>(platform::reallocate(heap.block, wanted));
        }
        bytes = heap.block;
        capacity = wanted;
    }

    // Freed when the gathering throws, as once it is done.
    struct HeapBytes {
        char* block = nullptr;
        ~HeapBytes() { std::free(block); }
    };
    char onStack[256];
    HeapBytes heap;
    char* bytes = onStack;
    std::size_t capacity = sizeof onStack;
    std::size_t total = 0;
};

}  // namespace

// One text or none, the common case, is found without measuring it.
void NodeAccess::Read::join(KespXMLNode* node) {
    const char* only = nullptr;
    std::size_t count = 0;
    eachText(node, [&](const char* text) {
        only = text;
        return ++count < 2;
    });
    DocumentStore& store = DocumentStore::of(node);
    char* content;
    if (count == 0) {
        content = store.emptyText();
    } else if (count == 1) {
        content = const_cast<char*>(only);
    } else {
        const JoinedTexts texts(node);
        content = store.allocateLater(texts.length());
        texts.write(content);
    }
    node->content = content;
}

void NodeAccess::Read::settleContent(KespXMLNode* node) {
    if (node->content || !is(node)) return;
    if (joinsLater(node))
        join(node);
    else
        DocumentStore::addOwned(node, kContent);
}

char* NodeAccess::Read::copyContent(const KespXMLNode* node) {
    if (!joinsLater(node)) return copyTextField(node->content);
    const JoinedTexts texts(node);
    const std::size_t capacity = fieldCapacity(texts.length());
    char* copy = static_cast<char*>(platform::allocate(capacity));
    std::memset(copy + texts.length(), 0, capacity - texts.length());
    texts.write(copy);
    return copy;
}

// The base destructor frees what is left: the node's own heap strings.
NodeAccess::Read::~Read() {
    leaveStored(this);
}

bool NodeAccess::Read::letGo(KespXMLNode* node, Text field) {
    if (!stores(node, field)) return false;
    DocumentStore::addOwned(node, field);
    return true;
}

void NodeAccess::Read::leaveStored(KespXMLNode* node) {
    if (!is(node)) return;
    const unsigned owned = DocumentStore::ownedBy(node);
    if (owned == kAll) return;
    for (Text field : {kTag, kContent, kFirstContent, kFatherNodeContent})
        if (!(owned & field)) fieldOf(node, field) = nullptr;
    DocumentStore::addOwned(node, kAll);
}

bool NodeAccess::Read::ownsNoString(const KespXMLNode* node) {
    if (!is(node)) return false;
    const unsigned owned = DocumentStore::ownedBy(node);
    return !((owned & kTag) && node->tag) && !((owned & kContent) && node->content) &&
           !((owned & kFirstContent) && node->firstContent) &&
           !((owned & kFatherNodeContent) && node->fatherNodeContent);
}

bool NodeAccess::Read::releaseWhole(KespXMLNode* node) {
    if (!is(node)) return false;
    DocumentStore& store = DocumentStore::of(node);
    if (!store.mayReleaseWhole(node)) return false;
    leaveStored(node);
    for (Text field : {kTag, kContent, kFirstContent, kFatherNodeContent}) {
        std::free(fieldOf(node, field));
        fieldOf(node, field) = nullptr;
    }
    store.releaseAll();
    return true;
}

AttributeAccess::Read::~Read() {
    leaveStored(this);
}

bool AttributeAccess::Read::letGo(KespXMLAttribute* attribute, Text field) {
    if (!is(attribute) || (DocumentStore::ownedBy(attribute) & field)) return false;
    DocumentStore::addOwned(attribute, field);
    return true;
}

void AttributeAccess::Read::leaveStored(KespXMLAttribute* attribute) {
    if (!is(attribute)) return;
    const unsigned owned = DocumentStore::ownedBy(attribute);
    if (!(owned & kName)) attribute->name = nullptr;
    if (!(owned & kValue)) attribute->value = nullptr;
    DocumentStore::addOwned(attribute, kName | kValue);
}

}  // namespace detail
}  // namespace kespxml
