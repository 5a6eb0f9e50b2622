#include "model/ReadTypes.h"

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

// The texts of node joined: made, it measures them in one pass over the children and keeps
// where each one is, on the stack while they are few; write then copies them into room of
// their total length. Each child is read once, where measuring the texts and then finding them
// again read a tree too large for the cache twice over: the document element of a large
// document has a child for each record, and the walk of the 64 MiB rows of Reading and
// walking pays for reading them once.
class JoinedTexts {
public:
    explicit JoinedTexts(const KespXMLNode* of) {
        eachText(of, [this](const char* text) {
            add(text, std::strlen(text));
            return true;
        });
    }
    JoinedTexts(const JoinedTexts&) = delete;
    JoinedTexts& operator=(const JoinedTexts&) = delete;
    std::size_t length() const { return total; }
    // Writes them at to, followed by a terminator.
    void write(char* to) const {
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(to, pieces[i].text, pieces[i].length);
            to += pieces[i].length;
        }
        *to = '\0';
    }

private:
    struct Piece {
        const char* text;
        std::size_t length;
    };
    void add(const char* text, std::size_t length) {
        if (count == capacity) grow();
        pieces[count++] = Piece{text, length};
        total += length;
    }
    // Room for twice as many pieces. Throws std::bad_alloc, keeping those there are, when
    // there is none.
    void grow() {
        const std::size_t bytes = 2 * capacity * sizeof(Piece);
        if (!heap.block) {
            heap.block = static_cast<Piece*>(platform::allocate(bytes));
            std::memcpy(heap.block, onStack, sizeof onStack);
        } else {
            heap.block = static_cast<Piece*>(platform::reallocate(heap.block, bytes));
        }
        pieces = heap.block;
        capacity *= 2;
    }

    // Freed when measuring throws, as once the texts are written.
    struct HeapPieces {
        Piece* block = nullptr;
        ~HeapPieces() { std::free(block); }
    };
    static constexpr std::size_t kOnStack = 32;
    Piece onStack[kOnStack];
    HeapPieces heap;
    Piece* pieces = onStack;
    std::size_t capacity = kOnStack;
    std::size_t count = 0;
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
