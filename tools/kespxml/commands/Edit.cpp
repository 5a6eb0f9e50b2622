// kespxml set, delete, add and edit: each edit changes only the bytes it names, so comments,
// the DOCTYPE, references and the file's layout come out as they went in. A document that is
// not well-formed is refused; with --lenient it is edited in the library's tree and written as
// format writes it, with what the reading left out said on standard error.

#include <string>
#include <unordered_set>
#include <vector>

#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "commands/WellFormed.h"
#include "document/Census.h"
#include "document/Document.h"
#include "document/Editing.h"
#include "io/Input.h"
#include "io/Output.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"
#include "text/Encoding.h"

namespace kespxml::tool {

namespace {

void writeBytes(const std::string& bytes, Encoding encoding, const Input& input,
                const Invocation& invocation, Output& out) {
    if (invocation.output.empty() && !invocation.inPlace) {
        out.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    // A document in UTF-16 is written byte for byte: a text stream would put a CR byte before
    // the second byte of every line feed.
    Output file(invocation.inPlace ? input.name : invocation.output, invocation.inPlace, input.name,
                encoding != Encoding::utf16le && encoding != Encoding::utf16be);
    file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.commit();
}

std::string escapedForTree(const std::string& value, char quote) {
    std::string out;
    if (!escapeValue(value, quote, Encoding::utf8, out))
        throw Failure{kUsageError, "the value '" + shown(value.c_str(), 40) +
                                       "' is not UTF-8, or holds a character XML does not allow"};
    return out;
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

// One edit made in the library's tree, for a document that is not well-formed.
void editTree(KespXMLNode* top, const EditRequest& edit, const Input& input, Output& out) {
    const Path path = parsePath(edit.path);
    std::vector<KespXMLNode*> found = findElements(documentElement(top), path);
    if (found.empty()) throw Failure{kFailure, path.text + " finds nothing in " + input.label()};
    if (edit.kind == EditRequest::set && !path.attribute.empty()) {
        const std::string value = escapedForTree(edit.value, '"');
        for (KespXMLNode* element : found)
            element->setAttributeValue(path.attribute.c_str(), value.c_str());
    } else if (edit.kind == EditRequest::set) {
        const std::string value = escapedForTree(edit.value, 0);
        std::size_t withChildren = 0;
        for (KespXMLNode* element : found) {
            if (element->getFirstNodePosition())
                ++withChildren;
            else
                element->setFirstContent(value.c_str());
        }
        if (withChildren == found.size())
            throw Failure{kFailure, path.text + " finds only elements with children in " +
                                        input.label() +
                                        ", and set replaces the text of elements without"};
        if (withChildren)
            warn(out, "left " + std::to_string(withChildren) +
                          (withChildren == 1 ? " element" : " elements") +
                          " with children as they were");
    } else if (edit.kind == EditRequest::remove && !path.attribute.empty()) {
        throw Failure{kFailure, "--lenient: the library's tree has no way to remove an attribute"};
    } else if (edit.kind == EditRequest::remove) {
        std::vector<KespXMLNode*> doomed = outermost(found);
        std::vector<KespXMLNode*> fathers;
        for (KespXMLNode* node : doomed) {
            KespXMLNode* father = node->getFather();
            if (!father || !isElement(father))
                throw Failure{kFailure, path.text + " finds the document element of " +
                                            input.label() + ", which delete cannot remove"};
            if (fathers.empty() || fathers.back() != father) fathers.push_back(father);
        }
        std::unordered_set<KespXMLNode*> set(doomed.begin(), doomed.end());
        std::unordered_set<KespXMLNode*> done;
        for (KespXMLNode* father : fathers)
            if (done.insert(father).second) removeChildren(father, set);
    } else {
        if (!isXmlName(edit.name, Encoding::utf8))
            throw Failure{kUsageError, "'" + shown(edit.name.c_str(), 40) + "' is not an XML name"};
        const std::string value = escapedForTree(edit.value, 0);
        for (KespXMLNode* father : found) {
            KespXMLNode* child = KespXMLNode::CreateNode(edit.name.c_str());
            if (!value.empty()) child->setFirstContent(value.c_str());
            father->insertNodeAtEnd(*child);
            child->Release();  // the father holds its own reference
        }
    }
}

int editLeniently(const Input& input, const Invocation& invocation, Output& out) {
    const Census census = takeCensus(input.text.data(), input.text.size());
    Tree tree = readTree(input);
    for (const EditRequest& request : invocation.edits)
        editTree(tree.get(), request, input, out);
    writeDocument(tree.get(), census, input, invocation, out);
    return kSuccess;
}

}  // namespace

// A declared encoding that kespxml does not read is refused before the document is checked, so
// that the message says how to convert it. A document in another encoding is edited in its
// UTF-8 form and written back in its own, which gives back every byte it held outside the edits.
int edit(const Invocation& invocation, Output& out) {
    const Input input = readInput(invocation.operands[0], WideText::keepWithMark);
    Encoding encoding = Encoding::utf8;
    std::string text = textInUtf8(input, encoding);
    requireWellFormed(input, invocation);
    if (invocation.lenient && !checkWellFormed(input.text.data(), input.text.size()).wellFormed)
        return editLeniently(input, invocation, out);
    std::vector<std::string> notes;
    for (const EditRequest& request : invocation.edits)
        text = editBytes(text, request, encoding, input.label(), notes);
    for (const std::string& note : notes)
        warn(out, note);
    writeBytes(encoding == Encoding::utf8 ? text : fromUtf8(text, encoding), encoding, input,
               invocation, out);
    return kSuccess;
}

}  // namespace kespxml::tool
