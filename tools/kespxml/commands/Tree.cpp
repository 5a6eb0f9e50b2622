// kespxml tree: each element on a line of its own, indented by its depth, with its attributes
// and the start of its text, shown so that no byte of the document can act on the terminal.

#include <ostream>
#include <utility>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "commands/TreePrinter.h"
#include "document/Document.h"
#include "io/Input.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

void describe(std::ostream& out, KespXMLNode* node, std::size_t depth) {
    out << std::string(2 * depth, ' ') << shown(node->getTag());
    void* position = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(position))
        out << ' ' << shown(attribute->getName()) << "=\"" << shown(attribute->getValue(), 48)
            << '"';
    if (const char* text = node->getContent()) {
        std::string start = shown(text, 48);
        if (!start.empty()) out << "  \"" << start << '"';
    }
    out << '\n';
}

}  // namespace

// Depth first over positions, one frame per open element, so any depth can be shown.
void printTree(std::ostream& out, KespXMLNode* top) {
    std::vector<std::pair<KespXMLNode*, void*>> open;
    describe(out, top, 0);
    open.emplace_back(top, top->getFirstNodePosition());
    while (!open.empty()) {
        KespXMLNode* child = open.back().first->getNextNode(open.back().second);
        if (!child) {
            open.pop_back();
            continue;
        }
        describe(out, child, open.size());
        open.emplace_back(child, child->getFirstNodePosition());
    }
}

int tree(const Invocation& invocation, Output& out) {
    bool allRead = forEachInput(filesOrStandardInput(invocation.operands), out,
                                [](const Input& input, std::ostream& stream) {
                                    Tree read = readTree(input);
                                    printTree(stream, read.get());
                                });
    return allRead ? kSuccess : kFailure;
}

}  // namespace kespxml::tool
