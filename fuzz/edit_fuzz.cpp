// The input is a program of editing steps over a pool of eight references that the fuzz
// target holds: CreateNode, AddRef, Release, insertNodeAtBegin, insertNodeAtEnd, removeNode,
// copies, assignments, setters, parse into an existing node, navigation that takes a new
// reference, and a write. Every step keeps the callers' rules: a reference is given back once,
// and a node is never inserted under itself or one of its descendants. After each step every
// tree that the pool reaches is checked: its links agree, and each node's count is the tree's
// one reference (when it has a father) plus the references the pool holds on it. At the end
// the pool gives back every reference, and LeakSanitizer sees that every node has gone.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"

using kespxml_fuzz::NodeFields;
using kespxml_fuzz::require;

namespace {

constexpr std::size_t kPool = 8;

const char* const kTags[] = {"a", "b", "c", "", "?pi", "!x", "long-tag-name", "a"};

class Pool {
public:
    ~Pool() {
        for (KespXMLNode*& slot : slots)
            if (slot) {
                slot->Release();
                slot = nullptr;
            }
    }

    KespXMLNode* at(std::uint8_t index) { return slots[index % kPool]; }
    // Puts a reference the target already holds into a slot, giving back the one it replaces.
    void hold(std::uint8_t index, KespXMLNode* node) {
        KespXMLNode*& slot = slots[index % kPool];
        if (slot) slot->Release();
        slot = node;
    }
    void drop(std::uint8_t index) { hold(index, nullptr); }
    // Copies and assignments can double the trees at every step; past this many nodes they
    // are left out, so that one input stays small.
    bool roomToCopy() const { return nodes < 256; }

    // Every node of every tree that a slot reaches satisfies the reference model.
    void check() {
        std::map<KespXMLNode*, int> held;
        for (KespXMLNode* slot : slots)
            if (slot) ++held[slot];
        std::set<KespXMLNode*> tops;
        for (KespXMLNode* slot : slots) {
            if (!slot) continue;
            KespXMLNode* top = slot;
            while (KespXMLNode* up = top->getFather())
                top = up;
            tops.insert(top);
        }
        nodes = 0;
        for (KespXMLNode* top : tops) {
            require(!NodeFields::nextOf(top) && !NodeFields::previousOf(top),
                    "a node without a father has no siblings");
            for (KespXMLNode* node : kespxml_fuzz::nodesOf(top)) {
                ++nodes;
                kespxml_fuzz::checkLinks(node);
                auto found = held.find(node);
                int expected =
                    (node->getFather() ? 1 : 0) + (found == held.end() ? 0 : found->second);
                require(NodeFields::countOf(node) == expected,
                        "a count is the tree's reference plus the callers'");
            }
        }
    }

private:
    KespXMLNode* slots[kPool] = {};
    std::size_t nodes = 0;
};

bool isAncestorOrSelf(KespXMLNode* node, KespXMLNode* of) {
    for (KespXMLNode* n = of; n; n = n->getFather())
        if (n == node) return true;
    return false;
}

// The child of node at index (counted around the number of children), or null.
KespXMLNode* childAt(KespXMLNode* node, std::uint8_t index) {
    std::vector<KespXMLNode*> children;
    void* position = node->getFirstNodePosition();
    while (KespXMLNode* child = node->getNextNode(position))
        children.push_back(child);
    return children.empty() ? nullptr : children[index % children.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kespxml_fuzz::Bytes in(data, size);
    Pool pool;
    for (int steps = 0; !in.empty() && steps < 256; ++steps) {
        const std::uint8_t op = in.next();
        const std::uint8_t x = in.next();
        const std::uint8_t y = in.next();
        KespXMLNode* a = pool.at(x);
        KespXMLNode* b = pool.at(y);
        switch (op % 16) {
            case 0:
                pool.hold(x, KespXMLNode::CreateNode(kTags[y % 8]));
                break;
            case 1:
                pool.hold(x, KespXMLNode::CreateNode(nullptr));
                break;
            case 2:  // a second reference on the same node
                if (b) {
                    b->AddRef();
                    pool.hold(x, b);
                }
                break;
            case 3:
                pool.drop(x);
                break;
            case 4:  // the library leaves a node that has a father, or the father itself, alone
                if (a && b && !isAncestorOrSelf(b, a)) a->insertNodeAtEnd(*b);
                break;
            case 5:
                if (a && b && !isAncestorOrSelf(b, a)) a->insertNodeAtBegin(*b);
                break;
            case 6:  // a node that is not a child of a is left alone
                if (a && b) a->removeNode(*b);
                break;
            case 7:  // moving a node, as a caller does: hold it, take it out, put it elsewhere
                if (a && b && b->getFather() && !isAncestorOrSelf(b, a)) {
                    b->AddRef();
                    b->getFather()->removeNode(*b);
                    if (y & 1)
                        a->insertNodeAtBegin(*b);
                    else
                        a->insertNodeAtEnd(*b);
                    b->Release();
                }
                break;
            case 8:
                if (b && pool.roomToCopy()) pool.hold(x, new KespXMLNode(*b));
                break;
            case 9:  // the source may be the target's ancestor or descendant
                if (a && b && pool.roomToCopy()) *a = *b;
                break;
            case 10:  // a reference on a child found by navigation
                if (b)
                    if (KespXMLNode* child = childAt(b, x ^ y)) {
                        child->AddRef();
                        pool.hold(x, child);
                    }
                break;
            case 11:
                if (b)
                    if (KespXMLNode* father = b->getFather()) {
                        father->AddRef();
                        pool.hold(x, father);
                    }
                break;
            case 12: {
                const std::string name = in.word(4);
                const std::string value = in.word(8);
                if (a) {
                    if (y & 1)
                        a->setAttributeValue(name.c_str(), value.c_str());
                    else
                        a->addAttribute(new KespXMLAttribute(name.c_str(), nullptr));
                }
                break;
            }
            case 13: {
                const std::string text = in.word(8);
                if (a) {
                    const char* own = nullptr;
                    a->getFirstNodePosition(&own);
                    switch (y % 4) {
                        case 0:
                            a->setFirstContent(text.c_str());
                            break;
                        case 1:
                            a->setFatherNodeContent(text.c_str());
                            break;
                        case 2:  // a setter given the text it replaces
                            a->setFirstContent(own);
                            break;
                        default:
                            a->setFirstContent(nullptr);
                    }
                }
                break;
            }
            case 14: {  // reading more into a node that already has texts and children
                const std::string text = in.word(24);
                if (!a) break;
                const char* own = nullptr;
                void* position = a->getFirstNodePosition(&own);
                const char* after = nullptr;
                while (a->getNextNode(position, &after)) {
                }
                // A text read into its own field doubles it; past a few KiB that is left out.
                const char* content = a->getContent();
                auto small = [](const char* t) { return t && std::strlen(t) < 4096; };
                switch (y % 4) {
                    case 0:
                        (void)a->parse(text.c_str());
                        break;
                    case 1:  // the texts that reading appends to, as the node hands them out
                        if (small(content)) (void)a->parse(content);
                        break;
                    case 2:
                        if (small(own)) (void)a->parse(own);
                        break;
                    default:
                        if (small(after)) (void)a->parse(after);
                }
                break;
            }
            default:
                if (a) {
                    std::ostringstream out;
                    a->write(out, static_cast<int>(y) - 128);
                }
        }
        pool.check();
    }
    return 0;
}
