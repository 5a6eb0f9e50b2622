#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "model/AttributeAccess.h"
#include "model/DocumentStore.h"
#include "model/NodeAccess.h"
#include "model/ReadTypes.h"
#include "model/TextFields.h"
#include "platform/Platform.h"

using kespxml::detail::AttributeAccess;
using kespxml::detail::DocumentStore;
using kespxml::detail::NodeAccess;
using kespxml::detail::ReadAttribute;
using kespxml::detail::ReadNode;
using kespxml::platform::copyString;

KespXMLNode::KespXMLNode(const char* newTag) : KespXMLNode() {
    tag = copyString(newTag ? newTag : "Unknown");
}

// Delegating first makes the node complete, so a copy that fails halfway is destroyed with
// whatever it had gathered.
KespXMLNode::KespXMLNode(const KespXMLNode& other) : KespXMLNode(other.tag) {
    auto copyOwnParts = [](const KespXMLNode& from, KespXMLNode& to) {
        for (KespXMLAttribute* a = from.firstAttribute; a; a = AttributeAccess::next(a))
            NodeAccess::appendAttribute(&to, new KespXMLAttribute(*a));
        to.firstContent = kespxml::detail::copyTextField(from.firstContent);
        to.fatherNodeContent = kespxml::detail::copyTextField(from.fatherNodeContent);
        to.content = ReadNode::copyContent(&from);
    };
    copyOwnParts(other, *this);

    // Pre-order walk of the source along its child, sibling and father links; each copy is
    // appended as the last child of its father's copy, whose lastChild takes over the copy's
    // initial reference and hands the one it held to the copy's previous link.
    const KespXMLNode* source = other.firstChild;
    KespXMLNode* copyFather = this;
    while (source) {
        KespXMLNode* copy = new KespXMLNode(source->tag);
        NodeAccess::appendChild(copyFather, copy);
        copyOwnParts(*source, *copy);

        if (source->firstChild) {
            source = source->firstChild;
            copyFather = copy;
            continue;
        }
        while (!source->next && source->father != &other) {
            source = source->father;
            copyFather = copyFather->father;
        }
        source = source->next;
    }
}

KespXMLNode& KespXMLNode::operator=(const KespXMLNode& other) {
    if (this != &other) NodeAccess::assign(this, other);
    return *this;
}

// Tears down the children of a node that is being destroyed. Children whose count falls to 0
// are stripped of their own children here and only then deleted, queued through their next
// links: destroying a tree of any depth takes one frame per node rather than one per level. A
// child that survives (a caller holds it) is cut loose, since the links it had lead into a tree
// that is going away. A read node that owns no string has nothing of its own to free, so its
// memory and that of its attributes go straight back to the store without their destructors.
namespace kespxml {
namespace detail {

class NodeAccess::Teardown {
public:
    explicit Teardown(KespXMLNode* top) { dropChildren(top); }
    Teardown(const Teardown&) = delete;
    Teardown& operator=(const Teardown&) = delete;

    void run() {
        while (KespXMLNode* node = doomed) {
            doomed = node->next;
            node->next = nullptr;
            dropChildren(node);
            if (!giveBackWhole(node)) delete node;
        }
        giveBack(nullptr);
    }

private:
    void dropChildren(KespXMLNode* node);
    bool giveBackWhole(KespXMLNode* node);
    // Objects given back to a store are counted and handed back to it in one step, when the
    // walk moves on to another store or ends (to is null).
    void giveBack(DocumentStore* to) {
        if (to != store) {
            if (store) store->drop(dropped);
            store = to;
            dropped = 0;
        }
        if (to) ++dropped;
    }

    KespXMLNode* doomed = nullptr;
    DocumentStore* store = nullptr;
    std::size_t dropped = 0;
};

void NodeAccess::Teardown::dropChildren(KespXMLNode* node) {
    while (KespXMLNode* child = node->lastChild) {
        KespXMLNode* before = child->previous;
        if (--child->refCount == 0) {
            child->next = doomed;
            doomed = child;
        } else {
            child->father = nullptr;
            child->next = nullptr;
            child->previous = nullptr;
        }
        node->lastChild = before;
    }
    node->firstChild = nullptr;
}

bool NodeAccess::Teardown::giveBackWhole(KespXMLNode* node) {
    if (!ReadNode::ownsNoString(node)) return false;
    void* position = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(position)) {
        if (ReadAttribute::ownsNoString(attribute))
            giveBack(&DocumentStore::of(attribute));
        else
            delete attribute;
    }
    giveBack(&DocumentStore::of(node));
    return true;
}

}  // namespace detail
}  // namespace kespxml

KespXMLNode::~KespXMLNode() {
    NodeAccess::Teardown(this).run();
    while (KespXMLAttribute* attribute = lastAttribute) {
        lastAttribute = AttributeAccess::previous(attribute);
        delete attribute;
    }
    std::free(tag);
    std::free(content);
    std::free(fatherNodeContent);
    std::free(firstContent);
    father = nullptr;
    next = nullptr;
    previous = nullptr;
    firstAttribute = nullptr;
    firstContent = nullptr;
    fatherNodeContent = nullptr;
    content = nullptr;
    tag = nullptr;
}

KespXMLNode* KespXMLNode::CreateNode(const char* newTag) {
    return new KespXMLNode(newTag);
}

void KespXMLNode::AddRef() {
    ++refCount;
    ReadNode::noteTaken(this);
}

// A read tree that is still as read and held by nobody else goes with its store at once.
void KespXMLNode::Release() {
    if (--refCount != 0) {
        ReadNode::noteGiven(this);
        return;
    }
    if (ReadNode::releaseWhole(this)) return;
    delete this;
}

const char* KespXMLNode::getTag() {
    return tag;
}

// A read node without children that is still to be joined has its one text for content, as
// join would store it; it stays the same until a gate settles the content. Handed out as it
// is, it costs no write to the node: a walk over a tree too large for the cache then reads its
// nodes without making them dirty, which the walk of the attributes rows of Reading and
// walking pays for.
const char* KespXMLNode::getContent() {
    if (!ReadNode::joinsLater(this)) return content;
    if (!firstChild) return firstContent;
    ReadNode::join(this);
    return content;
}

KespXMLNode* KespXMLNode::getFather() {
    return father;
}

void* KespXMLNode::getFirstNodePosition(const char** text) {
    if (text) *text = firstContent;
    return firstChild;
}

KespXMLNode* KespXMLNode::getNextNode(void*& position, const char** text) {
    if (!position) return nullptr;
    KespXMLNode* child = static_cast<KespXMLNode*>(position);
    if (text) *text = child->fatherNodeContent;
    position = child->next;
    return child;
}

void* KespXMLNode::getFirstAttributePosition() {
    return firstAttribute;
}

KespXMLAttribute* KespXMLNode::getNextAttribute(void*& position) {
    if (!position) return nullptr;
    KespXMLAttribute* attribute = static_cast<KespXMLAttribute*>(position);
    position = AttributeAccess::next(attribute);
    return attribute;
}

KespXMLAttribute* KespXMLNode::getAttribute(const char* name) {
    if (!name) return nullptr;
    for (KespXMLAttribute* a = firstAttribute; a; a = AttributeAccess::next(a))
        if (std::strcmp(AttributeAccess::name(a), name) == 0) return a;
    return nullptr;
}

const char* KespXMLNode::getAttributeValue(const char* name, const char* defaultValue) {
    KespXMLAttribute* attribute = getAttribute(name);
    return attribute ? AttributeAccess::value(attribute) : defaultValue;
}

void KespXMLNode::setAttributeValue(const char* name, const char* value) {
    if (!name) return;
    if (KespXMLAttribute* attribute = getAttribute(name))
        attribute->setValue(value);
    else
        addAttribute(new KespXMLAttribute(name, value));
}

void KespXMLNode::setAttributeValue(const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    setAttributeValue(name, text);
}

void KespXMLNode::addAttribute(KespXMLAttribute* attribute) {
    if (!attribute) return;
    NodeAccess::noteRelink(this);
    NodeAccess::appendAttribute(this, attribute);
}

void KespXMLNode::setFirstContent(const char* text) {
    NodeAccess::setText(this, NodeAccess::kFirstContent, text);
}

void KespXMLNode::setFatherNodeContent(const char* text) {
    NodeAccess::setText(this, NodeAccess::kFatherNodeContent, text);
}
