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

// The texts of node joined: made, it measures them; write then copies them into room of their
// total length, with the lengths of the first few as measured.
class JoinedTexts {
public:
    explicit JoinedTexts(const KespXMLNode* of) : node(of) {
        std::size_t i = 0;
        eachText(of, [this, &i](const char* text) {
            const std::size_t length = std::strlen(text);
            if (i < kKept) lengths[i++] = length;
            total += length;
            return true;
        });
    }
    std::size_t length() const { return total; }
    // Writes them at to, followed by a terminator.
    void write(char* to) const {
        std::size_t i = 0;
        eachText(node, [this, &i, &to](const char* text) {
            const std::size_t length = i < kKept ? lengths[i++] : std::strlen(text);
            std::memcpy(to, text, length);
            to += length;
            return true;
        });
        *to = '\0';
    }

private:
    static constexpr std::size_t kKept = 32;
    const KespXMLNode* const node;
    std::size_t total = 0;
    std::size_t lengths[kKept];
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
