// kespxml set and delete: the elements a path finds are edited through the library's setters
// and removeNode, and the document is written as format writes it.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "document/Census.h"
#include "document/Document.h"
#include "io/Input.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// A document read for editing, with the elements a path finds in it.
struct Edit {
    Input input;
    Census census;
    Tree tree;
    std::vector<KespXMLNode*> found;
};

Edit readForEditing(const Invocation& invocation, const Path& path) {
    Edit edit{readInput(invocation.operands[0]), {}, nullptr, {}};
    requireWellFormed(edit.input, invocation);
    edit.census = takeCensus(edit.input.text.data(), edit.input.text.size());
    edit.tree = readTree(edit.input);
    edit.found = findElements(documentElement(edit.tree.get()), path);
    if (edit.found.empty())
        throw Failure{kFailure, path.text + " finds nothing in " + edit.input.label()};
    return edit;
}

bool hasChildren(KespXMLNode* node) {
    return node->getFirstNodePosition() != nullptr;
}

// The found elements that lie inside no other found element: removing those removes the rest.
// What is learnt about each ancestor on the way up is kept, so a deep chain of found elements
// costs its length, not its length squared.
std::vector<KespXMLNode*> outermost(const std::vector<KespXMLNode*>& found) {
    std::unordered_set<KespXMLNode*> all(found.begin(), found.end());
    std::unordered_map<KespXMLNode*, bool> within;  // lies inside a found element
    std::vector<KespXMLNode*> kept;
    std::vector<KespXMLNode*> chain;
    for (KespXMLNode* node : found) {
        bool inside = false;
        chain.clear();
        for (KespXMLNode* up = node->getFather(); up; up = up->getFather()) {
            auto known = within.find(up);
            if (known != within.end()) {
                inside = known->second;
                break;
            }
            if (all.count(up)) {
                inside = true;
                break;
            }
            chain.push_back(up);
        }
        for (KespXMLNode* up : chain)
            within.emplace(up, inside);
        if (!inside) kept.push_back(node);
    }
    return kept;
}

// Removes the children of father that are in doomed. The text that follows a removed child
// belongs to it in the tree; it is kept, joined to the text before the child.
void removeChildren(KespXMLNode* father, const std::unordered_set<KespXMLNode*>& doomed) {
    const char* text = nullptr;
    void* position = father->getFirstNodePosition(&text);
    KespXMLNode* owner = nullptr;  // whose text gathers: null for father's first text
    std::string gathered = text ? text : "";
    bool changed = false;
    auto store = [&]() {
        if (!changed) return;
        const char* value = gathered.empty() ? nullptr : gathered.c_str();
        if (owner)
            owner->setFatherNodeContent(value);
        else
            father->setFirstContent(value);
    };
    std::vector<KespXMLNode*> removed;
    while (KespXMLNode* child = father->getNextNode(position, &text)) {
        if (doomed.count(child)) {
            gathered += text ? text : "";
            changed = true;
            removed.push_back(child);
            continue;
        }
        store();
        owner = child;
        gathered = text ? text : "";
        changed = false;
    }
    store();
    for (KespXMLNode* child : removed)
        father->removeNode(*child);
}

int setValues(const Invocation& invocation, const EditRequest& request, Output& out) {
    Path path = parsePath(request.path);
    Edit edit = readForEditing(invocation, path);
    const std::string value = escapeMarkup(request.value);
    if (!path.attribute.empty()) {
        for (KespXMLNode* element : edit.found)
            element->setAttributeValue(path.attribute.c_str(), value.c_str());
    } else {
        std::size_t withChildren = 0;
        for (KespXMLNode* element : edit.found) {
            if (hasChildren(element))
                ++withChildren;
            else
                element->setFirstContent(value.c_str());
        }
        if (withChildren == edit.found.size())
            throw Failure{kFailure, path.text + " finds only elements with children in " +
                                        edit.input.label() +
                                        ", and set replaces the text of elements without"};
        if (withChildren)
            warn(out, "left " + std::to_string(withChildren) +
                          (withChildren == 1 ? " element" : " elements") +
                          " with children as they were");
    }
    writeDocument(edit.tree.get(), edit.census, edit.input, invocation, out);
    return kSuccess;
}

int deleteElements(const Invocation& invocation, const EditRequest& request, Output& out) {
    Path path = parsePath(request.path);
    if (!path.attribute.empty())
        throw Failure{kUsageError,
                      "delete removes elements, and the library has no way to remove an attribute"};
    Edit edit = readForEditing(invocation, path);
    std::vector<KespXMLNode*> doomed = outermost(edit.found);
    std::vector<KespXMLNode*> fathers;
    for (KespXMLNode* node : doomed) {
        KespXMLNode* father = node->getFather();
        if (!father || !isElement(father))
            throw Failure{kFailure, path.text + " finds the document element of " +
                                        edit.input.label() + ", which delete cannot remove"};
        if (fathers.empty() || fathers.back() != father) fathers.push_back(father);
    }
    std::unordered_set<KespXMLNode*> set(doomed.begin(), doomed.end());
    std::unordered_set<KespXMLNode*> done;
    for (KespXMLNode* father : fathers)
        if (done.insert(father).second) removeChildren(father, set);
    writeDocument(edit.tree.get(), edit.census, edit.input, invocation, out);
    return kSuccess;
}

}  // namespace

// One set or delete through the tree; add and several edits in one run are not done this way.
int edit(const Invocation& invocation, Output& out) {
    if (invocation.edits.size() != 1 || invocation.edits[0].kind == EditRequest::add)
        throw Failure{kFailure, "this kespxml edits one set or delete at a time"};
    const EditRequest& request = invocation.edits[0];
    return request.kind == EditRequest::set ? setValues(invocation, request, out)
                                            : deleteElements(invocation, request, out);
}

}  // namespace kespxml::tool
