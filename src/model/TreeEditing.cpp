#include "KespXMLNode.h"
#include "model/NodeAccess.h"

// The tree holds one reference per child: the father's lastChild on the last child, and each
// child's previous link on the child before it. firstChild, next and father hold none. A node
// outside any tree has null father, next and previous, so inserting it releases nothing.

namespace {

// A read tree that gains or loses a node is no longer as read: its store stops freeing it whole.
void noteEdit(KespXMLNode* father, KespXMLNode& node) {
    kespxml::detail::NodeAccess::noteRelink(father);
    kespxml::detail::NodeAccess::noteRelink(&node);
}

// A node may be inserted only where it has no father and where it would not enclose itself:
// not into itself or one of its descendants. Only a node with children has descendants, so
// inserting a new leaf never climbs the tree.
bool mayInsert(KespXMLNode* father, KespXMLNode& node, bool nodeHasChildren) {
    if (node.getFather() || &node == father) return false;
    if (!nodeHasChildren) return true;
    for (KespXMLNode* at = father; at; at = at->getFather())
        if (at == &node) return false;
    return true;
}

}  // namespace

void KespXMLNode::insertNodeAtBegin(KespXMLNode& node) {
    if (!mayInsert(this, node, node.firstChild != nullptr)) return;
    noteEdit(this, node);
    KespXMLNode* formerFirst = firstChild;
    if (formerFirst)
        formerFirst->previous = &node;
    else
        lastChild = &node;
    node.previous = nullptr;
    node.next = formerFirst;
    firstChild = &node;
    // The new reference is the one the former first child's previous link (or lastChild) holds.
    ++node.refCount;
    node.father = this;
}

void KespXMLNode::insertNodeAtEnd(KespXMLNode& node) {
    if (!mayInsert(this, node, node.firstChild != nullptr)) return;
    noteEdit(this, node);
    KespXMLNode* formerLast = lastChild;
    if (formerLast)
        formerLast->next = &node;
    else
        firstChild = &node;
    node.next = nullptr;
    // The reference lastChild held on the former last child passes to this link.
    node.previous = formerLast;
    lastChild = &node;
    ++node.refCount;
    node.father = this;
}

void KespXMLNode::removeNode(KespXMLNode& node) {
    if (node.father != this) return;
    noteEdit(this, node);
    KespXMLNode* before = node.previous;
    KespXMLNode* after = node.next;
    // The reference node's previous link held on before passes to the link that points to
    // before now: after's previous, or lastChild.
    if (before) before->next = after;
    if (after) after->previous = before;
    if (firstChild == &node) firstChild = after;
    if (lastChild == &node) lastChild = before;
    node.father = nullptr;
    node.next = nullptr;
    node.previous = nullptr;
    node.Release();
}
